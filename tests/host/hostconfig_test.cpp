/*
 * Checks how the host's settings are gathered from defaults, a file, environment variables and the
 * command line, and how they reach the framework. The fixture gives a test its own folder and a
 * map that plays the environment, so a test writes files and fills the map before it calls Load.
 * MakeHostContext turns the loaded settings into a context, and SetHostContext installs that for
 * the whole process, where functions such as FiliProc read it. Refused settings surface as
 * EHostConfigError, whose text the tests compare in part.
 */
#include "host/hostconfig.h"

#include "framework/context.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orcev {
namespace {

// A private folder per test program, with the config and data homes in it.
class HostConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps simultaneous runs apart and the test name keeps tests apart:
        // process 4711 running ServerAddresses uses orcev-hostconfig-4711-ServerAddresses.
        dir_ = std::filesystem::temp_directory_path() /
               ("orcev-hostconfig-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left. A folder that
        // does not exist is no error for remove_all.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "config" / "orcev");
        // With both homes inside dir_, the default file is config/orcev/orcev.conf and the default
        // database data/orcev/demo.sqlite, so the user's own files do not affect the results. The
        // data folder is not created: its path is only compared as text.
        env_["XDG_CONFIG_HOME"] = (dir_ / "config").string();
        env_["XDG_DATA_HOME"] = (dir_ / "data").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Takes a path relative to dir_, replaces any earlier file there and returns the full path,
    // ready for --config. The stream is a temporary that closes at the end of its statement, so
    // the text is written out before a Load reads it.
    std::string Write(const std::string& name, const std::string& text) {
        auto path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    // The lookup holds a pointer to the fixture and reads env_ when asked, so it sees later
    // changes and must not outlive the test. An absent name gives nullopt while an empty value
    // gives "", and the tests rely on that difference.
    TEnvLookup Env() {
        return [this](const std::string& n) -> std::optional<std::string> {
            auto it = env_.find(n);
            if (it == env_.end())
                return std::nullopt;
            return it->second;
        };
    }
    THostConfig Load(std::vector<std::string> args) { return LoadHostConfig(args, Env()); }

    std::filesystem::path dir_;
    std::map<std::string, std::string> env_;
};

TEST_F(HostConfigTest, NoConfigurationIsTheLocalDemo) {
    auto c = Load({});
    EXPECT_EQ(c.BranchCode, "0001");
    EXPECT_FALSE(c.FixedBranch);
    EXPECT_EQ(c.ServerAddress(), "127.0.0.1:8750");
    EXPECT_EQ(c.DbUrl, "sqlite:" + (dir_ / "data" / "orcev" / "demo.sqlite").string());
    EXPECT_EQ(c.ConfigFile, "");
    // Unset is not the same as empty here: an unset picture leaves the framework's default in
    // place, while an empty one replaces it.
    EXPECT_FALSE(c.LabourPicture.has_value());
    // A call waits past the server's own bounds, and no longer than a margin.
    EXPECT_EQ(c.CallTimeout, std::chrono::milliseconds(18'000));
    EXPECT_EQ(MakeHostContext(c).CallTimeout, std::chrono::milliseconds(18'000));
}

// Each row sets a value in some of the three places; the later place wins.
TEST_F(HostConfigTest, FileThenEnvironmentThenCommandLine) {
    struct Case {
        const char* file;  // value of `server` in the default file, "" for none
        const char* env;   // ORCEV_SERVER
        const char* cmd;   // --server
        const char* expected;
    } cases[] = {
        {"", "", "", "127.0.0.1:8750"},
        {"file:1001", "", "", "file:1001"},
        {"", "env:1002", "", "env:1002"},
        {"", "", "cmd:1003", "cmd:1003"},
        {"file:1001", "env:1002", "", "env:1002"},
        {"file:1001", "", "cmd:1003", "cmd:1003"},
        {"file:1001", "env:1002", "cmd:1003", "cmd:1003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.env + " / " + c.cmd);
        // The rows share one folder and one map, so each must start without the previous row's
        // file and variable. A file left from the second row would give the third branch 0002
        // where 0001 is expected.
        std::filesystem::remove(dir_ / "config" / "orcev" / "orcev.conf");
        env_.erase("ORCEV_SERVER");
        // The file also sets a branch, which no other place does. In the last row the server
        // therefore comes from the command line and the branch still from the file.
        if (*c.file)
            Write("config/orcev/orcev.conf", std::string("server=") + c.file + "\nbranch=0002\n");
        // An empty column means the variable is absent, not set to an empty text.
        if (*c.env)
            env_["ORCEV_SERVER"] = c.env;
        std::vector<std::string> args;
        if (*c.cmd)
            args = {"--server", c.cmd};
        auto cfg = Load(args);
        EXPECT_EQ(cfg.ServerAddress(), c.expected);
        // Settings the later places leave alone keep the file's value.
        EXPECT_EQ(cfg.BranchCode, *c.file ? "0002" : "0001");
    }
}

TEST_F(HostConfigTest, EveryKeyInEveryPlace) {
    // The file mixes the accepted spellings: a comment, the [orcev] heading, blanks around the
    // equals sign, a quoted value and a line ending in CR LF. The semicolons in labour_picture
    // belong to the value and do not start a comment.
    auto file = Write(
        "mine.conf",
        "# the desk of the second floor\n[orcev]\n"
        "branch = 0003\nbranch_name=\"Filial Três\"\nfixed_branch=yes\r\nserver=srv.example:9000\n"
        "db=postgresql://orcev_desk@db.example/orcev\nlabour_picture=99.999;0;_\nlocale=pt_BR\n"
        "token_file=/etc/orcev/token\ncall_timeout_ms = 30000\n");
    auto c = Load({"--config", file});
    EXPECT_EQ(c.ConfigFile, file);
    EXPECT_EQ(c.BranchCode, "0003");
    EXPECT_EQ(c.BranchName, "Filial Três");
    EXPECT_TRUE(c.FixedBranch);
    EXPECT_EQ(c.ServerHost, "srv.example");
    EXPECT_EQ(c.ServerPort, 9000);
    EXPECT_EQ(c.DbUrl, "postgresql://orcev_desk@db.example/orcev");
    EXPECT_EQ(c.LabourPicture.value_or("unset"), "99.999;0;_");
    EXPECT_EQ(c.TokenFile, "/etc/orcev/token");
    EXPECT_EQ(MakeHostContext(c).TokenFile, "/etc/orcev/token");
    EXPECT_EQ(MakeHostContext(c).CallTimeout, std::chrono::milliseconds(30'000));

    env_["ORCEV_BRANCH"] = "0004";
    env_["ORCEV_TOKEN_FILE"] = "/run/user/1000/orcev-token";
    env_["ORCEV_FIXED_BRANCH"] = "false";
    env_["ORCEV_DB"] = "sqlite:/tmp/x.sqlite";
    // A variable that is set but empty still counts: it replaces the file's 99.999;0;_ with an
    // empty picture.
    env_["ORCEV_LABOUR_PICTURE"] = "";
    env_["ORCEV_CALL_TIMEOUT_MS"] = "45000";
    c = Load({"--config", file});
    EXPECT_EQ(c.CallTimeout, std::chrono::milliseconds(45'000));
    EXPECT_EQ(c.BranchCode, "0004");
    EXPECT_FALSE(c.FixedBranch);
    EXPECT_EQ(c.DbUrl, "sqlite:/tmp/x.sqlite");
    EXPECT_EQ(c.LabourPicture.value_or("unset"), "");
    EXPECT_EQ(c.TokenFile, "/run/user/1000/orcev-token");

    // The variables set above stay in force, so this load has all three places filled. Both
    // "--db=value" and "--branch value" are accepted, and --fixed-branch needs no value to turn
    // the environment's false back to true.
    c = Load({"--config", file, "--branch", "0005", "--fixed-branch", "--db=sqlite:/tmp/y.sqlite",
              "--branch-name", "Centro", "--locale", "pt_BR.UTF-8", "--call-timeout-ms", "2500"});
    EXPECT_EQ(c.CallTimeout, std::chrono::milliseconds(2'500));
    EXPECT_EQ(c.BranchCode, "0005");
    EXPECT_EQ(c.BranchName, "Centro");
    EXPECT_TRUE(c.FixedBranch);
    EXPECT_EQ(c.DbUrl, "sqlite:/tmp/y.sqlite");
    // The UTF-8 suffix is accepted and dropped.
    EXPECT_EQ(c.Locale, "pt_BR");

    // ORCEV_CONFIG names the file when the command line does not.
    env_.clear();
    env_["ORCEV_CONFIG"] = file;
    // The map was cleared first because ORCEV_BRANCH would otherwise still win with 0004 over the
    // file's 0003.
    EXPECT_EQ(Load({}).BranchCode, "0003");
}

TEST_F(HostConfigTest, ServerAddresses) {
    // The accepted rows include both ends of the port range, 1 and 65535, and show that an IPv6
    // host is returned without its brackets. "::1:8750" is refused because its colons do not tell
    // where the host ends. "-1" is read as a number and fails on range, while "87a" fails as no
    // number.
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused
        int port;
        const char* why;
    } cases[] = {
        {"127.0.0.1:8750", "127.0.0.1", 8750, ""},
        {"localhost:1", "localhost", 1, ""},
        {"[::1]:65535", "::1", 65535, ""},
        {"127.0.0.1", nullptr, 0, "has no port"},
        {"127.0.0.1:", nullptr, 0, "has no port"},
        {":8750", nullptr, 0, "has no host"},
        {"host:port", nullptr, 0, "not a number"},
        {"host:87a", nullptr, 0, "not a number"},
        {"host:0", nullptr, 0, "outside 1-65535"},
        {"host:70000", nullptr, 0, "outside 1-65535"},
        {"host:-1", nullptr, 0, "outside 1-65535"},
        {"::1:8750", nullptr, 0, "brackets"},
        {"[::1]8750", nullptr, 0, "[IPV6]:PORT"},
        {"http://host:80", nullptr, 0, "not a bare host"},
        {"host :80", nullptr, 0, "not a bare host"},
        {"", nullptr, 0, "has no port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        int port = 0;
        if (c.host) {
            ParseServerAddress(c.text, "test", host, port);
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            try {
                ParseServerAddress(c.text, "test", host, port);
                // Reached only when nothing was thrown. It records the failure without leaving the
                // test, so the remaining rows still run.
                ADD_FAILURE() << "accepted";
            } catch (const EHostConfigError& e) {
                std::string msg = e.what();
                EXPECT_NE(msg.find(c.why), std::string::npos) << msg;
                // Whatever the particular reason, the message must also show the expected form.
                EXPECT_NE(msg.find("HOST:PORT"), std::string::npos) << msg;
            }
        }
    }
}

// Each bad configuration is refused with a text naming where it came from.
TEST_F(HostConfigTest, BadConfigurationIsAClearError) {
    // The files are written before the table because its rows use their paths, both as arguments
    // and in the expected texts.
    auto file = Write("bad.conf", "server=nowhere\n");
    auto typo = Write("typo.conf", "sever=127.0.0.1:1\n");
    auto flag = Write("flag.conf", "fixed_branch=maybe\n");
    auto secret = Write("secret.conf", "db=postgresql://u:hunter2@h/db\n");
    auto section = Write("section.conf", "[other]\nbranch=0001\n");
    auto noeq = Write("noeq.conf", "branch 0001\n");
    // The expected texts pin the source as well as the reason: "command line: ", "environment: ",
    // or the file's path, with its line as in ":1: unknown section [other]". The timeout rows 99
    // and 3600001 lie one step outside the accepted range.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string contains;
    } cases[] = {
        {{"--server", "127.0.0.1"},
         {},
         "command line: server: server address \"127.0.0.1\" has no port"},
        {{}, {{"ORCEV_SERVER", "x:99999"}}, "environment: server"},
        {{"--config", file}, {}, file + ": server"},
        {{"--config", typo}, {}, "unknown setting \"sever\""},
        {{"--config", flag}, {}, "\"maybe\" is not a yes/no value"},
        {{"--config", (dir_ / "missing.conf").string()}, {}, "configuration file not found"},
        {{}, {{"ORCEV_CONFIG", (dir_ / "missing.conf").string()}}, "configuration file not found"},
        {{"--bogus"}, {}, "command line"},
        {{"--server"}, {}, "command line"},
        {{"stray"}, {}, "command line"},
        {{"--branch", ""}, {}, "branch code is empty"},
        {{"--db", "postgresql://u:hunter2@h/db"}, {}, "PGPASSWORD"},
        {{"--config", secret}, {}, "PGPASSWORD"},
        {{"--config", section}, {}, section + ":1: unknown section [other]"},
        {{"--config", noeq}, {}, noeq + ":1: expected key=value"},
        {{"--call-timeout-ms", "0"}, {}, "command line: call_timeout_ms: \"0\" is not a number"},
        {{"--call-timeout-ms", "99"}, {}, "from 100 to 3600000"},
        {{"--call-timeout-ms", "3600001"}, {}, "from 100 to 3600000"},
        {{"--call-timeout-ms", "15s"}, {}, "is not a number of milliseconds"},
        {{}, {{"ORCEV_CALL_TIMEOUT_MS", "-1"}}, "environment: call_timeout_ms"},
        {{}, {{"ORCEV_CALL_TIMEOUT_MS", ""}}, "environment: call_timeout_ms"},
        // pt_BR is the desk's one locale: another would be a promise the
        // screens do not keep.
        {{"--locale", "en_US"}, {}, "command line: locale: \"en_US\" is no locale of the desk"},
        {{}, {{"ORCEV_LOCALE", "pt_PT"}}, "environment: locale: \"pt_PT\" is no locale"},
        {{"--locale", "pt_BR.ISO-8859-1"}, {}, "known: pt_BR"},
        {{"--locale", ""}, {}, "locale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contains);
        // A row's variables must not reach the next one: ORCEV_SERVER with port 99999 would make
        // later rows fail for the wrong reason. The copy is put back after the catch, so the
        // expected exception does not skip it.
        auto saved = env_;
        for (const auto& [k, v] : c.env) env_[k] = v;
        try {
            Load(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const EHostConfigError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.contains), std::string::npos) << msg;
            // Checked for every row, so a refused database URL is never repeated with its password
            // in the message.
            EXPECT_EQ(msg.find("hunter2"), std::string::npos) << msg;
        }
        env_ = saved;
    }
}

// The configuration is what the framework's services answer to the module.
TEST_F(HostConfigTest, TheFrameworkAnswersWithTheConfiguration) {
    // This is a copy, needed because SetHostContext replaces state that other tests in the process
    // share.
    const THostContext saved = HostContext();
    // Taken from a fresh context rather than written out, so the test holds when the default
    // picture changes.
    const std::string defaultPicture = THostContext{}.LabourPicture;
    SetHostContext(MakeHostContext(Load({"--branch", "0003", "--branch-name", "Filial Três",
                                         "--fixed-branch", "--server", "srv.example:9000"})));
    EXPECT_EQ(FiliProc(), "0003");
    EXPECT_EQ(NomeFiliProc(), "Filial Três");
    EXPECT_TRUE(ModuFili());
    EXPECT_EQ(WebURL(), "srv.example");
    EXPECT_EQ(WebPort(), 9000);
    EXPECT_EQ(DBPict(0), defaultPicture);
    EXPECT_EQ(HostContext().DatabaseUrl,
              "sqlite:" + (dir_ / "data" / "orcev" / "demo.sqlite").string());
    // The new context replaces the old one whole. Nothing of the first load survives, which is why
    // ModuFili answers false again without --fixed-branch.
    SetHostContext(MakeHostContext(Load({"--labour-picture", "99.999;0;_"})));
    EXPECT_EQ(DBPict(0), "99.999;0;_");
    EXPECT_FALSE(ModuFili());
    // The checks above are EXPECTs, which do not end the test, so the restore is reached even
    // after one of them fails.
    SetHostContext(saved);
}

TEST_F(HostConfigTest, HelpAndRedaction) {
    bool help = false;
    // Asking for help is no error: the call returns normally and reports the request through the
    // pointer.
    LoadHostConfig({"--help"}, Env(), &help);
    EXPECT_TRUE(help);
    EXPECT_NE(CommandLineHelp().find("--fixed-branch"), std::string::npos);
    EXPECT_NE(CommandLineHelp().find("--call-timeout-ms MS"), std::string::npos);
    // Only the password is masked; user, host, port and database stay readable. In the keyword
    // form the masked value ends at the next blank.
    EXPECT_EQ(RedactDbUrl("postgresql://u:hunter2@h:5432/db"), "postgresql://u:***@h:5432/db");
    EXPECT_EQ(RedactDbUrl("postgresql:dbname=x password=hunter2 host=h"),
              "postgresql:dbname=x password=*** host=h");
    // The path has the look of user:password@host, but a sqlite URL carries no login and must come
    // back unchanged.
    EXPECT_EQ(RedactDbUrl("sqlite:/tmp/a:b@c.sqlite"), "sqlite:/tmp/a:b@c.sqlite");
}

}  // namespace
}  // namespace orcev
