// The programs as a user starts them: what they refuse, the status they
// exit with, and that a refused start leaves no file behind.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "process/child_process.h"

namespace orcev::server::test {
namespace {

namespace fs = std::filesystem;

using orcev::testing::RunCommand;

// Gives each test a fresh directory with an empty database file and a FIFO. Nothing here creates
// missing.sqlite, so the tests can use that name for a path to nothing.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orcev-program-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the writable buffer, and dir_ can take
        // the path only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // An existing file that holds no schema.
        std::ofstream(dir_ / "empty.sqlite").close();
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// Status 2 goes with a faulty or incomplete command line, 1 with a start that fails on what the
// options ask for. Some cases name the missing database and yet expect a message on an option, so
// that check has to speak up first.
TEST_F(ProgramTest, RefusedStartsSayWhyExitWithTheirStatusAndCreateNothing) {
    const std::string server = ORCEV_SERVER_BIN, load = ORCEV_LOAD_BIN;
    const std::string missing = (dir_ / "missing.sqlite").string();
    const std::string empty = (dir_ / "empty.sqlite").string();
    struct Case {
        const char* what;
        std::string command;
        int status;
        const char* says;
    } cases[] = {
        {"serve on a missing file", server + " serve --db sqlite:" + missing, 1, "does not exist"},
        {"serve on a file without the schema", server + " serve --db sqlite:" + empty, 1,
         "holds no schema"},
        {"demo size without a demo", server + " init-db --db sqlite:" + missing + " --budgets 5", 2,
         "--demo"},
        {"server option unknown", server + " serve --db sqlite:" + missing + " --bogus", 2,
         "--bogus"},
        {"fewer database sessions than workers",
         server + " serve --db sqlite:" + missing + " --workers 3 --sessions 2", 1, "--sessions"},
        {"serve with a FIFO for its token file (which would wait for a writer)",
         "timeout 10 " + server + " serve --db sqlite:" + missing + " --token-file " +
             (dir_ / "fifo").string(),
         1, "não é um arquivo comum"},
        {"server without a subcommand", server, 2, "subcommand"},
        {"load option unknown", load + " --server 127.0.0.1:1 --bogus", 2, "--bogus"},
        {"load without its server", load, 2, "--server"},
    };
    for (const Case& c : cases) {
        // The FIFO case runs under timeout, which exits with 124 when it has to stop the server.
        // As 1 is expected, a server that hangs fails the case and does not hold up the suite.
        auto r = RunCommand(c.command);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
        // Several cases share this path, so a file left by one would also change what the next
        // ones meet.
        EXPECT_FALSE(fs::exists(missing)) << c.what;
    }
}

// Under systemd, whose journal stream JOURNAL_STREAM names, each line
// starts with its priority and leaves the time to the journal.
TEST_F(ProgramTest, ToTheJournalEachLineCarriesItsPriority) {
    const std::string log = (dir_ / "journal").string();
    const std::string missing = (dir_ / "missing.sqlite").string();
    // The word after the script becomes $0, here the log path. The first exec points standard
    // error at that file and so creates it; only then can stat read the device:inode pair that
    // identifies the stream.
    const std::string run = "sh -c 'exec 2>\"$0\"; JOURNAL_STREAM=$(stat -c %d:%i \"$0\") exec " +
                            std::string(ORCEV_SERVER_BIN) + " serve --db sqlite:" + missing + "' " +
                            log;
    EXPECT_EQ(RunCommand(run).status, 1);
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    // rfind from position 0 matches only at the start of the line; <3> is the syslog priority for
    // errors.
    EXPECT_EQ(line.rfind("<3>error sqlite:" + missing + " does not exist", 0), 0u) << line;
    // Elsewhere the line has its time.
    auto plain = RunCommand(std::string(ORCEV_SERVER_BIN) + " serve --db sqlite:" + missing);
    EXPECT_EQ(plain.output.find("<3>"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find(" error sqlite:"), std::string::npos) << plain.output;
}

TEST_F(ProgramTest, HelpIsNoError) {
    for (const std::string& command :
         {std::string(ORCEV_SERVER_BIN) + " --help", std::string(ORCEV_LOAD_BIN) + " --help"}) {
        auto r = RunCommand(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
        EXPECT_NE(r.output.find("--"), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace orcev::server::test
