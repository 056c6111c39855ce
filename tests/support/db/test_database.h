#pragma once

// Database fixtures: a temporary SQLite file, or a PostgreSQL database of its
// own created on the cluster named by ORCEV_TEST_PG_URL and dropped
// afterwards, so that test programs running in parallel never meet.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/session.h"

namespace orcev::testing {

class TestDatabase {
public:
    // nullptr, with the reason in *skip_reason, when the backend is not
    // available here (PostgreSQL without ORCEV_TEST_PG_URL).
    static std::unique_ptr<TestDatabase> Create(db::Backend backend, std::string* skip_reason);
    ~TestDatabase();

    const db::DbUrl& url() const { return url_; }
    // The URL as text, for a program's --db option.
    std::string UrlText() const;

private:
    TestDatabase() = default;
    db::DbUrl url_;
    db::DbUrl admin_;     // PostgreSQL: where the database was created from
    std::string folder_;  // SQLite: the temporary folder
};

const char* BackendName(db::Backend backend);

// Names the parameter of a suite over backends: "Sqlite", "Postgresql".
struct BackendParamName {
    std::string operator()(const ::testing::TestParamInfo<db::Backend>& info) const {
        return BackendName(info.param);
    }
};

// Base of a suite that runs over every backend: SetUp creates the database
// or skips the test with the reason.
class BackendTest : public ::testing::TestWithParam<db::Backend> {
protected:
    void SetUp() override;
    std::unique_ptr<TestDatabase> db_;
};

#define ORCEV_INSTANTIATE_BACKENDS(Suite)                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                              \
        Backends, Suite,                                                                   \
        ::testing::Values(::orcev::db::Backend::Sqlite, ::orcev::db::Backend::Postgresql), \
        ::orcev::testing::BackendParamName())

}  // namespace orcev::testing
