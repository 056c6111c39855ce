/*
 * Answers calls from a table that the test fills by method name, and logs them. Calls arrive
 * through the HTTP server and its dispatcher at Dispatch, which records the call, then picks a
 * queued one-time answer, the standing script or an error, in that order. The test changes the
 * table and reads the log while the server is running, so both, and the health flag, are reached
 * under one mutex.
 */
#include "rpc/scripted_server.h"

#include <thread>

#include "data/packet.h"

namespace orcev::test {

std::string RecordedCall::ToString() const {
    std::string s = method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            s += ',';
        s += args[i].DebugString();
    }
    return s + ")";
}

class ScriptedServer::Host_ : public rpc::Dispatcher {
public:
    explicit Host_(ScriptedServer& owner) : owner_(owner) {}
    // Accepting any name lets calls to unknown objects reach Dispatch too, where they are
    // recorded.
    bool HasObject(std::string_view) const override { return true; }
    Variant Call(const rpc::CallContext& context, std::vector<Variant>& params) override {
        return owner_.Dispatch(context.object, context.method, params, context.login);
    }
    rpc::Health CheckHealth(int) override {
        std::lock_guard lock(owner_.mutex_);
        return owner_.healthy_ ? rpc::Health::Answering : rpc::Health::Failing;
    }

private:
    ScriptedServer& owner_;
};

// The HTTP server keeps using the dispatcher, so host_ is built first; being declared before
// server_, it is also destroyed after it.
ScriptedServer::ScriptedServer(rpc::ServerOptions options)
    : host_(std::make_unique<Host_>(*this)),
      server_(std::make_unique<rpc::HttpServer>(*host_, options)) {
    server_->Listen("127.0.0.1", 0);
    server_->Start();
}

ScriptedServer::~ScriptedServer() {
    server_->Stop();
}

const std::string& ScriptedServer::Host() const {
    return server_->Host();
}
uint16_t ScriptedServer::Port() const {
    return server_->Port();
}

void ScriptedServer::Answer(std::string_view method, Variant value) {
    // The script holds its own copy of the value and returns a copy per call, so one standing
    // answer serves any number of calls.
    AnswerWith(method, [value](const std::vector<Variant>&) { return value; });
}

void ScriptedServer::AnswerText(std::string_view method, std::string text) {
    Answer(method, Variant(std::move(text)));
}

void ScriptedServer::AnswerPacket(std::string_view method,
                                  std::shared_ptr<const TDataPacket> packet) {
    Answer(method, Variant(std::move(packet)));
}

void ScriptedServer::AnswerError(std::string_view method, int code, std::string message) {
    Answer(method, Variant::Error(code, std::move(message)));
}

void ScriptedServer::AnswerAfter(std::string_view method, std::chrono::milliseconds delay,
                                 Variant value) {
    // Must come before the lock, as Answer takes the same non-recursive mutex, and before the
    // delay is set, as it resets the delay to 0. It also makes sure that the find below succeeds.
    Answer(method, std::move(value));
    std::lock_guard lock(mutex_);
    answers_.find(method)->second.delay = delay;
}

void ScriptedServer::AnswerWith(std::string_view method, Script script) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(method);
    if (it == answers_.end())
        it = answers_.emplace(std::string(method), Entry()).first;
    // Replaces only the standing answer; one-time answers already queued are still given first.
    it->second.standing = std::move(script);
    it->second.delay = std::chrono::milliseconds(0);
}

void ScriptedServer::AnswerOnce(std::string_view method, Variant value) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(method);
    // An entry made here has no standing script, so once its queue is empty the method is answered
    // as not found.
    if (it == answers_.end())
        it = answers_.emplace(std::string(method), Entry()).first;
    it->second.once.push_back(std::move(value));
}

void ScriptedServer::SetHealthy(bool healthy) {
    std::lock_guard lock(mutex_);
    healthy_ = healthy;
}

std::vector<RecordedCall> ScriptedServer::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::string ScriptedServer::CallLog() const {
    std::string s;
    for (const RecordedCall& c : Calls()) {
        if (!s.empty())
            s += " | ";
        s += c.ToString();
    }
    return s;
}

size_t ScriptedServer::CallCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

void ScriptedServer::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

Variant ScriptedServer::Dispatch(std::string_view object, std::string_view method,
                                 std::vector<Variant>& args, std::string_view login) {
    Script script;
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(mutex_);
        // Recorded before an answer is chosen, so calls that end in an error are in the log as
        // well.
        calls_.push_back(
            RecordedCall{std::string(object), std::string(method), args, std::string(login)});
        auto it = answers_.find(method);
        if (it != answers_.end() && !it->second.once.empty()) {
            // After AnswerOnce A, AnswerOnce B and Answer C, four calls get A, B, C, C. A one-time
            // answer ignores the delay, which belongs to the standing one.
            Variant once = std::move(it->second.once.front());
            it->second.once.erase(it->second.once.begin());
            return once;
        }
        if (it == answers_.end() || !it->second.standing)
            throw EServerError(
                rpc::code::kMethodNotFound,
                "Método não encontrado: " + std::string(object) + "." + std::string(method));
        // Copied so that the wait and the script run without the lock: a slow answer holds up no
        // other call, and a script may itself use Calls() or Answer().
        script = it->second.standing;
        delay = it->second.delay;
    }
    if (delay.count() > 0)
        std::this_thread::sleep_for(delay);
    return script(args);
}

}  // namespace orcev::test
