#pragma once

// What the HTTP listener calls for each JSON-RPC body, and the worker's
// event loop for calls that answer later.
//
// Thread-safety: a dispatcher is called from every worker at once; a
// WorkerLoop only on its own worker's thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/errors.h"
#include "rpc/jsonrpc.h"
#include "rtl/variant.h"

namespace orcev::rpc {

// The event loop of a worker thread, for calls that answer later: a method
// that waits on a socket of its own (a database connection) asks the loop to
// call it back when the socket has something to read, and the worker serves
// other connections meanwhile.
class WorkerLoop {
public:
    virtual ~WorkerLoop();

    // Calls `ready` once, on the worker's thread, when `fd` can be read,
    // failed or was closed by the peer. The loop watches a duplicate of the
    // descriptor, so the owner may close `fd` at any time; Forget(fd) before
    // a new socket could be given the same number. One wait per descriptor
    // at a time.
    virtual void WhenReadable(int fd, std::function<void()> ready) = 0;
    // Drops the watch on `fd`; a wait under way is not called.
    virtual void Forget(int fd) = 0;
    // Calls `fn` on the worker's thread once the handlers ready now have run.
    // Safe from any thread.
    virtual void Post(std::function<void()> fn) = 0;
    // Keeps the loop running, so that a stop waits for the answer, until the
    // handle is dropped (from any thread): for a call whose answer is made
    // on a thread of its own and posted back.
    virtual std::shared_ptr<void> Hold() = 0;
};

// What the check of a worker's database session found.
enum class Health {
    Answering,
    // It was found broken and answers again, reopened: whatever broke it (a
    // database restart) may have broken the other workers' sessions as well.
    Reopened,
    Failing,
};

// Who is being called, and on which worker thread. worker is 0..N-1 and
// stays the same for every call of one connection, so a dispatcher can keep
// one database session per worker without locks. loop is the worker's event
// loop when the listener can answer later, else nullptr.
// login is who made the call: the login of the token it carried (verified)
// or the one the client says (not verified), empty when neither.
struct CallContext {
    int worker = 0;
    std::string_view object;
    std::string_view method;
    WorkerLoop* loop = nullptr;
    std::string_view login = {};
    bool login_verified = false;
};

// The answer of a call that finishes later: the result, or an error Variant
// for an error answer. Called once, on the worker's thread.
using Reply = std::function<void(Variant result)>;

// What the listener calls. Call runs synchronously on the worker thread that
// read the request; it may be called from every worker at once.
class Dispatcher {
public:
    virtual ~Dispatcher();

    virtual bool HasObject(std::string_view object) const = 0;

    // Throws EServerError(kMethodNotFound) for an unknown method and
    // EServerError(kInvalidParams) for a wrong count or kind of arguments.
    // Returning an error Variant answers that error. An EServerError is
    // answered with its code and text, any other orcev::Exception as
    // kServerError with its text; anything else as kInternalError with
    // kInternalErrorMessage, logged and not passed on.
    virtual Variant Call(const CallContext& context, std::vector<Variant>& params) = 0;

    // Starts a call that may answer later. Returns the result when the call
    // is answered now; otherwise returns nothing, having taken `reply`, and
    // calls it once later from the worker's loop (never from inside Start).
    // Throws as Call does. This default answers now, through Call.
    virtual std::optional<Variant> Start(const CallContext& context, std::vector<Variant>& params,
                                         Reply& reply);

    // Asks whether the worker's database session answers, on the worker's
    // own thread (the readiness checks). This default: it answers.
    virtual Health CheckHealth(int worker);
};

// Answers one body sent to the object: parses it, calls the dispatcher for
// each request and encodes the answers. Returns an empty text when nothing is
// answered (notifications only).
// A batch over limits.max_batch is one -32600; once a batch's answer has
// grown past limits.max_batch_answer_bytes, its remaining members are not
// called and each is answered -32000.
std::string HandleRpcBody(Dispatcher& dispatcher, int worker, std::string_view object,
                          std::string_view body, const BodyLimits& limits);

// The same for a listener that can answer later, with its worker's loop in
// `where` (object and worker as above; the method is taken from the body). A
// lone call whose method answers later returns nothing, and `later` gets the
// answer's body once it is there (empty for a notification). Anything else
// (batches, errors, methods that answer at once) returns the body now.
std::optional<std::string> StartRpcBody(Dispatcher& dispatcher, const CallContext& where,
                                        std::string_view body, const BodyLimits& limits,
                                        std::function<void(std::string)> later);

}  // namespace orcev::rpc
