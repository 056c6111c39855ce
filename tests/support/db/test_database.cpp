/*
 * Gives each test its own database and removes it afterwards. BackendTest::SetUp asks Create for
 * the backend the test is instantiated with and turns a null result into a skip. Create records
 * what the destructor later needs: the folder for SQLite, the administrative URL and database name
 * for PostgreSQL.
 */
#include "db/test_database.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace orcev::testing {

const char* BackendName(db::Backend backend) {
    return backend == db::Backend::Sqlite ? "Sqlite" : "Postgresql";
}

std::unique_ptr<TestDatabase> TestDatabase::Create(db::Backend backend, std::string* skip_reason) {
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The process id separates parallel programs, the counter separates databases within one
    // process, and the random part guards against leftovers under a reused id. Digits and
    // underscores keep the PostgreSQL name valid without quotes.
    std::string unique = std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                         std::to_string(rd() % 1000000);
    if (backend == db::Backend::Sqlite) {
        auto base = std::filesystem::temp_directory_path() / ("orcev_test_" + unique);
        std::filesystem::create_directories(base);
        t->folder_ = base.string();
        t->url_ = db::ParseDbUrl("sqlite:" + (base / "test.sqlite").string());
        return t;
    }
    const char* pg = std::getenv("ORCEV_TEST_PG_URL");
    if (!pg || !*pg) {
        if (skip_reason)
            *skip_reason =
                "PostgreSQL not available: ORCEV_TEST_PG_URL is not set (./orcev test starts a "
                "cluster)";
        return nullptr;
    }
    t->admin_ = db::ParseDbUrl(pg);
    std::string name = "orcev_t_" + unique;
    {
        db::Session admin(t->admin_);
        admin.Exec("CREATE DATABASE " + name);
    }
    t->url_ = t->admin_.WithDatabase(name);
    return t;
}

TestDatabase::~TestDatabase() {
    if (url_.backend == db::Backend::Sqlite) {
        std::error_code ec;
        // The error_code overload keeps file errors from being thrown out of the destructor.
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ec);
        return;
    }
    try {
        db::Session admin(admin_);
        // FORCE ends connections still open to the database, which would otherwise make the drop
        // fail.
        admin.Exec("DROP DATABASE IF EXISTS " + url_.dbname + " WITH (FORCE)");
    } catch (...) {
        // A database left behind belongs to a throwaway cluster.
    }
}

std::string TestDatabase::UrlText() const {
    if (url_.backend == db::Backend::Sqlite)
        return "sqlite:" + url_.path;
    return url_.Display();
}

void BackendTest::SetUp() {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), &reason);
    if (!db_)
        GTEST_SKIP() << reason;
}

}  // namespace orcev::testing
