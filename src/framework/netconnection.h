#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "forms/component.h"
#include "rtl/exceptions.h"
#include "rtl/variant.h"

namespace orcev {

namespace rpc {
class RpcConnection;
}

class TNetConnection;

// The application server could not be reached or did not answer: the
// message says which server and what failed, in words for the user. Within
// one outage only the first is shown (see TNetConnection); the later ones
// come AlreadyTold.
class EServerUnreachable : public Exception {
public:
    using Exception::Exception;
};

// What the desk shows of the application server: whether it answers, as
// its connections last found, and why not.
struct TServerStatus {
    enum class TState { Unknown, Reachable, Unreachable };
    TState State = TState::Unknown;
    std::string Address;  // "host:port"
    std::string Reason;   // why it cannot be reached; empty otherwise
};
// Told on the user-interface thread when a connection finds its server
// reachable or unreachable, and when it closes (Unknown). One listener per
// process (the host's status bar); an empty function removes it.
void SetServerStatusListener(std::function<void(const TServerStatus&)> listener);

// The late-bound dispatch of a connection's server object: a method called
// by name with positional arguments. By-reference arguments are accepted as
// values (ByRef below); nothing is ever written back through them.
class TAppServer {
public:
    // Calls the method through the UI driver's RunBlocking, so the window
    // keeps painting while the call runs. An application error comes back as
    // an error Variant (CheckResultServ or converting it reports it); a
    // server that cannot be reached throws EServerUnreachable. A connection
    // that is not open is opened first (running its before-connect event).
    Variant Call(std::string_view method, std::vector<Variant> args) const;
    Variant Call(std::string_view method, std::initializer_list<Variant> args) const {
        return Call(method, std::vector<Variant>(args));
    }

    // One call of CallTogether: a method and its positional arguments.
    struct TRemoteCall {
        std::string_view Method;
        std::vector<Variant> Args;
    };
    // Calls independent methods together, in one request and one wait: the
    // answers come in the order of the calls, each as Call answers it (an
    // application error as an error Variant); a server that cannot be
    // reached throws EServerUnreachable and none is answered. For calls that
    // only read: the server runs them all, also after one of them failed.
    std::vector<Variant> CallTogether(std::initializer_list<TRemoteCall> calls) const;

private:
    friend class TNetConnection;
    explicit TAppServer(TNetConnection* owner) : owner_(owner) {}
    TNetConnection* owner_;
};

// An argument handed over by reference: sent as its value. Spelled out at
// the call so that the call reads as the server's contract does.
inline Variant ByRef(const std::string& v) {
    return Variant(v);
}
inline Variant ByRef(const TDateTime& v) {
    return Variant(v);
}

// The connection of a window to one object of the application server.
//
// Open runs OnBeforeConnect (which sets Host and Port) and connects. With
// ThrowException on, a server that cannot be reached makes Open throw
// EServerUnreachable; with it off, Open records the failure and returns, so
// the window's creation goes on, and later calls try to reach the server
// again and throw EServerUnreachable, naming the server, while it cannot.
// Close drops the connection.
//
// Waiting is bounded: a refused connection fails at once, a host that does
// not answer fails after ConnectTimeout, a call whose answer does not come
// fails after the host context's CallTimeout, and after a failure the calls of
// the same user action (Application->CurrentAction) fail at once with the
// same text, without a new attempt: the next action tries again.
//
// Outages. A failure to reach the server starts an outage, which lasts
// until a call gets through or the server answers its readiness check,
// asked every ProbeInterval on a thread of its own. Only the first failure
// of an outage that reaches the user is shown; the later ones end their
// actions as already told, since the same box at every row move says
// nothing new, until a call gets through again. The status listener hears when an outage starts and
// ends, and OnReconnect runs, as a user action of its own, when the check finds the server back, so
// that a window can take up what it could not load.
class TNetConnection : public TComponent {
public:
    explicit TNetConnection(TComponent* owner);
    ~TNetConnection() override;

    const std::string& ServerName() const { return serverName_; }
    void SetServerName(std::string name) { serverName_ = std::move(name); }
    const std::string& Host() const { return host_; }
    void SetHost(std::string host) { host_ = std::move(host); }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    bool ThrowException() const { return throwException_; }
    void SetThrowException(bool on) { throwException_ = on; }
    // How long one attempt waits for the server's host to take the
    // connection; from the next opening on.
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{2000};
    std::chrono::milliseconds ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }

    // How often an outage asks whether the server is back.
    static constexpr std::chrono::milliseconds kDefaultProbeInterval{1000};
    std::chrono::milliseconds ProbeInterval() const { return probeInterval_; }
    void SetProbeInterval(std::chrono::milliseconds interval) { probeInterval_ = interval; }

    // Runs before each opening, with the connection as sender.
    TNotifyEvent OnBeforeConnect;
    // Runs when the readiness check finds the server back after an outage
    // (not when a call of the user's got through: that action goes on).
    TNotifyEvent OnReconnect;

    void Open();
    void Close();
    // Open was called (and Close not since), whether or not the server
    // answered.
    bool Active() const { return active_; }
    // A live connection to the server.
    bool Connected() const;
    // The text of the last failure to reach the server; empty after a
    // success.
    const std::string& LastError() const { return lastError_; }
    // In an outage: the server has not answered since a failure.
    bool InOutage() const { return outage_; }

    const TAppServer& AppServer() const { return appServer_; }

private:
    friend class TAppServer;
    // Runs `work` on the open connection through RunBlocking, opening it
    // first; a transport failure is recorded and thrown as
    // EServerUnreachable.
    void Exchange(const std::function<void(rpc::RpcConnection&)>& work);
    Variant Dispatch(std::string_view method, std::vector<Variant> args);
    std::vector<Variant> DispatchTogether(std::initializer_list<TAppServer::TRemoteCall> calls);
    std::string Unreachable(const std::string& detail) const;
    void Configure();
    // Records a failure to reach the server, starts the outage, and throws.
    [[noreturn]] void Fail(const std::string& detail);
    // Throws lastError_: shown when the user has not heard of the outage.
    [[noreturn]] void Refuse();
    void StartOutage(const std::string& reason);
    // The server answered (a call: `answered`; else its readiness check):
    // the outage, if any, is over.
    void EndOutage(bool answered);
    // The readiness check found the server back.
    void ServerBack();
    // Tells the status listener, when the state is news.
    void Report(TServerStatus::TState state, const std::string& reason);
    class TProbe;

    std::string serverName_;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    bool throwException_ = true;
    bool active_ = false;
    std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;
    std::string lastError_;
    uint64_t failedAction_ = 0;  // the user action whose attempt failed; 0 none
    bool outage_ = false;
    bool told_ = false;  // the user has seen this outage's message
    TServerStatus::TState reported_ = TServerStatus::TState::Unknown;
    std::chrono::milliseconds probeInterval_ = kDefaultProbeInterval;
    std::unique_ptr<TProbe> probe_;
    // Work posted back by the probe finds the connection gone through it.
    std::shared_ptr<TNetConnection*> self_ = std::make_shared<TNetConnection*>(this);
    // One exchange at a time on the connection: a call made while another
    // waits (from a timer or posted event that the waiting call's loop
    // runs, on a thread of its own) takes its turn after it.
    mutable std::mutex wire_;
    std::unique_ptr<rpc::RpcConnection> conn_;
    TAppServer appServer_{this};
};

}  // namespace orcev
