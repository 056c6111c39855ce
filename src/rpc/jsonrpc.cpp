#include "rpc/jsonrpc.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "data/packet.h"
#include "data/packet_json.h"
#include "rpc/errors.h"
#include "rpc/wire.h"

namespace orcev::rpc {

namespace json = boost::json;

namespace {

// Parses strictly; depth beyond the limit is refused by the parser itself,
// so a hostile body never recurses deeper than max_depth. The document lives
// in the arena, which frees it whole: it is read once into Variants and
// dropped, and must not outlive the arena.
json::value ParseJson(std::string_view body, size_t max_depth, json::monotonic_resource& arena,
                      boost::system::error_code& ec) {
    return ParseJsonExact(body, max_depth, &arena, ec);
}

RequestItem ParseOne(const json::value& v) {
    RequestItem item;
    Request& r = item.request;
    auto refuse = [&](int code, std::string message) {
        item.error = code;
        item.message = std::move(message);
        return item;
    };
    r.id = "null";  // until the id is known, an error is answered with id null
    if (!v.is_object())
        return refuse(code::kInvalidRequest, "Requisição inválida: não é um objeto JSON-RPC.");
    const json::object& o = v.get_object();

    const json::value* version = o.if_contains("jsonrpc");
    if (version == nullptr || !version->is_string() || version->get_string() != "2.0")
        return refuse(code::kInvalidRequest, "Requisição inválida: \"jsonrpc\" deve ser \"2.0\".");

    const json::value* id = o.if_contains("id");
    if (id == nullptr) {
        r.id.clear();  // a notification
    } else if (id->is_string() || id->is_number() || id->is_null()) {
        r.id = json::serialize(*id);
    } else {
        return refuse(code::kInvalidRequest,
                      "Requisição inválida: \"id\" deve ser um texto, um número ou null.");
    }

    const json::value* method = o.if_contains("method");
    if (method == nullptr || !method->is_string()) {
        if (r.id.empty())
            r.id = "null";
        return refuse(code::kInvalidRequest, "Requisição inválida: \"method\" deve ser um texto.");
    }
    r.method.assign(method->get_string().data(), method->get_string().size());

    const json::value* params = o.if_contains("params");
    if (params == nullptr)
        return item;
    if (params->is_object())
        return refuse(code::kInvalidParams,
                      "Parâmetros inválidos: só são aceitos parâmetros por posição.");
    if (!params->is_array()) {
        if (r.id.empty())
            r.id = "null";
        return refuse(code::kInvalidRequest, "Requisição inválida: \"params\" deve ser uma lista.");
    }
    const json::array& a = params->get_array();
    r.params.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        try {
            r.params.push_back(ValueFromJson(a[i]));
        } catch (const EWireError& e) {
            r.params.clear();
            return refuse(code::kInvalidParams, "Parâmetros inválidos: argumento " +
                                                    std::to_string(i + 1) + ": " + e.Message());
        }
    }
    return item;
}

// The text of the number ids of a body as they came, by the position of
// their request (0 for a single request, the member's index in a batch).
// JSON-RPC answers a request with the very id it sent; a number read into a
// double (12345678901234567890123, 1.10) would come back as another text.
class TIdTexts {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    std::vector<std::string> texts;

    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_object_begin(boost::system::error_code&) {
        Value();
        if (depth_ == 0)
            request_depth_ = 1;
        ++depth_;
        return true;
    }
    bool on_object_end(std::size_t, boost::system::error_code&) {
        --depth_;
        return true;
    }
    bool on_array_begin(boost::system::error_code&) {
        Value();
        if (depth_ == 0)
            request_depth_ = 2;
        ++depth_;
        return true;
    }
    bool on_array_end(std::size_t, boost::system::error_code&) {
        --depth_;
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
        key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(json::string_view s, std::size_t, boost::system::error_code&) {
        key_.append(s.data(), s.size());
        id_next_ = depth_ == request_depth_ && key_ == "id";
        key_.clear();
        return true;
    }
    bool on_string_part(json::string_view, std::size_t, boost::system::error_code&) { return true; }
    bool on_string(json::string_view, std::size_t, boost::system::error_code&) {
        Value();
        return true;
    }
    bool on_number_part(json::string_view s, boost::system::error_code&) {
        number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(int64_t, json::string_view s, boost::system::error_code&) { return Number(s); }
    bool on_uint64(uint64_t, json::string_view s, boost::system::error_code&) { return Number(s); }
    bool on_double(double, json::string_view s, boost::system::error_code&) { return Number(s); }
    bool on_bool(bool, boost::system::error_code&) {
        Value();
        return true;
    }
    bool on_null(boost::system::error_code&) {
        Value();
        return true;
    }
    bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
    bool on_comment(json::string_view, boost::system::error_code&) { return true; }

private:
    // A value starts: a batch member counts; an id is only the value right after its key.
    void Value() {
        if (request_depth_ == 2 && depth_ == 1)
            ++member_;
        id_next_ = false;
    }
    bool Number(json::string_view last) {
        const bool id = id_next_;
        Value();
        number_.append(last.data(), last.size());
        if (id) {
            size_t at = request_depth_ == 2 ? member_ - 1 : 0;
            if (texts.size() <= at)
                texts.resize(at + 1);
            texts[at] = number_;
        }
        number_.clear();
        return true;
    }

    int depth_ = 0;
    int request_depth_ = 1;
    size_t member_ = 0;
    bool id_next_ = false;
    std::string key_, number_;
};

// The ids of the requests that are numbers read as doubles get their own text back.
void KeepIdTexts(std::string_view body, size_t max_depth, RequestBody& result) {
    auto read_as_double = [](const std::string& id) {
        return !id.empty() && (id[0] == '-' || (id[0] >= '0' && id[0] <= '9')) &&
               id.find_first_of(".eE") != std::string::npos;
    };
    bool any = false;
    for (const RequestItem& item : result.items) any = any || read_as_double(item.request.id);
    if (!any)
        return;
    json::parse_options options;
    options.max_depth = max_depth;
    json::basic_parser<TIdTexts> p(options);
    boost::system::error_code ec;
    p.write_some(false, body.data(), body.size(), ec);
    if (ec)
        return;
    const std::vector<std::string>& texts = p.handler().texts;
    for (size_t i = 0; i < result.items.size() && i < texts.size(); ++i) {
        std::string& id = result.items[i].request.id;
        if (!texts[i].empty() && read_as_double(id))
            id = texts[i];
    }
}

// An id is a string, null or a finite number; anything else (an Infinity or
// NaN of a careless caller) is written as null, so that no answer ever holds
// a number JSON cannot read.
bool IsIdText(std::string_view id) {
    if (id.empty())
        return false;
    size_t digit = id[0] == '-' ? 1 : 0;
    return id[0] == '"' || id == "null" ||
           (id.size() > digit && id[digit] >= '0' && id[digit] <= '9');
}

void AppendIdMember(std::string& out, std::string_view id) {
    out += "{\"jsonrpc\":\"2.0\",\"id\":";
    out += IsIdText(id) ? id : std::string_view("null");
}

// A response object of JSON-RPC 2.0 and its id. Throws EWireError for
// anything else.
const json::object& ResponseObject(const json::value& v, const json::value*& id) {
    if (!v.is_object())
        throw EWireError("a resposta não é uma resposta JSON-RPC");
    const json::object& o = v.get_object();
    const json::value* version = o.if_contains("jsonrpc");
    if (version == nullptr || !version->is_string() || version->get_string() != "2.0")
        throw EWireError("a resposta não é uma resposta JSON-RPC 2.0");
    id = o.if_contains("id");
    if (id == nullptr)
        throw EWireError("a resposta não traz o id");
    return o;
}

// The id of a response as a number; -1 for an id that is none of ours (the
// client's ids are never negative).
int64_t IdOf(const json::value& id) {
    if (id.is_int64())
        return id.get_int64() >= 0 ? id.get_int64() : -1;
    if (id.is_uint64() && id.get_uint64() <= static_cast<uint64_t>(INT64_MAX))
        return static_cast<int64_t>(id.get_uint64());
    return -1;
}

// The result of a response, or an error Variant for its error. With a null
// id only an error is an answer (to a request the server could not read).
Variant ResponseValue(const json::object& o, bool null_id) {
    const json::value* error = o.if_contains("error");
    if (error != nullptr) {
        const json::object* e = error->if_object();
        const json::value* c = e ? e->if_contains("code") : nullptr;
        const json::value* m = e ? e->if_contains("message") : nullptr;
        if (c == nullptr || !c->is_int64() || m == nullptr || !m->is_string())
            throw EWireError("o erro da resposta não traz código e mensagem");
        int64_t code_value = c->get_int64();
        if (code_value < INT32_MIN || code_value > INT32_MAX)
            throw EWireError("o código de erro da resposta está fora da faixa");
        return Variant::Error(static_cast<int>(code_value),
                              std::string(m->get_string().data(), m->get_string().size()));
    }
    if (null_id)
        throw EWireError("a resposta é de outra chamada");
    const json::value* result = o.if_contains("result");
    if (result == nullptr)
        throw EWireError("a resposta não traz resultado nem erro");
    return ValueFromJson(*result);
}

}  // namespace

RequestBody ParseRequestBody(std::string_view body, size_t max_depth, size_t max_batch) {
    RequestBody result;
    boost::system::error_code ec;
    // A call's document fits here; a larger one takes more from the heap.
    unsigned char room[2048];
    json::monotonic_resource arena(room, sizeof room);
    json::value v = ParseJson(body, max_depth, arena, ec);
    if (ec == json::error::too_deep) {
        result.error = code::kInvalidRequest;
        result.message =
            "Requisição inválida: aninhada em mais de " + std::to_string(max_depth) + " níveis.";
        return result;
    }
    if (ec) {
        result.error = code::kParseError;
        result.message = "JSON inválido: " + ec.message();
        return result;
    }
    if (v.is_array()) {
        const json::array& a = v.get_array();
        if (a.empty()) {
            result.error = code::kInvalidRequest;
            result.message = "Requisição inválida: lote vazio.";
            return result;
        }
        if (a.size() > max_batch) {
            result.error = code::kInvalidRequest;
            result.message = "Requisição inválida: lote de " + std::to_string(a.size()) +
                             " chamadas (limite de " + std::to_string(max_batch) + ").";
            return result;
        }
        result.batch = true;
        result.items.reserve(a.size());
        for (const json::value& member : a) result.items.push_back(ParseOne(member));
        KeepIdTexts(body, max_depth, result);
        return result;
    }
    if (!v.is_object()) {
        result.error = code::kInvalidRequest;
        result.message = "Requisição inválida: não é um objeto JSON-RPC.";
        return result;
    }
    result.items.push_back(ParseOne(v));
    KeepIdTexts(body, max_depth, result);
    return result;
}

void AppendRequest(std::string& out, std::string_view id, std::string_view method,
                   const std::vector<Variant>& params) {
    out += "{\"jsonrpc\":\"2.0\",";
    if (!id.empty()) {
        out += "\"id\":";
        out += id;
        out += ',';
    }
    out += "\"method\":";
    AppendJsonString(out, method);
    out += ",\"params\":[";
    for (size_t i = 0; i < params.size(); ++i) {
        if (i)
            out += ',';
        AppendValue(out, params[i]);
    }
    out += "]}";
}

void AppendResult(std::string& out, std::string_view id, const Variant& result) {
    if (result.IsError()) {
        AppendError(out, id, result.ErrorCode(), result.ErrorMessage());
        return;
    }
    size_t mark = out.size();
    AppendIdMember(out, id);
    out += ",\"result\":";
    try {
        AppendValue(out, result);
    } catch (...) {
        out.resize(mark);
        throw;
    }
    out += '}';
}

void AppendError(std::string& out, std::string_view id, int code, std::string_view message) {
    AppendIdMember(out, id);
    out += ",\"error\":{\"code\":";
    out += std::to_string(code);
    out += ",\"message\":";
    AppendJsonString(out, message);
    out += "}}";
}

Variant ParseResponseBody(std::string_view body, int64_t expected_id, size_t max_depth) {
    // A packet result in the form this system's server writes goes straight
    // to the packet decoder, which reads the rows into their columns with no
    // document in between. The decoder is strict: it takes exactly one
    // packet object, so whatever else the body might hold fails it.
    std::string prefix =
        "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(expected_id) + ",\"result\":{\"$packet\":";
    if (body.size() > prefix.size() + 2 && body.substr(0, prefix.size()) == prefix &&
        body.substr(body.size() - 2) == "}}") {
        try {
            return Variant(std::shared_ptr<const TDataPacket>(
                DecodePacket(body.substr(prefix.size(), body.size() - prefix.size() - 2))));
        } catch (const EPacketError& e) {
            throw EWireError(e.Message());
        }
    }
    boost::system::error_code ec;
    json::monotonic_resource arena;
    json::value v = ParseJson(body, max_depth, arena, ec);
    if (ec)
        throw EWireError("a resposta não é JSON (" + ec.message() + ")");
    const json::value* id = nullptr;
    const json::object& o = ResponseObject(v, id);
    if (!id->is_null() && IdOf(*id) != expected_id)
        throw EWireError("a resposta é de outra chamada");
    return ResponseValue(o, id->is_null());
}

std::vector<Variant> ParseBatchResponseBody(std::string_view body, std::span<const int64_t> ids,
                                            size_t max_depth) {
    boost::system::error_code ec;
    json::monotonic_resource arena;
    json::value v = ParseJson(body, max_depth, arena, ec);
    if (ec)
        throw EWireError("a resposta não é JSON (" + ec.message() + ")");
    std::vector<Variant> answers(ids.size());
    if (v.is_object()) {
        // The batch refused whole: its one error answers every call.
        const json::value* id = nullptr;
        const json::object& o = ResponseObject(v, id);
        if (!id->is_null() || !o.contains("error"))
            throw EWireError("a resposta do lote não é uma lista");
        Variant error = ResponseValue(o, true);
        for (Variant& a : answers) a = error;
        return answers;
    }
    if (!v.is_array())
        throw EWireError("a resposta do lote não é uma lista");
    std::vector<bool> answered(ids.size(), false);
    for (const json::value& member : v.get_array()) {
        const json::value* id = nullptr;
        const json::object& o = ResponseObject(member, id);
        if (id->is_null())
            throw EWireError("a resposta do lote traz uma chamada que o servidor não leu");
        const int64_t value = IdOf(*id);
        size_t i = 0;
        while (i < ids.size() && ids[i] != value) ++i;
        if (i == ids.size() || answered[i])
            throw EWireError("a resposta do lote traz uma chamada de outro lote");
        answers[i] = ResponseValue(o, false);
        answered[i] = true;
    }
    for (bool a : answered)
        if (!a)
            throw EWireError("a resposta do lote não responde a todas as chamadas");
    return answers;
}

}  // namespace orcev::rpc
