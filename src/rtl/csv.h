#pragma once

#include <string>
#include <string_view>

namespace orcev {

// The text of a CSV file as spreadsheets read it: fields separated by one
// character, rows ended by CR LF, a field quoted when it holds the
// separator, a quote, a CR or an LF, with its quotes written twice. The
// writer only joins texts: what a field says (its decimal separator, its
// date form) is the caller's.
class TCsvWriter {
public:
    explicit TCsvWriter(char separator = ';') : separator_(separator) {}

    // The UTF-8 byte-order mark, which tells a spreadsheet the file's
    // encoding. Write it first, once.
    void ByteOrderMark() { text_ += "\xEF\xBB\xBF"; }

    void Field(std::string_view text);
    void EndRow();

    const std::string& Text() const { return text_; }
    std::string Take() { return std::move(text_); }
    void Reserve(size_t bytes) { text_.reserve(bytes); }

private:
    std::string text_;
    char separator_;
    bool rowStarted_ = false;
};

}  // namespace orcev
