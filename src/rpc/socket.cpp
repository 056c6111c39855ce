/*
 * Opens a TCP connection under a deadline, then sends and receives on it with blocking calls.
 * Connect tries the resolved addresses with non-blocking connects, so that WaitFor can bound the
 * wait, and switches the one that answers to blocking mode before storing it in fd_. SetTimeout
 * has to follow a successful Connect, since a new descriptor starts without limits. Failures come
 * back as text or errno values.
 */
#include "rpc/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace orcev::rpc {

namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(int err) {
    return std::system_category().message(err);
}

// Waits until fd is ready for events or the deadline passes. Returns false
// on timeout.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            return false;
        pollfd p{fd, events, 0};
        // The cast above drops part of a millisecond, so 0.4 ms left would give poll a timeout of
        // 0 and make the loop spin; adding 1 rounds it up. The cap keeps a long wait within an
        // int.
        int timeout = static_cast<int>(std::min<int64_t>(left.count() + 1, INT32_MAX));
        int r = ::poll(&p, 1, timeout);
        if (r > 0)
            return true;
        if (r == 0) {
            if (Clock::now() >= deadline)
                return false;
            continue;
        }
        if (errno != EINTR)
            return true;  // let the next system call report it
    }
}

struct FreeAddrInfo {
    void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};
using AddrInfo = std::unique_ptr<addrinfo, FreeAddrInfo>;

}  // namespace

std::string ClientSocket::Connect(const std::string& host, uint16_t port,
                                  std::chrono::milliseconds timeout) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0)
        return std::string("endereço desconhecido (") + gai_strerror(rc) + ")";
    AddrInfo addresses(found);
    // One deadline serves all the addresses, counted from the end of the name lookup: with 3000
    // ms, an address that takes 2000 to fail leaves 1000 for the rest.
    Clock::time_point deadline = Clock::now() + timeout;
    std::string failure = "nenhum endereço";
    for (addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        int s =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            failure = ErrnoText(errno);
            continue;
        }
        int err = 0;
        if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                if (!WaitFor(s, POLLOUT, deadline)) {
                    ::close(s);
                    failure = "tempo esgotado após " + std::to_string(timeout.count()) + " ms";
                    continue;
                }
                // Writable means only that the attempt has ended. SO_ERROR holds its result, 0
                // when connected, and replaces the EINPROGRESS in err.
                socklen_t len = sizeof err;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
            }
        }
        if (err != 0) {
            ::close(s);
            failure = err == ECONNREFUSED ? "conexão recusada" : ErrnoText(err);
            continue;
        }
        int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // From here on blocking calls bounded by the socket's timeouts: a
        // quick answer costs one send and one receive.
        ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK);
        fd_ = s;
        // SetTimeout never stores 0, so its next call reaches the new descriptor even when it asks
        // for the same limit as before.
        timeout_ = std::chrono::milliseconds(0);
        return "";
    }
    return failure;
}

void ClientSocket::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void ClientSocket::SetTimeout(std::chrono::milliseconds timeout) {
    timeout = std::max(timeout, std::chrono::milliseconds(1));  // 0 would mean forever
    if (timeout == timeout_)
        return;
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs; tv_usec has to stay below a million.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    timeout_ = timeout;
}

int ClientSocket::Send(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE, which
        // by default ends the process.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return ETIMEDOUT;  // SO_SNDTIMEO ran out
        // The sign tells whether part of the bytes may have reached the peer: -EPIPE when the
        // first send fails, EPIPE after a partial one.
        return sent == 0 ? -errno : errno;
    }
    return 0;
}

ssize_t ClientSocket::Receive(char* data, size_t size, bool wait) {
    return ::recv(fd_, data, size, wait ? 0 : MSG_DONTWAIT);
}

bool ClientSocket::PeerClosed() const {
    char c;
    // Peeking leaves the byte in the queue, and MSG_DONTWAIT makes an idle, healthy connection
    // answer EAGAIN at once.
    ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    // End of stream, a reset, or bytes nobody asked for: the connection is
    // of no more use.
    return true;
}

}  // namespace orcev::rpc
