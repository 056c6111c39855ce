#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/errors.h"
#include "rtl/variant.h"

namespace orcev::rpc {

// Who is being called, and on which worker thread. worker is 0..N-1 and
// stays the same for every call of one connection, so a dispatcher can keep
// one database session per worker without locks.
struct CallContext {
    int worker = 0;
    std::string_view object;
    std::string_view method;
};

// What the listener calls. Call runs synchronously on the worker thread that
// read the request; it may be called from every worker at once.
class Dispatcher {
public:
    virtual ~Dispatcher();

    virtual bool HasObject(std::string_view object) const = 0;

    // Throws RpcError(kMethodNotFound) for an unknown method and
    // RpcError(kInvalidParams) for a wrong count or kind of arguments.
    // Returning an error Variant answers that error. Any other
    // orcev::Exception is answered as kServerError with its message (an
    // EServerError keeps its code); anything else as kInternalError
    // "Internal error", logged and not passed on.
    virtual Variant Call(const CallContext& context, std::vector<Variant>& params) = 0;

    // GET /health answers 200 when this is true, 503 otherwise.
    virtual bool Healthy(int worker);
};

// Answers one body sent to the object: parses it, calls the dispatcher for
// each request and encodes the answers. Returns an empty text when nothing is
// answered (notifications only).
std::string HandleRpcBody(Dispatcher& dispatcher, int worker, std::string_view object,
                          std::string_view body, size_t max_depth);

}  // namespace orcev::rpc
