// The host's main window on Qt's offscreen platform: the screens menu, the
// status bar, and a screen whose library or entry is missing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <dlfcn.h>

#include "forms/application.h"
#include "framework/context.h"
#include "host/mainwindow.h"
#include "qtui/qtdriver.h"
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
