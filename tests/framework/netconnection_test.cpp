#include "framework/netconnection.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/context.h"
#include "framework/services.h"
#include "rpc/scripted_server.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// A connection set up as the maintenance window sets up netManuObra.
struct Connection {
    TNetConnection net{nullptr};
    int beforeConnect = 0;
    Connection() {
        net.SetServerName("ZQT10300.rdmManutencaoObra");
        net.SetThrowException(false);
        net.OnBeforeConnect = [this](TObject* sender) {
            ++beforeConnect;
            EXPECT_EQ(sender, &net);
            net.SetHost(WebURL());
            net.SetPort(WebPort());
        };
    }
};

void PointAt(const std::string& host, int port) {
    THostContext c;
    c.ServerHost = host;
    c.ServerPort = port;
    SetHostContext(c);
}

TEST(TNetConnection, CallsByNameWithPositionalArguments) {
    TScriptedDriver ui;
    test::ScriptedServer server;
    server.AnswerText("VerifCntGerada", "OK");
    server.AnswerText("GetDadosOrcamento", "packet");
    PointAt(server.Host(), server.Port());

    Connection c;
    c.net.Open();
    EXPECT_EQ(c.beforeConnect, 1);
    EXPECT_TRUE(c.net.Connected());
    EXPECT_EQ(c.net.LastError(), "");

    Variant r = c.net.AppServer().Call("VerifCntGerada", {"0001", "0000012345", "01", "7000001", "1"});
    EXPECT_EQ(r.AsString(), "OK");

    // By-reference arguments go as their values; nothing comes back.
    std::string de = "0000001001", todos = "";
    TDateTime dt = TDateTime::NoDate();
    c.net.AppServer().Call("GetDadosOrcamento", {"0001", ByRef(de), ByRef(todos), ByRef(dt)});
    EXPECT_EQ(de, "0000001001");
    EXPECT_EQ(server.CallLog(),
              "VerifCntGerada('0001','0000012345','01','7000001','1') | "
              "GetDadosOrcamento('0001','0000001001','',Null)");
    // Each call went through the driver's blocking runner.
    EXPECT_EQ(ui.LogText(), "blocking | blocking | blocking");

    c.net.Close();
    EXPECT_FALSE(c.net.Active());
    // A call on a closed connection opens it again, asking the host anew.
    c.net.AppServer().Call("VerifCntGerada", {"", "", "", "", ""});
    EXPECT_EQ(c.beforeConnect, 2);
}

TEST(TNetConnection, ApplicationErrorsComeBackAsErrorVariants) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    test::ScriptedServer server;
    server.AnswerError("SetMaoObra", -32001, "O registro foi alterado por outro usuário.");
    PointAt(server.Host(), server.Port());
    Connection c;
    c.net.Open();
    Variant r = c.net.AppServer().Call("SetMaoObra", {Variant()});
    ASSERT_TRUE(r.IsError());
    EXPECT_EQ(r.ErrorCode(), -32001);
    EXPECT_FALSE(ui.Do([&] { CheckResultServ(r, true, 0); }));
    EXPECT_EQ(ui.MessagesText(), "error: O registro foi alterado por outro usuário.");
}

TEST(TNetConnection, UnreachableServerLetsCreationGoOnAndEveryCallFails) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    int port = 0;
    {
        test::ScriptedServer gone;  // a port that nothing listens on any more
        port = gone.Port();
    }
    PointAt("127.0.0.1", port);
    Connection c;
    EXPECT_NO_THROW(c.net.Open());  // ThrowException off
    EXPECT_TRUE(c.net.Active());
    EXPECT_FALSE(c.net.Connected());
    const std::string where = "127.0.0.1:" + std::to_string(port);
    EXPECT_NE(c.net.LastError().find(where), std::string::npos) << c.net.LastError();

    for (int i = 0; i < 2; ++i) {
        try {
            c.net.AppServer().Call("GetPesqTurno", {});
            FAIL() << "the call should fail";
        } catch (const EServerUnreachable& e) {
            EXPECT_NE(std::string(e.what()).find("servidor de aplicação " + where), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("ZQT10300.rdmManutencaoObra"), std::string::npos);
        }
    }
    // In a handler, the failure is shown to the user as an error.
    EXPECT_FALSE(ui.Do([&] { c.net.AppServer().Call("GetPesqTurno", {}); }));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].Kind, TMsgDlgType::mtError);

    // With ThrowException on, the opening itself fails.
    Connection strict;
    strict.net.SetThrowException(true);
    EXPECT_THROW(strict.net.Open(), EServerUnreachable);
    EXPECT_FALSE(strict.net.Active());
    SetHostContext({});
}

}  // namespace
}  // namespace orcev
