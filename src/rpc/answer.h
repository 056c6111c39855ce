#pragma once

// The client's short reader of the answers this system's server writes:
// pure functions over the bytes received, no sockets. An answer in any
// other form, well formed or not, is left to the full HTTP parser, which
// also words what is wrong with it.
//
// Thread-safety: a parser belongs to one connection; the functions are
// pure.

#include <cstddef>
#include <string_view>

#include "rtl/variant.h"

namespace orcev::rpc {

// The head of an answer as the server writes it: HTTP/1.1, a status with a
// body, one Content-Length, at most a plain Connection field, no transfer
// coding.
struct PlainHead {
    unsigned status = 0;
    size_t length = 0;  // of the body
    bool keep_alive = true;
};

// Finds and reads an answer's head in the bytes received so far, however
// they were split: call Parse with the answer's bytes from its first one,
// again with more each time it answers NeedMore. Once it answers Plain or
// Other it keeps that answer until Reset().
class AnswerHeadParser {
public:
    enum class State { NeedMore, Plain, Other };

    AnswerHeadParser(size_t max_head_bytes, size_t max_body_bytes)
        : max_head_(max_head_bytes), max_body_(max_body_bytes) {}

    State Parse(std::string_view received);
    // REQUIRES: the last Parse answered Plain.
    const PlainHead& Head() const { return head_; }
    // The head's bytes, blank line included. REQUIRES: Plain.
    size_t HeadSize() const { return head_size_; }
    void Reset();

private:
    size_t max_head_, max_body_;
    State state_ = State::NeedMore;
    size_t searched_ = 0;  // bytes already searched for the blank line
    size_t head_size_ = 0;
    PlainHead head_;
};

// Reads a head whose lines are `head` (the blank line not included). false
// when it is not of the plain form.
bool ReadPlainHead(std::string_view head, size_t max_body_bytes, PlainHead& out);

// {"jsonrpc":"2.0","id":ID,"result":"TEXT"} with a text of printable ASCII
// that needs no escape: the lock queries' answer. false for anything else,
// which is for the JSON-RPC decoder.
bool ReadPlainTextResult(std::string_view body, std::string_view id, Variant& out);

}  // namespace orcev::rpc
