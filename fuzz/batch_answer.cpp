// The client's reader of a batch's answer (ParseBatchResponseBody): the
// input's first byte says how many calls the batch had (ids 1 to N), the
// rest is the answer's body. It reads one value per call, in the calls'
// order, or throws EWireError, never otherwise; each value is what the
// single-answer reader makes of that call's member alone.

#include <boost/json.hpp>
#include <vector>

#include "data/packet_json.h"
#include "fuzz_check.h"
#include "rpc/jsonrpc.h"
#include "rpc/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    namespace json = boost::json;
    fuzz::TInput in{data, size};
    const size_t calls = 1 + in.Byte() % 8;
    const std::string_view body = in.Text();
    std::vector<int64_t> ids;
    for (size_t i = 0; i < calls; ++i) ids.push_back(static_cast<int64_t>(i + 1));
    std::vector<Variant> values;
    try {
        values = rpc::ParseBatchResponseBody(body, ids);
    } catch (const rpc::EWireError&) {
        return 0;
    }
    FUZZ_CHECK(values.size() == calls);
    // A list of answers: each call's value is its member's, read alone.
    boost::system::error_code ec;
    const json::value v = ParseJsonExact(body, rpc::kDefaultMaxJsonDepth, {}, ec);
    FUZZ_CHECK(!ec);
    if (!v.is_array())
        return 0;  // one error for the whole batch
    for (const json::value& member : v.as_array()) {
        const json::value* id = member.is_object() ? member.as_object().if_contains("id") : nullptr;
        if (!id || !id->is_int64() || id->as_int64() < 1 ||
            id->as_int64() > static_cast<int64_t>(calls))
            continue;
        const Variant alone = rpc::ParseResponseBody(json::serialize(member), id->as_int64());
        FUZZ_CHECK(alone.DebugString() ==
                   values[static_cast<size_t>(id->as_int64() - 1)].DebugString());
    }
    return 0;
}
