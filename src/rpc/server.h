#pragma once

// The HTTP/1.1 listener: POST /rpc/<object> with a JSON-RPC body, GET
// /health. Each accepted connection belongs to one worker thread, which reads
// its requests, calls the dispatcher and writes the answers; a call never
// changes threads.
//
// What a page in a browser could send is refused before anything is called:
// a request with an Origin header (403), a Host that names none of the
// server's addresses (421, against DNS rebinding), and a call whose
// Content-Type is not application/json (415). A transfer coding other than
// chunked is 501 and closes the connection, so that a body the server cannot
// delimit is never read as the next request.
//
// Thread-safety: Listen, Start and Stop from one thread; the dispatcher is
// called from every worker at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/jsonrpc.h"
#include "rpc/token.h"

namespace orcev::rpc {

struct ServerLimits {
    size_t max_body_bytes = 16 * 1024 * 1024;  // refused from its length, with 413
    size_t max_header_bytes = 16 * 1024;       // 431
    size_t max_json_depth = kDefaultMaxJsonDepth;
    size_t max_batch = kDefaultMaxBatch;  // calls in one batch; more is one -32600
    // A batch whose answer has grown past this calls none of its remaining
    // members and answers each with -32000.
    size_t max_batch_answer_bytes = kDefaultMaxBatchAnswerBytes;
    // From the first byte of a request to its last, and again for writing
    // an answer the client does not read; a request that stalls is closed.
    std::chrono::milliseconds read_timeout{10'000};
    // A keep-alive connection with no request under way is closed after this.
    std::chrono::milliseconds idle_timeout{60'000};
    // A new connection that has sent nothing yet is closed after this (or
    // after the idle timeout, when that is shorter).
    std::chrono::milliseconds first_request_timeout{5'000};
    // Open connections at most. When full, a new connection takes the place
    // of the worker's connection that has waited longest with no call under
    // way (idle, or still sending its request); when every one is busy it is
    // answered 503 with Retry-After and closed. Start lowers it to what the
    // process's descriptor limit leaves room for, and logs that it did.
    size_t max_connections = 1024;
};

struct ServerOptions {
    int workers = 1;
    ServerLimits limits;
    // One info line per request but the health checks: peer, request id,
    // HTTP method, target and remote method, status (and JSON-RPC error
    // code), time taken. Every answer carries its X-Request-Id (the
    // client's when it sent a plain one, else a new one) either way.
    bool access_log = false;
    // When not empty, every call must carry "Authorization: Bearer <token>";
    // one without it, or with another, is answered 401 and not called.
    std::string token;
    // Tokens of named users, each accepted as `token` is (either or both
    // may be given). A call that carries one is made by its login, verified;
    // any other call by the login its X-Orcev-User header names, which the
    // server cannot check and so records as not verified.
    std::vector<TokenUser> users;
    // Names, besides the listening address, that a request's Host may give
    // (the server's DNS names). A loopback listener also accepts
    // "localhost"; one on every address (0.0.0.0, ::) any address literal.
    std::vector<std::string> host_names;
};

// The CPUs this process may run on now (its affinity, as taskset or a
// cgroup's cpuset leave it), at least 1. More workers than that only take
// turns on them: each serves fewer calls per wake-up, and they preempt each
// other.
int UsableCpus();

class HttpServer {
public:
    // The dispatcher outlives the server.
    HttpServer(Dispatcher& dispatcher, ServerOptions options = {});
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; port 0 takes a free port. Throws orcev::Exception
    // naming the address when it cannot.
    void Listen(const std::string& host, uint16_t port);
    uint16_t Port() const;
    const std::string& Host() const;
    // True when the listening address is a loopback one (127.0.0.0/8, ::1).
    bool Loopback() const;

    // Start runs the worker threads and returns; Run starts and waits until
    // Stop. Stop is safe from any thread (not from a signal handler, and not
    // from a worker): it stops accepting, closes the connections that are
    // between requests, answers every request that has arrived (whole or in
    // part, within the read timeout) with Connection: close, lets the calls
    // under way finish, then joins the workers.
    void Start();
    // Serves a connected stream socket made elsewhere (one end of a socket
    // pair) as if the listener had accepted it: it goes to the next worker
    // and counts against the connection limit. Takes the descriptor.
    // REQUIRES: Start.
    void Serve(int fd);
    void Run();
    void Stop();
    // The start of a graceful stop, safe from any thread: from now on the
    // readiness checks answer 503 (a balancer takes the server out) and
    // every answer closes its connection, while calls are still served
    // until Stop.
    void Drain();

    const ServerOptions& Options() const;
    size_t OpenConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orcev::rpc
