// The client's answer reader against the HTTP parser it falls back on: a
// server on loopback answers the call with the input's bytes and closes.
// The call ends in a value, an error value or a transport error, never
// otherwise; a whole 200 answer whose body is a JSON-RPC response gives what
// that body says; and no answer makes the client hold memory it never
// received (a claimed length is no reason to allocate).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "fuzz_check.h"
#include "rpc/answer.h"
#include "rpc/client.h"
#include "rpc/jsonrpc.h"

#ifndef ORCEV_FUZZ_LIBFUZZER
// Outside libFuzzer (whose -malloc_limit_mb does this) a replaced operator
// new stops any allocation far beyond what an answer of the corpus holds.
constexpr size_t kAllocationLimit = 64u << 20;
void* operator new(size_t n) {
    if (n > kAllocationLimit)
        orcev::fuzz::Broken("an allocation over 64 MiB", __FILE__, __LINE__);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#endif

namespace {

// One listening socket and one thread that answers each connection with the
// current input.
class TAnswerer {
public:
    TAnswerer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        FUZZ_CHECK(listen(listener_, 16) == 0);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    uint16_t Port() const { return port_; }
    void Set(std::string_view answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_.assign(answer);
    }

private:
    void Serve() {
        for (;;) {
            int c = accept(listener_, nullptr, nullptr);
            if (c < 0)
                continue;
            // Read the request's head and body, then answer and close.
            std::string request;
            char buf[4096];
            for (;;) {
                size_t head = request.find("\r\n\r\n");
                if (head != std::string::npos) {
                    size_t cl = request.find("Content-Length: ");
                    size_t length =
                        cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16));
                    if (request.size() >= head + 4 + length)
                        break;
                }
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                answer = answer_;
            }
            for (size_t sent = 0; sent < answer.size();) {
                ssize_t n = send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            shutdown(c, SHUT_WR);
            while (read(c, buf, sizeof buf) > 0) {
            }
            close(c);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::string answer_;
};

// What a whole answer says by the full HTTP parser: its body when it is a
// 200 answer with a body, nothing otherwise.
bool WholeBody(std::string_view bytes, std::string& body) {
    namespace http = boost::beast::http;
    http::response_parser<http::string_body> parser;
    parser.body_limit(1u << 20);
    parser.eager(true);
    boost::beast::error_code ec;
    size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec || !parser.is_done() || used == 0)
        return false;
    if (parser.get().result_int() != 200)
        return false;
    body = parser.get().body();
    return true;
}

// The short head reader against the full parser, on the bytes alone: fed
// in two pieces, it reads the same head; a head it takes as plain, the full
// parser reads alike; a text result it reads, the JSON-RPC decoder agrees.
void ShortReaderAgrees(std::string_view bytes) {
    using namespace orcev::rpc;
    namespace http = boost::beast::http;
    constexpr size_t kHead = 16 * 1024, kBody = 1u << 20;
    AnswerHeadParser whole(kHead, kBody), pieces(kHead, kBody);
    const AnswerHeadParser::State a = whole.Parse(bytes);
    AnswerHeadParser::State b = pieces.Parse(bytes.substr(0, bytes.size() / 2));
    if (b == AnswerHeadParser::State::NeedMore)
        b = pieces.Parse(bytes);
    FUZZ_CHECK(a == b);
    if (a != AnswerHeadParser::State::Plain)
        return;
    FUZZ_CHECK(whole.HeadSize() == pieces.HeadSize() &&
               whole.Head().length == pieces.Head().length);
    http::response_parser<http::empty_body> full;
    full.skip(true);
    boost::beast::error_code ec;
    full.put(boost::asio::buffer(bytes.data(), whole.HeadSize()), ec);
    FUZZ_CHECK(!ec && full.is_header_done());
    FUZZ_CHECK(full.get().result_int() == whole.Head().status);
    FUZZ_CHECK(full.content_length() && *full.content_length() == whole.Head().length);
    FUZZ_CHECK(full.get().keep_alive() == whole.Head().keep_alive);
    if (bytes.size() - whole.HeadSize() < whole.Head().length)
        return;
    const std::string_view body = bytes.substr(whole.HeadSize(), whole.Head().length);
    orcev::Variant text;
    if (ReadPlainTextResult(body, "1", text))
        FUZZ_CHECK(ParseResponseBody(body, 1).DebugString() == text.DebugString());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    static TAnswerer* answerer = new TAnswerer;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ShortReaderAgrees(bytes);
    answerer->Set(bytes);
    rpc::RpcConnection client;
    client.SetHost("127.0.0.1");
    client.SetPort(answerer->Port());
    client.SetReadTimeout(std::chrono::milliseconds(2000));
    client.SetSpinWait(std::chrono::microseconds(0));
    Variant result;
    bool answered = false;
    try {
        result = client.Call("ZQT10300.rdmManutencaoObra", "VerifCntGerada", {"0001"});
        answered = true;
    } catch (const rpc::ETransportError&) {
    }
    std::string body;
    if (WholeBody(bytes, body)) {
        // The first call's id is 1.
        Variant expected;
        bool readable = true;
        try {
            expected = rpc::ParseResponseBody(body, 1);
        } catch (const std::exception&) {
            readable = false;
        }
        if (readable) {
            FUZZ_CHECK(answered);
            FUZZ_CHECK(result.DebugString() == expected.DebugString());
        }
    }
    return 0;
}
