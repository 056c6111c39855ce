#pragma once

// The client's TCP connection: a thin layer over the socket calls, with
// blocking sends and receives bounded by the socket's timeouts.
//
// Thread-safety: a socket belongs to one connection and its thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orcev::rpc {

class ClientSocket {
public:
    ClientSocket() = default;
    ~ClientSocket() { Close(); }
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Connects to host:port, trying each of its addresses until one takes
    // the connection or `timeout` has passed. Returns "" when connected,
    // else why not, in the words the user reads ("conexão recusada").
    std::string Connect(const std::string& host, uint16_t port, std::chrono::milliseconds timeout);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Bounds each blocking send and receive (at least 1 ms).
    void SetTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds Timeout() const { return timeout_; }

    // Sends every byte. Returns 0, else the errno (ETIMEDOUT when the
    // timeout ran out), negated when not a byte went out.
    int Send(std::string_view bytes);
    // One receive: what recv(2) answers, errno set when it is negative.
    // `wait` false returns at once when nothing is there.
    ssize_t Receive(char* data, size_t size, bool wait);
    // true when the peer closed, reset or sent bytes nobody asked for.
    bool PeerClosed() const;

private:
    int fd_ = -1;
    std::chrono::milliseconds timeout_{0};
};

}  // namespace orcev::rpc
