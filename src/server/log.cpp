#include "server/log.h"

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orcev::server {

namespace {

// Keeps the formatted lines in memory and writes them to the file on a
// thread of its own, many lines in one write: a batch is written once it
// has gathered for a moment, at once when it holds a warning or an error or
// has grown large, and before a flush returns. A line then costs a worker
// its formatting, not a write to the file (an access line per call). While
// the file takes nothing (a terminal on hold, a pipe nobody reads), the
// lines wait up to a bound; past it they are dropped and counted, and a
// warning line says how many went, where they would have been.
class BatchedSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    BatchedSink(int fd, bool journal) : fd_(fd), journal_(journal) {
        // The thread takes no signal, whatever the mask of the thread that
        // makes the log: the signals are the program's (orcev-server waits
        // for SIGTERM with sigwait, which needs every thread to block it).
        sigset_t all, was;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &was);
        thread_ = std::thread([this] { Run(); });
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
    }

    ~BatchedSink() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();  // it writes what is left
    }

private:
    static constexpr std::chrono::milliseconds kGather{100};
    static constexpr size_t kLarge = 64 * 1024;

public:
    // What waits to be written at most (and as much again being written).
    static constexpr size_t kMaxPending = 4 * 1024 * 1024;

private:
    // With the base's mutex held, as flush_.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        bool first = pending_.empty();
        if (journal_) {
            // The journal reads a line's priority from its "<N>" (syslog's
            // numbers) and stamps the time itself.
            static constexpr char kPriority[] = {'7', '7', '6', '4', '3', '2', '6'};
            pending_ += '<';
            pending_ += kPriority[std::min(static_cast<size_t>(msg.level), sizeof kPriority - 1)];
            pending_ += '>';
        }
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        if (pending_.size() + formatted.size() > kMaxPending) {
            ++dropped_;
            return;
        }
        NoteDropped();
        pending_.append(formatted.data(), formatted.size());
        if (msg.level >= spdlog::level::warn || pending_.size() >= kLarge) {
            urgent_ = true;
            wake_.notify_one();
        } else if (first) {
            wake_.notify_one();  // the thread starts gathering
        }
    }

    void flush_() override {
        uint64_t wanted = ++asked_;
        urgent_ = true;
        wake_.notify_one();
        // Waits with the mutex the base holds, given back before returning.
        std::unique_lock lock(mutex_, std::adopt_lock);
        written_.wait(lock, [&] { return done_ >= wanted; });
        lock.release();
    }

    // The warning for the lines dropped since the last one written, in
    // their place. With the base's mutex held.
    void NoteDropped() {
        if (dropped_ == 0)
            return;
        const std::string text = "log: " + std::to_string(dropped_) +
                                 " lines dropped while the log's output took nothing";
        spdlog::details::log_msg note("", spdlog::level::warn, text);
        spdlog::memory_buf_t formatted;
        formatter_->format(note, formatted);
        pending_.append(formatted.data(), formatted.size());
        dropped_ = 0;
        urgent_ = true;
    }

    void Run() {
        ::pthread_setname_np(::pthread_self(), "orcev-log");
        std::string batch;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || urgent_ || !pending_.empty(); });
            if (!stopping_ && !urgent_)
                wake_.wait_for(lock, kGather, [&] { return stopping_ || urgent_; });
            urgent_ = false;
            if (stopping_)
                NoteDropped();
            batch.swap(pending_);
            uint64_t covers = asked_;
            bool last = stopping_;
            lock.unlock();
            Write(batch);
            batch.clear();
            lock.lock();
            done_ = covers;
            written_.notify_all();
            if (last && pending_.empty())
                return;
        }
    }

    // A failed write loses the batch: the log must not stop the server.
    void Write(const std::string& text) const {
        for (size_t at = 0; at < text.size();) {
            ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            at += static_cast<size_t>(n);
        }
    }

    const int fd_;
    const bool journal_;
    std::string pending_;
    bool urgent_ = false;
    bool stopping_ = false;
    uint64_t dropped_ = 0;  // lines dropped since the last note of it
    uint64_t asked_ = 0;    // flushes asked for, and those whose lines are written
    uint64_t done_ = 0;
    std::condition_variable wake_, written_;
    std::thread thread_;
};

constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%e %^%l%$ %v";
// For the journal: the level too, so that the text reads the same in
// journalctl's short output as in a log file.
constexpr const char* kJournalPattern = "%l %v";

void MakeDefault(std::shared_ptr<spdlog::sinks::sink> sink, const char* pattern = kPattern) {
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("orcev-server", std::move(sink)));
    spdlog::set_pattern(pattern);
}

// True when `fd` is the stream systemd connected to the journal: it names
// that stream's device and inode in JOURNAL_STREAM.
bool IsJournal(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    if (!stream || ::fstat(fd, &st) != 0)
        return false;
    unsigned long long dev = 0, ino = 0;
    return std::sscanf(stream, "%llu:%llu", &dev, &ino) == 2 && dev == st.st_dev &&
           ino == st.st_ino;
}

}  // namespace

ServerLog::ServerLog(FILE* to) : to_(to) {
    std::fflush(to);
    const bool journal = IsJournal(::fileno(to));
    MakeDefault(std::make_shared<BatchedSink>(::fileno(to), journal),
                journal ? kJournalPattern : kPattern);
}

ServerLog::~ServerLog() {
    // The batched log goes once no logger holds it, with its last lines.
    MakeDefault(std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
        to_, spdlog::color_mode::automatic));
}

}  // namespace orcev::server
