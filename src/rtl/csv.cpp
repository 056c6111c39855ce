#include "rtl/csv.h"

namespace orcev {

void TCsvWriter::Field(std::string_view text) {
    if (rowStarted_)
        text_ += separator_;
    rowStarted_ = true;
    const char special[] = {separator_, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string_view::npos) {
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
