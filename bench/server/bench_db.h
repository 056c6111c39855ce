#pragma once

// Databases for the server benchmarks: a temporary SQLite file, or a
// PostgreSQL database of its own on the cluster that `./orcev bench` starts.

#include <memory>
#include <string>

#include "db/session.h"
#include "server/demo.h"

namespace orcev::bench {

class BenchDatabase {
public:
    // A fresh SQLite file with the schema and the demo company.
    static std::unique_ptr<BenchDatabase> Sqlite(const server::DemoOptions& demo);
    // A fresh database on the cluster of ORCEV_TEST_PG_URL, with the schema
    // and the demo when `demo` is given; nullptr when the variable is unset.
    static std::unique_ptr<BenchDatabase> Postgresql(const std::string& suffix,
                                                     const server::DemoOptions* demo);
    ~BenchDatabase();

    const db::DbUrl& url() const { return url_; }

private:
    BenchDatabase() = default;
    db::DbUrl url_, admin_;
    std::string folder_;
};

// Seconds since some fixed point.
double Now();

}  // namespace orcev::bench
