#pragma once

// The reference every network benchmark is measured against: a bare
// loopback TCP round trip between two processes, and the goal line that
// `./orcev bench` collects. Header-only.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "process/child_process.h"

namespace orcev::bench {

struct LatencyStats {
    double median_us = 0;
    double p99_us = 0;
    double mean_us = 0;
    size_t samples = 0;
};

// REQUIRES: samples not empty.
inline LatencyStats Summarize(std::vector<double> samples_us) {
    LatencyStats s;
    s.samples = samples_us.size();
    std::sort(samples_us.begin(), samples_us.end());
    s.median_us = samples_us[samples_us.size() / 2];
    s.p99_us = samples_us[std::min(samples_us.size() - 1, samples_us.size() * 99 / 100)];
    double sum = 0;
    for (double v : samples_us) sum += v;
    s.mean_us = sum / static_cast<double>(samples_us.size());
    return s;
}

// Times each call of op in microseconds, after warmup calls that are not
// counted.
template <class Op>
LatencyStats TimeEach(size_t rounds, size_t warmup, Op&& op) {
    for (size_t i = 0; i < warmup; ++i) op();
    std::vector<double> samples;
    samples.reserve(rounds);
    for (size_t i = 0; i < rounds; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        op();
        auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return Summarize(std::move(samples));
}

namespace detail {

inline bool SendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Receives n bytes. With `spin`, polls with non-blocking receives for up to
// that long first (once), then sleeps in the receive: the way the client
// awaits an answer; without, sleeps at once.
inline bool RecvAll(int fd, char* p, size_t n, std::chrono::microseconds spin) {
    auto until = std::chrono::steady_clock::now() + spin;
    bool spinning = spin.count() > 0;
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, spinning ? MSG_DONTWAIT : 0);
        if (k < 0 && spinning && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            spinning = std::chrono::steady_clock::now() < until;
            continue;
        }
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

inline void NoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace detail

// A forked echo process on 127.0.0.1 and a connection to it, TCP_NODELAY
// on both ends: the bare round trip of `bytes` bytes between two processes.
// Create it before the program starts threads (it forks); then round trips
// can be interleaved with the figure measured against them, so that a
// noisy machine weighs on both alike. Exits the program when the loopback
// cannot be used at all.
class LoopbackEcho {
public:
    explicit LoopbackEcho(size_t bytes = 64) : out_(bytes, 'x'), in_(bytes) {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::perror("tcp_rtt: loopback listener");
            std::exit(1);
        }
        // The echo process: system calls only.
        child_ = testing::ChildProcess::Fork([listener, bytes] {
            int c = ::accept(listener, nullptr, nullptr);
            if (c < 0)
                return 1;
            detail::NoDelay(c);
            std::vector<char> buf(bytes);
            while (detail::RecvAll(c, buf.data(), bytes, std::chrono::microseconds(0)) &&
                   detail::SendAll(c, buf.data(), bytes)) {
            }
            return 0;
        });
        if (child_.Pid() < 0) {
            std::fprintf(stderr, "tcp_rtt: %s\n", child_.Error().c_str());
            std::exit(1);
        }
        ::close(listener);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::perror("tcp_rtt: connect");
            std::exit(1);
        }
        detail::NoDelay(fd_);
    }
    ~LoopbackEcho() {
        ::close(fd_);
        child_.Wait();  // it ends at the end of its connection
    }
    LoopbackEcho(const LoopbackEcho&) = delete;
    LoopbackEcho& operator=(const LoopbackEcho&) = delete;

    // One round trip; exits the program when the echo process failed. With
    // `spin` the answer is awaited as the client awaits its own (polling
    // for up to `spin`, then sleeping); without, the receive sleeps at once.
    // The echo process always sleeps in its receive, as the server's
    // workers sleep in their event loop.
    void RoundTrip(std::chrono::microseconds spin = std::chrono::microseconds(0)) {
        if (!detail::SendAll(fd_, out_.data(), out_.size()) ||
            !detail::RecvAll(fd_, in_.data(), in_.size(), spin)) {
            std::fprintf(stderr, "tcp_rtt: the echo process failed\n");
            std::exit(1);
        }
    }

private:
    testing::ChildProcess child_;
    int fd_ = -1;
    std::vector<char> out_, in_;
};

// Two CPUs of those the process may use (the last two), one for each side
// of a round trip: the calling thread on one, the answering side (the echo
// process, the server's workers) on the other, the same for a figure and
// its reference. A thread or process made while its maker is pinned
// inherits the pinning.
class CpuPair {
public:
    CpuPair() {
        CPU_ZERO(&all_);
        if (::sched_getaffinity(0, sizeof all_, &all_) != 0)
            return;
        std::vector<int> allowed;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all_))
                allowed.push_back(c);
        if (allowed.size() < 2)
            return;
        caller_ = allowed[allowed.size() - 2];
        answerer_ = allowed.back();
    }
    bool Available() const { return caller_ >= 0; }
    // The calling thread moves to that CPU (nothing when not Available()).
    void PinCaller() const { Pin(caller_); }
    void PinAnswerer() const { Pin(answerer_); }
    // Back to every CPU the process had.
    void Unpin() const { ::pthread_setaffinity_np(::pthread_self(), sizeof all_, &all_); }
    std::string Describe() const {
        if (!Available())
            return "not pinned (fewer than two CPUs)";
        return "caller on CPU " + std::to_string(caller_) + ", answering side on CPU " +
               std::to_string(answerer_);
    }

private:
    static void Pin(int cpu) {
        if (cpu < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
    }
    cpu_set_t all_;
    int caller_ = -1, answerer_ = -1;
};

// The bare round trip alone: rounds of 64 bytes after a warm-up.
inline LatencyStats MeasureLoopbackTcpRtt(size_t rounds = 20000, size_t bytes = 64) {
    LoopbackEcho echo(bytes);
    return TimeEach(rounds, rounds / 10 + 100, [&] { echo.RoundTrip(); });
}

// Measures each op in alternating blocks (a, b, c, a, b, c, ...) so that all
// see the same machine; returns their statistics over all blocks, in order.
template <class... Ops>
std::vector<LatencyStats> TimeInterleaved(size_t rounds, size_t blocks, Ops&&... ops) {
    std::vector<std::vector<double>> samples(sizeof...(Ops));
    size_t per = rounds / blocks;
    for (size_t i = 0; i < per; ++i) (ops(), ...);
    auto time = [per](auto& op, std::vector<double>& into) {
        for (size_t i = 0; i < per; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            op();
            auto t1 = std::chrono::steady_clock::now();
            into.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    };
    for (size_t k = 0; k < blocks; ++k) {
        size_t i = 0;
        (time(ops, samples[i++]), ...);
    }
    std::vector<LatencyStats> stats;
    for (auto& s : samples) stats.push_back(Summarize(std::move(s)));
    return stats;
}

// Prints the goal line of one figure against its reference, the ratio
// figure / ref compared with the target ("<=" or ">="). Returns whether
// the goal is met.
inline bool PrintGoal(const std::string& name, double figure, const std::string& unit,
                      const std::string& ref_name, double ref, const std::string& ref_unit,
                      const std::string& op, double target) {
    double ratio = ref > 0 ? figure / ref : INFINITY;
    bool met = op == ">=" ? ratio >= target : ratio <= target;
    std::printf("goal %s %.2f %s ref %s %.2f %s ratio %.2f target %s%.2f %s\n", name.c_str(),
                figure, unit.c_str(), ref_name.c_str(), ref, ref_unit.c_str(), ratio, op.c_str(),
                target, met ? "met" : "NOT met");
    std::fflush(stdout);
    return met;
}

inline void PrintLatency(const std::string& what, const LatencyStats& s) {
    std::printf("%-40s median %8.2f us  p99 %8.2f us  mean %8.2f us  (%zu samples)\n", what.c_str(),
                s.median_us, s.p99_us, s.mean_us, s.samples);
    std::fflush(stdout);
}

}  // namespace orcev::bench
