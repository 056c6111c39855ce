#pragma once

// JSON-RPC 2.0 over bytes: requests with positional params, responses,
// errors, batches and notifications. No sockets here.
//
// Thread-safety: pure functions.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/variant.h"

namespace orcev::rpc {

constexpr size_t kDefaultMaxJsonDepth = 64;
constexpr size_t kDefaultMaxBatch = 1000;
// A batch stops calling its members once its answer has grown past this.
constexpr size_t kDefaultMaxBatchAnswerBytes = 64 * 1024 * 1024;

// What one body may hold and what its answer may grow to.
struct BodyLimits {
    size_t max_depth = kDefaultMaxJsonDepth;
    size_t max_batch = kDefaultMaxBatch;  // members of one batch; more is one -32600
    size_t max_batch_answer_bytes = kDefaultMaxBatchAnswerBytes;
};

struct Request {
    std::string method;
    std::vector<Variant> params;
    // The id's JSON text ("7", "\"a\"", "null"); empty for a notification,
    // which is never answered. A number with no finite value (1e400) never
    // gets here: the reader refuses the body, answered with id null.
    std::string id;

    bool IsNotification() const { return id.empty(); }
};

// One request of a body, or the error it is answered with. A member too
// malformed to show its id is answered with id null.
struct RequestItem {
    Request request;
    int error = 0;  // nonzero: answer this code and message instead of calling
    std::string message;
};

struct RequestBody {
    bool batch = false;
    std::vector<RequestItem> items;
    // Nonzero when the body as a whole is refused (not JSON, nested too deep,
    // an empty batch or one over the limit, neither object nor array): one
    // error answer, id null.
    int error = 0;
    std::string message;
};

// Never throws for bad input; every fault lands in the result.
RequestBody ParseRequestBody(std::string_view body, size_t max_depth = kDefaultMaxJsonDepth,
                             size_t max_batch = kDefaultMaxBatch);

// An empty id makes a notification. Throws EWireError for a parameter that
// has no JSON form.
void AppendRequest(std::string& out, std::string_view id, std::string_view method,
                   const std::vector<Variant>& params);
// An error Variant is answered as a JSON-RPC error with its code and message.
// Throws EWireError for a result that has no JSON form.
void AppendResult(std::string& out, std::string_view id, const Variant& result);
void AppendError(std::string& out, std::string_view id, int code, std::string_view message);

// The answer to the request with this id: its result, or an error Variant
// for a JSON-RPC error (also one with id null, the answer to a request the
// server could not read). Throws EWireError for anything else.
Variant ParseResponseBody(std::string_view body, int64_t expected_id,
                          size_t max_depth = kDefaultMaxJsonDepth);

// The answers to a batch whose calls had these ids, in the order of `ids`:
// each call's result, or an error Variant for its JSON-RPC error, whatever
// order the answers came in. A single error with id null (the batch refused
// whole) answers every call. Throws EWireError for anything else: not a
// list, a call answered twice or not at all, an answer to no call of the
// batch.
std::vector<Variant> ParseBatchResponseBody(std::string_view body, std::span<const int64_t> ids,
                                            size_t max_depth = kDefaultMaxJsonDepth);

}  // namespace orcev::rpc
