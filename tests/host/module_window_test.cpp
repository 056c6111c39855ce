// The host's menu item opens the real module: libPkg_zqt10300.so is loaded,
// its entry runs, and the maintenance window shows as a child window of the
// multiple-document area, against the real server.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

#include "forms/application.h"
#include "forms/forms.h"
#include "framework/context.h"
#include "framework/dbgeral.h"
#include "host/hostconfig.h"
#include "host/mainwindow.h"
#include "qtui/qtdriver.h"
#include "support/qt/qt_window.h"
#include "support/server/real_server.h"

namespace orcev {
namespace {

// The desk over the real server, as `./orcev run` starts it.
class ModuleWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server_ = testing::RealServer::Start(db::Backend::Sqlite, &why);
        ASSERT_TRUE(server_) << why;
        config_.BranchCode = "0001";
        config_.BranchName = "Matriz São Paulo";
        config_.ServerHost = "127.0.0.1";
        config_.ServerPort = server_->Port();
        config_.DbUrl = server_->DatabaseUrl();
        THostContext context = MakeHostContext(config_);
        context.ConfigDir = (QDir::tempPath() + "/orcev-module-window").toStdString();
        SetHostContext(context);
        window_ = std::make_unique<TDeskWindow>(config_, loader_);
        window_->resize(1100, 760);
        // For a screenshot of the real display the desk fills the screen.
        if (std::getenv("ORCEV_SHOT_PAUSE_MS"))
            window_->resize(window_->screen()->availableGeometry().size());
        window_->show();
        // In a real X session the window system activates the window once
        // it is mapped; the user starts then.
        if (std::getenv("ORCEV_TEST_DESKTOP")) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        }
        driver_ = std::make_unique<TQtDriver>(window_->MdiArea(), window_.get());
        Application->SetDriver(driver_.get());
    }
    void TearDown() override {
        if (window_) {
            for (QMdiSubWindow* w : window_->MdiArea()->subWindowList()) w->close();
            QApplication::processEvents();
        }
        Application->ProcessDeferred();
        Application->SetDriver(nullptr);
        driver_.reset();
        window_.reset();
        dtmDBGeral->Disconnect();
        SetHostContext({});
    }
    void OpenScreen() {
        auto* entry = window_->findChild<QAction*>("mnuZQT10300");
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        QApplication::processEvents();
    }
    // Saves the desk as a test artifact, and keeps it on the real display a
    // while when asked to (for a screenshot of the screen).
    void Shot(const QString& name) {
        testing::SaveShot(window_.get(), "host", name);
        if (const char* pause = std::getenv("ORCEV_SHOT_PAUSE_MS")) {
            QTimer::singleShot(std::atoi(pause), &QApplication::quit);
            QApplication::exec();
        }
    }
    template <class W>
    W* Widget(const char* name) const {
        return window_->findChild<W*>(name);
    }

    std::unique_ptr<testing::RealServer> server_;
    THostConfig config_;
    TModuleLoader loader_{{ORCEV_MODULE_DIR}};
    std::unique_ptr<TDeskWindow> window_;
    std::unique_ptr<TQtDriver> driver_;
};

TEST_F(ModuleWindow, TheMenuItemOpensTheMaintenanceWindowOnce) {
    OpenScreen();
    QList<QMdiSubWindow*> children = window_->MdiArea()->subWindowList();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->windowTitle().toStdString(), "Manutenção da Mão de Obra");
    EXPECT_TRUE(children[0]->isVisible());
    // A second call brings the same window back.
    OpenScreen();
    EXPECT_EQ(window_->MdiArea()->subWindowList().size(), 1);
    Shot("zqt10300");
}

// With the focus in the screen, Alt and a letter of the screen's own menu
// opens that menu; any other letter reaches the desk's menu bar.
TEST_F(ModuleWindow, AltReachesTheScreensMenuAndTheDesksMenuBar) {
    OpenScreen();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_NE(focus->window(), nullptr);
    QTest::keyClick(focus, Qt::Key_A, Qt::AltModifier);
    QAction* open = window_->menuBar()->activeAction();
    ASSERT_NE(open, nullptr) << "Alt+A reached no menu";
    EXPECT_EQ(open->text().toStdString(), "&Arquivo");
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QApplication::processEvents();
    auto* screenBar = window_->MdiArea()->findChild<QMenuBar*>("mnuMenu");
    ASSERT_NE(screenBar, nullptr);
    QTest::keyClick(focus, Qt::Key_M, Qt::AltModifier);
    ASSERT_NE(screenBar->activeAction(), nullptr);
    EXPECT_EQ(screenBar->activeAction()->menu()->objectName().toStdString(), "mnuManutencao");
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// Arquivo -> Sair closes each screen's window first, as its own close box
// does; a window that stays open (it could not save a row yet) keeps the
// desk open, so nothing it holds is lost.
TEST_F(ModuleWindow, QuittingClosesTheScreensFirstAndOneThatStaysKeepsTheDeskOpen) {
    OpenScreen();
    TForm* form = Screen->FindForm("frmManutencaoObra");
    ASSERT_NE(form, nullptr);
    int asked = 0;
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
        ++asked;
        canClose = false;
    };
    window_->close();
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(form->Visible());

    form->OnCloseQuery = nullptr;
    window_->close();
    QApplication::processEvents();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(Screen->FindForm("frmManutencaoObra"), nullptr);
}

TEST_F(ModuleWindow, ABranchTypedAndAConfirmedFilterShowTheBudgetsAndTheirLabourRows) {
    OpenScreen();
    QWidget* code = Widget<QWidget>("medCdFilial");
    ASSERT_NE(code, nullptr);
    code->setFocus();
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(code, "1");
    // Leaving the panel opens the filter dialog; the user confirms it.
    bool confirmed = false;
    QTimer::singleShot(300, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        if (auto* ok = dialog->findChild<QWidget*>("sbtConfirma")) {
            QTest::mouseClick(ok, Qt::LeftButton);
            confirmed = true;
        }
    });
    QTest::keyClick(code, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(confirmed);
    auto* budgets = Widget<QAbstractItemView>("dbgPadrao");
    auto* labour = Widget<QAbstractItemView>("dbgMaoObra");
    ASSERT_NE(budgets, nullptr);
    ASSERT_NE(labour, nullptr);
    EXPECT_EQ(budgets->model()->rowCount(), 5);
    EXPECT_EQ(labour->model()->rowCount(), 5);
    EXPECT_EQ(budgets->model()->index(0, 2).data().toString().toStdString(), "ACME EVENTOS");
    Shot("zqt10300_budgets");
}

// Keys alone in the real window: Tab out of the branch panel opens the
// filter dialog, whose commands show an icon each and take Enter and
// Escape; the screen's menu is chosen by its keys; Ctrl+Q of the desk's
// Arquivo -> Sair works from the screen.
TEST_F(ModuleWindow, KeysAloneReachTheDialogsCommandsTheScreensMenuAndTheDesksShortcuts) {
    OpenScreen();
    auto keys = [] { return QApplication::focusWidget(); };
    auto whenDialog = [](std::function<void(QWidget*)> steps) {
        auto tries = std::make_shared<int>(0);
        auto look = std::make_shared<std::function<void()>>();
        *look = [=] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == "frmFiltroManuOrca_window" &&
                QApplication::focusWidget() && QApplication::focusWidget()->window() == modal)
                steps(modal);
            else if (++*tries < 400)
                QTimer::singleShot(50, *look);
        };
        QTimer::singleShot(50, *look);
    };
    bool shown = false;
    whenDialog([&](QWidget* dialog) {
        // Four commands, four icons, the hints as they were.
        std::vector<QImage> seen;
        for (auto [name, hint] : {std::pair{"sbtConfirma", "Confirmar"},
                                  {"sbtCancel", "Cancelar"},
                                  {"btfSaveOpc", "Salvar opções"},
                                  {"btfLoadOpc", "Restaurar opções"}}) {
            auto* b = dialog->findChild<QToolButton*>(name);
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(b->toolTip().toStdString(), hint);
            ASSERT_FALSE(b->icon().isNull()) << name;
            const QImage image = b->icon().pixmap(16, 16).toImage();
            for (const QImage& other : seen) EXPECT_NE(image, other) << name;
            seen.push_back(image);
        }
        testing::SaveShot(dialog, "host", "zqt10301_keys");
        shown = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // confirms
        // (Were Enter not taken, the test ends the dialog and fails below.)
        QTimer::singleShot(2000, dialog, [dialog] {
            if (auto* cancel = dialog->findChild<QToolButton*>("sbtCancel"))
                cancel->click();
        });
    });
    QTest::keyClick(keys(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    auto* budgets = Widget<QAbstractItemView>("dbgPadrao");
    ASSERT_NE(budgets, nullptr);
    const int rows = budgets->model()->rowCount();
    EXPECT_GT(rows, 0) << "Enter confirmed the filter";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Manutenção -> Filtrar by its keys opens the dialog again; Escape
    // cancels it and the list stays.
    bool cancelled = false, leftOpen = false;
    whenDialog([&](QWidget* dialog) {
        cancelled = true;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // (Were Escape not taken, the test ends the dialog and fails below.)
        QTimer::singleShot(2000, dialog, [&, dialog] {
            leftOpen = dialog->isVisible();
            if (auto* cancel = dialog->findChild<QToolButton*>("sbtCancel"); cancel && leftOpen)
                cancel->click();
        });
    });
    QTest::keyClick(keys(), Qt::Key_M, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_L);  // Fi&ltrar
    QApplication::processEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(leftOpen) << "Escape cancelled the dialog";
    EXPECT_EQ(budgets->model()->rowCount(), rows);
    // Ctrl+Q from the screen closes the desk. Only in a real X session:
    // Qt's offscreen platform leaves a closed menu its active window, so no
    // shortcut of the desk's would run there (the driver's tests show the
    // same on a plain main window).
    if (!std::getenv("ORCEV_TEST_DESKTOP"))
        return;
    QWidget* screen = keys();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(driver_->ControlFor(screen), nullptr) << "the focus is in the screen";
    QTest::keyClick(screen, Qt::Key_Q, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(window_->isVisible());
}

// The filter dialog in the real window: a date range and a customer list
// chosen through the list search narrow the budgets when confirmed.
TEST_F(ModuleWindow, TheFilterDialogNarrowsTheBudgetsByDatesAndCustomers) {
    OpenScreen();
    QWidget* code = Widget<QWidget>("medCdFilial");
    ASSERT_NE(code, nullptr);
    code->setFocus();
    QTest::keyClick(code, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(code, "1");
    const char* pause = std::getenv("ORCEV_SHOT_PAUSE_MS");
    auto hold = [&](QWidget* shown, const QString& name) {
        testing::SaveShot(shown, "host", name);
        if (pause)
            QTest::qWait(std::atoi(pause));
    };
    // Each modal window runs its own loop: what the user does in it runs
    // once that window is the active modal one (looked for every 50 ms, for
    // at most 20 s).
    auto whenModal = [](const QString& name, std::function<void(QWidget*)> steps) {
        auto tries = std::make_shared<int>(0);
        auto look = std::make_shared<std::function<void()>>();
        *look = [=] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == name)
                steps(modal);
            else if (++*tries < 400)
                QTimer::singleShot(50, *look);
        };
        QTimer::singleShot(50, *look);
    };
    bool searched = false, confirmed = false;
    whenModal("frmFiltroManuOrca_window", [&](QWidget* dialog) {
        auto* de = dialog->findChild<QWidget*>("depDeEvento");
        auto* ate = dialog->findChild<QWidget*>("depAteEvento");
        auto* lista = dialog->findChild<QWidget*>("rbtLCliente");
        auto* search = dialog->findChild<QWidget*>("sbtCliente");
        if (!de || !ate || !lista || !search)
            return;
        QTest::mouseClick(de, Qt::LeftButton);
        QTest::keyClicks(de, "01032026");
        QTest::mouseClick(ate, Qt::LeftButton);
        QTest::keyClicks(ate, "30062026");
        QTest::mouseClick(lista, Qt::LeftButton);
        whenModal("frmPesquisaLista_window", [&](QWidget* list) {
            auto* filter = list->findChild<QWidget*>("edtFiltro");
            if (!filter)
                return;
            // Each name typed, its row marked, the name taken back: the
            // whole list shows again with both marks.
            for (const QString name : {"acme", "maria"}) {
                QTest::keyClicks(filter, name);
                QTest::keyClick(filter, Qt::Key_Space, Qt::ControlModifier);
                for (int i = 0; i < name.size(); ++i) QTest::keyClick(filter, Qt::Key_Backspace);
            }
            hold(list, "zqt10301_search");
            searched = true;
            QTest::keyClick(filter, Qt::Key_Return);
        });
        QTest::mouseClick(search, Qt::LeftButton);
        hold(dialog, "zqt10301");
        if (auto* ok = dialog->findChild<QWidget*>("sbtConfirma")) {
            QTest::mouseClick(ok, Qt::LeftButton);
            confirmed = true;
        }
    });
    QTest::keyClick(code, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(searched);
    EXPECT_TRUE(confirmed);
    auto* budgets = Widget<QAbstractItemView>("dbgPadrao");
    ASSERT_NE(budgets, nullptr);
    // ACME's March budget and Maria Oliveira's two of May; ACME's December
    // budget and Buffet Primavera's stay out.
    ASSERT_EQ(budgets->model()->rowCount(), 3);
    EXPECT_EQ(budgets->model()->index(0, 2).data().toString().toStdString(), "ACME EVENTOS");
    EXPECT_EQ(budgets->model()->index(1, 2).data().toString().toStdString(), "Maria Oliveira");
    EXPECT_EQ(budgets->model()->index(2, 2).data().toString().toStdString(), "Maria Oliveira");
    Shot("zqt10301_budgets");
}

// The server stops while the user moves through the budgets in the real
// window: one box, the status bar says the server is unreachable, the next
// moves show nothing, and once the server serves again the status bar and
// the labour rows of the budget under the cursor come back by themselves.
TEST_F(ModuleWindow, AServerThatStopsIsSaidOnceInTheStatusBarAndTheWindowGoesOnWhenItIsBack) {
    OpenScreen();
    QWidget* code = Widget<QWidget>("medCdFilial");
    ASSERT_NE(code, nullptr);
    code->setFocus();
    QTimer::singleShot(300, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            if (auto* ok = dialog->findChild<QWidget*>("sbtConfirma"))
                QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::keyClick(code, Qt::Key_Tab);
    QApplication::processEvents();
    auto* budgets = Widget<QAbstractItemView>("dbgPadrao");
    auto* labour = Widget<QAbstractItemView>("dbgMaoObra");
    auto* status = window_->findChild<QLabel*>("lblServidor");
    ASSERT_TRUE(budgets && labour && status);
    ASSERT_EQ(budgets->model()->rowCount(), 5);
    const std::string address = "127.0.0.1:" + std::to_string(server_->Port());

    // Every box that shows is read and answered.
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.push_back(box->text().toStdString());
            testing::SaveShot(window_.get(), "host", "server_stopped_message");
            box->buttons().front()->click();
        }
    });
    answer.start(50);

    // On a desktop the focus comes back to the window from the dialog when
    // the window manager says so: a key sent before would go elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return budgets->hasFocus(); }, 5000));
    server_->Stop();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // 1002/01
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status->text().toStdString() == "Servidor " + address + " inacessível"; },
        5000))
        << status->text().toStdString();
    // The box goes up once the move's call has failed; the focus is back
    // in the grid once it is answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty() && budgets->hasFocus(); }, 5000));
    Shot("server_stopped");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // 1002/02
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);    // 1002/01
    QTest::qWait(200);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Não foi possível comunicar com o servidor de aplicação " + address),
              std::string::npos)
        << boxes[0];

    server_->Resume();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status->text().toStdString() == "Servidor: " + address; }, 5000))
        << status->text().toStdString();
    // Budget 1002/01's one labour row, with no key pressed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return labour->model()->rowCount() == 1; }, 10000));
    Shot("server_back");
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
}  // namespace orcev
