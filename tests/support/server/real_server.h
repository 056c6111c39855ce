#pragma once

// The application server, hosted in the test process on a free loopback port
// over a database of its own: a temporary SQLite file (or a PostgreSQL
// database of the test cluster) holding the schema and the test company.
//
//     auto srv = testing::RealServer::Start(db::Backend::Sqlite, &why);
//     context.ServerPort = srv->Port();
//     context.DatabaseUrl = srv->DatabaseUrl();

#include <memory>
#include <string>

#include "db/session.h"

namespace orcev::testing {

class RealServer {
public:
    // nullptr, with the reason in *skip_reason, when the backend is not
    // available here.
    static std::unique_ptr<RealServer> Start(db::Backend backend, std::string* skip_reason);
    ~RealServer();  // stops the server, drops the database

    uint16_t Port() const;
    // The database as the host's configuration names it.
    std::string DatabaseUrl() const;
    const db::DbUrl& Url() const;
    // Stops answering: later calls find no server.
    void Stop();
    // After Stop: serves again on the same port, over the same database.
    void Resume();

private:
    RealServer() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orcev::testing
