#include "rpc/dispatcher.h"

#include <spdlog/spdlog.h>

#include "rpc/jsonrpc.h"
#include "rpc/wire.h"

namespace orcev::rpc {

Dispatcher::~Dispatcher() = default;

bool Dispatcher::Healthy(int) { return true; }

namespace {

// One call, answered into out (nothing for a notification).
void Answer(Dispatcher& dispatcher, int worker, std::string_view object, RequestItem& item,
            std::string& out) {
    Request& r = item.request;
    if (item.error != 0) {
        if (!r.IsNotification()) AppendError(out, r.id, item.error, item.message);
        return;
    }
    int code = 0;
    std::string message;
    Variant result;
    CallContext context{worker, object, r.method};
    if (!dispatcher.HasObject(object)) {
        code = code::kMethodNotFound;
        message = "Object not found: " + std::string(object);
    } else {
        try {
            result = dispatcher.Call(context, r.params);
        } catch (const RpcError& e) {
            code = e.Code();
            message = e.Message();
        } catch (const EServerError& e) {
            code = e.Code();
            message = e.Message();
        } catch (const Exception& e) {
            code = code::kServerError;
            message = e.Message();
        } catch (const std::exception& e) {
            spdlog::error("rpc: {}.{} failed: {}", object, r.method, e.what());
            code = code::kInternalError;
            message = "Internal error";
        } catch (...) {
            spdlog::error("rpc: {}.{} failed with an unknown exception", object, r.method);
            code = code::kInternalError;
            message = "Internal error";
        }
    }
    if (r.IsNotification()) return;
    if (code != 0) {
        AppendError(out, r.id, code, message);
        return;
    }
    try {
        AppendResult(out, r.id, result);
    } catch (const EWireError& e) {
        spdlog::error("rpc: {}.{} answered a value with no JSON form: {}", object, r.method,
                      e.Message());
        AppendError(out, r.id, code::kInternalError, "Internal error");
    }
}

}  // namespace

std::string HandleRpcBody(Dispatcher& dispatcher, int worker, std::string_view object,
                          std::string_view body, size_t max_depth) {
    RequestBody parsed = ParseRequestBody(body, max_depth);
    std::string out;
    if (parsed.error != 0) {
        spdlog::debug("rpc: refused a body for {}: {}", object, parsed.message);
        AppendError(out, "null", parsed.error, parsed.message);
        return out;
    }
    if (!parsed.batch) {
        Answer(dispatcher, worker, object, parsed.items.front(), out);
        return out;
    }
    out += '[';
    for (RequestItem& item : parsed.items) {
        size_t before = out.size();
        if (before > 1) out += ',';
        size_t mark = out.size();
        Answer(dispatcher, worker, object, item, out);
        if (out.size() == mark) out.resize(before);  // a notification: no answer, no comma
    }
    if (out.size() == 1) return std::string();  // only notifications
    out += ']';
    return out;
}

}  // namespace orcev::rpc
