// orcev-desk --check-config as an operator runs it before a rollout: what
// it finds wrong is said, with status 2, before any window would open.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "process/child_process.h"

namespace orcev {
namespace {

namespace fs = std::filesystem;

// The desk with only the given environment besides PATH: no display, no
// configuration file of the user's.
orcev::testing::CommandRun CheckConfig(const fs::path& home, const std::string& env) {
    return orcev::testing::RunCommand("env -i PATH=/usr/bin:/bin HOME='" + home.string() +
                                      "' XDG_CONFIG_HOME='" + (home / "config").string() + "' " +
                                      env + " " + ORCEV_DESK_BIN + " --check-config");
}

TEST(DeskCheckConfig, TheTokenFileIsCheckedAsTheConnectionWouldReadIt) {
    char pattern[] = "/tmp/orcev-desk-check-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    auto token = [&](const std::string& name, mode_t mode) {
        const fs::path path = dir / name;
        std::ofstream(path) << "0123456789abcdef-token\n";
        ::chmod(path.c_str(), mode);
        return path.string();
    };
    struct Case {
        const char* what;
        std::string env;
        int status;
        std::string says;
    } cases[] = {
        {"a good token file", "ORCEV_TOKEN_FILE=" + token("good", 0600), 0,
         "the configuration is usable"},
        {"a missing one", "ORCEV_TOKEN_FILE=" + (dir / "missing").string(), 2,
         "orcev-desk: token_file: Arquivo de credencial " + (dir / "missing").string() +
             ": não existe."},
        {"one that others may read", "ORCEV_TOKEN_FILE=" + token("shared", 0644), 2,
         "(use chmod 600)"},
        {"a folder", "ORCEV_TOKEN_FILE=" + dir.string(), 2, "não é um arquivo comum"},
    };
    for (const Case& c : cases) {
        auto r = CheckConfig(dir, c.env);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_EQ(r.output.find("0123456789abcdef"), std::string::npos) << "the token is shown";
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orcev
