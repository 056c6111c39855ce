#include "rpc/client.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>
#include <system_error>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "rpc/answer.h"
#include "rpc/buffer.h"
#include "rpc/jsonrpc.h"
#include "rpc/limits.h"
#include "rpc/socket.h"
#include "rpc/token.h"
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
// Room in front of a request's body for its head: the request line and
// fields up to the length (the host and the object's name vary), at most
// 20 digits and the blank line.
constexpr size_t kHeadRoom = 512;

std::string ErrnoText(int err) {
    return std::system_category().message(err);
}

std::string CallName(std::string_view object, std::string_view method) {
    std::string call(object);
    call += '.';
    call += method;
    return call;
}

// A blocking read with a deadline, for the short reader and for Beast's
// synchronous parser. Each receive waits at most what is left of the call's
// time.
struct Reader {
    ClientSocket& socket;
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
            n = socket.Receive(data, size, false);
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
            if (left > socket.Timeout() || left + std::chrono::milliseconds(20) < socket.Timeout())
                socket.SetTimeout(left);
            ssize_t n = 0;
            if (!Spin(data, size, n))
                n = socket.Receive(data, size, true);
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

    // The stream Beast's parser reads from.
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

}  // namespace

// A connection's settings, its socket, and its two buffers: the request
// (its body written first, its head prepended) and the bytes received and
// not yet read.
struct RpcConnection::Impl {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::string token;  // sent with every call; never logged or shown
    std::string login;
    std::chrono::milliseconds connect_timeout{5'000};
    // Bounded by what the server may take (rpc/limits.h); the desk sets its own.
    std::chrono::milliseconds read_timeout = kDefaultCallTimeout;
    std::chrono::microseconds spin{kDefaultSpinWait};
    ClientSocket socket;
    int64_t next_id = 1;

    Buffer out{kHeadRoom};
    std::string scratch;  // a request's pieces before they go into `out`
    // The head's text up to the length, kept for the object it was made for.
    std::string prefix;
    std::string prefix_object;
    bool prefix_valid = false;

    Buffer in;
    AnswerHeadParser head{kMaxHeaderBytes, kMaxAnswerBytes};
    // For an answer in a form the short reader leaves to the full parser.
    beast::flat_buffer buffer;
    std::string slow_body;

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
        socket.Close();
        in.RetrieveAll();
        buffer.clear();
    }

    void Connect();
    // The body goes into `out` between the two.
    void BeginRequest(std::string_view object);
    void EndRequest();
    // Sends the request in `out` and reads its answer; `method` names the
    // call in the messages. The answer's body stays readable until the next
    // receive.
    Answer Transmit(std::string_view object, std::string_view method);
    // The answer was taken: the connection closes if the server said so.
    void Done(const Answer& answer);
    // The answer's body as `parse` reads it, when it is an answer of 200 or
    // an error answer (HTTP 400 and above) that `isError` takes for an
    // error; anything else is a transport failure. `calls` words how the
    // messages name the call (" à chamada ").
    template <class Parse, class IsError>
    auto Interpret(const Answer& answer, std::string_view object, std::string_view method,
                   std::string_view calls, Parse parse, IsError isError)
        -> decltype(parse(answer.body));
    Variant Exchange(std::string_view object, std::string_view method, int64_t id,
                     std::string_view id_text);
    // `methods` names the calls in the messages ("A, B").
    std::vector<Variant> ExchangeBatch(std::string_view object, std::string_view methods,
                                       std::span<const int64_t> ids);
    Answer ReadAnswer(Reader& reader, std::string_view object, std::string_view method);
    Answer ReadSlowly(Reader& reader, std::string_view object, std::string_view method);
    // Receives until at least `need` bytes are readable, or at least one
    // more byte when need is 0.
    void Receive(Reader& reader, size_t need, std::string_view object, std::string_view method);
    [[noreturn]] void ReadFailed(const error_code& ec, std::string_view object,
                                 std::string_view method);
    void Trim();
};

void RpcConnection::Impl::Connect() {
    CloseSocket();
    std::string failure = socket.Connect(host, port, connect_timeout);
    if (!failure.empty())
        throw ETransportError("Não foi possível conectar ao servidor de aplicação " + Where() +
                              ": " + failure);
    socket.SetTimeout(read_timeout);
}

void RpcConnection::Impl::BeginRequest(std::string_view object) {
    if (!prefix_valid || prefix_object != object) {
        prefix = "POST /rpc/";
        prefix += object;
        prefix += " HTTP/1.1\r\nHost: ";
        prefix += Where();
        if (!token.empty()) {
            prefix += "\r\nAuthorization: Bearer ";
            prefix += token;
        }
        if (!login.empty()) {
            prefix += "\r\nX-Orcev-User: ";
            prefix += login;
        }
        prefix += "\r\nContent-Type: application/json\r\nContent-Length: ";
        prefix_object.assign(object);
        prefix_valid = true;
        if (prefix.size() + 24 > kHeadRoom)
            out = Buffer(prefix.size() + 24);
    }
    out.RetrieveAll();
}

void RpcConnection::Impl::EndRequest() {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, out.ReadableBytes());
    out.Prepend("\r\n\r\n");
    out.Prepend(std::string_view(digits, static_cast<size_t>(end - digits)));
    out.Prepend(prefix);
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

// Receives until the buffer holds at least `need` readable bytes, or at least
// one more byte when need is 0. The room grows as bytes arrive (doubling),
// never to what an answer only claims it will send.
void RpcConnection::Impl::Receive(Reader& reader, size_t need, std::string_view object,
                                  std::string_view method) {
    size_t want = std::max(need, in.ReadableBytes() + 1);
    while (in.ReadableBytes() < want) {
        if (in.WritableBytes() == 0) {
            const size_t grow = std::max(in.ReadableBytes(), kInitialBufferBytes / 2);
            // Toward a known end the last step stops there: a list of many
            // megabytes would otherwise keep nearly as much again unused.
            if (need > 0)
                in.EnsureWritableExact(std::min(want - in.ReadableBytes(), grow));
            else
                in.EnsureWritable(grow);
        }
        error_code ec;
        size_t n = reader.ReadSome(in.BeginWrite(), in.WritableBytes(), ec);
        if (ec)
            ReadFailed(ec, object, method);
        in.Written(n);
    }
}

RpcConnection::Impl::Answer RpcConnection::Impl::ReadAnswer(Reader& reader, std::string_view object,
                                                            std::string_view method) {
    head.Reset();
    AnswerHeadParser::State state;
    while ((state = head.Parse(in.Readable())) == AnswerHeadParser::State::NeedMore)
        Receive(reader, 0, object, method);
    if (state == AnswerHeadParser::State::Other)
        return ReadSlowly(reader, object, method);
    size_t size = head.HeadSize() + head.Head().length;
    if (in.ReadableBytes() < size)
        Receive(reader, size, object, method);
    Answer answer{head.Head().status, head.Head().keep_alive,
                  in.Readable().substr(head.HeadSize(), head.Head().length)};
    // The bytes stay where they are until the next receive.
    in.Retrieve(size);
    return answer;
}

RpcConnection::Impl::Answer RpcConnection::Impl::ReadSlowly(Reader& reader, std::string_view object,
                                                            std::string_view method) {
    buffer.clear();
    std::string_view have = in.Readable();
    net::mutable_buffer room = buffer.prepare(have.size());
    std::memcpy(room.data(), have.data(), have.size());
    buffer.commit(have.size());
    in.RetrieveAll();

    // A body that grows as it arrives: the string body would reserve the
    // whole claimed length before a byte of it came.
    http::response_parser<http::dynamic_body> parser;
    parser.body_limit(kMaxAnswerBytes);
    parser.header_limit(kMaxHeaderBytes);
    error_code ec;
    http::read(reader, buffer, parser, ec);
    if (ec)
        ReadFailed(ec, object, method);
    http::response<http::dynamic_body> response = parser.release();
    slow_body = beast::buffers_to_string(response.body().data());
    // What came after the answer goes back where the next call looks.
    net::const_buffer rest = buffer.data();
    in.Append(std::string_view(static_cast<const char*>(rest.data()), rest.size()));
    buffer.clear();
    return Answer{response.result_int(), response.keep_alive(), slow_body};
}

void RpcConnection::Impl::Trim() {
    in.Shrink(kKeptBufferBytes);
    out.Shrink(kKeptBufferBytes);
    if (slow_body.capacity() > kKeptBufferBytes)
        slow_body = std::string();
    if (scratch.capacity() > kKeptBufferBytes)
        scratch = std::string();
}

RpcConnection::Impl::Answer RpcConnection::Impl::Transmit(std::string_view object,
                                                          std::string_view method) {
    bool retried = false;
    for (;;) {
        if (!socket.IsOpen()) {
            Connect();
        } else if (in.ReadableBytes() > 0 || socket.PeerClosed()) {
            // The server closed the idle connection (also one opened but not
            // used yet, which it keeps for a shorter while), or bytes are
            // left over from an earlier answer (the exchange is out of
            // step); nothing of this call went out.
            retried = true;
            Connect();
        } else if (socket.Timeout() != read_timeout) {
            socket.SetTimeout(read_timeout);
        }
        int err = socket.Send(out.Readable());
        if (err == 0)
            break;
        if (err < 0 && !retried) {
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
    Reader reader{socket, Clock::now() + read_timeout, spin};
    return ReadAnswer(reader, object, method);
}

void RpcConnection::Impl::Done(const Answer& answer) {
    if (!answer.keep_alive)
        CloseSocket();
    Trim();
}

Variant RpcConnection::Impl::Exchange(std::string_view object, std::string_view method, int64_t id,
                                      std::string_view id_text) {
    Answer answer = Transmit(object, method);
    Variant result;
    if (answer.status == 200 && ReadPlainTextResult(answer.body, id_text, result)) {
        Done(answer);
        return result;
    }
    return Interpret(
        answer, object, method, " à chamada ",
        [&](std::string_view body) { return ParseResponseBody(body, id); },
        [](const Variant& r) { return r.IsError(); });
}

std::vector<Variant> RpcConnection::Impl::ExchangeBatch(std::string_view object,
                                                        std::string_view methods,
                                                        std::span<const int64_t> ids) {
    Answer answer = Transmit(object, methods);
    return Interpret(
        answer, object, methods, " às chamadas ",
        [&](std::string_view body) { return ParseBatchResponseBody(body, ids); },
        // A refusal of the whole request is one error for every call.
        [](const std::vector<Variant>& r) { return !r.empty() && r.front().IsError(); });
}

template <class Parse, class IsError>
auto RpcConnection::Impl::Interpret(const Answer& answer, std::string_view object,
                                    std::string_view method, std::string_view calls, Parse parse,
                                    IsError isError) -> decltype(parse(answer.body)) {
    if (answer.status == 200 || answer.status >= 400) {
        try {
            auto result = parse(answer.body);
            if (answer.status == 200 || isError(result)) {
                Done(answer);
                return result;
            }
        } catch (const EWireError& e) {
            if (answer.status == 200)
                Fail("Resposta inválida do servidor de aplicação " + Where() + std::string(calls) +
                     CallName(object, method) + ": " + e.Message());
        }
    }
    Fail("O servidor de aplicação " + Where() + " respondeu HTTP " + std::to_string(answer.status) +
         std::string(calls) + CallName(object, method));
}

bool ServerReady(const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    ClientSocket socket;
    if (port == 0 || !socket.Connect(host, port, timeout).empty())
        return false;
    auto left = [&] {
        return std::max(
            std::chrono::milliseconds(1),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    socket.SetTimeout(left());
    const std::string request = "GET /health/ready HTTP/1.1\r\nHost: " + host + ":" +
                                std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    if (socket.Send(request) != 0)
        return false;
    // The status line is all it takes: "HTTP/1.1 200 ...".
    std::string head;
    char buf[256];
    while (head.find("\r\n") == std::string::npos && head.size() < 1024 &&
           Clock::now() < deadline) {
        socket.SetTimeout(left());
        ssize_t n = socket.Receive(buf, sizeof buf, true);
        if (n > 0)
            head.append(buf, static_cast<size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    return head.starts_with("HTTP/1.1 200 ") || head.starts_with("HTTP/1.0 200 ");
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
void RpcConnection::SetToken(std::string token) {
    impl_->token = std::move(token);
    impl_->prefix_valid = false;
}
void RpcConnection::SetLogin(std::string login) {
    // Only what a header line may carry.
    impl_->login = IsPlainLogin(login) ? std::move(login) : std::string();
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
    return impl_->socket.IsOpen();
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
    c.BeginRequest(object);
    c.scratch.clear();
    AppendRequest(c.scratch, id_view, method, params);
    c.out.Append(c.scratch);
    c.EndRequest();
    return c.Exchange(object, method, id.value, id_view);
}

std::vector<Variant> RpcConnection::CallBatch(std::string_view object,
                                              const std::vector<BatchCall>& calls) {
    if (calls.empty())
        return {};
    if (calls.size() == 1)
        return {Call(object, calls.front().method, calls.front().params)};
    Impl& c = *impl_;
    std::vector<int64_t> ids;
    ids.reserve(calls.size());
    std::string methods;
    c.BeginRequest(object);
    c.scratch.clear();
    c.scratch += '[';
    for (const BatchCall& call : calls) {
        RequestId id(c.next_id++);
        ids.push_back(id.value);
        if (c.scratch.size() > 1)
            c.scratch += ',';
        AppendRequest(c.scratch, id.Text(), call.method, call.params);
        if (!methods.empty())
            methods += ", ";
        methods += call.method;
    }
    c.scratch += ']';
    c.out.Append(c.scratch);
    c.EndRequest();
    return c.ExchangeBatch(object, methods, ids);
}

Variant RpcConnection::CallEncoded(std::string_view object, std::string_view method,
                                   const EncodedParams& params) {
    Impl& c = *impl_;
    RequestId id(c.next_id++);
    std::string_view id_view = id.Text();
    c.BeginRequest(object);
    // The bytes AppendRequest writes.
    c.out.Append("{\"jsonrpc\":\"2.0\",\"id\":");
    c.out.Append(id_view);
    c.out.Append(",\"method\":");
    c.scratch.clear();
    AppendJsonString(c.scratch, method);
    c.out.Append(c.scratch);
    c.out.Append(",\"params\":");
    c.out.Append(params.Json());
    c.out.Append("}");
    c.EndRequest();
    return c.Exchange(object, method, id.value, id_view);
}

}  // namespace orcev::rpc
