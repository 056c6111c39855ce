/*
 * Tests the credential file readers and the token check between RPC client and server. The file
 * tests write small files into a temporary directory and pass their paths to ReadTokenFile or
 * ReadTokenUsers, comparing either the parsed result or the text of the exception. Refusals are
 * checked twice: the message must name the cause and must not repeat the token. The last test
 * needs no files: it starts a real HttpServer on the loopback address and calls it without and
 * then with the token.
 */
#include "rpc/token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rpc/client.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "rtl/exceptions.h"
#include "test_objects.h"

namespace orcev::rpc {
namespace {

// gtest builds a new fixture for each test, so every test gets its own directory and file names
// can repeat between tests.
class TokenFileTest : public ::testing::Test {
protected:
    TokenFileTest() {
        // Must be a writable array, since mkdtemp replaces the XXXXXX in place; dir_ then copies
        // the finished path.
        char pattern[] = "/tmp/orcev-token-XXXXXX";
        dir_ = ::mkdtemp(pattern);
    }
    ~TokenFileTest() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text, mode_t mode) {
        std::string path = dir_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the caller reads it. The mode is set afterwards by chmod, which the umask does not alter
        // and which lets a 0400 file be filled first.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    std::string dir_;
};

TEST_F(TokenFileTest, OnlyAnOwnerOnlyFileWithAWholeTokenIsRead) {
    EXPECT_EQ(ReadTokenFile(Write("ok", "  0123456789abcdef-xyz \n# rest\n", 0600)),
              "0123456789abcdef-xyz");
    EXPECT_EQ(ReadTokenFile(Write("read-only", "0123456789abcdef", 0400)), "0123456789abcdef");
    struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        const char* says;
    };
    // Each row breaks one rule. The mode rows hold the 16-character token accepted above, so only
    // the mode can refuse them; "0123456789 abcdef" has 17 characters, so its length is not the
    // cause.
    const Case refused[] = {
        {"group-readable", "0123456789abcdef", 0640, "chmod 600"},
        {"world-readable", "0123456789abcdef", 0604, "chmod 600"},
        {"short", "0123456789", 0600, "ao menos 16"},
        {"empty", "\n", 0600, "ao menos 16"},
        {"with a blank inside", "0123456789 abcdef", 0600, "espaços"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            ReadTokenFile(Write(c.name, c.text, c.mode));
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.says), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("0123456789"), std::string::npos) << "the token is shown";
        }
    }
    EXPECT_THROW(ReadTokenFile(dir_ + "/missing"), Exception);
    EXPECT_THROW(ReadTokenFile(dir_), Exception);
    // The target was read successfully at the top of this test, so the refusal is due to the link
    // itself.
    std::filesystem::create_symlink(dir_ + "/ok", dir_ + "/link");
    EXPECT_THROW(ReadTokenFile(dir_ + "/link"), Exception);
}

// What the user is told in their words, at once: a file that is not there,
// and a FIFO, which would wait for a writer before anything was read.
TEST_F(TokenFileTest, AMissingFileOrAFifoIsRefusedAtOnceInTheUsersWords) {
    auto message = [](const std::string& path) {
        try {
            ReadTokenFile(path);
        } catch (const Exception& e) {
            return e.Message();
        }
        // Both returns must have the same type for the lambda's deduced result, hence the explicit
        // std::string. Getting "read" back means nothing was thrown.
        return std::string("read");
    };
    EXPECT_EQ(message(dir_ + "/missing"),
              "Arquivo de credencial " + dir_ + "/missing: não existe.");
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs on its own thread so the wait below can time out. The future's destructor joins that
    // thread, so a blocked reader has to be released before FAIL returns, or the test would hang.
    auto read = std::async(std::launch::async, message, fifo);
    if (read.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the read end
        FAIL() << "the read waits for a writer of the FIFO";
    }
    EXPECT_NE(read.get().find("não é um arquivo comum"), std::string::npos);
}

// The server's file: one shared token as before, or a line per user.
TEST_F(TokenFileTest, TheServersFileNamesAUserPerToken) {
    auto users = ReadTokenUsers(Write("shared", "0123456789abcdef\n# comment\n", 0600));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].login, "");
    EXPECT_EQ(users[0].token, "0123456789abcdef");
    // Covers a comment, an empty line, a tab as separator and a trailing blank. Skipped lines add
    // no entry, so joao.silva on the fourth line is users[1].
    users = ReadTokenUsers(Write("users",
                                 "# who may call\nmaria  token-of-maria-0001\n\n"
                                 "joao.silva\ttoken-of-joao-00001 \n",
                                 0600));
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].login, "joao.silva");
    EXPECT_EQ(users[1].token, "token-of-joao-00001");
    // A user may keep their own line as the desk's file.
    EXPECT_EQ(ReadTokenFile(Write("mine", "maria token-of-maria-0001\n", 0600)),
              "token-of-maria-0001");
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    };
    // The duplicate rows vary the other field: "login twice" has two different tokens, "token
    // twice" two different logins, so each reaches its own message.
    const Case refused[] = {
        {"three words", "maria token-of-maria-0001 more\n", "linha 1"},
        {"bad login", "ma/ria token-of-maria-0001\n", "login"},
        {"login twice", "maria token-of-maria-0001\nmaria token-of-maria-0002\n", "duas vezes"},
        {"token twice", "maria token-of-maria-0001\nana token-of-maria-0001\n", "outra linha"},
        {"short token", "maria 0123456789\n", "16"},
        {"shared among users", "token-of-anybody-01\nmaria token-of-maria-0001\n", "sozinha"},
        {"nothing", "# none\n\n", "nenhuma"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            ReadTokenUsers(Write(c.name, c.text, 0600));
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.says), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("token-of"), std::string::npos) << "a token is shown";
        }
    }
    EXPECT_THROW(ReadTokenUsers(Write("open", "maria token-of-maria-0001\n", 0644)), Exception);
}

// The client's token reaches the server's check; without it the call is an
// error answer, not a transport failure.
TEST(TokenCallTest, TheClientsTokenOpensTheServer) {
    ObjectRegistry registry;
    testing::AddTestObject(registry);
    ServerOptions options;
    options.token = "the-desks-token-0123";
    HttpServer server(registry, options);
    // Port 0 lets the system pick a free port, so the client has to ask server.Port() after
    // Listen.
    server.Listen("127.0.0.1", 0);
    server.Start();
    RpcConnection c;
    c.SetPort(server.Port());
    Variant refused = c.Call("Obj", "Echo", {Variant("x")});
    ASSERT_TRUE(refused.IsError());
    EXPECT_NE(refused.ErrorMessage().find("Acesso negado"), std::string::npos)
        << refused.ErrorMessage();
    // The same connection is used again, so a refused call must not spoil it and the new token
    // must apply to the next call.
    c.SetToken("the-desks-token-0123");
    EXPECT_EQ(c.Call("Obj", "Echo", {Variant("x")}), Variant("x"));
}

}  // namespace
}  // namespace orcev::rpc
