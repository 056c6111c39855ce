#include "forms/application.h"
#include "framework/context.h"
#include "host/display.h"
#include "host/hostconfig.h"
#include "host/mainwindow.h"
#include "host/moduleloader.h"
#include "qtui/qtdriver.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::optional<std::string> Env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v)
        return std::nullopt;
    return std::string(v);
}

// The arguments without Qt's own options (single dash: -platform NAME,
// -reverse, ...), as QApplication will leave them; ours all start with two
// dashes, except -h.
std::vector<std::string> WithoutQtOptions(const std::vector<std::string>& args) {
    static const std::vector<std::string> withValue = {"-platform",
                                                       "-platformpluginpath",
                                                       "-platformtheme",
                                                       "-plugin",
                                                       "-qwindowgeometry",
                                                       "-qwindowicon",
                                                       "-qwindowtitle",
                                                       "-session",
                                                       "-display",
                                                       "-geometry",
                                                       "-title",
                                                       "-name",
                                                       "-visual",
                                                       "-style",
                                                       "-stylesheet",
                                                       "-qmljsdebugger",
                                                       "-fn",
                                                       "-font",
                                                       "-bg",
                                                       "-background",
                                                       "-fg",
                                                       "-foreground",
                                                       "-btn",
                                                       "-button",
                                                       "-im",
                                                       "-inputstyle",
                                                       "-cmap",
                                                       "-ncols"};
    std::vector<std::string> ours;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 1 && a[0] == '-' && a[1] != '-' && a != "-h") {
            if (std::find(withValue.begin(), withValue.end(), a) != withValue.end())
                ++i;
            continue;
        }
        ours.push_back(a);
    }
    return ours;
}

// Qt keeps its sockets and other per-session files under XDG_RUNTIME_DIR.
// Where the session gives none (a plain login, a container, the virtual
// display), the process gets a private folder of its own for its lifetime
// rather than a shared one that Qt warns about.
class TRuntimeFolder {
public:
    TRuntimeFolder() {
        if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set)
            return;
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "orcev-runtime-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data()))
            return;  // mode 0700
        path_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~TRuntimeFolder() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TRuntimeFolder(const TRuntimeFolder&) = delete;
    TRuntimeFolder& operator=(const TRuntimeFolder&) = delete;

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> given(argv + 1, argv + argc);

    // The configuration is checked first, before Qt starts: a wrong setting
    // is a usage error (status 2) whatever the display, and help and
    // --check-config answer without one.
    bool help = false, checkOnly = false;
    orcev::THostConfig config;
    try {
        config = orcev::LoadHostConfig(WithoutQtOptions(given), Env, &help, &checkOnly);
    } catch (const orcev::EHostConfigError& e) {
        std::fprintf(stderr, "orcev-desk: %s\n", e.what());
        return 2;
    }
    if (help) {
        std::fputs(orcev::CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (checkOnly) {
        if (auto display = Env("DISPLAY"); display && !display->empty()) {
            if (std::string problem = orcev::DisplayProblem(given, Env); !problem.empty()) {
                std::fprintf(stderr, "orcev-desk: %s\n", problem.c_str());
                return 1;
            }
        }
        std::printf(
            "orcev-desk: the configuration is usable: branch %s, server %s, database %s%s%s\n",
            config.BranchCode.c_str(), config.ServerAddress().c_str(),
            orcev::RedactDbUrl(config.DbUrl).c_str(), config.ConfigFile.empty() ? "" : ", file ",
            config.ConfigFile.c_str());
        return 0;
    }

    // Qt aborts when its display cannot be opened; say it plainly instead.
    if (std::string problem = orcev::DisplayProblem(given, Env); !problem.empty()) {
        std::fprintf(stderr, "orcev-desk: %s\n", problem.c_str());
        return 1;
    }
    TRuntimeFolder runtime;

    // QApplication takes its own options (-platform, -geometry, ...) out of
    // argv; what is left is ours.
    QApplication app(argc, argv);
    QApplication::setApplicationName("orcev");

    // What QApplication left is ours; read again, so that an option of Qt's
    // that the check above did not know cannot change the settings.
    try {
        config = orcev::LoadHostConfig(std::vector<std::string>(argv + 1, argv + argc), Env);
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
    // it; a database that cannot answer is said in the status bar.
    window.LookUpBranchName();

    // The host is the user's desktop for the screens: it takes the whole
    // screen (also where no window manager maximises it, as under Xvfb).
    if (QScreen* screen = QApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    // Without a window manager nobody gives the window the keyboard focus;
    // with one, this asks for it as any newly started program does.
    window.activateWindow();
    int rc = app.exec();
    orcev::Application->SetDriver(nullptr);
    return rc;
}
