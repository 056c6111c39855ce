// The host's main window on Qt's offscreen platform: the screens menu, the
// status bar, and a screen whose library or entry is missing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <dlfcn.h>

#include "forms/application.h"
#include "framework/context.h"
#include "host/desklocale.h"
#include "host/mainwindow.h"
#include "qtui/qtdriver.h"
#include "rtl/formats.h"
#include "support/qt/qt_window.h"

namespace orcev {
namespace {

const std::string kModules = ORCEV_TEST_MODULES;

class DeskWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_.BranchCode = "0002";
        config_.BranchName = "Filial Centro";
        config_.ServerHost = "10.0.0.5";
        config_.ServerPort = 9001;
        window_ = std::make_unique<TDeskWindow>(config_, loader_);
        window_->resize(900, 600);
        window_->show();
        driver_ = std::make_unique<TQtDriver>(window_->MdiArea(), window_.get());
        Application->SetDriver(driver_.get());
    }
    void TearDown() override {
        Application->SetDriver(nullptr);
        driver_.reset();
        window_.reset();
    }
    void Shot(const QString& name, QWidget* w) { testing::SaveShot(w, "host", name); }
    // Opens the screen and answers the message box it shows, if any, with
    // what the box said.
    QString OpenAndRead(const QString& library) {
        QString said;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                said = box->text() + "\n" + box->informativeText();
                Shot("missing_screen", box);
                box->buttons().front()->click();
            }
        });
        window_->OpenScreen("Manutenção da Mão de Obra", library);
        // A screen that opened showed no box: the check runs now.
        QApplication::processEvents();
        return said;
    }

    THostConfig config_;
    TModuleLoader loader_{{kModules}};
    std::unique_ptr<TDeskWindow> window_;
    std::unique_ptr<TQtDriver> driver_;
};

TEST_F(DeskWindowTest, TitleMenuAndStatusBar) {
    EXPECT_EQ(window_->windowTitle().toStdString(), "orcev");
    auto* entry = window_->findChild<QAction*>("mnuZQT10300");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text().toStdString(), "Manutenção da Mão de Obra");
    EXPECT_EQ(window_->findChild<QLabel*>("lblFilial")->text().toStdString(),
              "Filial: 0002 - Filial Centro");
    EXPECT_EQ(window_->findChild<QLabel*>("lblServidor")->text().toStdString(),
              "Servidor: 10.0.0.5:9001");
    Shot("desk", window_.get());
}

// Qt's own texts, which the screens do not write themselves, are in the
// desk's language: an edit's context menu, a child window's system menu,
// the standard buttons.
TEST_F(DeskWindowTest, QtsOwnTextsAreInTheDesksLanguage) {
    ASSERT_EQ(ApplyDeskLocale(config_.Locale), "");
    EXPECT_EQ(QLocale().name().toStdString(), "pt_BR");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");

    auto texts = [](QMenu* menu) {
        std::string out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out += (out.empty() ? "" : " | ") + a->text().toStdString();
        return out;
    };
    QLineEdit edit;
    std::unique_ptr<QMenu> context(edit.createStandardContextMenu());
    EXPECT_EQ(texts(context.get()),
              "&Desfazer\tCtrl+Z | &Refazer\tCtrl+Y | Recor&tar\tCtrl+X | &Copiar\tCtrl+C | "
              "C&olar\tCtrl+V | Excluir | Selecionar tudo\tCtrl+A");

    auto* sub = window_->MdiArea()->addSubWindow(new QWidget);
    sub->show();
    EXPECT_EQ(
        texts(sub->systemMenu()),
        "&Restaurar | &Mover | &Tamanho | Mi&nimizar | Ma&ximizar | Sempre &visível | Fe&char");

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "&Sim");
    EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), "&Não");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "Cancelar");
}

TEST_F(DeskWindowTest, AMissingLibraryOrEntryIsReportedAndTheHostGoesOn) {
    QString said = OpenAndRead("libPkg_ausente.so");
    EXPECT_TRUE(said.contains("Não foi possível abrir a tela \"Manutenção da Mão de Obra\"."))
        << said.toStdString();
    // What went wrong in the user's language, then the system's own text.
    EXPECT_TRUE(said.contains(
        "A biblioteca libPkg_ausente.so não pôde ser carregada.\nMensagem do sistema: "))
        << said.toStdString();
    // The system's text is the C library's, in the process's language.
    dlerror();
    ASSERT_EQ(dlopen("libPkg_ausente.so", RTLD_NOW | RTLD_LOCAL), nullptr);
    const QString system = QString::fromLocal8Bit(dlerror());
    EXPECT_TRUE(said.contains("Mensagem do sistema: " + system)) << said.toStdString();
    said = OpenAndRead("libhost_test_noentry.so");
    EXPECT_TRUE(said.contains(
        "A biblioteca libhost_test_noentry.so não tem a entrada IniProc.\nMensagem do sistema: "))
        << said.toStdString();
    // A library with its entry opens without a word, every time.
    EXPECT_EQ(OpenAndRead("libhost_test_module.so"), "");
    EXPECT_EQ(OpenAndRead("libhost_test_module.so"), "");
    void* h = dlopen((kModules + "/libhost_test_module.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*static_cast<int*>(dlsym(h, "host_test_calls")), 2);
    dlclose(h);
    // An entry that throws is shown as an error by the guarded entry; the
    // window stays.
    QString error;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            error = box->text();
            box->buttons().front()->click();
        }
    });
    window_->OpenScreen("Manutenção da Mão de Obra", "libhost_test_module.so");
    EXPECT_EQ(error.toStdString(), "entry failed");
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(DeskWindowTest, ALookUpDatabaseThatCannotBeReadIsSaidInTheStatusBar) {
    config_.BranchName.clear();
    config_.DbUrl =
        "sqlite:" + QDir::tempPath().toStdString() + "/orcev-no-such-folder/demo.sqlite";
    SetHostContext(MakeHostContext(config_));
    window_->LookUpBranchName();
    auto* database = window_->findChild<QLabel*>("lblBanco");
    ASSERT_NE(database, nullptr);
    EXPECT_FALSE(database->isHidden());
    EXPECT_EQ(database->text().toStdString(),
              "Não foi possível ler o banco de dados de consulta: O banco de dados " +
                  config_.DbUrl + " não existe.");
    Shot("lookup_database_unreadable", window_.get());
    SetHostContext({});
}

}  // namespace
}  // namespace orcev
