#pragma once

// The synchronous client connection: one keep-alive HTTP/1.1 connection to
// the application server, and late-bound calls over it.
//
// Thread-safety: a connection is used by one thread at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/variant.h"

namespace orcev::rpc {

// The server could not be reached or did not answer properly: refused,
// timed out, broken, or an answer that is no JSON-RPC response. The message
// names the server's host:port and what failed.
class ETransportError : public Exception {
public:
    using Exception::Exception;
};

// Positional params in their JSON form, encoded once for a call that is made
// again and again with the same arguments.
class EncodedParams {
public:
    EncodedParams() = default;  // no params
    // Throws EWireError for a value that has no JSON form.
    explicit EncodedParams(const std::vector<Variant>& params);
    // The JSON array.
    const std::string& Json() const { return json_; }

private:
    std::string json_ = "[]";
};

// Whether the server at host:port answers its readiness check (GET
// /health/ready, which needs no token) with 200 within `timeout`: what a
// client that lost its server asks, on a connection of its own, until the
// server is back. Never throws.
bool ServerReady(const std::string& host, uint16_t port, std::chrono::milliseconds timeout);

class RpcConnection {
public:
    RpcConnection();
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    // Take effect at the next Open.
    void SetHost(std::string host);
    void SetPort(uint16_t port);
    const std::string& Host() const;
    uint16_t Port() const;
    // The server's shared token, sent as "Authorization: Bearer"; empty
    // sends none. Takes effect at the next call.
    void SetToken(std::string token);
    // Who is calling, sent as "X-Orcev-User" with every call: a plain login
    // (rpc::IsPlainLogin) or empty for none. The server records it as said,
    // not verified, unless the token names its user.
    void SetLogin(std::string login);

    void SetConnectTimeout(std::chrono::milliseconds timeout);
    // How long a call waits for its whole answer; kDefaultCallTimeout of
    // rpc/limits.h unless set.
    void SetReadTimeout(std::chrono::milliseconds timeout);

    // How long a call polls for its answer before it sleeps until the answer
    // comes: a fast call is answered within a few tens of microseconds, less
    // than it costs to wake a sleeping thread. 0 always sleeps at once.
    static constexpr std::chrono::microseconds kDefaultSpinWait{50};
    void SetSpinWait(std::chrono::microseconds wait);

    // Throws ETransportError when the server cannot be reached.
    void Open();
    void Close();
    bool Connected() const;

    // Calls object.method with positional params. Opens the connection when
    // it is not open. An application error comes back as an error Variant;
    // a transport failure throws ETransportError and closes the connection.
    // When the server had closed the idle connection before the request went
    // out, the call reconnects once; once a request may have reached the
    // server it is never sent again.
    Variant Call(std::string_view object, std::string_view method, std::vector<Variant> params);

    struct BatchCall {
        std::string method;
        std::vector<Variant> params;
    };
    // Calls several methods of object in one request (a JSON-RPC batch): one
    // wait for all their answers, which come back in the order of the calls,
    // each as Call would answer it (an application error as an error
    // Variant; a refusal of the whole request answers every call with it). A
    // transport failure throws ETransportError, as for Call, and no answer
    // is taken. Calls that depend on each other's answers do not belong in
    // one batch: the server may answer them in any order.
    std::vector<Variant> CallBatch(std::string_view object, const std::vector<BatchCall>& calls);
    // The same call with params encoded beforehand: the same request, with
    // none of the encoding's work.
    Variant CallEncoded(std::string_view object, std::string_view method,
                        const EncodedParams& params);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orcev::rpc
