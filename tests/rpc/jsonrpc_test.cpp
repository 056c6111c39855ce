/*
 * Checks JSON-RPC 2.0 handling at two levels. The fixture tests send whole request bodies through
 * the dispatcher to a registered test object and look at the answer text, so parsing, lookup,
 * argument conversion and error mapping run together. The wire tests call the encoders and parsers
 * directly, mostly by writing a value, reading it back and comparing the two. Most tests walk a
 * table of named cases, and the last two cut a request at each byte to cover partial input.
 */
#include "rpc/jsonrpc.h"

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <cmath>
#include <cstring>

#include "data/packet.h"
#include "rpc/dispatcher.h"
#include "rpc/wire.h"
#include "rtl/datetime.h"
#include "test_objects.h"

namespace orcev::rpc {
namespace {

namespace json = boost::json;

// Googletest builds a new fixture for each test, so the registry is filled afresh each time and
// nothing a test does to it carries over to the next.
class JsonRpcTest : public ::testing::Test {
protected:
    JsonRpcTest() { testing::AddTestObject(registry_); }
    // Returns the raw answer text, which is empty when a body asks for no answer. The depth
    // becomes the body limit; its default of 64 is what the nesting cases are measured against.
    std::string Handle(std::string_view body, std::string_view object = "Obj", size_t depth = 64) {
        return HandleRpcBody(registry_, 0, object, body, BodyLimits{depth});
    }
    ObjectRegistry registry_;
};

// Builds a call whose single argument is a tower of empty arrays. The request object and the
// params array add two levels of their own, so Nested(2) gives params of [[[]]] and is four levels
// deep in total.
std::string Nested(int depth) {
    std::string s = R"({"jsonrpc":"2.0","id":1,"method":"Echo","params":[)";
    for (int i = 0; i < depth; ++i) s += '[';
    for (int i = 0; i < depth; ++i) s += ']';
    return s + "]}";
}

// The body is an owning string because some cases are computed, such as Nested(70); the names and
// ids are literals and can stay pointers.
struct BadCase {
    const char* name;
    std::string body;
    std::string object;
    int code;
    const char* id;  // JSON text of the id the error answers
};

// Fixes which code each kind of failure gets and which id goes with it. Text that does not parse
// has no usable id, so it answers null. A wrong version or an unusable id also answers null, even
// when an id of 1 stands beside the wrong version. Once the envelope is accepted, later failures
// echo the caller's id.
TEST_F(JsonRpcTest, EveryBadRequestGetsItsError) {
    // Some neighbouring cases differ on purpose. Params that are plain text break the request
    // shape and give -32600, while an object of named params is well formed but not accepted and
    // gives -32602. An id of 1e400 fails as a parse error, not as a bad id. Nested(70) is 72
    // levels deep against a limit of 64.
    const BadCase cases[] = {
        {"malformed JSON", R"({"jsonrpc":"2.0","id":1,"method":)", "Obj", -32700, "null"},
        {"trailing garbage", R"({"jsonrpc":"2.0","id":1,"method":"Echo"} x)", "Obj", -32700,
         "null"},
        {"invalid UTF-8",
         "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"Echo\",\"params\":[\"\xff\"]}", "Obj", -32700,
         "null"},
        {"empty body", "", "Obj", -32700, "null"},
        {"wrong jsonrpc", R"({"jsonrpc":"1.0","id":1,"method":"Echo"})", "Obj", -32600, "null"},
        {"jsonrpc missing", R"({"id":1,"method":"Echo"})", "Obj", -32600, "null"},
        {"jsonrpc a number", R"({"jsonrpc":2.0,"id":1,"method":"Echo"})", "Obj", -32600, "null"},
        {"empty batch", "[]", "Obj", -32600, "null"},
        {"not an object", "5", "Obj", -32600, "null"},
        {"method not text", R"({"jsonrpc":"2.0","id":3,"method":7})", "Obj", -32600, "3"},
        {"id an object", R"({"jsonrpc":"2.0","id":{},"method":"Echo"})", "Obj", -32600, "null"},
        {"id beyond a double", R"({"jsonrpc":"2.0","id":1e400,"method":"Echo"})", "Obj", -32700,
         "null"},
        {"id beyond a double, negative", R"({"jsonrpc":"2.0","id":-1e400,"method":"Echo"})", "Obj",
         -32700, "null"},
        {"params not an array", R"({"jsonrpc":"2.0","id":4,"method":"Echo","params":"x"})", "Obj",
         -32600, "4"},
        {"named params", R"({"jsonrpc":"2.0","id":5,"method":"Echo","params":{"a":1}})", "Obj",
         -32602, "5"},
        {"unknown object", R"({"jsonrpc":"2.0","id":6,"method":"Echo"})", "Nope", -32601, "6"},
        {"unknown method", R"({"jsonrpc":"2.0","id":"a","method":"Nope"})", "Obj", -32601, "\"a\""},
        {"too few args", R"({"jsonrpc":"2.0","id":8,"method":"Join","params":["x"]})", "Obj",
         -32602, "8"},
        {"too many args", R"({"jsonrpc":"2.0","id":8,"method":"Join","params":["x",null,1,2]})",
         "Obj", -32602, "8"},
        {"number for text", R"({"jsonrpc":"2.0","id":9,"method":"Join","params":[1,null,1]})",
         "Obj", -32602, "9"},
        {"text for date",
         R"({"jsonrpc":"2.0","id":9,"method":"Join","params":["a","2026-01-01",1]})", "Obj", -32602,
         "9"},
        {"array argument", R"({"jsonrpc":"2.0","id":10,"method":"Echo","params":[[1]]})", "Obj",
         -32602, "10"},
        {"unknown $ object", R"({"jsonrpc":"2.0","id":10,"method":"Echo","params":[{"$x":1}]})",
         "Obj", -32602, "10"},
        {"bad $date",
         R"({"jsonrpc":"2.0","id":11,"method":"Echo","params":[{"$date":"2026-02-31"}]})", "Obj",
         -32602, "11"},
        {"bad $packet",
         R"({"jsonrpc":"2.0","id":12,"method":"Echo","params":[{"$packet":{"rows":[]}}]})", "Obj",
         -32602, "12"},
        {"bad $delta",
         R"({"jsonrpc":"2.0","id":12,"method":"Echo","params":[{"$delta":{"fields":[],"changes":[{"op":"drop"}]}}]})",
         "Obj", -32602, "12"},
        {"nested over the limit", Nested(70), "Obj", -32600, "null"},
        {"conflict from handler", R"({"jsonrpc":"2.0","id":13,"method":"Conflict"})", "Obj", -32001,
         "13"},
        {"error value from handler", R"({"jsonrpc":"2.0","id":14,"method":"Refused"})", "Obj",
         -32003, "14"},
        {"plain exception", R"({"jsonrpc":"2.0","id":15,"method":"Plain"})", "Obj", -32000, "15"},
        {"foreign exception", R"({"jsonrpc":"2.0","id":16,"method":"Crash"})", "Obj", -32603, "16"},
        {"result with no JSON form", R"({"jsonrpc":"2.0","id":17,"method":"NaN"})", "Obj", -32603,
         "17"},
    };
    for (const BadCase& c : cases) {
        // Names the case in a failure message, since the assertions below share the same source
        // lines for the whole table.
        SCOPED_TRACE(c.name);
        std::string answer = Handle(c.body, c.object);
        json::value v = json::parse(answer);
        // An ASSERT leaves the whole test, not just this case. It is needed here because the
        // lookups by key below throw on anything but an object.
        ASSERT_TRUE(v.is_object()) << answer;
        EXPECT_EQ(v.at("jsonrpc"), "2.0");
        // The id is compared as JSON text, so its kind counts too: the text id a must come back as
        // "a" with its quotes, and the number 3 without any.
        EXPECT_EQ(json::serialize(v.at("id")), c.id) << answer;
        EXPECT_EQ(v.at("error").at("code").as_int64(), c.code) << answer;
        EXPECT_FALSE(v.at("error").at("message").as_string().empty());
        // A response carries either a result or an error, so an error answer must not hold a
        // result member, not even a null one.
        EXPECT_EQ(v.as_object().if_contains("result"), nullptr);
    }
}

// Whatever id a caller hands the writer, the answer stays JSON.
TEST(WireTest, AnIdThatJsonCannotHoldIsWrittenAsNull) {
    // The ids are passed as ready JSON text. The first four are not JSON values, the lone minus
    // included because it starts like a number; the last four are valid and must survive
    // unchanged.
    for (const char* id : {"Infinity", "-Infinity", "NaN", "-", "7", "-7", "\"a\"", "null"}) {
        SCOPED_TRACE(id);
        std::string out;
        AppendError(out, id, -32600, "x");
        json::value v = json::parse(out);
        std::string_view kept(id);
        bool valid = kept == "7" || kept == "-7" || kept == "\"a\"" || kept == "null";
        // Parsing the output has already shown that it is JSON; this shows that a valid id was not
        // replaced by null along the way.
        EXPECT_EQ(json::serialize(v.at("id")), valid ? kept : "null");
    }
}

// Text from a conflict or an ordinary exception is meant for the user and passes through
// unchanged. A foreign exception is answered with a fixed message instead, so its own text does
// not leave the server.
TEST_F(JsonRpcTest, MessagesReachTheUserAndInternalsDoNot) {
    // Works only for methods that fail: a successful answer has no error member, and the lookup
    // would throw and end the test.
    auto message = [&](const char* method) {
        std::string body = std::string(R"({"jsonrpc":"2.0","id":1,"method":")") + method + "\"}";
        return std::string(json::parse(Handle(body)).at("error").at("message").as_string());
    };
    EXPECT_EQ(message("Conflict"), "O registro foi alterado por outro usuário.");
    EXPECT_EQ(message("Plain"), "Banco de dados indisponível");
    EXPECT_EQ(message("Crash"), rpc::kInternalErrorMessage);
}

// Tests both sides of the limit by telling two error codes apart. Nested(60) is 62 levels, passes
// the depth check and fails only later as an argument, with -32602. Nested(63) is 65 levels, one
// over the limit of 64, and is refused as a request with -32600.
TEST_F(JsonRpcTest, NestingUpToTheLimitIsServed) {
    // The request object and params array take two levels.
    std::string answer = Handle(Nested(60), "Obj", 64);
    json::value v = json::parse(answer);
    EXPECT_EQ(v.at("error").at("code").as_int64(), -32602) << answer;  // an array is no Variant
    EXPECT_EQ(json::parse(Handle(Nested(63), "Obj", 64)).at("error").at("code"), -32600);
}

// Join puts its three arguments into one text, so the answer shows the kind each arrived with: a
// date prints between # signs and a null as Null. Comparing whole strings also fixes the member
// order and the escaping of quotes.
TEST_F(JsonRpcTest, ArgumentsArriveWithTheirKinds) {
    std::string answer = Handle(
        R"({"jsonrpc":"2.0","id":2,"method":"Join","params":["a\"b",{"$date":"2026-12-18T10:30:00"},1.5]})");
    EXPECT_EQ(answer, R"({"jsonrpc":"2.0","id":2,"result":"a\"b|#2026-12-18T10:30:00#|1.5"})");
    // An empty date travels as null, and a Date argument takes it.
    answer = Handle(R"({"jsonrpc":"2.0","id":3,"method":"Join","params":["",null,7]})");
    EXPECT_EQ(answer, R"({"jsonrpc":"2.0","id":3,"result":"|Null|7"})");
}

// A request without an id is a notification and gets no answer, even when its method fails or does
// not exist. An id that is present but null is still a request and is answered with id null.
TEST_F(JsonRpcTest, BatchesAnswerEachRequestInOrderAndNotificationsNever) {
    struct Case {
        const char* name;
        const char* body;
        const char* answer;  // "" = nothing at all
    };
    // In the mixed batch five members give four answers: the second is a notification and is
    // skipped, and the bare 5 gets an error with id null without stopping those after it. A batch
    // of one still answers as an array, and a batch holding only notifications answers with
    // nothing rather than an empty array.
    const Case cases[] = {
        {"single notification", R"({"jsonrpc":"2.0","method":"Echo","params":[1]})", ""},
        {"notification to a failing method", R"({"jsonrpc":"2.0","method":"Crash"})", ""},
        {"notification to an unknown method", R"({"jsonrpc":"2.0","method":"Nope"})", ""},
        {"batch of notifications",
         R"([{"jsonrpc":"2.0","method":"Echo"},{"jsonrpc":"2.0","method":"Echo"}])", ""},
        {"mixed batch",
         R"([{"jsonrpc":"2.0","id":1,"method":"Echo","params":["a"]},)"
         R"({"jsonrpc":"2.0","method":"Echo","params":["b"]},)"
         R"(5,)"
         R"({"jsonrpc":"2.0","id":"x","method":"Nope"},)"
         R"({"jsonrpc":"2.0","id":null,"method":"Echo","params":[true]}])",
         R"([{"jsonrpc":"2.0","id":1,"result":"a"},)"
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Requisição inválida: não é um objeto JSON-RPC."}},)"
         R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"Método não encontrado: Obj.Nope."}},)"
         R"({"jsonrpc":"2.0","id":null,"result":true}])"},
        {"batch of one", R"([{"jsonrpc":"2.0","id":9,"method":"Echo","params":[null]}])",
         R"([{"jsonrpc":"2.0","id":9,"result":null}])"},
        {"notification first",
         R"([{"jsonrpc":"2.0","method":"Echo"},{"jsonrpc":"2.0","id":2,"method":"Echo"}])",
         R"([{"jsonrpc":"2.0","id":2,"result":null}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Handle(c.body), c.answer);
    }
}

// Has a column for each of six field types and puts a null date in each fifth row, starting at row
// 0. The day is 1 + i % 28, so it stays within 1 to 28 for any row count; row 1 gets 2026-12-02,
// which a later test relies on.
std::shared_ptr<TDataPacket> SamplePacket(size_t rows) {
    auto p = std::make_shared<TDataPacket>(std::vector<TPacketField>{
        {"NRORCAEVENTO", TFieldType::String, 10},
        {"CDFILIAL", TFieldType::FixedChar, 4},
        {"VRUNIT", TFieldType::Float, 0},
        {"QTITEM", TFieldType::Integer, 0},
        {"IDATIVO", TFieldType::Boolean, 0},
        {"DTEVENTO", TFieldType::DateTime, 0},
    });
    for (size_t i = 0; i < rows; ++i) {
        p->AppendRow({Variant(std::to_string(1000000 + i)), Variant("0001"), Variant(12.5 + i),
                      Variant(static_cast<int64_t>(i)), Variant(i % 2 == 0),
                      i % 5 == 0 ? Variant() : Variant(EncodeDate(2026, 12, 1 + i % 28))});
    }
    return p;
}

// Holds one change of each kind. The first list is the row before the change and the second the
// row after it, so an insert leaves the first empty and a delete the second. The deleted row also
// carries a null.
std::shared_ptr<TDeltaPacket> SampleDelta() {
    auto d = std::make_shared<TDeltaPacket>(std::vector<TPacketField>{
        {"NRTURNO", TFieldType::String, 2}, {"QTMAOOBRA", TFieldType::Float, 0}});
    d->Add({TDeltaPacket::TOp::Insert, {}, {Variant("1"), Variant(2.0)}});
    d->Add({TDeltaPacket::TOp::Update, {Variant("1"), Variant(2.0)}, {Variant("1"), Variant(3.5)}});
    d->Add({TDeltaPacket::TOp::Delete, {Variant("2"), Variant()}, {}});
    return d;
}

// Writes the value as JSON and reads it back through a parsed document, with no request or
// response around it.
Variant ThroughWire(const Variant& v) {
    std::string text;
    AppendValue(text, v);
    return ValueFromJson(json::parse(text));
}

// The values sit where a kind or a digit is easily lost. -9007199254740993 is one past what a
// double holds exactly, so it survives only if integers never pass through a double. 1.0 has to
// come back as a float and not as the integer 1, and 5e-324 is the smallest positive double.
TEST(WireTest, ValuesRoundTripWithTheirKinds) {
    const Variant values[] = {
        Variant(),
        Variant(true),
        Variant(false),
        Variant(0),
        Variant(int64_t{-9007199254740993}),
        Variant(std::numeric_limits<int64_t>::max()),
        Variant(1.0),
        Variant(0.1),
        Variant(-1.5e300),
        Variant(5e-324),
        Variant(""),
        Variant("Manutenção da Mão de Obra"),
        Variant(std::string("quote\" backslash\\ newline\n tab\t nul\0 bell\x07", 38)),
        Variant(EncodeDateTime(2026, 12, 18, 23, 59, 58)),
        Variant(EncodeDate(1, 1, 1)),
    };
    for (const Variant& v : values) {
        SCOPED_TRACE(v.DebugString());
        Variant back = ThroughWire(v);
        // The kind is checked apart from the value, so a number that returns equal but under
        // another type still fails.
        EXPECT_EQ(back.Type(), v.Type());
        EXPECT_EQ(back, v);
    }
    // Stands outside the table because it does not come back as it went: a date without a value
    // returns as null and loses its kind.
    EXPECT_TRUE(ThroughWire(Variant(TDateTime::NoDate())).IsNull());
    // Beyond the 64-bit integers a number reads as a float.
    EXPECT_EQ(ValueFromJson(json::parse("18446744073709551615")).Type(), TVarType::Float);
}

// Sends pseudo-random bit patterns, rather than chosen numbers, through a real request body, which
// reaches large, tiny and negative values alike. The seed is fixed, so each run tests the same
// values.
TEST(WireTest, DoublesCrossTheWireBitForBit) {
    std::vector<Variant> params;
    // The generator only shifts and xors, so a zero seed would stay zero and the loop would test
    // nothing but 0.0.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    while (params.size() < 20000) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        double d;
        // Copies the bits as they are; a cast would convert the integer's value instead and reach
        // only whole numbers.
        std::memcpy(&d, &x, sizeof d);
        // Infinities and NaNs turn up among random bits but have no JSON number. Skipping them
        // means the loop runs until 20000 finite values are collected, not for 20000 rounds.
        if (std::isfinite(d))
            params.emplace_back(d);
    }
    params.emplace_back(0.011000000000000001);
    params.emplace_back(-0.0);
    std::string body;
    AppendRequest(body, "1", "m", params);
    RequestBody parsed = ParseRequestBody(body);
    ASSERT_EQ(parsed.items.size(), 1u);
    const auto& back = parsed.items[0].request.params;
    ASSERT_EQ(back.size(), params.size());
    size_t changed = 0;
    for (size_t i = 0; i < params.size(); ++i) {
        double a = params[i].AsFloat(), b = back[i].AsFloat();
        // Compares bytes because == treats -0.0 and 0.0 as equal and would miss a lost sign.
        if (std::memcmp(&a, &b, sizeof a) != 0)
            ++changed;
    }
    // One count gives one failure, however many of the 20000 or so values differ.
    EXPECT_EQ(changed, 0u);
    // Numbers with no finite value are refused, not read as infinity.
    RequestBody inf = ParseRequestBody(R"({"jsonrpc":"2.0","id":1,"method":"m","params":[1e400]})");
    EXPECT_NE(inf.error, 0);
    // A number too small for a double is one: the zero of its sign.
    RequestBody tiny =
        ParseRequestBody(R"({"jsonrpc":"2.0","id":1e-400,"method":"m","params":[1e-400,-1e-400]})");
    ASSERT_EQ(tiny.error, 0);
    ASSERT_EQ(tiny.items.size(), 1u);
    const RequestItem& item = tiny.items[0];
    ASSERT_EQ(item.error, 0) << item.message;
    // The id keeps its own text although its value rounds to zero, while the same number in params
    // becomes a double.
    EXPECT_EQ(item.request.id, "1e-400");
    ASSERT_EQ(item.request.params.size(), 2u);
    EXPECT_EQ(item.request.params[0].AsFloat(), 0.0);
    // The sign needs its own check, since 0.0 equals -0.0 in a comparison.
    EXPECT_FALSE(std::signbit(item.request.params[0].AsFloat()));
    EXPECT_TRUE(std::signbit(item.request.params[1].AsFloat()));
}

// An id goes back exactly as the caller wrote it, because passing it through a number would change
// it: the 23 digits fit no 64-bit integer, and 1.10 would turn into 1.1.
TEST(WireTest, IdsAreEchoedAsTheirOwnText) {
    RequestBody one =
        ParseRequestBody(R"({"jsonrpc":"2.0","id":12345678901234567890123,"method":"m"})");
    ASSERT_EQ(one.items.size(), 1u);
    EXPECT_EQ(one.items[0].request.id, "12345678901234567890123");
    // The ids are placed to be hard to pick out: one is text holding a dot and an e as numbers
    // may, and one comes after params that hold a number of their own. The bare 3 is not a request
    // but still takes a place, so the batch has five items and the ids below skip index 1.
    RequestBody batch = ParseRequestBody(
        R"([{"jsonrpc":"2.0","id":"x.e","method":"m"},3,{"jsonrpc":"2.0","method":"m","params":[1.5],"id":1.10},)"
        R"({"jsonrpc":"2.0","id":7,"method":"m"},{"jsonrpc":"2.0","id":-2.5e-3,"method":"m"}])");
    ASSERT_EQ(batch.items.size(), 5u);
    EXPECT_EQ(batch.items[0].request.id, "\"x.e\"");
    EXPECT_EQ(batch.items[2].request.id, "1.10");
    EXPECT_EQ(batch.items[3].request.id, "7");
    EXPECT_EQ(batch.items[4].request.id, "-2.5e-3");
    std::string answer;
    AppendResult(answer, one.items[0].request.id, Variant("OK"));
    EXPECT_EQ(answer, R"({"jsonrpc":"2.0","id":12345678901234567890123,"result":"OK"})");
}

// An error value belongs in a response's error member, and JSON has no number for infinity or NaN,
// so writing these throws instead of producing text that a reader would reject.
TEST(WireTest, ValuesWithNoJsonFormAreRefused) {
    std::string out;
    EXPECT_THROW(AppendValue(out, Variant::Error(-32000, "x")), EWireError);
    EXPECT_THROW(AppendValue(out, Variant(std::numeric_limits<double>::infinity())), EWireError);
    EXPECT_THROW(AppendValue(out, Variant(std::numeric_limits<double>::quiet_NaN())), EWireError);
}

TEST(WireTest, PacketsAndChangeLogsRoundTrip) {
    auto packet = SamplePacket(50);
    Variant back = ThroughWire(Variant(std::shared_ptr<const TDataPacket>(packet)));
    ASSERT_TRUE(back.IsPacket());
    // Packets are compared by their encoded text, which covers fields and rows at once. The two
    // checks below look at the decoded packet itself, so a loss that both encodings shared would
    // still show.
    EXPECT_EQ(EncodePacket(*back.AsPacket()), EncodePacket(*packet));
    EXPECT_EQ(back.AsPacket()->RowCount(), 50u);
    // Row 1, column 5 is DTEVENTO, with day 1 + 1 % 28 = 2.
    EXPECT_EQ(back.AsPacket()->Value(1, 5), Variant(EncodeDate(2026, 12, 2)));

    auto delta = SampleDelta();
    Variant dback = ThroughWire(Variant(std::shared_ptr<const TDeltaPacket>(delta)));
    ASSERT_TRUE(dback.IsDelta());
    EXPECT_EQ(EncodeDelta(*dback.AsDelta()), EncodeDelta(*delta));
}

// Separates two kinds of failure. An error the server reports is a valid answer and comes back as
// an error value, shown as !code message!. An answer that breaks the protocol or belongs to
// another call throws. An error with id null is accepted, since a server that could not read the
// request cannot name its id.
TEST(WireTest, ResponsesDecodeToResultsAndErrorValues) {
    struct Case {
        const char* name;
        const char* body;
        const char* expect;  // DebugString, or nullptr when refused
    };
    const Case cases[] = {
        {"text result", R"({"jsonrpc":"2.0","id":7,"result":"OK"})", "'OK'"},
        {"null result", R"({"jsonrpc":"2.0","id":7,"result":null})", "Null"},
        {"date result", R"({"jsonrpc":"2.0","id":7,"result":{"$date":"2026-12-18T00:00:00"}})",
         "#2026-12-18T00:00:00#"},
        {"application error",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32002,"message":"Bloqueado"}})",
         "!-32002 Bloqueado!"},
        {"error with id null",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
         "!-32700 Parse error!"},
        {"another id", R"({"jsonrpc":"2.0","id":8,"result":"OK"})", nullptr},
        {"an error for another id", R"({"jsonrpc":"2.0","id":8,"error":{"code":1,"message":"x"}})",
         nullptr},
        {"no result", R"({"jsonrpc":"2.0","id":7})", nullptr},
        {"no version", R"({"id":7,"result":1})", nullptr},
        {"error without code", R"({"jsonrpc":"2.0","id":7,"error":{"message":"x"}})", nullptr},
        {"not JSON", "<html>", nullptr},
        {"a batch", R"([{"jsonrpc":"2.0","id":7,"result":1}])", nullptr},
        {"result not a value", R"({"jsonrpc":"2.0","id":7,"result":[1,2]})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expect == nullptr) {
            EXPECT_THROW(ParseResponseBody(c.body, 7), EWireError);
        } else {
            EXPECT_EQ(ParseResponseBody(c.body, 7).DebugString(), c.expect);
        }
    }
}

// The answers of a batch of calls 7 and 9, in the order of the calls
// whatever order they came in; anything that does not answer exactly those
// calls is refused.
TEST(WireTest, BatchResponsesDecodeInTheOrderOfTheCalls) {
    struct Case {
        const char* name;
        const char* body;
        const char* expect;  // the DebugStrings joined by " ; ", or nullptr when refused
    };
    // A single error object with id null stands for the whole batch and is repeated for each call,
    // so two ids give the same error twice. Inside the array the same null id is refused, because
    // it cannot be matched to a call. Repeated, missing and unknown ids are refused as well.
    const Case cases[] = {
        {"in order",
         R"([{"jsonrpc":"2.0","id":7,"result":"OK"},{"jsonrpc":"2.0","id":9,"result":""}])",
         "'OK' ; ''"},
        {"in the other order",
         R"([{"jsonrpc":"2.0","id":9,"result":"Paulo"},{"jsonrpc":"2.0","id":7,"result":"GERADA"}])",
         "'GERADA' ; 'Paulo'"},
        {"one of them an error",
         R"([{"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"Falha"}},)"
         R"({"jsonrpc":"2.0","id":9,"result":""}])",
         "!-32000 Falha! ; ''"},
        {"the batch refused whole",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Lote inválido"}})",
         "!-32600 Lote inválido! ; !-32600 Lote inválido!"},
        {"a call not answered", R"([{"jsonrpc":"2.0","id":7,"result":"OK"}])", nullptr},
        {"a call answered twice",
         R"([{"jsonrpc":"2.0","id":7,"result":"OK"},{"jsonrpc":"2.0","id":7,"result":"OK"}])",
         nullptr},
        {"an answer to another call",
         R"([{"jsonrpc":"2.0","id":7,"result":"OK"},{"jsonrpc":"2.0","id":8,"result":""}])",
         nullptr},
        {"an answer with id null",
         R"([{"jsonrpc":"2.0","id":7,"result":"OK"},)"
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"x"}}])",
         nullptr},
        {"a single answer", R"({"jsonrpc":"2.0","id":7,"result":"OK"})", nullptr},
        {"a member that is no answer", R"([{"jsonrpc":"2.0","id":7,"result":"OK"},3])", nullptr},
        {"not JSON", "[{", nullptr},
    };
    // The order here sets the order of the results: the answer to 7 comes first even when the
    // server sent 9 first.
    const int64_t ids[] = {7, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expect == nullptr) {
            EXPECT_THROW(ParseBatchResponseBody(c.body, ids), EWireError);
            continue;
        }
        std::string got;
        for (const Variant& v : ParseBatchResponseBody(c.body, ids))
            got += (got.empty() ? "" : " ; ") + v.DebugString();
        EXPECT_EQ(got, c.expect);
    }
}

// A packet answer is read by the packet decoder when it comes in the
// server's own compact form, and through the document otherwise; both give
// the same packet, and nothing else slips through the shortcut.
TEST(WireTest, PacketAnswersDecodeAlikeByEitherPath) {
    std::string packet = EncodePacket(*SamplePacket(20));
    const std::string compact = R"({"jsonrpc":"2.0","id":7,"result":{"$packet":)" + packet + "}}";
    // The same answer with blanks between the members: valid JSON, but not the compact form, so it
    // has to go through the document.
    const std::string spaced =
        R"({ "jsonrpc": "2.0", "id": 7, "result": { "$packet": )" + packet + " } }";
    for (const std::string& body : {compact, spaced}) {
        Variant v = ParseResponseBody(body, 7);
        ASSERT_TRUE(v.IsPacket());
        EXPECT_EQ(EncodePacket(*v.AsPacket()), packet);
    }
    // These begin like a compact packet answer and go wrong later: an error member beside the
    // result, an unknown field type, one closing brace too many and one too few. A shortcut that
    // looked only at the opening would accept some of them.
    const std::string refused[] = {
        // Something after the packet inside the answer.
        R"({"jsonrpc":"2.0","id":7,"result":{"$packet":)" + packet +
            R"(},"error":{"code":1,"message":"x"}})",
        // A packet that is not one.
        R"({"jsonrpc":"2.0","id":7,"result":{"$packet":{"fields":[{"name":"A","type":"blob"}],"rows":[]}}})",
        R"({"jsonrpc":"2.0","id":7,"result":{"$packet":{"fields":[],"rows":[]}} }})",
        // Cut short.
        compact.substr(0, compact.size() - 3) + "}}",
    };
    for (const std::string& body : refused) {
        // Shows only the last 80 bytes, because the packet makes some bodies long and most of them
        // go wrong near the end.
        SCOPED_TRACE(body.substr(body.size() > 80 ? body.size() - 80 : 0));
        EXPECT_THROW(ParseResponseBody(body, 7), EWireError);
    }
}

TEST(WireTest, RequestsEncodeAndParseBack) {
    std::vector<Variant> params{Variant("0001"), Variant(EncodeDate(2026, 1, 31)), Variant(),
                                Variant(3),
                                Variant(std::shared_ptr<const TDeltaPacket>(SampleDelta()))};
    std::string body;
    // The id is passed as JSON text, so 41 is written as a number; a text id would need its quotes
    // inside the string.
    AppendRequest(body, "41", "SetMaoObra", params);
    RequestBody parsed = ParseRequestBody(body);
    ASSERT_EQ(parsed.error, 0) << parsed.message;
    ASSERT_EQ(parsed.items.size(), 1u);
    const Request& r = parsed.items[0].request;
    EXPECT_EQ(r.id, "41");
    EXPECT_EQ(r.method, "SetMaoObra");
    ASSERT_EQ(r.params.size(), params.size());
    // Stops before the last argument, the change log, which is compared by its encoded text below.
    for (size_t i = 0; i + 1 < params.size(); ++i) EXPECT_EQ(r.params[i], params[i]);
    EXPECT_EQ(EncodeDelta(*r.params[4].AsDelta()), EncodeDelta(*params[4].AsDelta()));

    std::string note;
    // An empty id makes a notification: the id member is left out altogether, and the parser
    // recognises the request by its absence.
    AppendRequest(note, "", "Echo", {});
    EXPECT_EQ(note, R"({"jsonrpc":"2.0","method":"Echo","params":[]})");
    EXPECT_TRUE(ParseRequestBody(note).items[0].request.IsNotification());
}

// Every split of a request into two reads gives the same answer: the HTTP
// parser waits for the rest, the codec only ever sees whole bodies.
TEST_F(JsonRpcTest, HttpRequestSplitAtEveryByte) {
    namespace http = boost::beast::http;
    std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"Join","params":["Mão",{"$date":"2026-12-18T00:00:00"},2]})";
    // Content-Length counts bytes, and size() gives bytes, so the two-byte ã in the body is
    // counted correctly.
    std::string request =
        "POST /rpc/Obj HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string expected = Handle(body);
    // Makes sure the reference is a success; otherwise the loop could pass by comparing one error
    // with the same error.
    ASSERT_NE(expected.find("\"result\""), std::string::npos) << expected;
    // Both ends are included: a cut of 0 feeds an empty first read, and a cut at the full size
    // leaves nothing for the second.
    for (size_t cut = 0; cut <= request.size(); ++cut) {
        http::request_parser<http::string_body> parser;
        // Without this the parser stops once the header is complete, and one call would not go on
        // into the body.
        parser.eager(true);
        boost::beast::error_code ec;
        size_t used = parser.put(boost::asio::buffer(request.data(), cut), ec);
        // Only says that the buffer ended in the middle of an element. It is expected at most
        // cuts, so it is cleared before the check for real errors.
        if (ec == http::error::need_more)
            ec = {};
        ASSERT_FALSE(ec) << "cut " << cut << ": " << ec.message();
        // Starts from what the parser consumed, not from the cut. Bytes of an unfinished element
        // are left unconsumed and have to be offered again together with those that follow.
        std::string rest = request.substr(used);
        while (!parser.is_done() && !rest.empty()) {
            size_t n = parser.put(boost::asio::buffer(rest), ec);
            if (ec == http::error::need_more)
                ec = {};
            ASSERT_FALSE(ec) << "cut " << cut << ": " << ec.message();
            // No progress with all remaining bytes on offer would repeat forever; leaving the loop
            // lets the check below report the cut instead.
            if (n == 0)
                break;
            rest.erase(0, n);
        }
        ASSERT_TRUE(parser.is_done()) << "cut " << cut;
        EXPECT_EQ(parser.get().target(), "/rpc/Obj");
        EXPECT_EQ(Handle(parser.get().body()), expected) << "cut " << cut;
    }
}

// Every prefix of a body is refused as a parse error, never answered.
TEST_F(JsonRpcTest, TruncatedBodiesAreParseErrors) {
    std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"Echo","params":[{"$date":"2026-12-18T00:00:00"}]})";
    // Stops one short of the full size, since the whole body is valid. The cuts run from the empty
    // body to one that lacks only its final brace.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        json::value v = json::parse(Handle(body.substr(0, cut)));
        EXPECT_EQ(v.at("error").at("code"), -32700) << "cut " << cut;
    }
}

}  // namespace
}  // namespace orcev::rpc
