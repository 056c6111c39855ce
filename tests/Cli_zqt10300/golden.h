#pragma once

// What the export and print tests share: the users' locale for a test's
// while, files compared with the golden ones in tests/Cli_zqt10300/golden
// (ORCEV_UPDATE_GOLDEN=1 writes them anew), and a report as text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "forms/report.h"
#include "support/locale/hostile_locale.h"

namespace orcev::testing {

// pt_BR.UTF-8 for the test's while. When the environment has not pointed
// LOCPATH at the locales ./orcev test compiles, the build's folder of them
// is tried.
class UsersLocale {
public:
    UsersLocale() {
        locale_ = std::make_unique<test::HostileLocale>("pt_BR.UTF-8");
        if (!locale_->Ok() && !std::getenv("LOCPATH")) {
            locale_.reset();
            setenv("LOCPATH", ORCEV_TEST_LOCALES, 1);
            locale_ = std::make_unique<test::HostileLocale>("pt_BR.UTF-8");
        }
    }
    bool Ok() const { return locale_->Ok(); }
    std::string Missing() const { return locale_->Missing(); }

private:
    std::unique_ptr<test::HostileLocale> locale_;
};

#define ORCEV_UNDER_USERS_LOCALE()               \
    ::orcev::testing::UsersLocale users_locale_; \
    if (!users_locale_.Ok())                     \
    GTEST_SKIP() << users_locale_.Missing()

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares `text` with the golden file `name`, byte for byte.
inline void ExpectGolden(const std::string& name, const std::string& text) {
    const std::filesystem::path golden = std::filesystem::path(ORCEV_GOLDEN_DIR) / name;
    if (std::getenv("ORCEV_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << text;
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden << " is missing";
    EXPECT_EQ(text, ReadFile(golden)) << "differs from " << golden;
}

// A folder of the test's own, removed with it.
class TempFolder {
public:
    TempFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("orcev-export-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The report's content, a line each: title, header, note, then the
// groups' titles, rows and totals as cells joined by " | ".
inline std::string ReportText(const TReport& r) {
    auto line = [](const TReportLine& l) {
        std::string s;
        for (size_t i = 0; i < l.size(); ++i) s += (i ? " | " : "") + l[i];
        return s + "\n";
    };
    std::string s = r.Title + "\n";
    for (const auto& [label, value] : r.Header) s += label + ": " + value + "\n";
    for (const TReportGroup& g : r.Groups) {
        s += "# " + g.Title + "\n";
        for (const auto& row : g.Rows) s += line(row);
        for (const auto& t : g.Totals) s += "= " + line(t);
    }
    for (const auto& t : r.Totals) s += "== " + line(t);
    if (r.Groups.empty())
        s += r.EmptyText + "\n";
    return s;
}

}  // namespace orcev::testing
