// The host's menu item opens the real module: libPkg_zqt10300.so is loaded,
// its entry runs, and the maintenance window shows as a child window of the
// multiple-document area, against the real server.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>

#include <memory>

#include "forms/application.h"
#include "framework/context.h"
#include "framework/dbgeral.h"
#include "host/mainwindow.h"
#include "qtui/qtdriver.h"
#include "support/server/real_server.h"

namespace orcev {
namespace {

TEST(ModuleWindow, TheMenuItemOpensTheMaintenanceWindowOnce) {
    std::string why;
    auto server = testing::RealServer::Start(db::Backend::Sqlite, &why);
    ASSERT_TRUE(server) << why;
    THostConfig config;
    config.BranchCode = "0001";
    config.BranchName = "Matriz São Paulo";
    config.ServerHost = "127.0.0.1";
    config.ServerPort = server->Port();
    config.DbUrl = server->DatabaseUrl();
    THostContext context;
    context.BranchCode = config.BranchCode;
    context.BranchName = config.BranchName;
    context.ServerHost = config.ServerHost;
    context.ServerPort = config.ServerPort;
    context.DatabaseUrl = config.DbUrl;
    SetHostContext(context);

    TModuleLoader loader{{ORCEV_MODULE_DIR}};
    TDeskWindow window(config, loader);
    window.resize(1100, 760);
    // For a screenshot of the real display the desk fills the screen.
    if (std::getenv("ORCEV_SHOT_PAUSE_MS")) window.resize(window.screen()->availableGeometry().size());
    window.show();
    TQtDriver driver(window.MdiArea(), &window);
    Application->SetDriver(&driver);

    auto* entry = window.findChild<QAction*>("mnuZQT10300");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    QApplication::processEvents();
    QList<QMdiSubWindow*> children = window.MdiArea()->subWindowList();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->windowTitle().toStdString(), "Manutenção da Mão de Obra");
    EXPECT_TRUE(children[0]->isVisible());

    // A second call brings the same window back.
    entry->trigger();
    QApplication::processEvents();
    EXPECT_EQ(window.MdiArea()->subWindowList().size(), 1);

    if (const char* dir = std::getenv("ORCEV_TEST_ARTIFACTS")) {
        QDir().mkpath(QString(dir) + "/host");
        window.grab().save(QString(dir) + "/host/zqt10300.png");
    }
    if (const char* pause = std::getenv("ORCEV_SHOT_PAUSE_MS")) {
        // For a screenshot of the real display: keep the window up a while.
        QTimer::singleShot(std::atoi(pause), &QApplication::quit);
        QApplication::exec();
    }
    Application->SetDriver(nullptr);
    for (QMdiSubWindow* w : window.MdiArea()->subWindowList()) w->close();
    QApplication::processEvents();
    Application->ProcessDeferred();
    dtmDBGeral->Disconnect();
    SetHostContext({});
}

}  // namespace
}  // namespace orcev

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
