#pragma once

// The child processes of tests and benchmarks: a program started with
// posix_spawn (its standard output piped to the parent or sent to a file),
// or a function run in a forked copy of the process; and the one
// orcev-server process they start, which says on its first line where it
// listens. Header-only, so that benchmarks use it without the test
// libraries.
//
// Thread-safety: one object is used by one thread; start a Fork() child
// before the process starts threads of its own (only the calling thread
// goes on in the child).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace orcev::testing {

// How a program is started.
struct ChildOptions {
    // NAME=VALUE entries put in front of the parent's environment.
    std::vector<std::string> env;
    // Standard output: piped to the parent (ReadLine), else to this file
    // (appended; "/dev/null" to drop it), else the parent's.
    bool pipeStdout = false;
    std::string stdoutTo;
    // Standard error: to this file, else the parent's.
    std::string stderrTo;
};

class ChildProcess {
public:
    using Options = ChildOptions;

    ChildProcess() = default;
    // Starts `argv[0]` (a path, or a name looked for on PATH) with `argv`.
    // Running() is false when it could not start; Error() says why.
    explicit ChildProcess(const std::vector<std::string>& argv, const Options& options = {}) {
        int out[2] = {-1, -1};
        if (options.pipeStdout && ::pipe2(out, O_CLOEXEC) != 0) {
            error_ = std::string("pipe: ") + std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (options.pipeStdout)
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        else if (!options.stdoutTo.empty())
            posix_spawn_file_actions_addopen(&fa, 1, options.stdoutTo.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (!options.stderrTo.empty())
            posix_spawn_file_actions_addopen(&fa, 2, options.stderrTo.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> envText = options.env;
        std::vector<char*> env;
        for (std::string& e : envText) env.push_back(e.data());
        for (char** e = environ; e && *e; ++e) env.push_back(*e);
        env.push_back(nullptr);
        const int rc = argv.empty() ? EINVAL
                                    : ::posix_spawnp(&pid_, argv[0].c_str(), &fa, nullptr,
                                                     args.data(), env.data());
        posix_spawn_file_actions_destroy(&fa);
        if (options.pipeStdout) {
            ::close(out[1]);
            out_ = out[0];
        }
        if (rc != 0) {
            pid_ = -1;
            error_ =
                (argv.empty() ? std::string("no program") : argv[0]) + ": " + std::strerror(rc);
            return;
        }
    }

    // Runs `body` in a forked copy of this process, which ends with the
    // status it answers, never returning into the caller's code.
    static ChildProcess Fork(const std::function<int()>& body) {
        ChildProcess child;
        child.pid_ = ::fork();
        if (child.pid_ == 0) {
            int status = 1;
            try {
                status = body();
            } catch (...) {
            }
            ::_exit(status);
        }
        if (child.pid_ < 0)
            child.error_ = std::string("fork: ") + std::strerror(errno);
        return child;
    }

    // Killed (SIGKILL) and reaped unless it ended and was waited for.
    ~ChildProcess() { Kill(); }
    ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        if (this != &other) {
            Kill();
            pid_ = std::exchange(other.pid_, -1);
            out_ = std::exchange(other.out_, -1);
            status_ = other.status_;
            error_ = std::move(other.error_);
        }
        return *this;
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // Started, and not yet seen to end.
    bool Running() const { return pid_ > 0 && status_ < 0; }
    const std::string& Error() const { return error_; }

    void Signal(int sig) const {
        if (Running())
            ::kill(pid_, sig);
    }

    // Its exit status (a signal that ended it as 128 + the signal) once it
    // ends within `limit`, else -1 with the process still there. A child
    // that never started answers -1.
    int Wait(std::chrono::milliseconds limit = std::chrono::hours(24)) {
        if (pid_ <= 0)
            return -1;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (status_ < 0) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (r < 0 && errno != EINTR)
                status_ = 127;  // not ours to wait for any more
            else if (std::chrono::steady_clock::now() >= until)
                return -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    // Asks it to end (SIGTERM), waits up to `grace`, then kills it; its
    // exit status.
    int Stop(std::chrono::milliseconds grace = std::chrono::seconds(10)) {
        Signal(SIGTERM);
        int status = Wait(grace);
        if (status < 0) {
            Signal(SIGKILL);
            status = Wait();
        }
        return status;
    }

    // The next line of its piped standard output, without its end; false
    // at the end of the output.
    bool ReadLine(std::string& line) {
        line.clear();
        if (out_ < 0)
            return false;
        char c;
        ssize_t n;
        while ((n = ::read(out_, &c, 1)) == 1 || (n < 0 && errno == EINTR))
            if (n == 1) {
                if (c == '\n')
                    return true;
                line += c;
            }
        return !line.empty();
    }
    // Stops reading its standard output (what it writes there later then
    // fails, as into a closed pipe).
    void CloseStdout() {
        if (out_ >= 0)
            ::close(out_);
        out_ = -1;
    }

private:
    void Kill() {
        CloseStdout();
        if (Running()) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string error_;
};

// A shell command run to its end: what it printed, standard output and
// error together, and its exit status (-1 when it did not exit by itself
// or could not start).
struct CommandRun {
    int status = -1;
    std::string output;
};

inline CommandRun RunCommand(const std::string& command) {
    CommandRun r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// One orcev-server process: `program serve ARGS`, its port from the
// "listening on HOST:PORT" line it prints first, its log (standard error)
// in a file of its own, removed with it. Killed when it goes; Stop() ends
// it as an operator would. `runner` is a command that runs it in its own
// place (setpriv as another user), or nothing.
class ServerProcess {
public:
    ServerProcess(const std::string& program, std::vector<std::string> args,
                  std::vector<std::string> env = {}, std::vector<std::string> runner = {}) {
        char name[] = "/tmp/orcev-server-log.XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        log_ = name;
        args.insert(args.begin(), {program, "serve"});
        args.insert(args.begin(), runner.begin(), runner.end());
        child_ = ChildProcess(args, {std::move(env), true, "", log_});
        std::string line;
        if (child_.ReadLine(line)) {
            const auto colon = line.rfind(':');
            if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos)
                port_ = static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
        }
        first_ = line;
        child_.CloseStdout();
    }
    ~ServerProcess() {
        child_ = ChildProcess();
        std::remove(log_.c_str());
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // 0 when it did not start (FirstLine() and Log() say why).
    uint16_t Port() const { return port_; }
    pid_t Pid() const { return child_.Pid(); }
    const std::string& FirstLine() const { return first_; }
    void Signal(int sig) const { child_.Signal(sig); }
    // The exit status within `limit`, or -1 while it is still there.
    int WaitExit(std::chrono::milliseconds limit) { return child_.Wait(limit); }
    int Stop() { return child_.Stop(); }

    std::string Log() const {
        std::string text;
        if (FILE* f = std::fopen(log_.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
            std::fclose(f);
        }
        return text;
    }

private:
    ChildProcess child_;
    uint16_t port_ = 0;
    std::string first_;
    std::string log_;
};

}  // namespace orcev::testing
