#include "rpc/client.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "rpc/jsonrpc.h"
#include "rpc/wire.h"

namespace orcev::rpc {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kMaxAnswerBytes = size_t(1) << 30;

std::string ErrnoText(int err) { return std::system_category().message(err); }

// Waits until fd is ready for events or the deadline passes. Returns false
// on timeout.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return false;
        pollfd p{fd, events, 0};
        int timeout = static_cast<int>(std::min<int64_t>(left.count() + 1, INT32_MAX));
        int r = ::poll(&p, 1, timeout);
        if (r > 0) return true;
        if (r == 0) {
            if (Clock::now() >= deadline) return false;
            continue;
        }
        if (errno != EINTR) return true;  // let the next system call report it
    }
}

}  // namespace

struct RpcConnection::Impl {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::chrono::milliseconds connect_timeout{5'000};
    std::chrono::milliseconds read_timeout{60'000};
    std::chrono::microseconds spin{kDefaultSpinWait};
    int fd = -1;
    std::chrono::milliseconds socket_timeout{0};  // SO_RCVTIMEO / SO_SNDTIMEO now set
    bool used = false;  // a request went over this connection
    int64_t next_id = 1;
    beast::flat_buffer buffer;
    std::string head;
    std::string body;

    std::string Where() const { return host + ":" + std::to_string(port); }

    [[noreturn]] void Fail(const std::string& what) {
        CloseSocket();
        throw ETransportError(what);
    }

    void CloseSocket() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        used = false;
        buffer.clear();
    }

    void Connect();
    bool PeerClosed() const;
    void SetSocketTimeout(std::chrono::milliseconds timeout);
    int Send();  // 0 sent; otherwise the errno, negative when nothing went out
};

void RpcConnection::Impl::Connect() {
    CloseSocket();
    std::string prefix = "Não foi possível conectar ao servidor de aplicação " + Where() + ": ";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) throw ETransportError(prefix + "endereço desconhecido (" + gai_strerror(rc) + ")");
    Clock::time_point deadline = Clock::now() + connect_timeout;
    std::string failure = "nenhum endereço";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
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
                    failure = "tempo esgotado após " + std::to_string(connect_timeout.count()) + " ms";
                    continue;
                }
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
        fd = s;
        socket_timeout = std::chrono::milliseconds(0);
        SetSocketTimeout(read_timeout);
        break;
    }
    ::freeaddrinfo(found);
    if (fd < 0) throw ETransportError(prefix + failure);
}

bool RpcConnection::Impl::PeerClosed() const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // End of stream, a reset, or bytes nobody asked for: the connection is
    // of no more use.
    return true;
}

void RpcConnection::Impl::SetSocketTimeout(std::chrono::milliseconds timeout) {
    timeout = std::max(timeout, std::chrono::milliseconds(1));  // 0 would mean forever
    if (timeout == socket_timeout) return;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    socket_timeout = timeout;
}

namespace {

// A blocking read with a deadline, as Beast's synchronous parser wants it.
// Each receive waits at most what is left of the call's time.
struct DeadlineReader {
    int fd;
    Clock::time_point deadline;
    std::function<void(std::chrono::milliseconds)> set_timeout;
    std::chrono::milliseconds* current;
    std::chrono::microseconds spin;

    // A quick answer is read while this thread still runs: before the call's
    // first blocking receive, non-blocking receives for at most `spin`, since
    // waking a sleeping thread costs more than a short answer takes to
    // arrive. Returns false when nothing came; otherwise n is what the
    // receive returned (errno set when it is negative).
    bool Spin(net::mutable_buffer b, ssize_t& n) {
        if (spin.count() <= 0) return false;
        Clock::time_point until = Clock::now() + spin;
        spin = std::chrono::microseconds(0);  // once per call
        for (;;) {
            n = ::recv(fd, b.data(), b.size(), MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
            if (Clock::now() >= until) return false;
        }
    }

    template <class MutableBufferSequence>
    size_t read_some(const MutableBufferSequence& buffers, error_code& ec) {
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
             ++it) {
            net::mutable_buffer b = *it;
            if (b.size() == 0) continue;
            for (;;) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0) {
                    ec = beast::error::timeout;
                    return 0;
                }
                // Shorten the socket's wait only when it would overrun the
                // deadline noticeably; a call's first receive never pays for it.
                if (left > *current || left + std::chrono::milliseconds(20) < *current)
                    set_timeout(left);
                ssize_t n = 0;
                if (!Spin(b, n)) n = ::recv(fd, b.data(), b.size(), 0);
                if (n > 0) {
                    ec = {};
                    return static_cast<size_t>(n);
                }
                if (n == 0) {
                    ec = net::error::eof;
                    return 0;
                }
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                ec = error_code(errno, boost::system::system_category());
                return 0;
            }
        }
        ec = {};
        return 0;
    }

    template <class MutableBufferSequence>
    size_t read_some(const MutableBufferSequence& buffers) {
        error_code ec;
        size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }
};

}  // namespace

int RpcConnection::Impl::Send() {
    size_t total = head.size() + body.size();
    size_t sent = 0;
    while (sent < total) {
        iovec parts[2];
        int count = 0;
        if (sent < head.size()) {
            parts[count++] = {head.data() + sent, head.size() - sent};
            parts[count++] = {body.data(), body.size()};
        } else {
            parts[count++] = {body.data() + (sent - head.size()), total - sent};
        }
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = count;
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ETIMEDOUT;  // SO_SNDTIMEO ran out
        return sent == 0 ? -errno : errno;
    }
    return 0;
}

RpcConnection::RpcConnection() : impl_(std::make_unique<Impl>()) {}
RpcConnection::~RpcConnection() { impl_->CloseSocket(); }

void RpcConnection::SetHost(std::string host) { impl_->host = std::move(host); }
void RpcConnection::SetPort(uint16_t port) { impl_->port = port; }
const std::string& RpcConnection::Host() const { return impl_->host; }
uint16_t RpcConnection::Port() const { return impl_->port; }
void RpcConnection::SetConnectTimeout(std::chrono::milliseconds t) { impl_->connect_timeout = t; }
void RpcConnection::SetReadTimeout(std::chrono::milliseconds t) { impl_->read_timeout = t; }
void RpcConnection::SetSpinWait(std::chrono::microseconds t) { impl_->spin = t; }

void RpcConnection::Open() { impl_->Connect(); }
void RpcConnection::Close() { impl_->CloseSocket(); }
bool RpcConnection::Connected() const { return impl_->fd >= 0; }

Variant RpcConnection::Call(std::string_view object, std::string_view method,
                            std::vector<Variant> params) {
    Impl& c = *impl_;
    int64_t id = c.next_id++;
    c.body.clear();
    AppendRequest(c.body, std::to_string(id), method, params);
    c.head.clear();
    c.head += "POST /rpc/";
    c.head += object;
    c.head += " HTTP/1.1\r\nHost: ";
    c.head += c.Where();
    c.head += "\r\nContent-Type: application/json\r\nContent-Length: ";
    c.head += std::to_string(c.body.size());
    c.head += "\r\n\r\n";
    std::string call = std::string(object) + "." + std::string(method);

    bool retried = false;
    for (;;) {
        if (c.fd < 0) {
            c.Connect();
        } else if (c.used && c.PeerClosed()) {
            // The server closed the idle connection; nothing of this call
            // went out.
            retried = true;
            c.Connect();
        } else if (c.socket_timeout != c.read_timeout) {
            c.SetSocketTimeout(c.read_timeout);
        }
        int err = c.Send();
        if (err == 0) break;
        if (err < 0 && c.used && !retried) {
            // Refused before a byte of the request was taken: the server had
            // already dropped the connection.
            retried = true;
            c.CloseSocket();
            continue;
        }
        int e = err < 0 ? -err : err;
        c.Fail("Falha ao enviar a chamada " + call + " ao servidor de aplicação " + c.Where() +
               ": " + (e == ETIMEDOUT ? "tempo esgotado" : ErrnoText(e)));
    }
    c.used = true;

    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxAnswerBytes);
    parser.header_limit(64 * 1024);
    DeadlineReader reader{c.fd, Clock::now() + c.read_timeout,
                          [&c](std::chrono::milliseconds t) { c.SetSocketTimeout(t); },
                          &c.socket_timeout, c.spin};
    error_code ec;
    http::read(reader, c.buffer, parser, ec);
    if (ec == beast::error::timeout) {
        c.Fail("O servidor de aplicação " + c.Where() + " não respondeu à chamada " + call +
               " em " + std::to_string(c.read_timeout.count()) + " ms");
    }
    bool broken = ec && ec.category() == boost::system::system_category();
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || broken) {
        c.Fail("A conexão com o servidor de aplicação " + c.Where() +
               " foi interrompida durante a chamada " + call +
               (broken ? " (" + ec.message() + ")" : ""));
    }
    if (ec) {
        c.Fail("Resposta inválida do servidor de aplicação " + c.Where() + " à chamada " + call +
               ": " + ec.message());
    }
    http::response<http::string_body> response = parser.release();
    if (!response.keep_alive()) c.CloseSocket();

    const std::string& answer = response.body();
    if (response.result() == http::status::ok || response.result_int() >= 400) {
        try {
            Variant result = ParseResponseBody(answer, id);
            if (response.result() == http::status::ok || result.IsError()) return result;
        } catch (const EWireError& e) {
            if (response.result() == http::status::ok)
                c.Fail("Resposta inválida do servidor de aplicação " + c.Where() + " à chamada " +
                       call + ": " + e.Message());
        }
    }
    c.Fail("O servidor de aplicação " + c.Where() + " respondeu HTTP " +
           std::to_string(response.result_int()) + " à chamada " + call);
}

}  // namespace orcev::rpc
