// JSON-RPC request bodies: any body is requests or errors, never a throw;
// every request that is read, written again by the client's encoder, reads
// back as the same request.

#include "fuzz_check.h"
#include "rpc/jsonrpc.h"
#include "rpc/wire.h"

namespace {

std::string Params(const std::vector<orcev::Variant>& params) {
    std::string out;
    for (const orcev::Variant& v : params) {
        orcev::rpc::AppendValue(out, v);
        out += ',';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const rpc::RequestBody parsed = rpc::ParseRequestBody(body, 16);
    if (parsed.error != 0) {
        FUZZ_CHECK(parsed.items.empty() && !parsed.message.empty());
        return 0;
    }
    FUZZ_CHECK(parsed.batch || parsed.items.size() == 1);
    for (const rpc::RequestItem& item : parsed.items) {
        if (item.error != 0) {
            FUZZ_CHECK(!item.message.empty());
            continue;
        }
        const rpc::Request& r = item.request;
        // A number id is answered with its own text.
        if (!r.id.empty() && (r.id[0] == '-' || (r.id[0] >= '0' && r.id[0] <= '9')))
            FUZZ_CHECK(body.find(r.id) != std::string_view::npos);
        std::string again;
        rpc::AppendRequest(again, r.id, r.method, r.params);  // every value read can be written
        const rpc::RequestBody back = rpc::ParseRequestBody(again, 16);
        FUZZ_CHECK(back.error == 0 && back.items.size() == 1 && back.items[0].error == 0);
        const rpc::Request& b = back.items[0].request;
        FUZZ_CHECK(b.method == r.method && b.id == r.id);
        FUZZ_CHECK(Params(b.params) == Params(r.params));
    }
    return 0;
}
