#include "framework/netconnection.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <vector>

#include "forms/application.h"
#include "framework/blocking.h"
#include "framework/context.h"
#include "rpc/client.h"
#include "rpc/token.h"

namespace orcev {

namespace {

// The operating system's login of the user running the desk, which the
// server records for the changes of a call whose token names nobody.
std::string OsLogin() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    return "";
}

}  // namespace

TNetConnection::TNetConnection(TComponent* owner)
    : TComponent(owner), conn_(std::make_unique<rpc::RpcConnection>()) {}

TNetConnection::~TNetConnection() {
    BeginDestroy();
    conn_->Close();
}

bool TNetConnection::Connected() const {
    std::lock_guard lock(wire_);
    return conn_->Connected();
}

std::string TNetConnection::Unreachable(const std::string& detail) const {
    std::string text = "Não foi possível comunicar com o servidor de aplicação " + host_ + ":" +
                       std::to_string(port_);
    if (!serverName_.empty())
        text += " (" + serverName_ + ")";
    text += ".";
    if (!detail.empty())
        text += "\n" + detail;
    return text;
}

void TNetConnection::Configure() {
    if (OnBeforeConnect)
        OnBeforeConnect(this);
    std::lock_guard lock(wire_);
    conn_->Close();
    conn_->SetHost(host_);
    conn_->SetPort(static_cast<uint16_t>(port_ > 0 && port_ <= 65535 ? port_ : 0));
    conn_->SetConnectTimeout(connectTimeout_);
    conn_->SetReadTimeout(HostContext().CallTimeout);
}

void TNetConnection::Fail(const std::string& detail) {
    lastError_ = Unreachable(detail);
    failedAction_ = Application->CurrentAction();
    throw EServerUnreachable(lastError_);
}

void TNetConnection::Open() {
    Configure();
    active_ = true;
    lastError_.clear();
    failedAction_ = 0;
    try {
        if (port_ <= 0 || port_ > 65535)
            Fail("Porta inválida: " + std::to_string(port_) + ".");
        // Read at each opening, so that a token changed on disk is taken up.
        std::string token;
        if (const std::string& file = HostContext().TokenFile; !file.empty()) {
            try {
                token = rpc::ReadTokenFile(file);
            } catch (const Exception& e) {
                Fail(e.Message());
            }
        }
        {
            std::lock_guard lock(wire_);
            conn_->SetToken(std::move(token));
            conn_->SetLogin(OsLogin());
        }
        try {
            RunBlocking([this] {
                std::lock_guard lock(wire_);
                conn_->Open();
            });
        } catch (const rpc::ETransportError& e) {
            Fail(e.Message());
        }
    } catch (const EServerUnreachable&) {
        if (!throwException_)
            return;
        active_ = false;
        throw;
    }
}

void TNetConnection::Close() {
    {
        std::lock_guard lock(wire_);
        conn_->Close();
    }
    active_ = false;
}

void TNetConnection::Exchange(const std::function<void(rpc::RpcConnection&)>& work) {
    bool opened = false;
    if (!active_) {
        Open();  // quiet with ThrowException off: the failure is in lastError_
        opened = true;
    }
    // This call, or the user action it belongs to, has already waited for
    // the server once: no second wait.
    if (!lastError_.empty() && !Connected() &&
        (opened || (failedAction_ != 0 && failedAction_ == Application->CurrentAction())))
        throw EServerUnreachable(lastError_);
    if (port_ <= 0 || port_ > 65535)
        throw EServerUnreachable(lastError_.empty() ? Unreachable("") : lastError_);
    try {
        RunBlocking([&] {
            std::lock_guard lock(wire_);
            work(*conn_);
        });
    } catch (const rpc::ETransportError& e) {
        Fail(e.Message());
    }
    lastError_.clear();
    failedAction_ = 0;
}

Variant TNetConnection::Dispatch(std::string_view method, std::vector<Variant> args) {
    Variant result;
    Exchange([&](rpc::RpcConnection& c) { result = c.Call(serverName_, method, std::move(args)); });
    return result;
}

std::vector<Variant> TNetConnection::DispatchTogether(
    std::initializer_list<TAppServer::TRemoteCall> calls) {
    std::vector<rpc::RpcConnection::BatchCall> batch;
    batch.reserve(calls.size());
    for (const TAppServer::TRemoteCall& c : calls) batch.push_back({std::string(c.Method), c.Args});
    std::vector<Variant> results;
    Exchange([&](rpc::RpcConnection& c) { results = c.CallBatch(serverName_, batch); });
    return results;
}

Variant TAppServer::Call(std::string_view method, std::vector<Variant> args) const {
    return owner_->Dispatch(method, std::move(args));
}

std::vector<Variant> TAppServer::CallTogether(std::initializer_list<TRemoteCall> calls) const {
    return owner_->DispatchTogether(calls);
}

}  // namespace orcev
