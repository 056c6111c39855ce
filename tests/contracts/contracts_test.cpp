// The module's view of the framework and the server, against the real
// application server hosted in this process over a database of the test
// company.

#include <gtest/gtest.h>

#include <memory>

#include "contracts/framework.h"
#include "contracts/remote.h"
#include "data/dataset.h"
#include "data/field.h"
#include "db/test_database.h"
#include "support/forms/scripted_driver.h"
#include "support/server/real_server.h"

namespace orcev {
namespace {

using contracts::TArgKind;

// The application server with "ZQT10300.rdmManutencaoObra", listening on a
// free loopback port, and the window's connection to it.
class RealServer : public ::testing::TestWithParam<db::Backend> {
protected:
    void SetUp() override {
        std::string why;
        server_ = testing::RealServer::Start(GetParam(), &why);
        if (!server_)
            GTEST_SKIP() << why;
        THostContext c;
        c.ServerHost = "127.0.0.1";
        c.ServerPort = server_->Port();
        SetHostContext(c);
        net_ = std::make_unique<TNetConnection>(nullptr);
        net_->SetServerName(std::string(contracts::kRdmManutencaoObra));
        net_->SetThrowException(false);
        net_->OnBeforeConnect = [this](TObject*) {
            net_->SetHost(WebURL());
            net_->SetPort(WebPort());
        };
        net_->Open();
    }
    void TearDown() override {
        net_.reset();
        server_.reset();
        SetHostContext({});
    }

    // Arguments of the contract's kinds, all empty (the budget query with
    // every all-mark "T", so that no criterion asks for values).
    static std::vector<Variant> EmptyArgs(const contracts::TRemoteMethod& m) {
        std::vector<Variant> args;
        for (TArgKind k : m.Args) args.push_back(k == TArgKind::DateRef ? Variant() : Variant(""));
        if (m.Name == "GetDadosOrcamento" || m.Name == "GetValoresOrcamento")
            for (size_t mark : {3u, 6u, 8u, 10u, 12u}) args[mark] = Variant("T");
        return args;
    }

    std::unique_ptr<testing::RealServer> server_;
    std::unique_ptr<TNetConnection> net_;
};

TEST_P(RealServer, EveryMethodOfTheContractTakesItsArgumentCount) {
    TScriptedDriver ui;
    ASSERT_EQ(contracts::RdmManutencaoObraMethods().size(), 14u);
    for (const contracts::TRemoteMethod& m : contracts::RdmManutencaoObraMethods()) {
        if (m.Result == contracts::TResultKind::DiscardPacket)
            continue;  // SetMaoObra needs a change log
        std::vector<Variant> args = EmptyArgs(m);
        Variant r = net_->AppServer().Call(m.Name, args);
        if (r.IsError()) {
            EXPECT_NE(r.ErrorCode(), -32601) << m.Name;
            EXPECT_NE(r.ErrorCode(), -32602) << m.Name << ": " << r.ErrorMessage();
        } else if (m.Result == contracts::TResultKind::Packet) {
            EXPECT_TRUE(r.IsPacket()) << m.Name;
        } else {
            EXPECT_EQ(r.Type(), TVarType::String) << m.Name;
        }
        // One argument too many is refused by the server.
        args.push_back(Variant("x"));
        Variant extra = net_->AppServer().Call(m.Name, args);
        ASSERT_TRUE(extra.IsError()) << m.Name;
        EXPECT_EQ(extra.ErrorCode(), -32602) << m.Name;
    }
    EXPECT_EQ(contracts::FindRemoteMethod("SetMaoObra")->Args.size(), 1u);
    EXPECT_EQ(contracts::FindRemoteMethod("Nada"), nullptr);
}

TEST_P(RealServer, ShiftsLoadThroughCheckResultServ) {
    TScriptedDriver ui;
    TClientDataSet cdsPesqTurno;
    cdsPesqTurno.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Código");
    cdsPesqTurno.AddField<TStringField>("DSTURNO", 20)->SetDisplayLabel("Descrição");
    cdsPesqTurno.SetData(CheckResultServ(net_->AppServer().Call("GetPesqTurno", {}), true, 0));
    ASSERT_EQ(cdsPesqTurno.RecordCount(), 3);
    EXPECT_EQ(cdsPesqTurno.FieldByName("DSTURNO")->AsString(), "Manhã");
    EXPECT_EQ(ui.LogText(), "blocking");  // the call went through the driver
}

TEST_P(RealServer, LockQueriesAnswerTexts) {
    TScriptedDriver ui;
    const TAppServer& srv = net_->AppServer();
    EXPECT_EQ(srv.Call("VerifCntGerada", {"0001", "0000001001", "01", "7000003", "1"}).AsString(),
              "OK");
    EXPECT_EQ(srv.Call("VerifCntGerada", {"0001", "0000001001", "01", "7000001", "2"}).AsString(),
              "GERADA");
    EXPECT_EQ(srv.Call("MObraAlocada", {"0001", "0000001001", "01", "7000003"}).AsString(), "");
    EXPECT_NE(srv.Call("MObraAlocada", {"0001", "0000001001", "01", "7000004"}).AsString(), "");
}

TEST_P(RealServer, BudgetQueryTakesTheFilterByReferenceAndTheListOfTheSearch) {
    TScriptedDriver ui;
    // The filter record's fields, handed over by reference.
    std::string de, ate, tNr = "T", tDt = "T", tVend = "", clientes, tCli = "T", tTipo = "T", tipos;
    TDateTime dtDe = TDateTime::NoDate(), dtAte = TDateTime::NoDate();
    std::string vend = FormatKeyList({"0001"});  // as PesquisaLista writes it
    Variant r = net_->AppServer().Call(
        "GetDadosOrcamento",
        {"0001", ByRef(de), ByRef(ate), ByRef(tNr), ByRef(dtDe), ByRef(dtAte), ByRef(tDt),
         ByRef(vend), ByRef(tVend), ByRef(clientes), ByRef(tCli), ByRef(tipos), ByRef(tTipo)});
    TClientDataSet cds;
    cds.AddField<TStringField>("NRORCAEVENTO", 10);
    cds.AddField<TStringField>("CLIENTE", 50);
    cds.SetData(CheckResultServ(r, true, 0));
    ASSERT_EQ(cds.RecordCount(), 2);  // the two budgets of seller 0001
    EXPECT_EQ(cds.FieldByName("CLIENTE")->AsString(), "ACME EVENTOS");
    EXPECT_EQ(vend, "'0001'");  // nothing came back through the references
    EXPECT_EQ(tNr, "T");
}

TEST_P(RealServer, AServerThatStopsMakesLaterCallsFailClearly) {
    TScriptedDriver ui;
    ui.AnswerEvery(TMsgDlgType::mtError, mrOk);
    server_->Stop();
    EXPECT_FALSE(ui.Do([&] { net_->AppServer().Call("GetPesqTurno", {}); }));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_NE(ui.Messages()[0].Text.find("Não foi possível comunicar com o servidor de aplicação"),
              std::string::npos)
        << ui.Messages()[0].Text;
}

ORCEV_INSTANTIATE_BACKENDS(RealServer);

}  // namespace
}  // namespace orcev
