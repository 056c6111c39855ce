#include "rpc/client.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// The receive buffer a connection starts with, and the most it keeps after
// a call whose answer needed more.
constexpr size_t kInitialBufferBytes = 16 * 1024;
constexpr size_t kKeptBufferBytes = 1024 * 1024;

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

}  // namespace

struct RpcConnection::Impl {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::chrono::milliseconds connect_timeout{5'000};
    std::chrono::milliseconds read_timeout{60'000};
    std::chrono::microseconds spin{kDefaultSpinWait};
    int fd = -1;
    std::chrono::milliseconds socket_timeout{0};  // SO_RCVTIMEO / SO_SNDTIMEO now set
    bool used = false;                            // a request went over this connection
    int64_t next_id = 1;

    // The request goes out in one send: its body is written after room left
    // for the head, and the head then into the end of that room. The head's
    // text up to the length is kept for the object it was made for.
    std::string out;
    size_t out_begin = 0;
    std::string prefix;
    std::string prefix_object;
    bool prefix_valid = false;

    // Received bytes not yet read are in[in_begin, in_end).
    std::vector<char> in;
    size_t in_begin = 0;
    size_t in_end = 0;
    // For an answer in a form the short reader leaves to the full parser.
    beast::flat_buffer buffer;
    std::string slow_body;

    struct Reader;
    struct Answer {
        unsigned status = 0;
        bool keep_alive = true;
        std::string_view body;
    };

    std::string Where() const { return host + ":" + std::to_string(port); }

    [[noreturn]] void Fail(const std::string& what) {
        CloseSocket();
        throw ETransportError(what);
    }

    void CloseSocket() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        used = false;
        in_begin = in_end = 0;
        buffer.clear();
    }

    void Connect();
    bool PeerClosed() const;
    void SetSocketTimeout(std::chrono::milliseconds timeout);
    size_t BeginRequest(std::string_view object);
    void EndRequest(size_t room);
    int Send();  // 0 sent; otherwise the errno, negative when nothing went out
    Variant Exchange(std::string_view object, std::string_view method, int64_t id,
                     std::string_view id_text);
    Answer ReadAnswer(Reader& reader, std::string_view object, std::string_view method);
    Answer ReadSlowly(Reader& reader, std::string_view object, std::string_view method);
    void Receive(Reader& reader, size_t need, std::string_view object, std::string_view method);
    [[noreturn]] void ReadFailed(const error_code& ec, std::string_view object,
                                 std::string_view method);
    void Trim();
};

namespace {

std::string CallName(std::string_view object, std::string_view method) {
    std::string call(object);
    call += '.';
    call += method;
    return call;
}

bool IsTokenChar(char ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return true;
    switch (ch) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

// Field values and the reason phrase: visible characters, spaces, tabs and
// bytes over 127.
bool IsValueText(std::string_view text) {
    for (char ch : text) {
        auto u = static_cast<unsigned char>(ch);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// REQUIRES: `lower` in lower case ASCII.
bool EqualsNoCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ch = a[i];
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != lower[i])
            return false;
    }
    return true;
}

std::string_view TrimSpace(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

struct PlainHead {
    unsigned status = 0;
    size_t length = 0;
    bool keep_alive = true;
};

// The head of an answer as this system's server writes it: HTTP/1.1, a
// status with a body, one Content-Length, at most a plain Connection field,
// no transfer coding. Anything else, well formed or not, is for the full
// parser, which also words what is wrong with it.
bool ReadPlainHead(std::string_view head, PlainHead& out) {
    size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    if (line.size() < 13 || line.substr(0, 9) != "HTTP/1.1 " || line[12] != ' ')
        return false;
    unsigned status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        status = status * 10 + static_cast<unsigned>(line[i] - '0');
    }
    if (status < 200 || status == 204 || status == 304 || !IsValueText(line.substr(13)))
        return false;
    bool have_length = false, have_connection = false;
    while (eol != std::string_view::npos) {
        size_t start = eol + 2;
        eol = head.find("\r\n", start);
        std::string_view field =
            head.substr(start, eol == std::string_view::npos ? eol : eol - start);
        size_t colon = field.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return false;
        std::string_view name = field.substr(0, colon);
        for (char ch : name)
            if (!IsTokenChar(ch))
                return false;
        std::string_view value = field.substr(colon + 1);
        if (!IsValueText(value))
            return false;
        value = TrimSpace(value);
        if (EqualsNoCase(name, "content-length")) {
            if (have_length || value.empty() || value.size() > 12)
                return false;
            size_t length = 0;
            for (char ch : value) {
                if (ch < '0' || ch > '9')
                    return false;
                length = length * 10 + static_cast<size_t>(ch - '0');
            }
            if (length > kMaxAnswerBytes)
                return false;
            out.length = length;
            have_length = true;
        } else if (EqualsNoCase(name, "connection")) {
            if (have_connection)
                return false;
            if (EqualsNoCase(value, "close"))
                out.keep_alive = false;
            else if (!EqualsNoCase(value, "keep-alive"))
                return false;
            have_connection = true;
        } else if (EqualsNoCase(name, "transfer-encoding")) {
            return false;
        }
    }
    out.status = status;
    return have_length;
}

// {"jsonrpc":"2.0","id":ID,"result":"TEXT"} with a text of printable ASCII
// that needs no escape: the lock queries' answer. Anything else is for the
// JSON-RPC decoder.
bool ReadPlainTextResult(std::string_view body, std::string_view id, Variant& out) {
    constexpr std::string_view kHead = "{\"jsonrpc\":\"2.0\",\"id\":";
    constexpr std::string_view kResult = ",\"result\":\"";
    constexpr std::string_view kTail = "\"}";
    if (body.size() < kHead.size() + id.size() + kResult.size() + kTail.size())
        return false;
    if (body.substr(0, kHead.size()) != kHead)
        return false;
    body.remove_prefix(kHead.size());
    if (body.substr(0, id.size()) != id)
        return false;
    body.remove_prefix(id.size());
    if (body.substr(0, kResult.size()) != kResult)
        return false;
    body.remove_prefix(kResult.size());
    if (body.substr(body.size() - kTail.size()) != kTail)
        return false;
    body.remove_suffix(kTail.size());
    for (char ch : body) {
        auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u >= 0x7f || ch == '"' || ch == '\\')
            return false;
    }
    out = Variant(std::string(body));
    return true;
}

}  // namespace

void RpcConnection::Impl::Connect() {
    CloseSocket();
    std::string lead = "Não foi possível conectar ao servidor de aplicação " + Where() + ": ";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0)
        throw ETransportError(lead + "endereço desconhecido (" + gai_strerror(rc) + ")");
    Clock::time_point deadline = Clock::now() + connect_timeout;
    std::string failure = "nenhum endereço";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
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
                    failure =
                        "tempo esgotado após " + std::to_string(connect_timeout.count()) + " ms";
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
    if (fd < 0)
        throw ETransportError(lead + failure);
}

bool RpcConnection::Impl::PeerClosed() const {
    // Bytes left over from an earlier answer: the exchange is out of step.
    if (in_begin != in_end)
        return true;
    char c;
    ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    // End of stream, a reset, or bytes nobody asked for: the connection is
    // of no more use.
    return true;
}

void RpcConnection::Impl::SetSocketTimeout(std::chrono::milliseconds timeout) {
    timeout = std::max(timeout, std::chrono::milliseconds(1));  // 0 would mean forever
    if (timeout == socket_timeout)
        return;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    socket_timeout = timeout;
}

// A blocking read with a deadline, for the short reader and for Beast's
// synchronous parser. Each receive waits at most what is left of the call's
// time.
struct RpcConnection::Impl::Reader {
    Impl& c;
    Clock::time_point deadline;
    std::chrono::microseconds spin;

    // A quick answer is read while this thread still runs: before the call's
    // first blocking receive, non-blocking receives for at most `spin`, since
    // waking a sleeping thread costs more than a short answer takes to
    // arrive. Returns false when nothing came; otherwise n is what the
    // receive returned (errno set when it is negative).
    bool Spin(char* data, size_t size, ssize_t& n) {
        if (spin.count() <= 0)
            return false;
        Clock::time_point until = Clock::now() + spin;
        spin = std::chrono::microseconds(0);  // once per call
        for (;;) {
            n = ::recv(c.fd, data, size, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return true;
            if (Clock::now() >= until)
                return false;
        }
    }

    // REQUIRES: size > 0.
    size_t ReadSome(char* data, size_t size, error_code& ec) {
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                ec = beast::error::timeout;
                return 0;
            }
            // Shorten the socket's wait only when it would overrun the
            // deadline noticeably; a call's first receive never pays for it.
            if (left > c.socket_timeout || left + std::chrono::milliseconds(20) < c.socket_timeout)
                c.SetSocketTimeout(left);
            ssize_t n = 0;
            if (!Spin(data, size, n))
                n = ::recv(c.fd, data, size, 0);
            if (n > 0) {
                ec = {};
                return static_cast<size_t>(n);
            }
            if (n == 0) {
                ec = net::error::eof;
                return 0;
            }
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            ec = error_code(errno, boost::system::system_category());
            return 0;
        }
    }

    template <class MutableBufferSequence>
    size_t read_some(const MutableBufferSequence& buffers, error_code& ec) {
        for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
             ++it) {
            net::mutable_buffer b = *it;
            if (b.size() == 0)
                continue;
            return ReadSome(static_cast<char*>(b.data()), b.size(), ec);
        }
        ec = {};
        return 0;
    }

    template <class MutableBufferSequence>
    size_t read_some(const MutableBufferSequence& buffers) {
        error_code ec;
        size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }
};

size_t RpcConnection::Impl::BeginRequest(std::string_view object) {
    if (!prefix_valid || prefix_object != object) {
        prefix = "POST /rpc/";
        prefix += object;
        prefix += " HTTP/1.1\r\nHost: ";
        prefix += Where();
        prefix += "\r\nContent-Type: application/json\r\nContent-Length: ";
        prefix_object.assign(object);
        prefix_valid = true;
    }
    // The head: the prefix, at most 20 digits, and the blank line.
    size_t room = prefix.size() + 24;
    out.resize(room);
    return room;
}

void RpcConnection::Impl::EndRequest(size_t room) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, out.size() - room);
    size_t count = static_cast<size_t>(end - digits);
    out_begin = room - (prefix.size() + count + 4);
    char* at = out.data() + out_begin;
    std::memcpy(at, prefix.data(), prefix.size());
    at += prefix.size();
    std::memcpy(at, digits, count);
    std::memcpy(at + count, "\r\n\r\n", 4);
}

int RpcConnection::Impl::Send() {
    const char* data = out.data() + out_begin;
    size_t total = out.size() - out_begin;
    size_t sent = 0;
    while (sent < total) {
        ssize_t n = ::send(fd, data + sent, total - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return ETIMEDOUT;  // SO_SNDTIMEO ran out
        return sent == 0 ? -errno : errno;
    }
    return 0;
}

void RpcConnection::Impl::ReadFailed(const error_code& ec, std::string_view object,
                                     std::string_view method) {
    if (ec == beast::error::timeout) {
        Fail("O servidor de aplicação " + Where() + " não respondeu à chamada " +
             CallName(object, method) + " em " + std::to_string(read_timeout.count()) + " ms");
    }
    bool broken = ec && ec.category() == boost::system::system_category();
    if (ec == net::error::eof || ec == http::error::end_of_stream ||
        ec == http::error::partial_message || broken) {
        Fail("A conexão com o servidor de aplicação " + Where() +
             " foi interrompida durante a chamada " + CallName(object, method) +
             (broken ? " (" + ec.message() + ")" : ""));
    }
    Fail("Resposta inválida do servidor de aplicação " + Where() + " à chamada " +
         CallName(object, method) + ": " + ec.message());
}

// Receives until in[in_begin, ...) holds at least `need` bytes, or at least
// one more byte when need is 0.
void RpcConnection::Impl::Receive(Reader& reader, size_t need, std::string_view object,
                                  std::string_view method) {
    size_t want = std::max(need, in_end - in_begin + 1);
    if (in.size() - in_begin < want) {
        if (in_begin > 0) {
            std::memmove(in.data(), in.data() + in_begin, in_end - in_begin);
            in_end -= in_begin;
            in_begin = 0;
        }
        if (in.size() < want)
            in.resize(std::max(want, in.size() * 2));
    }
    while (in_end - in_begin < want) {
        error_code ec;
        size_t n = reader.ReadSome(in.data() + in_end, in.size() - in_end, ec);
        if (ec)
            ReadFailed(ec, object, method);
        in_end += n;
    }
}

RpcConnection::Impl::Answer RpcConnection::Impl::ReadAnswer(Reader& reader, std::string_view object,
                                                            std::string_view method) {
    if (in.empty())
        in.resize(kInitialBufferBytes);
    size_t searched = 0;  // bytes of the answer already searched for the head's end
    size_t head_size = 0;
    for (;;) {
        std::string_view got(in.data() + in_begin, in_end - in_begin);
        size_t end = got.find("\r\n\r\n", searched >= 3 ? searched - 3 : 0);
        if (end != std::string_view::npos) {
            head_size = end + 4;
            break;
        }
        searched = got.size();
        if (got.size() > kMaxHeaderBytes)
            return ReadSlowly(reader, object, method);
        Receive(reader, 0, object, method);
    }
    PlainHead head;
    if (!ReadPlainHead(std::string_view(in.data() + in_begin, head_size - 4), head))
        return ReadSlowly(reader, object, method);
    size_t size = head_size + head.length;
    if (in_end - in_begin < size)
        Receive(reader, size, object, method);
    Answer answer{head.status, head.keep_alive,
                  std::string_view(in.data() + in_begin + head_size, head.length)};
    // The bytes stay where they are until the next receive.
    in_begin += size;
    if (in_begin == in_end)
        in_begin = in_end = 0;
    return answer;
}

RpcConnection::Impl::Answer RpcConnection::Impl::ReadSlowly(Reader& reader, std::string_view object,
                                                            std::string_view method) {
    buffer.clear();
    size_t have = in_end - in_begin;
    net::mutable_buffer room = buffer.prepare(have);
    std::memcpy(room.data(), in.data() + in_begin, have);
    buffer.commit(have);
    in_begin = in_end = 0;

    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxAnswerBytes);
    parser.header_limit(kMaxHeaderBytes);
    error_code ec;
    http::read(reader, buffer, parser, ec);
    if (ec)
        ReadFailed(ec, object, method);
    http::response<http::string_body> response = parser.release();
    slow_body = std::move(response.body());
    // What came after the answer goes back where the next call looks.
    size_t left = buffer.size();
    if (left > 0) {
        if (in.size() < left)
            in.resize(left);
        net::const_buffer rest = buffer.data();
        std::memcpy(in.data(), rest.data(), left);
        in_end = left;
    }
    buffer.clear();
    return Answer{response.result_int(), response.keep_alive(), slow_body};
}

void RpcConnection::Impl::Trim() {
    if (in.size() > kKeptBufferBytes && in_begin == in_end) {
        in = std::vector<char>();
        in_begin = in_end = 0;
    }
    if (slow_body.capacity() > kKeptBufferBytes)
        slow_body = std::string();
    if (out.capacity() > kKeptBufferBytes)
        out = std::string();
}

Variant RpcConnection::Impl::Exchange(std::string_view object, std::string_view method, int64_t id,
                                      std::string_view id_text) {
    bool retried = false;
    for (;;) {
        if (fd < 0) {
            Connect();
        } else if (used && PeerClosed()) {
            // The server closed the idle connection; nothing of this call
            // went out.
            retried = true;
            Connect();
        } else if (socket_timeout != read_timeout) {
            SetSocketTimeout(read_timeout);
        }
        int err = Send();
        if (err == 0)
            break;
        if (err < 0 && used && !retried) {
            // Refused before a byte of the request was taken: the server had
            // already dropped the connection.
            retried = true;
            CloseSocket();
            continue;
        }
        int e = err < 0 ? -err : err;
        Fail("Falha ao enviar a chamada " + CallName(object, method) +
             " ao servidor de aplicação " + Where() + ": " +
             (e == ETIMEDOUT ? "tempo esgotado" : ErrnoText(e)));
    }
    used = true;

    Reader reader{*this, Clock::now() + read_timeout, spin};
    Answer answer = ReadAnswer(reader, object, method);
    Variant result;
    if (answer.status == 200 && ReadPlainTextResult(answer.body, id_text, result)) {
        if (!answer.keep_alive)
            CloseSocket();
        Trim();
        return result;
    }
    if (answer.status == 200 || answer.status >= 400) {
        try {
            result = ParseResponseBody(answer.body, id);
            if (answer.status == 200 || result.IsError()) {
                if (!answer.keep_alive)
                    CloseSocket();
                Trim();
                return result;
            }
        } catch (const EWireError& e) {
            if (answer.status == 200)
                Fail("Resposta inválida do servidor de aplicação " + Where() + " à chamada " +
                     CallName(object, method) + ": " + e.Message());
        }
    }
    Fail("O servidor de aplicação " + Where() + " respondeu HTTP " + std::to_string(answer.status) +
         " à chamada " + CallName(object, method));
}

EncodedParams::EncodedParams(const std::vector<Variant>& params) {
    std::string json = "[";
    for (size_t i = 0; i < params.size(); ++i) {
        if (i)
            json += ',';
        AppendValue(json, params[i]);
    }
    json += ']';
    json_ = std::move(json);
}

RpcConnection::RpcConnection() : impl_(std::make_unique<Impl>()) {}
RpcConnection::~RpcConnection() {
    impl_->CloseSocket();
}

void RpcConnection::SetHost(std::string host) {
    impl_->host = std::move(host);
    impl_->prefix_valid = false;
}
void RpcConnection::SetPort(uint16_t port) {
    impl_->port = port;
    impl_->prefix_valid = false;
}
const std::string& RpcConnection::Host() const {
    return impl_->host;
}
uint16_t RpcConnection::Port() const {
    return impl_->port;
}
void RpcConnection::SetConnectTimeout(std::chrono::milliseconds t) {
    impl_->connect_timeout = t;
}
void RpcConnection::SetReadTimeout(std::chrono::milliseconds t) {
    impl_->read_timeout = t;
}
void RpcConnection::SetSpinWait(std::chrono::microseconds t) {
    impl_->spin = t;
}

void RpcConnection::Open() {
    impl_->Connect();
}
void RpcConnection::Close() {
    impl_->CloseSocket();
}
bool RpcConnection::Connected() const {
    return impl_->fd >= 0;
}

namespace {

// A call's id and its JSON text.
struct RequestId {
    explicit RequestId(int64_t v) : value(v) {
        length = static_cast<size_t>(std::to_chars(text, text + sizeof text, v).ptr - text);
    }
    std::string_view Text() const { return std::string_view(text, length); }

    int64_t value;
    char text[24];
    size_t length;
};

}  // namespace

Variant RpcConnection::Call(std::string_view object, std::string_view method,
                            std::vector<Variant> params) {
    Impl& c = *impl_;
    RequestId id(c.next_id++);
    std::string_view id_view = id.Text();
    size_t room = c.BeginRequest(object);
    AppendRequest(c.out, id_view, method, params);
    c.EndRequest(room);
    return c.Exchange(object, method, id.value, id_view);
}

Variant RpcConnection::CallEncoded(std::string_view object, std::string_view method,
                                   const EncodedParams& params) {
    Impl& c = *impl_;
    RequestId id(c.next_id++);
    std::string_view id_view = id.Text();
    size_t room = c.BeginRequest(object);
    // The bytes AppendRequest writes.
    c.out += "{\"jsonrpc\":\"2.0\",\"id\":";
    c.out += id_view;
    c.out += ",\"method\":";
    AppendJsonString(c.out, method);
    c.out += ",\"params\":";
    c.out += params.Json();
    c.out += '}';
    c.EndRequest(room);
    return c.Exchange(object, method, id.value, id_view);
}

}  // namespace orcev::rpc
