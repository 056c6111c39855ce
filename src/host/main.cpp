#include "forms/application.h"
#include "framework/adoibquery.h"
#include "framework/context.h"
#include "host/hostconfig.h"
#include "host/mainwindow.h"
#include "host/moduleloader.h"
#include "qtui/qtdriver.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::optional<std::string> Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication takes its own options (-platform, -geometry, ...) out of
    // argv; what is left is ours.
    QApplication app(argc, argv);
    QApplication::setApplicationName("orcev");

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    orcev::THostConfig config;
    try {
        bool help = false;
        config = orcev::LoadHostConfig(args, Env, &help);
        if (help) {
            std::fputs(orcev::CommandLineHelp().c_str(), stdout);
            return 0;
        }
    } catch (const orcev::EHostConfigError& e) {
        std::fprintf(stderr, "orcev-desk: %s\n", e.what());
        return 2;
    }

    // What the framework's branch and server services answer.
    orcev::SetHostContext(orcev::MakeHostContext(config));

    std::string here = orcev::TModuleLoader::ProgramFolder();
    std::vector<std::string> folders;
    if (!here.empty()) {
        folders.push_back(here);
        folders.push_back((std::filesystem::path(here) / ".." / "lib").lexically_normal().string());
    }
    orcev::TModuleLoader loader(folders);

    orcev::TDeskWindow window(config, loader);
    // Every form of the model is shown through Qt, its children inside the
    // window's multiple-document area.
    orcev::TQtDriver driver(window.MdiArea(), &window);
    orcev::Application->SetTitle("orcev");
    orcev::Application->SetDriver(&driver);
    // A branch given without its name takes the name the database has for
    // it; a database that cannot answer leaves the name empty.
    if (config.BranchName.empty()) {
        try {
            orcev::TADOIBQuery qry;
            qry.SQL = {"SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"};
            qry.ParamByName("P_CDFILIAL")->SetAsString(config.BranchCode);
            qry.Open();
            if (!qry.IsEmpty()) {
                orcev::THostContext named = orcev::HostContext();
                named.BranchName = qry.FieldByName("NMFILIAL")->AsString();
                orcev::SetHostContext(named);
                window.SetBranch(QString::fromStdString(named.BranchCode), QString::fromStdString(named.BranchName));
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orcev-desk: branch name not found: %s\n", e.what());
        }
    }

    // The host is the user's desktop for the screens: it takes the whole
    // screen (also where no window manager maximises it, as under Xvfb).
    if (QScreen* screen = QApplication::primaryScreen()) window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    int rc = app.exec();
    orcev::Application->SetDriver(nullptr);
    return rc;
}
