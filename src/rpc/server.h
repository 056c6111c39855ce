#pragma once

// The HTTP/1.1 listener: POST /rpc/<object> with a JSON-RPC body, GET
// /health. Each accepted connection belongs to one worker thread, which reads
// its requests, calls the dispatcher and writes the answers; a call never
// changes threads.
//
// Thread-safety: Listen, Start and Stop from one thread; the dispatcher is
// called from every worker at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/jsonrpc.h"

namespace orcev::rpc {

struct ServerLimits {
    size_t max_body_bytes = 16 * 1024 * 1024;  // refused from its length, with 413
    size_t max_header_bytes = 16 * 1024;       // 431
    size_t max_json_depth = kDefaultMaxJsonDepth;
    // From the first byte of a request to its last, and again for writing
    // an answer the client does not read; a request that stalls is closed.
    std::chrono::milliseconds read_timeout{10'000};
    // A keep-alive connection with no request under way is closed after this.
    std::chrono::milliseconds idle_timeout{60'000};
    // Connections over this are closed as soon as they are accepted.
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
};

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

    // Start runs the worker threads and returns; Run starts and waits until
    // Stop. Stop is safe from any thread (not from a signal handler, and not
    // from a worker): it stops accepting, closes the connections that are
    // between requests, answers every request that has arrived (whole or in
    // part, within the read timeout) with Connection: close, lets the calls
    // under way finish, then joins the workers.
    void Start();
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
