/*
 * Creates and removes throwaway benchmark databases. Each factory records the URL and loads schema
 * and demo data through a session that closes before it returns; the destructor tells the two
 * kinds apart by folder_, deleting the folder or dropping the database through admin_.
 */
#include "bench_db.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "server/schema.h"

namespace orcev::bench {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<BenchDatabase> BenchDatabase::Sqlite(const server::DemoOptions& demo) {
    std::unique_ptr<BenchDatabase> b(new BenchDatabase);
    auto dir =
        std::filesystem::temp_directory_path() / ("orcev_bench_" + std::to_string(::getpid()));
    // Named by process id alone, so a second call in one process gets the same folder and file.
    std::filesystem::create_directories(dir);
    b->folder_ = dir.string();
    b->url_ = db::ParseDbUrl("sqlite:" + (dir / "bench.sqlite").string());
    db::Session s(b->url_);
    server::CreateTables(s);
    server::FillDemo(s, demo);
    server::CreateConstraints(s);
    return b;
}

std::unique_ptr<BenchDatabase> BenchDatabase::Postgresql(const std::string& suffix,
                                                         const server::DemoOptions* demo) {
    const char* pg = std::getenv("ORCEV_TEST_PG_URL");
    if (!pg || !*pg)
        return nullptr;
    std::unique_ptr<BenchDatabase> b(new BenchDatabase);
    b->admin_ = db::ParseDbUrl(pg);
    std::string name = "orcev_bench_" + suffix + "_" + std::to_string(::getpid());
    {
        db::Session admin(b->admin_);
        // The name goes in unquoted, so `suffix` must be made of plain identifier characters.
        admin.Exec("CREATE DATABASE " + name);
    }
    b->url_ = b->admin_.WithDatabase(name);
    if (demo) {
        db::Session s(b->url_);
        server::CreateTables(s);
        server::FillDemo(s, *demo);
        server::CreateConstraints(s);
    }
    return b;
}

BenchDatabase::~BenchDatabase() {
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        return;
    }
    // An exception leaving a destructor would end the program, so a failed drop is ignored.
    try {
        db::Session admin(admin_);
        // FORCE ends sessions still connected, which would otherwise make the drop fail.
        admin.Exec("DROP DATABASE IF EXISTS " + url_.dbname + " WITH (FORCE)");
    } catch (...) {
    }
}

}  // namespace orcev::bench
