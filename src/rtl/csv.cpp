#include "rtl/csv.h"

namespace orcev {

void TCsvWriter::Field(std::string_view text) {
    if (rowStarted_)
        text_ += separator_;
    rowStarted_ = true;
    // One pass over the text (find_first_of with a set searches the text
    // once for each of its characters).
    bool quoted = false;
    for (char c : text)
        if (c == separator_ || c == '"' || c == '\r' || c == '\n') {
            quoted = true;
            break;
        }
    if (!quoted) {
        text_ += text;
        return;
    }
    text_ += '"';
    for (char c : text) {
        if (c == '"')
            text_ += '"';
        text_ += c;
    }
    text_ += '"';
}

void TCsvWriter::EndRow() {
    text_ += "\r\n";
    rowStarted_ = false;
}

}  // namespace orcev
