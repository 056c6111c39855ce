/*
 * Recognises one plain form of HTTP/1.1 answer and of JSON-RPC text result, and turns down the
 * rest. A false or State::Other therefore means "not the plain form", not that the answer is
 * malformed. AnswerHeadParser::Parse is given everything received so far, waits for the blank line
 * and passes the head to ReadPlainHead; its verdict then stands until Reset. ReadPlainTextResult
 * checks a body on its own, by comparing bytes.
 */
#include "rpc/answer.h"

namespace orcev::rpc {

namespace {

// The characters HTTP allows in a field name. A space is not among them, so "Name : x" and folded
// lines are refused.
bool IsTokenChar(char ch) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))
        return true;
    switch (ch) {
        case '!':
        case '#':
        case '$':
        case '%':
        case '&':
        case '\'':
        case '*':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
}

// Field values and the reason phrase: visible characters, spaces, tabs and
// bytes over 127.
bool IsValueText(std::string_view text) {
    for (char ch : text) {
        // Where char is signed, bytes over 127 would be negative and fall under 0x20; the cast
        // keeps them allowed.
        auto u = static_cast<unsigned char>(ch);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// REQUIRES: `lower` in lower case ASCII.
bool EqualsNoCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ch = a[i];
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != lower[i])
            return false;
    }
    return true;
}

// The result still points into the caller's buffer; a value of blanks alone becomes empty.
std::string_view TrimSpace(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

}  // namespace

// Expects the head without its closing blank line. `out` may be partly filled when the answer is
// false, so use it only after true.
bool ReadPlainHead(std::string_view head, size_t max_body_bytes, PlainHead& out) {
    size_t eol = head.find("\r\n");
    std::string_view line = head.substr(0, eol);
    // In "HTTP/1.1 200 OK" the code takes positions 9 to 11, position 12 is a space and the reason
    // starts at 13. It may be empty, hence the least size of 13.
    if (line.size() < 13 || line.substr(0, 9) != "HTTP/1.1 " || line[12] != ' ')
        return false;
    unsigned status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        status = status * 10 + static_cast<unsigned>(line[i] - '0');
    }
    // Answers below 200, 204 and 304 carry no body, so they do not fit the length rule used here.
    if (status < 200 || status == 204 || status == 304 || !IsValueText(line.substr(13)))
        return false;
    bool have_length = false, have_connection = false;
    while (eol != std::string_view::npos) {
        size_t start = eol + 2;
        // `eol` is the line end before the field and then the one after it; npos marks the last
        // field and ends the loop.
        eol = head.find("\r\n", start);
        std::string_view field =
            head.substr(start, eol == std::string_view::npos ? eol : eol - start);
        size_t colon = field.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return false;
        std::string_view name = field.substr(0, colon);
        for (char ch : name)
            if (!IsTokenChar(ch))
                return false;
        std::string_view value = field.substr(colon + 1);
        if (!IsValueText(value))
            return false;
        value = TrimSpace(value);
        if (EqualsNoCase(name, "content-length")) {
            // A second length is refused even if it is equal. Twelve digits keep the value under
            // 10^12, well within a 64-bit size_t.
            if (have_length || value.empty() || value.size() > 12)
                return false;
            size_t length = 0;
            for (char ch : value) {
                if (ch < '0' || ch > '9')
                    return false;
                length = length * 10 + static_cast<size_t>(ch - '0');
            }
            if (length > max_body_bytes)
                return false;
            out.length = length;
            have_length = true;
        } else if (EqualsNoCase(name, "connection")) {
            if (have_connection)
                return false;
            if (EqualsNoCase(value, "close"))
                out.keep_alive = false;
            else if (!EqualsNoCase(value, "keep-alive"))
                return false;
            have_connection = true;
        } else if (EqualsNoCase(name, "transfer-encoding")) {
            // With a transfer coding, Content-Length would not tell where the body ends.
            return false;
        }
    }
    out.status = status;
    return have_length;
}

bool ReadPlainTextResult(std::string_view body, std::string_view id, Variant& out) {
    constexpr std::string_view kHead = "{\"jsonrpc\":\"2.0\",\"id\":";
    constexpr std::string_view kResult = ",\"result\":\"";
    constexpr std::string_view kTail = "\"}";
    // Guarantees that the tail's two bytes remain once the front parts are removed, so the
    // subtraction for the tail cannot wrap.
    if (body.size() < kHead.size() + id.size() + kResult.size() + kTail.size())
        return false;
    if (body.substr(0, kHead.size()) != kHead)
        return false;
    body.remove_prefix(kHead.size());
    // The id is compared as raw JSON text. Id 7 does not match a body with 70, since the 0 then
    // stands where the result part must begin.
    if (body.substr(0, id.size()) != id)
        return false;
    body.remove_prefix(id.size());
    if (body.substr(0, kResult.size()) != kResult)
        return false;
    body.remove_prefix(kResult.size());
    if (body.substr(body.size() - kTail.size()) != kTail)
        return false;
    body.remove_suffix(kTail.size());
    for (char ch : body) {
        auto u = static_cast<unsigned char>(ch);
        // With quotes and backslashes refused, the text needs no unescaping and cannot hide a
        // further member: a","x":"b fails at its first quote.
        if (u < 0x20 || u >= 0x7f || ch == '"' || ch == '\\')
            return false;
    }
    out = Variant(std::string(body));
    return true;
}

AnswerHeadParser::State AnswerHeadParser::Parse(std::string_view received) {
    // `received` must start at the same first byte on each call and only grow, as the search
    // resumes from `searched_`. If 100 bytes ended in the first three of the blank line's four,
    // the next search starts at 97 and finds it.
    if (state_ != State::NeedMore)
        return state_;
    // The blank line may straddle what was searched and what came since.
    size_t end = received.find("\r\n\r\n", searched_ >= 3 ? searched_ - 3 : 0);
    if (end == std::string_view::npos) {
        searched_ = received.size();
        if (received.size() > max_head_)
            state_ = State::Other;
        return state_;
    }
    // Counts the blank line's four bytes, so the body starts at this offset.
    head_size_ = end + 4;
    state_ = ReadPlainHead(received.substr(0, end), max_body_, head_) ? State::Plain : State::Other;
    return state_;
}

// Needed before the next answer. The head is put back to its defaults because ReadPlainHead writes
// keep_alive only for "close", and an old value would otherwise carry over.
void AnswerHeadParser::Reset() {
    state_ = State::NeedMore;
    searched_ = 0;
    head_size_ = 0;
    head_ = PlainHead();
}

}  // namespace orcev::rpc
