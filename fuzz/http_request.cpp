// HTTP requests as the server reads them: the parser with the server's
// limits, fed the input in two pieces split where the first byte says, as
// bytes arrive from a socket; the body of a whole request goes to the
// JSON-RPC reader. Split anywhere, the request reads the same.

#include <boost/beast/http.hpp>

#include "fuzz_check.h"
#include "rpc/jsonrpc.h"
#include "rpc/server.h"

namespace {

namespace http = boost::beast::http;

struct TRead {
    bool done = false;
    bool failed = false;
    std::string target, body;
    unsigned method = 0;
    bool keepAlive = false;
};

TRead Feed(std::string_view bytes, size_t split) {
    const orcev::rpc::ServerLimits limits;
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(limits.max_body_bytes);
    parser.header_limit(static_cast<uint32_t>(limits.max_header_bytes));
    TRead out;
    std::string pending;
    // As the server feeds it: the parser sees the bytes again only with more
    // after them.
    auto put = [&](std::string_view piece) {
        if (piece.empty())
            return true;
        pending.append(piece);
        while (!pending.empty() && !parser.is_done()) {
            boost::beast::error_code ec;
            size_t used = parser.put(boost::asio::buffer(pending.data(), pending.size()), ec);
            pending.erase(0, used);
            if (ec == http::error::need_more)
                break;
            if (ec) {
                out.failed = true;
                return false;
            }
            if (used == 0)
                break;
        }
        return true;
    };
    if (!put(bytes.substr(0, split)) || !put(bytes.substr(split)))
        return out;
    if (!parser.is_done()) {
        if (!parser.got_some())
            return out;
        boost::beast::error_code ec;
        parser.put_eof(ec);
        if (ec || !parser.is_done())
            return out;
    }
    const auto& req = parser.get();
    out.done = true;
    out.target = std::string(req.target());
    out.body = req.body();
    out.method = static_cast<unsigned>(req.method());
    out.keepAlive = req.keep_alive();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orcev::fuzz::TInput in{data, size};
    const size_t split = in.Byte();
    const std::string_view bytes = in.Text();
    const TRead whole = Feed(bytes, bytes.size());
    const TRead pieces = Feed(bytes, std::min(split, bytes.size()));
    // A malformed request may be refused at once or only once more bytes
    // come, but a request read in one way is never refused in the other.
    FUZZ_CHECK(!(whole.done && pieces.failed) && !(pieces.done && whole.failed));
    if (!whole.done || !pieces.done)
        return 0;
    FUZZ_CHECK(whole.target == pieces.target && whole.body == pieces.body &&
               whole.method == pieces.method && whole.keepAlive == pieces.keepAlive);
    const orcev::rpc::RequestBody body = orcev::rpc::ParseRequestBody(whole.body, 64);
    FUZZ_CHECK(body.error != 0 || !body.items.empty());
    return 0;
}
