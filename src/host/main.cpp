#include "forms/application.h"
#include "framework/context.h"
#include "host/desklocale.h"
#include "host/display.h"
#include "host/hostconfig.h"
#include "host/mainwindow.h"
#include "host/moduleloader.h"
#include "qtui/qtdriver.h"
#include "rpc/token.h"
#include "rtl/exceptions.h"

#include <QApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// A stop from outside (Ctrl+C, a closed terminal, SIGTERM from ./orcev run)
// ends the event loop, so that main() takes down what it set up, the
// private runtime folder among it, instead of dying where it stands. The
// handler only writes the signal's number to a pipe, which the event loop
// reads once Watch() has hooked it up: a stop during the start-up waits
// there and ends the loop as soon as it runs. Signals that arrive while
// the process is taken down change nothing. After the take-down the
// process ends of the first signal (EndOfSignal), so that whoever started
// it sees why. One per process, on the user-interface thread.
class TStopSignals {
public:
    TStopSignals() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        writeEnd = fds_[1];
        struct sigaction action = {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : kSignals) ::sigaction(number, &action, nullptr);
    }
    ~TStopSignals() {
        // A signal from here on ends the process at once, as before.
        for (int number : kSignals) ::signal(number, SIG_DFL);
        writeEnd = -1;
        if (fds_[0] >= 0) {
            ::close(fds_[0]);
            ::close(fds_[1]);
        }
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Reads the pipe in the application's event loop. The notifier belongs
    // to `app`, which must go before this object does.
    void Watch(QCoreApplication& app) {
        if (fds_[0] < 0)
            return;
        auto* notifier = new QSocketNotifier(fds_[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [this] {
            unsigned char number = 0;
            while (::read(fds_[0], &number, 1) == 1)
                if (!caught)
                    caught = number;
            if (caught)
                QCoreApplication::exit(128 + caught);
        });
    }

    // The signal that ended the loop, 0 when none did.
    static inline int caught = 0;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static inline volatile sig_atomic_t writeEnd = -1;

    static void OnSignal(int number) {
        const int saved = errno;
        const unsigned char byte = static_cast<unsigned char>(number);
        if (writeEnd >= 0)
            (void)!::write(writeEnd, &byte, 1);
        errno = saved;
    }

    int fds_[2] = {-1, -1};
};

// Once everything is taken down: ends the process of the signal that
// stopped it, if one did.
void EndOfSignal() {
    if (const int number = TStopSignals::caught) {
        ::signal(number, SIG_DFL);
        ::raise(number);
    }
}

int RunWindow(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    {
        const auto ours = WithoutQtOptions(given);
        if (std::find(ours.begin(), ours.end(), "--version") != ours.end()) {
            std::printf("orcev-desk %s\n", ORCEV_VERSION);
            return 0;
        }
    }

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
        // The token is read at each connection; a file that cannot give one
        // would fail every call.
        if (!config.TokenFile.empty()) {
            try {
                orcev::rpc::ReadTokenFile(config.TokenFile);
            } catch (const orcev::Exception& e) {
                std::fprintf(stderr, "orcev-desk: token_file: %s\n", e.Message().c_str());
                return 2;
            }
        }
        if (auto display = Env("DISPLAY"); display && !display->empty()) {
            if (std::string problem = orcev::DisplayProblem(given, Env); !problem.empty()) {
                std::fprintf(stderr, "orcev-desk: %s\n", problem.c_str());
                return 1;
            }
        }
        std::printf(
            "orcev-desk: the configuration is usable: branch %s, server %s, database %s%s%s%s%s\n",
            config.BranchCode.c_str(), config.ServerAddress().c_str(),
            orcev::RedactDbUrl(config.DbUrl).c_str(), config.TokenFile.empty() ? "" : ", token ",
            config.TokenFile.c_str(), config.ConfigFile.empty() ? "" : ", file ",
            config.ConfigFile.c_str());
        return 0;
    }

    // Qt aborts when its display cannot be opened; say it plainly instead.
    if (std::string problem = orcev::DisplayProblem(given, Env); !problem.empty()) {
        std::fprintf(stderr, "orcev-desk: %s\n", problem.c_str());
        return 1;
    }
    const int rc = RunWindow(argc, argv);
    EndOfSignal();
    return rc;
}

namespace {

int RunWindow(int argc, char** argv) {
    TStopSignals stops;
    TRuntimeFolder runtime;

    // QApplication takes its own options (-platform, -geometry, ...) out of
    // argv; what is left is ours.
    QApplication app(argc, argv);
    QApplication::setApplicationName("orcev");
    stops.Watch(app);

    // What QApplication left is ours; read again, so that an option of Qt's
    // that the check above did not know cannot change the settings.
    orcev::THostConfig config;
    try {
        config = orcev::LoadHostConfig(std::vector<std::string>(argv + 1, argv + argc), Env);
    } catch (const orcev::EHostConfigError& e) {
        std::fprintf(stderr, "orcev-desk: %s\n", e.what());
        return 2;
    }

    // Formats and Qt's own texts in the desk's language.
    if (std::string problem = orcev::ApplyDeskLocale(config.Locale); !problem.empty())
        std::fprintf(stderr, "orcev-desk: %s\n", problem.c_str());

    // What the framework's branch and server services answer.
    orcev::SetHostContext(orcev::MakeHostContext(config));

    std::string here = orcev::TModuleLoader::ProgramFolder();
    std::vector<std::string> folders;
    if (!here.empty()) {
        folders.push_back(here);
        folders.push_back((std::filesystem::path(here) / ".." / "lib").lexically_normal().string());
        folders.push_back(
            (std::filesystem::path(here) / ORCEV_MODULE_FOLDER).lexically_normal().string());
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
    // A stop that came while a blocking call of the start-up ran its local
    // loop ended that loop only; exec() would start afresh.
    int rc = TStopSignals::caught ? 128 + TStopSignals::caught : app.exec();
    orcev::Application->SetDriver(nullptr);
    return rc;
}

}  // namespace
