#pragma once

// The application server hosted in a benchmark's own process: the remote
// object over one session of the database, one worker, listening on a free
// loopback port from construction until Stop or destruction; with the
// access log when asked (orcev-server's default), into the process's log.

#include <cstdint>
#include <memory>

#include "db/pool.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "server/objects.h"

namespace orcev::bench {

class HostedServer {
public:
    explicit HostedServer(const db::DbUrl& url, bool access_log = false)
        : pool_(url, 1), object_(pool_) {
        object_.Register(registry_);
        rpc::ServerOptions options;
        options.workers = 1;
        options.access_log = access_log;
        http_ = std::make_unique<rpc::HttpServer>(registry_, options);
        http_->Listen("127.0.0.1", 0);
        http_->Start();
    }
    uint16_t Port() const { return http_->Port(); }
    const rpc::ServerOptions& Options() const { return http_->Options(); }
    void Stop() { http_->Stop(); }

private:
    db::Pool pool_;
    rpc::ObjectRegistry registry_;
    server::ManutencaoObraObject object_;
    std::unique_ptr<rpc::HttpServer> http_;  // declared last: it stops first
};

}  // namespace orcev::bench
