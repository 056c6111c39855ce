#pragma once

// A loopback relay between a client and an application server for tests
// where the network is at stake. It passes every request and its answer on
// unchanged, and fails the next request that calls a given method in the
// way a network fails:
//   Drop        the request never reaches the server; the connection closes
//   DropAnswer  the server gets the request and answers, the answer is lost
//               and the connection closes: the client cannot know whether
//               the call took effect
//   Garbage     the server is not asked; the client reads bytes that are no
//               HTTP answer
//   BadGateway  the server is not asked; the client reads the 502 page of a
//               proxy in between
// Each fault serves one request, in the order armed. Requests and answers
// are read whole by their Content-Length, which the project's server and
// client always send.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orcev::test {

class FaultyLink {
public:
    enum class Fault { Drop, DropAnswer, Garbage, BadGateway };

    // Listens on 127.0.0.1 on a free port and relays to host:port.
    FaultyLink(std::string host, uint16_t port);
    ~FaultyLink();
    FaultyLink(const FaultyLink&) = delete;
    FaultyLink& operator=(const FaultyLink&) = delete;

    uint16_t Port() const { return port_; }

    // The next request that calls `method` fails so.
    void FailNext(std::string_view method, Fault fault);
    // Faults armed and not yet used.
    size_t Armed() const;

private:
    struct Armed_ {
        std::string method;
        Fault fault;
    };
    void Accept();
    void Relay(int client);
    // The fault for this request body, taken off the list; false for none.
    bool Take(const std::string& body, Fault& fault);

    std::string host_;
    uint16_t upstream_;
    uint16_t port_ = 0;
    int listen_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::deque<Armed_> armed_;
    std::vector<int> open_;  // sockets of the relays, shut on destruction
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};

}  // namespace orcev::test
