/*
 * Stores a host context and reads it back through free functions, which take no context argument
 * and so see what SetHostContext stored last. Passing an empty context brings the defaults back.
 */
#include "framework/context.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orcev {
namespace {

TEST(HostContext, ServicesReadWhatTheHostSet) {
    THostContext c;
    c.BranchCode = "0001";
    c.BranchName = "MATRIZ SÃO PAULO";
    c.BranchFixed = true;
    c.ServerHost = "10.0.0.5";
    c.ServerPort = 8211;
    c.LabourPicture = "99.99.99;0;_";
    SetHostContext(c);
    EXPECT_EQ(FiliProc(), "0001");
    EXPECT_EQ(NomeFiliProc(), "MATRIZ SÃO PAULO");
    EXPECT_TRUE(ModuFili());
    EXPECT_EQ(WebURL(), "10.0.0.5");
    EXPECT_EQ(WebPort(), 8211);
    EXPECT_EQ(DBPict(0), "99.99.99;0;_");
    EXPECT_EQ(DBPict(1), "");

    SetHostContext({});
    EXPECT_EQ(FiliProc(), "");
    EXPECT_FALSE(ModuFili());
    EXPECT_EQ(WebURL(), "127.0.0.1");
    EXPECT_EQ(DBPict(0), "99.99.9999;0;_");
}

TEST(HostContext, ConfigFolderPrefersTheContextThenXdg) {
    THostContext c;
    c.ConfigDir = "/tmp/somewhere";
    SetHostContext(c);
    EXPECT_EQ(ConfigFolder(), "/tmp/somewhere");
    SetHostContext({});
    // The last argument overwrites a value already in the environment, so the result does not
    // depend on the machine. The orcev folder is appended to this path, while ConfigDir is used as
    // it stands.
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(ConfigFolder(), "/tmp/xdg/orcev");
}

}  // namespace
}  // namespace orcev
