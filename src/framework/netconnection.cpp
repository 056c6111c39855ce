#include "framework/netconnection.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>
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

std::function<void(const TServerStatus&)>& StatusListener() {
    static std::function<void(const TServerStatus&)> listener;
    return listener;
}

// One readiness check waits this long at most: a check that misses the
// server tries again at the next interval, and a probe being stopped waits
// for no more than this.
constexpr std::chrono::milliseconds kProbeTimeout{500};

// Said once per outage, after what failed: what the user sees from now on.
constexpr const char* kOutageNote =
    "\nEnquanto o servidor não responder, esta mensagem não se repete e a barra de status o "
    "mostra como inacessível; quando ele voltar a responder, a janela continua sozinha.";

}  // namespace

void SetServerStatusListener(std::function<void(const TServerStatus&)> listener) {
    StatusListener() = std::move(listener);
}

// Asks the server's readiness every interval, on a thread of its own so that
// the windows never wait for it, until the server answers; then hands `back`
// to the user-interface thread and ends. Destroying it stops it.
class TNetConnection::TProbe {
public:
    TProbe(std::string host, uint16_t port, std::chrono::milliseconds interval,
           std::function<void()> back)
        : thread_([this, host = std::move(host), port, interval, back = std::move(back)] {
              std::unique_lock lock(mutex_);
              while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
                  lock.unlock();
                  const bool ready = rpc::ServerReady(host, port, kProbeTimeout);
                  lock.lock();
                  if (stop_)
                      return;
                  if (ready) {
                      Application->Post(back);
                      return;
                  }
              }
          }) {}
    ~TProbe() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};

TNetConnection::TNetConnection(TComponent* owner)
    : TComponent(owner), conn_(std::make_unique<rpc::RpcConnection>()) {}

TNetConnection::~TNetConnection() {
    BeginDestroy();
    probe_.reset();
    self_.reset();
    conn_->Close();
}

void TNetConnection::Report(TServerStatus::TState state, const std::string& reason) {
    if (state == reported_)
        return;
    reported_ = state;
    if (const auto& listener = StatusListener())
        listener({state, host_ + ":" + std::to_string(port_), reason});
}

void TNetConnection::StartOutage(const std::string& reason) {
    outage_ = true;
    Report(TServerStatus::TState::Unreachable, reason);
    if (!probe_ && port_ > 0 && port_ <= 65535) {
        std::weak_ptr<TNetConnection*> self = self_;
        probe_ =
            std::make_unique<TProbe>(host_, static_cast<uint16_t>(port_), probeInterval_, [self] {
                if (auto alive = self.lock())
                    (*alive)->ServerBack();
            });
    }
}

// Only a call that got through clears what the user was told: a server that
// answers its check but not the calls (a token it refuses, a proxy that
// fails them) starts a new outage at the next call, and repeating the box
// then, once a second, would be the fault all over again.
void TNetConnection::EndOutage(bool answered) {
    probe_.reset();
    outage_ = false;
    if (answered)
        told_ = false;
    Report(TServerStatus::TState::Reachable, "");
}

void TNetConnection::ServerBack() {
    if (!outage_ || !active_)
        return;
    EndOutage(false);
    lastError_.clear();
    failedAction_ = 0;
    if (OnReconnect)
        OnReconnect(this);
}

void TNetConnection::Refuse() {
    EServerUnreachable failure(lastError_);
    if (told_)
        failure.SetAlreadyTold();
    told_ = true;
    throw failure;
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
    return text + kOutageNote;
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
    StartOutage(detail);
    Refuse();
}

void TNetConnection::Open() {
    Configure();
    active_ = true;
    lastError_.clear();
    failedAction_ = 0;
    const bool told = told_;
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
        // Quiet: nobody was told, so the first call that fails tells.
        if (!throwException_) {
            told_ = told;
            return;
        }
        active_ = false;
        throw;
    }
    EndOutage(true);
}

// Whatever the server's state, this connection no longer knows it.
void TNetConnection::Close() {
    probe_.reset();
    outage_ = false;
    told_ = false;
    Report(TServerStatus::TState::Unknown, "");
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
        Refuse();
    if (port_ <= 0 || port_ > 65535) {
        if (lastError_.empty())
            lastError_ = Unreachable("");
        Refuse();
    }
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
    EndOutage(true);
}

Variant TNetConnection::Dispatch(std::string_view method, std::vector<Variant> args) {
    Variant result;
    // The arguments are moved into the call, which is sound because Exchange runs the work at most
    // once.
    Exchange([&](rpc::RpcConnection& c) { result = c.Call(serverName_, method, std::move(args)); });
    return result;
}

std::vector<Variant> TNetConnection::DispatchTogether(
    std::initializer_list<TAppServer::TRemoteCall> calls) {
    std::vector<rpc::RpcConnection::BatchCall> batch;
    batch.reserve(calls.size());
    // Elements of an initializer_list are const, so the arguments are copied here, not moved.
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
