#pragma once

// The one vocabulary of errors between the application server and the
// desktop: the JSON-RPC codes, the standard texts of the protocol's own
// codes, and the one exception type that carries a code (EServerError, of
// the value library, which the client's error Variants throw as well).
//
// Thread-safety: constants only.

#include <string_view>

#include "rtl/exceptions.h"

namespace orcev::rpc {

// JSON-RPC error codes: the protocol's own, then the application's. A
// handler answers one by throwing EServerError(code, text); the text is what
// the user reads, in Portuguese.
namespace code {
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;  // also an unknown object
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerError = -32000;    // the database failed or is busy
constexpr int kConflict = -32001;       // the row changed since it was read
constexpr int kLocked = -32002;         // payables generated, labour allocated, an original row
constexpr int kRefusedChange = -32003;  // a rule of the data
}  // namespace code

// The answer to a failure the server does not pass on (a fault of its own,
// logged with its reason).
inline constexpr std::string_view kInternalErrorMessage =
    "Erro interno do servidor de aplicação. Avise o suporte.";

}  // namespace orcev::rpc
