#include "rpc/dispatcher.h"

#include <spdlog/spdlog.h>

#include "rpc/jsonrpc.h"
#include "rpc/wire.h"

namespace orcev::rpc {

Dispatcher::~Dispatcher() = default;
WorkerLoop::~WorkerLoop() = default;

Health Dispatcher::CheckHealth(int) {
    return Health::Answering;
}

std::optional<Variant> Dispatcher::Start(const CallContext& context, std::vector<Variant>& params,
                                         Reply&) {
    return Call(context, params);
}

namespace {

// What a call ended in: a result, or a JSON-RPC error.
struct Outcome {
    int code = 0;
    std::string message;
    std::optional<Variant> result;
};

// Runs `call` (which fills outcome.result), turning what it throws into the
// error it is answered with.
template <class F>
void Guarded(std::string_view object, std::string_view method, Outcome& outcome, F&& call) {
    try {
        call();
    } catch (const EServerError& e) {
        outcome.code = e.Code();
        outcome.message = e.Message();
    } catch (const Exception& e) {
        outcome.code = code::kServerError;
        outcome.message = e.Message();
    } catch (const std::exception& e) {
        spdlog::error("rpc: {}.{} failed: {}", object, method, e.what());
        outcome.code = code::kInternalError;
        outcome.message = kInternalErrorMessage;
    } catch (...) {
        spdlog::error("rpc: {}.{} failed with an unknown exception", object, method);
        outcome.code = code::kInternalError;
        outcome.message = kInternalErrorMessage;
    }
}

// The answer to request `id` (nothing for a notification).
void Encode(std::string_view object, std::string_view method, std::string_view id,
            const Outcome& outcome, std::string& out) {
    if (id.empty())
        return;
    if (outcome.code != 0) {
        AppendError(out, id, outcome.code, outcome.message);
        return;
    }
    try {
        AppendResult(out, id, *outcome.result);
    } catch (const EWireError& e) {
        spdlog::error("rpc: {}.{} answered a value with no JSON form: {}", object, method,
                      e.Message());
        AppendError(out, id, code::kInternalError, kInternalErrorMessage);
    }
}

// A request the body already answers: a member that could not be read, or
// an object this server does not have.
bool Refused(Dispatcher& dispatcher, std::string_view object, const RequestItem& item,
             std::string& out) {
    const Request& r = item.request;
    if (item.error != 0) {
        if (!r.IsNotification())
            AppendError(out, r.id, item.error, item.message);
        return true;
    }
    if (!dispatcher.HasObject(object)) {
        if (!r.IsNotification())
            AppendError(out, r.id, code::kMethodNotFound,
                        "Objeto não encontrado: " + std::string(object) + ".");
        return true;
    }
    return false;
}

// One call, answered into out (nothing for a notification).
void Answer(Dispatcher& dispatcher, const CallContext& where, RequestItem& item, std::string& out) {
    std::string_view object = where.object;
    if (Refused(dispatcher, object, item, out))
        return;
    Request& r = item.request;
    CallContext context = where;
    context.method = r.method;
    context.loop = nullptr;  // a call of a batch answers now
    Outcome outcome;
    Guarded(object, r.method, outcome,
            [&] { outcome.result = dispatcher.Call(context, r.params); });
    Encode(object, r.method, r.id, outcome, out);
}

}  // namespace

namespace {

std::string AnswerBody(Dispatcher& dispatcher, const CallContext& where, RequestBody& parsed,
                       size_t max_answer) {
    std::string_view object = where.object;
    std::string out;
    if (parsed.error != 0) {
        spdlog::debug("rpc: refused a body for {}: {}", object, parsed.message);
        AppendError(out, "null", parsed.error, parsed.message);
        return out;
    }
    if (!parsed.batch) {
        Answer(dispatcher, where, parsed.items.front(), out);
        return out;
    }
    out += '[';
    for (RequestItem& item : parsed.items) {
        size_t before = out.size();
        if (before > 1)
            out += ',';
        size_t mark = out.size();
        if (before > max_answer && item.error == 0) {
            // Not called: the answer is already as large as one may grow.
            if (!item.request.IsNotification())
                AppendError(out, item.request.id, code::kServerError,
                            "Chamada não executada: a resposta do lote passou de " +
                                std::to_string(max_answer) + " bytes.");
        } else {
            Answer(dispatcher, where, item, out);
        }
        if (out.size() == mark)
            out.resize(before);  // a notification: no answer, no comma
    }
    if (out.size() == 1)
        return std::string();  // only notifications
    out += ']';
    return out;
}

}  // namespace

std::string HandleRpcBody(Dispatcher& dispatcher, int worker, std::string_view object,
                          std::string_view body, const BodyLimits& limits) {
    RequestBody parsed = ParseRequestBody(body, limits.max_depth, limits.max_batch);
    CallContext where{worker, object, {}};
    return AnswerBody(dispatcher, where, parsed, limits.max_batch_answer_bytes);
}

std::optional<std::string> StartRpcBody(Dispatcher& dispatcher, const CallContext& where,
                                        std::string_view body, const BodyLimits& limits,
                                        std::function<void(std::string)> later) {
    RequestBody parsed = ParseRequestBody(body, limits.max_depth, limits.max_batch);
    if (parsed.error != 0 || parsed.batch)
        return AnswerBody(dispatcher, where, parsed, limits.max_batch_answer_bytes);
    RequestItem& item = parsed.items.front();
    std::string out;
    if (Refused(dispatcher, where.object, item, out))
        return out;
    Request& r = item.request;
    CallContext context = where;
    context.method = r.method;
    // The answer may come after this body and its request are gone: the
    // reply keeps its own copies of what it needs to encode it.
    Reply reply = [object = std::string(where.object), method = r.method, id = r.id,
                   later = std::move(later)](Variant result) {
        Outcome outcome;  // an error Variant is encoded as its error answer
        outcome.result = std::move(result);
        std::string answer;
        answer.reserve(128);  // a short answer, as a lock query's, without growing
        Encode(object, method, id, outcome, answer);
        later(std::move(answer));
    };
    Outcome outcome;
    bool started = false;
    Guarded(where.object, r.method, outcome, [&] {
        outcome.result = dispatcher.Start(context, r.params, reply);
        started = !outcome.result;
    });
    if (started && outcome.code == 0)
        return std::nullopt;
    Encode(where.object, r.method, r.id, outcome, out);
    return out;
}

}  // namespace orcev::rpc
