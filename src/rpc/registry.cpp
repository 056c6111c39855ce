/*
 * Routes a call by object and method name to a stored handler, after checking its arguments.
 * Registration fills a two-level map. Both Call and Start go through Find, which looks up the
 * names, checks argument count and kinds, scans for null characters, and throws EServerError at
 * the first mismatch, so a handler runs only once all of that has passed. Start may then hand the
 * call to a form that answers later, while Call uses the ordinary handler. The lookups take no
 * lock, so registration must be finished before calls arrive.
 */
#include "rpc/registry.h"

#include "data/packet.h"

namespace orcev::rpc {

// The words complete the sentence "deve ser ..." in Find's refusal, so each carries its own
// article.
const char* ArgKindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::Text:
            return "um texto";
        case ArgKind::Date:
            return "uma data";
        case ArgKind::Number:
            return "um número";
        case ArgKind::Integer:
            return "um número inteiro";
        case ArgKind::Boolean:
            return "um valor lógico";
        case ArgKind::Packet:
            return "um pacote de dados";
        case ArgKind::Delta:
            return "um registro de alterações";
        case ArgKind::Any:
            return "um valor qualquer";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler that
    // checks switches can point out a newly added kind.
    return "?";
}

namespace {

// What came, in the words of the refusal.
const char* ValueKindName(const Variant& v) {
    // Packets and deltas are asked about first because the switch below has no case that names
    // them.
    if (v.IsPacket())
        return "um pacote de dados";
    if (v.IsDelta())
        return "um registro de alterações";
    switch (v.Type()) {
        case TVarType::Null:
            return "nulo";
        case TVarType::String:
            return "um texto";
        case TVarType::Integer:
            return "um número inteiro";
        case TVarType::Float:
            return "um número";
        case TVarType::Boolean:
            return "um valor lógico";
        case TVarType::Date:
            return "uma data";
        default:
            return "um valor de outro tipo";
    }
}

bool Fits(ArgKind kind, const Variant& v) {
    switch (kind) {
        case ArgKind::Text:
            return v.Type() == TVarType::String;
        case ArgKind::Date:
            // Null passes here and for Any, but not for Text, Number, Integer or Boolean; a Date
            // handler must therefore expect null.
            return v.Type() == TVarType::Date || v.IsNull();
        case ArgKind::Number:
            // Widening goes one way: an integer 3 fits Number, but a float 3.0 does not fit
            // Integer.
            return v.Type() == TVarType::Integer || v.Type() == TVarType::Float;
        case ArgKind::Integer:
            return v.Type() == TVarType::Integer;
        case ArgKind::Boolean:
            return v.Type() == TVarType::Boolean;
        case ArgKind::Packet:
            return v.IsPacket();
        case ArgKind::Delta:
            return v.IsDelta();
        case ArgKind::Any:
            return true;
    }
    return false;
}

bool HasNul(const Variant& v) {
    return v.Type() == TVarType::String && v.AsString().find('\0') != std::string::npos;
}

// U+0000 is refused in every text that comes in: PostgreSQL cannot store it
// and would cut the text there, SQLite would keep it, so the same call would
// mean two things. Throws kInvalidParams naming where it was.
void RefuseNul(std::string_view method, size_t index, const Variant& v) {
    // `where` is spliced in right after the method name: a bad field NOME in the second argument
    // (index 1) reads "o argumento 2 de <method>, campo NOME, contém ...".
    auto refuse = [&](const std::string& where) {
        throw EServerError(code::kInvalidParams, "Parâmetros inválidos: o argumento " +
                                                     std::to_string(index + 1) + " de " +
                                                     std::string(method) + where +
                                                     " contém o caractere nulo (U+0000).");
    };
    if (HasNul(v))
        refuse("");
    if (!v.IsDelta())
        return;
    // Both the old and the new values of each change are scanned. A row longer than the field list
    // names its extra positions "?" instead of indexing past the list.
    const TDeltaPacket& delta = *v.AsDelta();
    for (const TDeltaPacket::TChange& change : delta.Changes())
        for (const std::vector<Variant>* row : {&change.Old, &change.New})
            for (size_t f = 0; f < row->size(); ++f)
                if (HasNul((*row)[f]))
                    refuse(", campo " + (f < delta.Fields().size() ? delta.Fields()[f].Name : "?") +
                           ",");
}

}  // namespace

void ObjectRegistry::Add(std::string_view object, std::string_view method,
                         std::vector<ArgKind> kinds, MethodHandler handler) {
    auto it = objects_.find(object);
    if (it == objects_.end())
        it = objects_.emplace(std::string(object), Methods()).first;
    // Replaces the whole entry, so adding a startable or variadic method again through Add drops
    // its start form or its variadic mark.
    it->second.insert_or_assign(std::string(method),
                                Method{std::move(kinds), false, std::move(handler), nullptr});
}

void ObjectRegistry::AddStartable(std::string_view object, std::string_view method,
                                  std::vector<ArgKind> kinds, MethodHandler handler,
                                  StartHandler start) {
    Add(object, method, std::move(kinds), std::move(handler));
    // Both lookups succeed because Add has just stored the entry. Start must be set after Add,
    // which leaves it empty.
    objects_.find(object)->second.find(method)->second.start = std::move(start);
}

void ObjectRegistry::AddVariadic(std::string_view object, std::string_view method,
                                 MethodHandler handler) {
    Add(object, method, {}, std::move(handler));
    // Without this mark the empty kinds list would mean a method that takes no arguments.
    objects_.find(object)->second.find(method)->second.variadic = true;
}

bool ObjectRegistry::HasObject(std::string_view object) const {
    return objects_.find(object) != objects_.end();
}

// Returns a reference into the map, which stays valid while other entries are added, but its
// contents change if the same method is registered again.
const ObjectRegistry::Method& ObjectRegistry::Find(const CallContext& context,
                                                   const std::vector<Variant>& params) const {
    auto o = objects_.find(context.object);
    if (o == objects_.end())
        throw EServerError(code::kMethodNotFound,
                           "Objeto não encontrado: " + std::string(context.object) + ".");
    auto m = o->second.find(context.method);
    if (m == o->second.end())
        throw EServerError(code::kMethodNotFound,
                           "Método não encontrado: " + std::string(context.object) + "." +
                               std::string(context.method) + ".");
    const Method& method = m->second;
    if (!method.variadic) {
        // The count must be settled before the loop, which indexes kinds by the position of each
        // parameter. With two kinds and three parameters the refusal says "recebe 2 argumentos,
        // vieram 3".
        if (params.size() != method.kinds.size())
            throw EServerError(code::kInvalidParams,
                               "Parâmetros inválidos: " + std::string(context.method) + " recebe " +
                                   std::to_string(method.kinds.size()) + " argumentos, vieram " +
                                   std::to_string(params.size()) + ".");
        for (size_t i = 0; i < params.size(); ++i) {
            if (!Fits(method.kinds[i], params[i]))
                throw EServerError(code::kInvalidParams,
                                   "Parâmetros inválidos: o argumento " + std::to_string(i + 1) +
                                       " de " + std::string(context.method) + " deve ser " +
                                       ArgKindName(method.kinds[i]) + ", veio " +
                                       ValueKindName(params[i]) + ".");
        }
    }
    // Runs for variadic methods too, and after the kind checks, so a wrong kind is reported before
    // a null character.
    for (size_t i = 0; i < params.size(); ++i) RefuseNul(context.method, i, params[i]);
    return method;
}

Variant ObjectRegistry::Call(const CallContext& context, std::vector<Variant>& params) {
    return Find(context, params).handler(context, params);
}

std::optional<Variant> ObjectRegistry::Start(const CallContext& context,
                                             std::vector<Variant>& params, Reply& reply) {
    const Method& method = Find(context, params);
    // The start form is tried only if one was registered and the call has a worker loop. An empty
    // optional tells the caller that the answer will come through `reply`.
    if (method.start && context.loop && method.start(context, params, reply))
        return std::nullopt;
    // Gets the same `params` that a declining start form was given by reference, so such a form
    // must leave them intact before returning false.
    return method.handler(context, params);
}

Health ObjectRegistry::CheckHealth(int worker) {
    // With no health check set, a worker counts as answering.
    return health_ ? health_(worker) : Health::Answering;
}

}  // namespace orcev::rpc
