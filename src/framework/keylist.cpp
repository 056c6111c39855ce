/*
 * Writes codes as a quoted, comma-separated text and reads such a text back. SplitKeyList moves a
 * single index from left to right and hands over its result only once the whole text has been
 * read, and IsKeyList builds on it.
 */
#include "framework/keylist.h"

namespace orcev {

std::string FormatKeyList(const std::vector<std::string>& codes) {
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.push_back('\'');
        for (char c : codes[i]) {
            if (c == '\'')
                out.push_back('\'');
            out.push_back(c);
        }
        out.push_back('\'');
    }
    return out;
}

bool SplitKeyList(std::string_view list, std::vector<std::string>& codes) {
    codes.clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    };
    skipBlanks();
    // A text that is empty or only blanks is a valid list of no codes.
    if (i == list.size())
        return true;
    std::vector<std::string> out;
    while (true) {
        if (i >= list.size() || list[i] != '\'')
            return false;
        ++i;
        std::string code;
        while (true) {
            if (i >= list.size())
                return false;
            if (list[i] == '\'') {
                // A quote followed by another belongs to the code, so both are consumed at once; a
                // single one closes it. Thus 'A''B' reads as A'B.
                if (i + 1 < list.size() && list[i + 1] == '\'') {
                    code.push_back('\'');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            code.push_back(list[i++]);
        }
        out.push_back(std::move(code));
        skipBlanks();
        if (i == list.size())
            break;
        if (list[i] != ',')
            return false;
        // The loop now demands an opening quote, so a trailing comma makes the list invalid.
        ++i;
        skipBlanks();
    }
    codes = std::move(out);
    return true;
}

bool IsKeyList(std::string_view list) {
    std::vector<std::string> codes;
    if (!SplitKeyList(list, codes))
        return false;
    for (const std::string& code : codes)
        if (code.empty())
            return false;
    return true;
}

}  // namespace orcev
