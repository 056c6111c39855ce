#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "db/pool.h"
#include "rpc/registry.h"

namespace orcev::server {

class MaoObra;

inline constexpr const char* kManutencaoObraObject = "ZQT10300.rdmManutencaoObra";

// The remote object "ZQT10300.rdmManutencaoObra": its eleven methods with
// their argument kinds, each call run on the worker's own session of the
// pool (worker i uses pool.at(i)). A database failure is answered as a
// server error in Portuguese and logged with the driver's reason; a lost
// connection is reopened for the next call.
class ManutencaoObraObject {
public:
    // REQUIRES: the pool has one session per worker of the server.
    explicit ManutencaoObraObject(db::Pool& pool);
    ~ManutencaoObraObject();

    // Adds the object and a health check on the worker's session.
    void Register(rpc::ObjectRegistry& registry);

private:
    template <class F>
    Variant Run(int worker, F&& body);
    // Logs the failure, reopens a lost connection, and throws the answer.
    [[noreturn]] void DatabaseFailed(int worker, const std::exception& e);

    db::Pool& pool_;
    std::vector<std::unique_ptr<MaoObra>> per_worker_;
};

}  // namespace orcev::server
