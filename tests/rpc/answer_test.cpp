// The client's short answer reader and its buffer, without sockets.

#include "rpc/answer.h"

#include <gtest/gtest.h>

#include "rpc/buffer.h"

namespace orcev::rpc {
namespace {

// "status length keep-alive" of a plain head, "other" or "more".
std::string Render(AnswerHeadParser& p, std::string_view received) {
    switch (p.Parse(received)) {
        case AnswerHeadParser::State::NeedMore:
            return "more";
        case AnswerHeadParser::State::Other:
            return "other";
        case AnswerHeadParser::State::Plain:
            break;
    }
    return std::to_string(p.Head().status) + " " + std::to_string(p.Head().length) +
           (p.Head().keep_alive ? " keep" : " close") + " @" + std::to_string(p.HeadSize());
}

// An answer split at every byte reads the same: more until the blank line
// has come whole, then the head, whatever came after it.
TEST(AnswerHeadParserTest, SplitAtEveryByteReadsTheSameHead) {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
        "Connection: keep-alive\r\n\r\n{\"result\":1}HTTP/1.1 200";
    const size_t head = answer.find("\r\n\r\n") + 4;
    for (size_t split = 0; split <= answer.size(); ++split) {
        SCOPED_TRACE(split);
        AnswerHeadParser p(64 * 1024, 1 << 20);
        std::string first = Render(p, std::string_view(answer).substr(0, split));
        if (split < head) {
            EXPECT_EQ(first, "more");
            EXPECT_EQ(Render(p, answer), "200 12 keep @" + std::to_string(head));
        } else {
            EXPECT_EQ(first, "200 12 keep @" + std::to_string(head));
        }
        // Settled: more bytes change nothing until Reset.
        EXPECT_EQ(Render(p, answer + "x"), "200 12 keep @" + std::to_string(head));
    }
}

TEST(AnswerHeadParserTest, OnlyThePlainFormIsReadTheRestGoesToTheFullParser) {
    const struct {
        const char* name;
        std::string head;  // without the blank line
        const char* expect;
    } cases[] = {
        {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 5", "200 5 keep"},
        {"error status", "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 9", "413 9 keep"},
        {"close, any case", "HTTP/1.1 200 OK\r\ncontent-length: 0\r\nCONNECTION: Close",
         "200 0 close"},
        {"blanks around values", "HTTP/1.1 200 OK\r\nContent-Length: \t7 ", "200 7 keep"},
        {"no length", "HTTP/1.1 200 OK\r\nConnection: close", "other"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5", "other"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5", "other"},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 5", "other"},
        {"interim status", "HTTP/1.1 100 Continue\r\nContent-Length: 5", "other"},
        {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 0", "other"},
        {"length not digits", "HTTP/1.1 200 OK\r\nContent-Length: 5x", "other"},
        {"length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 2000000", "other"},
        {"field without colon", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nBroken", "other"},
        {"control byte in a value", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX: a\x01", "other"},
        {"other Connection value", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: up",
         "other"},
    };
    for (const auto& c : cases) {
        AnswerHeadParser p(64 * 1024, 1 << 20);
        std::string got = Render(p, c.head + "\r\n\r\n");
        EXPECT_EQ(got.substr(0, got.find(" @")), c.expect) << c.name;
    }
    // A head that never ends is left to the full parser once it passes the
    // limit.
    AnswerHeadParser p(64, 1 << 20);
    EXPECT_EQ(Render(p, "HTTP/1.1 200 OK\r\nX: " + std::string(40, 'a')), "more");
    EXPECT_EQ(Render(p, "HTTP/1.1 200 OK\r\nX: " + std::string(60, 'a')), "other");
}

TEST(AnswerHeadParserTest, PlainTextResultIsTheLockQueriesAnswerOnly) {
    const struct {
        std::string body;
        const char* text;  // nullptr: for the JSON-RPC decoder
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":7,"result":"GERADA"})", "GERADA"},
        {R"({"jsonrpc":"2.0","id":7,"result":""})", ""},
        {R"({"jsonrpc":"2.0","id":8,"result":"OK"})", nullptr},
        {R"({"jsonrpc":"2.0","id":7,"result":"M\u00e3o"})", nullptr},
        {"{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":\"Mão\"}", nullptr},
        {R"({"jsonrpc":"2.0","id":7,"result":1})", nullptr},
        {R"({"jsonrpc":"2.0","id":7,"error":{"code":1,"message":"x"}})", nullptr},
    };
    for (const auto& c : cases) {
        Variant v;
        bool plain = ReadPlainTextResult(c.body, "7", v);
        EXPECT_EQ(plain, c.text != nullptr) << c.body;
        if (plain && c.text) {
            EXPECT_EQ(v.AsString(), c.text);
        }
    }
}

TEST(BufferTest, RegionsGrowMoveAndTakeAHeadInFront) {
    Buffer b(8);
    EXPECT_EQ(b.PrependableBytes(), 8u);
    b.Append("body");
    b.Prepend("head:");
    EXPECT_EQ(b.Readable(), "head:body");
    b.Retrieve(5);
    EXPECT_EQ(b.Readable(), "body");
    // Room is made by moving the readable bytes to the front before growing.
    b.EnsureWritable(b.WritableBytes() + 3);
    EXPECT_EQ(b.Readable(), "body");
    EXPECT_EQ(b.PrependableBytes(), 8u);
    std::string big(100000, 'x');
    b.Append(big);
    EXPECT_EQ(b.ReadableBytes(), 100004u);
    b.RetrieveAll();
    EXPECT_EQ(b.ReadableBytes(), 0u);
    EXPECT_EQ(b.PrependableBytes(), 8u);
    b.Shrink(1024);
    EXPECT_EQ(b.WritableBytes(), 0u);
    b.Append("again");
    b.Prepend("x");
    EXPECT_EQ(b.Readable(), "xagain");

    // An answer of a known length grows the buffer to that length, not to
    // twice what it held (a list of many megabytes would keep the rest).
    Buffer answer;
    answer.Append(std::string(1000, 'a'));
    answer.EnsureWritableExact(10);
    EXPECT_EQ(answer.WritableBytes(), 10u);
    answer.Retrieve(990);
    answer.EnsureWritableExact(500);  // room made by moving the ten bytes
    EXPECT_EQ(answer.Readable(), std::string(10, 'a'));
    EXPECT_GE(answer.WritableBytes(), 500u);
}

}  // namespace
}  // namespace orcev::rpc
