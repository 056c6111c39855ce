#include "framework/netconnection.h"

#include <chrono>
#include <exception>

#include "framework/blocking.h"
#include "rpc/client.h"

namespace orcev {

TNetConnection::TNetConnection(TComponent* owner)
    : TComponent(owner), conn_(std::make_unique<rpc::RpcConnection>()) {}

TNetConnection::~TNetConnection() {
    BeginDestroy();
    conn_->Close();
}

bool TNetConnection::Connected() const { return conn_->Connected(); }

std::string TNetConnection::Unreachable(const std::string& detail) const {
    std::string text = "Não foi possível comunicar com o servidor de aplicação " + host_ + ":" +
                       std::to_string(port_);
    if (!serverName_.empty()) text += " (" + serverName_ + ")";
    text += ".";
    if (!detail.empty()) text += "\n" + detail;
    return text;
}

void TNetConnection::Configure() {
    if (OnBeforeConnect) OnBeforeConnect(this);
    conn_->Close();
    conn_->SetHost(host_);
    conn_->SetPort(static_cast<uint16_t>(port_ > 0 && port_ <= 65535 ? port_ : 0));
    conn_->SetConnectTimeout(std::chrono::seconds(5));
}

void TNetConnection::Open() {
    Configure();
    active_ = true;
    lastError_.clear();
    if (port_ <= 0 || port_ > 65535) {
        lastError_ = Unreachable("Porta inválida: " + std::to_string(port_) + ".");
    } else {
        try {
            RunBlocking([this] { conn_->Open(); });
        } catch (const rpc::ETransportError& e) {
            lastError_ = Unreachable(e.Message());
        }
    }
    if (!lastError_.empty() && throwException_) {
        active_ = false;
        throw EServerUnreachable(lastError_);
    }
}

void TNetConnection::Close() {
    conn_->Close();
    active_ = false;
}

Variant TNetConnection::Dispatch(std::string_view method, std::vector<Variant> args) {
    if (!active_) Open();
    if (port_ <= 0 || port_ > 65535) throw EServerUnreachable(lastError_.empty() ? Unreachable("") : lastError_);
    Variant result;
    try {
        RunBlocking([&] { result = conn_->Call(serverName_, method, std::move(args)); });
    } catch (const rpc::ETransportError& e) {
        lastError_ = Unreachable(e.Message());
        throw EServerUnreachable(lastError_);
    }
    lastError_.clear();
    return result;
}

Variant TAppServer::Call(std::string_view method, std::vector<Variant> args) const {
    return owner_->Dispatch(method, std::move(args));
}

}  // namespace orcev
