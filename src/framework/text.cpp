#include "framework/text.h"

namespace orcev {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool EmptyString(std::string_view text) {
    return TrimBlanks(text).empty();
}

std::string Ajusta(std::string_view text, int width) {
    std::string_view code = TrimBlanks(text);
    if (code.empty())
        return {};
    for (char c : code) {
        if (c < '0' || c > '9')
            return std::string(code);
    }
    std::string out;
    if (width > 0 && code.size() < static_cast<size_t>(width))
        out.assign(static_cast<size_t>(width) - code.size(), '0');
    out.append(code);
    return out;
}

std::string PictPess(std::string_view kind) {
    std::string_view k = TrimBlanks(kind);
    if (k == "F" || k == "f")
        return "999.999.999-99;0;_";
    if (k == "J" || k == "j")
        return "99.999.999/9999-99;0;_";
    return {};
}

}  // namespace orcev
