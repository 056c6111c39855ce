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
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

inline bool RecvAll(int fd, char* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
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
        child_ = ::fork();
        if (child_ < 0) {
            std::perror("tcp_rtt: fork");
            std::exit(1);
        }
        if (child_ == 0) {
            // The echo process: system calls only, then _exit.
            int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) ::_exit(1);
            detail::NoDelay(c);
            std::vector<char> buf(bytes);
            while (detail::RecvAll(c, buf.data(), bytes) && detail::SendAll(c, buf.data(), bytes)) {
            }
            ::_exit(0);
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
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    LoopbackEcho(const LoopbackEcho&) = delete;
    LoopbackEcho& operator=(const LoopbackEcho&) = delete;

    // One round trip; exits the program when the echo process failed.
    void RoundTrip() {
        if (!detail::SendAll(fd_, out_.data(), out_.size()) ||
            !detail::RecvAll(fd_, in_.data(), in_.size())) {
            std::fprintf(stderr, "tcp_rtt: the echo process failed\n");
            std::exit(1);
        }
    }

private:
    pid_t child_ = -1;
    int fd_ = -1;
    std::vector<char> out_, in_;
};

// The bare round trip alone: rounds of 64 bytes after a warm-up.
inline LatencyStats MeasureLoopbackTcpRtt(size_t rounds = 20000, size_t bytes = 64) {
    LoopbackEcho echo(bytes);
    return TimeEach(rounds, rounds / 10 + 100, [&] { echo.RoundTrip(); });
}

// Measures a and b in alternating blocks (a, b, a, b, ...) so that both see
// the same machine; returns their statistics over all blocks.
template <class OpA, class OpB>
std::pair<LatencyStats, LatencyStats> TimeInterleaved(size_t rounds, size_t blocks, OpA&& a,
                                                      OpB&& b) {
    std::vector<double> sa, sb;
    size_t per = rounds / blocks;
    for (size_t i = 0; i < per; ++i) {
        a();
        b();
    }
    auto time = [per](auto& op, std::vector<double>& into) {
        for (size_t i = 0; i < per; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            op();
            auto t1 = std::chrono::steady_clock::now();
            into.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    };
    for (size_t k = 0; k < blocks; ++k) {
        time(a, sa);
        time(b, sb);
    }
    return {Summarize(std::move(sa)), Summarize(std::move(sb))};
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
    std::printf("%-40s median %8.2f us  p99 %8.2f us  mean %8.2f us  (%zu samples)\n",
                what.c_str(), s.median_us, s.p99_us, s.mean_us, s.samples);
    std::fflush(stdout);
}

}  // namespace orcev::bench
