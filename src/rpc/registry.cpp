#include "rpc/registry.h"

namespace orcev::rpc {

const char* ArgKindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::Text: return "text";
        case ArgKind::Date: return "date";
        case ArgKind::Number: return "number";
        case ArgKind::Integer: return "integer";
        case ArgKind::Boolean: return "boolean";
        case ArgKind::Packet: return "packet";
        case ArgKind::Delta: return "change log";
        case ArgKind::Any: return "any value";
    }
    return "?";
}

namespace {

bool Fits(ArgKind kind, const Variant& v) {
    switch (kind) {
        case ArgKind::Text: return v.Type() == TVarType::String;
        case ArgKind::Date: return v.Type() == TVarType::Date || v.IsNull();
        case ArgKind::Number: return v.Type() == TVarType::Integer || v.Type() == TVarType::Float;
        case ArgKind::Integer: return v.Type() == TVarType::Integer;
        case ArgKind::Boolean: return v.Type() == TVarType::Boolean;
        case ArgKind::Packet: return v.IsPacket();
        case ArgKind::Delta: return v.IsDelta();
        case ArgKind::Any: return true;
    }
    return false;
}

}  // namespace

void ObjectRegistry::Add(std::string_view object, std::string_view method,
                         std::vector<ArgKind> kinds, MethodHandler handler) {
    auto it = objects_.find(object);
    if (it == objects_.end()) it = objects_.emplace(std::string(object), Methods()).first;
    it->second.insert_or_assign(std::string(method),
                                Method{std::move(kinds), false, std::move(handler), nullptr});
}

void ObjectRegistry::AddStartable(std::string_view object, std::string_view method,
                                  std::vector<ArgKind> kinds, MethodHandler handler,
                                  StartHandler start) {
    Add(object, method, std::move(kinds), std::move(handler));
    objects_.find(object)->second.find(method)->second.start = std::move(start);
}

void ObjectRegistry::AddVariadic(std::string_view object, std::string_view method,
                                 MethodHandler handler) {
    Add(object, method, {}, std::move(handler));
    objects_.find(object)->second.find(method)->second.variadic = true;
}

bool ObjectRegistry::HasObject(std::string_view object) const {
    return objects_.find(object) != objects_.end();
}

const ObjectRegistry::Method& ObjectRegistry::Find(const CallContext& context,
                                                   const std::vector<Variant>& params) const {
    auto o = objects_.find(context.object);
    if (o == objects_.end())
        throw RpcError(code::kMethodNotFound, "Object not found: " + std::string(context.object));
    auto m = o->second.find(context.method);
    if (m == o->second.end())
        throw RpcError(code::kMethodNotFound, "Method not found: " + std::string(context.object) +
                                                  "." + std::string(context.method));
    const Method& method = m->second;
    if (!method.variadic) {
        if (params.size() != method.kinds.size())
            throw RpcError(code::kInvalidParams,
                           "Invalid params: " + std::string(context.method) + " takes " +
                               std::to_string(method.kinds.size()) + " arguments, got " +
                               std::to_string(params.size()));
        for (size_t i = 0; i < params.size(); ++i) {
            if (!Fits(method.kinds[i], params[i]))
                throw RpcError(code::kInvalidParams,
                               "Invalid params: " + std::string(context.method) + " argument " +
                                   std::to_string(i + 1) + " must be " +
                                   ArgKindName(method.kinds[i]) + ", got " +
                                   VarTypeName(params[i].Type()));
        }
    }
    return method;
}

Variant ObjectRegistry::Call(const CallContext& context, std::vector<Variant>& params) {
    return Find(context, params).handler(context, params);
}

std::optional<Variant> ObjectRegistry::Start(const CallContext& context,
                                             std::vector<Variant>& params, Reply& reply) {
    const Method& method = Find(context, params);
    if (method.start && context.loop && method.start(context, params, reply)) return std::nullopt;
    return method.handler(context, params);
}

bool ObjectRegistry::Healthy(int worker) { return health_ ? health_(worker) : true; }

}  // namespace orcev::rpc
