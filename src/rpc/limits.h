#pragma once

// How long the application server may take over a call, by its own bounds,
// and how long a client waits for an answer unless its configuration says
// otherwise. The server's options default to these bounds, so the two sides
// cannot drift apart.

#include <chrono>

namespace orcev::rpc {

// A write that has not got its locks within this, counted from its arrival,
// is answered "busy" (`serve --lock-timeout-ms`).
inline constexpr std::chrono::milliseconds kServerLockTimeout{3'000};
// A statement that runs longer is cancelled (`serve --statement-timeout-ms`).
inline constexpr std::chrono::milliseconds kServerStatementTimeout{10'000};
// The wait for the answer beyond the server's own bounds: the network, the
// worker's queue and the answer's transfer.
inline constexpr std::chrono::milliseconds kCallTimeoutMargin{5'000};
// How long a call waits for its whole answer: longer than a server with its
// default bounds can take to answer (a write that waits for its locks and
// then runs its statement), so a slow answer is still taken, and short
// enough that a server that will not answer is given up on while the user
// still waits at the window.
inline constexpr std::chrono::milliseconds kDefaultCallTimeout =
    kServerLockTimeout + kServerStatementTimeout + kCallTimeoutMargin;
static_assert(kDefaultCallTimeout > kServerLockTimeout + kServerStatementTimeout);

}  // namespace orcev::rpc
