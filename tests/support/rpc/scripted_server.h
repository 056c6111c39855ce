#pragma once

// A server for tests that speaks the real protocol over the real listener,
// hosts any object name, answers what the test scripts and records every
// call with its arguments.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/server.h"
#include "rtl/variant.h"

namespace orcev::test {

struct RecordedCall {
    std::string object;
    std::string method;
    std::vector<Variant> args;
    std::string login;  // who the call said it was made by (X-Orcev-User)

    // "VerifCntGerada('0001','0000012345','01','0000001234','1')"
    std::string ToString() const;
};

class ScriptedServer {
public:
    using Script = std::function<Variant(const std::vector<Variant>& args)>;

    // Listens on 127.0.0.1 on a free port and serves at once.
    explicit ScriptedServer(rpc::ServerOptions options = {});
    ~ScriptedServer();

    const std::string& Host() const;
    uint16_t Port() const;

    // What a method answers from now on, on any object. A method with no
    // answer is answered with "Método não encontrado" (and still recorded).
    void Answer(std::string_view method, Variant value);
    void AnswerText(std::string_view method, std::string text);
    void AnswerPacket(std::string_view method, std::shared_ptr<const TDataPacket> packet);
    void AnswerError(std::string_view method, int code, std::string message);
    // Waits this long on the worker thread, then answers.
    void AnswerAfter(std::string_view method, std::chrono::milliseconds delay, Variant value);
    void AnswerWith(std::string_view method, Script script);
    // Answered by the next call of the method only, before the standing
    // answer; several queue up in order.
    void AnswerOnce(std::string_view method, Variant value);

    void SetHealthy(bool healthy);

    // Every call in the order received.
    std::vector<RecordedCall> Calls() const;
    // Calls()' ToString joined by " | ".
    std::string CallLog() const;
    size_t CallCount() const;
    void ClearCalls();

    rpc::HttpServer& Server() { return *server_; }

private:
    class Host_;
    struct Entry {
        Script standing;
        std::vector<Variant> once;
        std::chrono::milliseconds delay{0};
    };

    Variant Dispatch(std::string_view object, std::string_view method, std::vector<Variant>& args,
                     std::string_view login);

    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> answers_;
    std::vector<RecordedCall> calls_;
    bool healthy_ = true;
    std::unique_ptr<Host_> host_;
    std::unique_ptr<rpc::HttpServer> server_;
};

}  // namespace orcev::test
