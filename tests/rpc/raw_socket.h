#pragma once

// A plain blocking loopback socket for tests that must send exactly the
// bytes they want (half a request, one byte at a time) and read what comes
// back, with a timeout so a test never hangs.

#include <chrono>
#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orcev::rpc::testing {

class RawSocket {
public:
    explicit RawSocket(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawSocket() { ::close(fd_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Connected() const { return connected_; }

    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads until the peer closes or nothing more comes within the wait.
    std::string ReadAll(std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
        std::string got;
        char buf[4096];
        while (Readable(wait)) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    // Reads one whole HTTP response (headers and Content-Length body).
    std::string ReadResponse(std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
        std::string got;
        char buf[4096];
        for (;;) {
            size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                size_t at = got.find("Content-Length: ");
                if (at != std::string::npos && at < end)
                    length = std::stoul(got.substr(at + 16));
                if (got.size() >= end + 4 + length)
                    return got;
            }
            if (!Readable(wait))
                return got;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                return got;
            }
            got.append(buf, static_cast<size_t>(n));
        }
    }

    // True once the peer has closed (a read gave end of stream or a reset).
    bool PeerClosed(std::chrono::milliseconds wait) {
        if (closed_)
            return true;
        ReadAll(wait);
        return closed_;
    }

private:
    bool Readable(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

inline std::string Post(const std::string& object, const std::string& body,
                        const std::string& extra_headers = "") {
    return "POST /rpc/" + object +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string Get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// "HTTP/1.1 200 OK\r\n..." -> 200
inline int StatusOf(const std::string& response) {
    if (response.size() < 12 || response.compare(0, 5, "HTTP/") != 0)
        return 0;
    return std::stoi(response.substr(9, 3));
}

inline std::string BodyOf(const std::string& response) {
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace orcev::rpc::testing
