// The dispatcher's answers to JSON-RPC bodies (HandleRpcBody), over an
// object whose methods echo, refuse and fail in every way a handler can:
// whatever the body, the answer is JSON-RPC 2.0 that the client's readers
// take. One answer per request that has an id (or could not show one), in
// a list for a batch; none at all for notifications only.

#include <boost/json.hpp>
#include <set>

#include <spdlog/spdlog.h>

#include "fuzz_check.h"
#include "rpc/dispatcher.h"
#include "rpc/jsonrpc.h"
#include "rpc/registry.h"
#include "rpc/wire.h"
#include "test_objects.h"

namespace {

namespace json = boost::json;

// One answer object: "jsonrpc":"2.0", an id, and a result or an error
// with a whole-number code and a text.
void CheckAnswer(const json::value& v) {
    FUZZ_CHECK(v.is_object());
    const json::object& o = v.as_object();
    FUZZ_CHECK(o.contains("jsonrpc") && o.at("jsonrpc") == "2.0" && o.contains("id"));
    FUZZ_CHECK(o.contains("result") != o.contains("error"));
    if (const json::value* e = o.if_contains("error")) {
        FUZZ_CHECK(e->is_object() && e->as_object().contains("code") &&
                   e->as_object().at("code").is_int64());
        FUZZ_CHECK(e->as_object().contains("message") && e->as_object().at("message").is_string());
    }
}

// What the client's reader makes of it, for an id such as the client
// sends (a whole number from 0 up); it never throws on an answer of this
// server.
void ClientReads(std::string_view answer, const json::value& id) {
    if (!id.is_int64() || id.as_int64() < 0)
        return;
    orcev::rpc::ParseResponseBody(answer, id.as_int64());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    static rpc::ObjectRegistry* registry = [] {
        spdlog::set_level(spdlog::level::off);
        auto* r = new rpc::ObjectRegistry;
        rpc::testing::AddTestObject(*r);
        return r;
    }();
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    rpc::BodyLimits limits;
    limits.max_batch = 16;
    limits.max_depth = 32;
    limits.max_batch_answer_bytes = 4096;
    const rpc::RequestBody request =
        rpc::ParseRequestBody(body, limits.max_depth, limits.max_batch);
    const std::string answer = rpc::HandleRpcBody(*registry, 0, "Obj", body, limits);

    // Answered: the body as a whole refused, or each request that is no
    // notification (a member too malformed to show its id is answered).
    size_t answered = request.error != 0 ? 1 : 0;
    if (request.error == 0)
        for (const rpc::RequestItem& item : request.items)
            if (item.error != 0 || !item.request.id.empty())
                ++answered;
    if (answered == 0) {
        FUZZ_CHECK(answer.empty());
        return 0;
    }
    FUZZ_CHECK(!answer.empty());
    boost::system::error_code ec;
    const json::value v = json::parse(answer, ec);
    FUZZ_CHECK(!ec);
    if (request.error != 0 || !request.batch) {
        CheckAnswer(v);
        if (request.error != 0)
            FUZZ_CHECK(v.at("id").is_null() && v.as_object().contains("error"));
        ClientReads(answer, v.at("id"));
        return 0;
    }
    FUZZ_CHECK(v.is_array() && v.as_array().size() == answered);
    for (const json::value& member : v.as_array()) {
        CheckAnswer(member);
        ClientReads(json::serialize(member), member.at("id"));
    }
    return 0;
}
