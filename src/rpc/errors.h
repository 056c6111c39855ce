#pragma once

#include <string>

#include "rtl/exceptions.h"

namespace orcev::rpc {

// JSON-RPC error codes: the protocol's own, then the application's.
namespace code {
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;  // also an unknown object
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerError = -32000;
constexpr int kConflict = -32001;       // the row changed since it was read
constexpr int kLocked = -32002;         // payables generated, labour allocated, an original row
constexpr int kRefusedChange = -32003;  // a rule of the data
}  // namespace code

// Thrown by a remote method's handler to answer a JSON-RPC error with this
// code and message. The message is what the user reads.
class RpcError : public Exception {
public:
    RpcError(int code, std::string message) : Exception(std::move(message)), code_(code) {}
    int Code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace orcev::rpc
