/*
 * Writes JSON string literals at the end of a caller's text. Bytes that need no escape are copied
 * in runs, and each escape closes one run and opens the next. A date's ISO text goes straight
 * between quotes, without the escaping or the UTF-8 check.
 */
#include "rtl/jsonwriter.h"

#include "rtl/exceptions.h"
#include "rtl/utf8.h"

namespace orcev {

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    size_t run = 0;  // start of the run of bytes that need no escape
    bool ascii = true;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            // ASCII is already valid UTF-8, so only a text with a byte from 0x80 up pays for the
            // check after the loop.
            ascii = ascii && c < 0x80;
            continue;
        }
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                // Control characters lie below 0x20, so two hex digits are enough: 0x1F ends as
                // 1f.
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    // A text that is not UTF-8 would make the whole document unreadable.
    if (!ascii && !Utf8IsValid(text))
        throw EConvertError("Texto que não é UTF-8 válido não pode ser enviado: \"" +
                            Utf8Left(text, 40) + "\"");
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void AppendJsonDate(std::string& out, TDateTime value) {
    out += '"';
    AppendDateTimeISO(out, value);
    out += '"';
}

}  // namespace orcev
