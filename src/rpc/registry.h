#pragma once

// The object registry: object name -> methods, each with its argument kinds
// and handler.
//
// Thread-safety: filled on one thread before the server starts; then only
// read, from every worker at once.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/dispatcher.h"

namespace orcev::rpc {

// What an argument must be. Text: a text. Date: a date, or null for a date
// with no value. Number: an integer or a float. Any: whatever came.
enum class ArgKind { Text, Date, Number, Integer, Boolean, Packet, Delta, Any };

const char* ArgKindName(ArgKind kind);

using MethodHandler = std::function<Variant(const CallContext&, std::vector<Variant>& args)>;
// The form of a method that can answer later: returns true when it took
// `reply` and will call it, false to be answered now by the method's
// ordinary handler (say, on a database that cannot do it). Throwing answers
// the error now. Only tried when the call has a worker loop.
using StartHandler =
    std::function<bool(const CallContext&, std::vector<Variant>& args, Reply& reply)>;

// Object name -> method name -> argument kinds and handler. Fill it before
// the server starts; afterwards it is only read, from every worker at once.
// Checks names (kMethodNotFound) and the count and kinds of the arguments
// (kInvalidParams) before a handler runs, so a handler may rely on them.
class ObjectRegistry : public Dispatcher {
public:
    // Replaces a method of the same name.
    void Add(std::string_view object, std::string_view method, std::vector<ArgKind> kinds,
             MethodHandler handler);
    // A method with a form that answers later, beside its ordinary handler.
    void AddStartable(std::string_view object, std::string_view method, std::vector<ArgKind> kinds,
                      MethodHandler handler, StartHandler start);
    // A method that takes any arguments; its handler checks them.
    void AddVariadic(std::string_view object, std::string_view method, MethodHandler handler);

    void SetHealthCheck(std::function<Health(int worker)> check) { health_ = std::move(check); }

    bool HasObject(std::string_view object) const override;
    Variant Call(const CallContext& context, std::vector<Variant>& params) override;
    std::optional<Variant> Start(const CallContext& context, std::vector<Variant>& params,
                                 Reply& reply) override;
    Health CheckHealth(int worker) override;

private:
    struct Method {
        std::vector<ArgKind> kinds;
        bool variadic = false;
        MethodHandler handler;
        StartHandler start;
    };
    // The method called, its arguments checked.
    const Method& Find(const CallContext& context, const std::vector<Variant>& params) const;
    using Methods = std::map<std::string, Method, std::less<>>;
    std::map<std::string, Methods, std::less<>> objects_;
    std::function<Health(int)> health_;
};

}  // namespace orcev::rpc
