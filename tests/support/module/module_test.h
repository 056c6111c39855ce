#pragma once

// The module's test fixture: the real application server over a temporary
// SQLite database of the test company, the host's context pointing at it
// (branch 0001 "Matriz São Paulo", a configuration folder of its own), the
// scripted driver playing the user, and both units started as a load of the
// module starts them. TearDown discards the windows and unloads the units, so
// that each test begins as after a fresh load.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10301/frmfiltromanuorca.h"
#include "forms/application.h"
#include "rpc/client.h"
#include "support/forms/scripted_driver.h"
#include "support/rpc/scripted_server.h"
#include "support/server/real_server.h"

namespace orcev::testing {

// The module's units as a load of the library leaves them: every value zero
// or empty, then each unit's start-up.
inline void LoadModule() {
    Cli_zqt10301::Filtro = {};
    Cli_zqt10301::Initialization();
    Cli_zqt10300::Initialization();
}

// Discards the windows left open and runs the units' shut-down.
inline void UnloadModule() {
    Application->ProcessDeferred();
    delete Cli_zqt10301::frmFiltroManuOrca;
    delete Cli_zqt10300::frmManutencaoObra;
    Cli_zqt10300::Finalization();
    Cli_zqt10301::Finalization();
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server_ = RealServer::Start(db::Backend::Sqlite, &why);
        ASSERT_TRUE(server_) << why;
        configDir_ = std::filesystem::temp_directory_path() /
                     ("orcev-module-" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(configDir_);
        SetHostContext(Context());
        LoadModule();
    }

    void TearDown() override {
        UnloadModule();
        server_.reset();
        dtmDBGeral->Disconnect();
        SetHostContext({});
        std::filesystem::remove_all(configDir_);
    }

    // The host's context of these tests; a test changes it with SetHostContext.
    THostContext Context() const {
        THostContext c;
        c.BranchCode = "0001";
        c.BranchName = "Matriz São Paulo";
        c.ServerHost = "127.0.0.1";
        c.ServerPort = server_->Port();
        c.DatabaseUrl = server_->DatabaseUrl();
        c.ConfigDir = configDir_.string();
        return c;
    }

    static void LoadModule() { testing::LoadModule(); }
    static void UnloadModule() { testing::UnloadModule(); }

    static Cli_zqt10300::TfrmManutencaoObra* Window() { return Cli_zqt10300::frmManutencaoObra; }

    TScriptedDriver ui_;
    std::unique_ptr<RealServer> server_;
    std::filesystem::path configDir_;
};

// With the maintenance window open (the host's entry called once): `w`.
template <class Base>
class WithWindow : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        IniProc();
        w = Cli_zqt10300::frmManutencaoObra;
        ASSERT_NE(w, nullptr);
    }
    Cli_zqt10300::TfrmManutencaoObra* w = nullptr;
};

// The same, with the window's server connection pointing at the scripted
// server: every call is recorded with its arguments and, unless the test
// scripts another answer, passed on to the real server.
class ScriptedModuleTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        real_.SetHost("127.0.0.1");
        real_.SetPort(server_->Port());
        for (const contracts::TRemoteMethod& m : contracts::RdmManutencaoObraMethods())
            Forward(std::string(m.Name));
        THostContext c = Context();
        c.ServerPort = scripted_.Port();
        SetHostContext(c);
    }
    // The method is answered by the real server again, for whom the desk
    // said it was (the call just recorded).
    void Forward(const std::string& method) {
        scripted_.AnswerWith(method, [this, method](const std::vector<Variant>& args) {
            std::vector<test::RecordedCall> calls = scripted_.Calls();
            real_.SetLogin(calls.empty() ? std::string() : calls.back().login);
            return real_.Call(contracts::kRdmManutencaoObra, method, args);
        });
    }
    // The calls of these methods, in order: "VerifCntGerada('0001',...) | ...".
    std::string CallsOf(std::initializer_list<std::string_view> methods) const {
        std::string log;
        for (const test::RecordedCall& c : scripted_.Calls())
            for (std::string_view m : methods)
                if (c.method == m)
                    log += (log.empty() ? "" : " | ") + c.ToString();
        return log;
    }

    test::ScriptedServer scripted_;
    rpc::RpcConnection real_;  // used on the scripted server's worker only
};

using WindowTest = WithWindow<ModuleTest>;
using ScriptedWindowTest = WithWindow<ScriptedModuleTest>;

}  // namespace orcev::testing
