// Text read from a database (DatabaseTextToUtf8): UTF-8 stays as it is;
// anything else is read as Windows-1252, one character per byte, against
// the C library's own table of that code page (its five undefined bytes
// are the control characters of the same number). The result is always
// UTF-8, and converting it again changes nothing.

#include <iconv.h>

#include <array>
#include <string>

#include "fuzz_check.h"
#include "rtl/utf8.h"

namespace {

// UTF-8 of each byte, read as Windows-1252 by iconv.
std::array<std::string, 256> ReferenceTable() {
    std::array<std::string, 256> table;
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* inp = &in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) {
            // Undefined in the code page: U+0080 to U+009F, as Windows does.
            FUZZ_CHECK(b >= 0x80 && b <= 0x9f);
            table[b] = {static_cast<char>(0xc2), static_cast<char>(b)};
        } else {
            table[b].assign(out, outp);
        }
    }
    iconv_close(cd);
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    static const std::array<std::string, 256> table = ReferenceTable();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string out = DatabaseTextToUtf8(text);
    FUZZ_CHECK(Utf8IsValid(out));
    FUZZ_CHECK(DatabaseTextToUtf8(out) == out);
    if (Utf8IsValid(text)) {
        FUZZ_CHECK(out == text);
        return 0;
    }
    std::string expected;
    for (unsigned char c : text) expected += table[c];
    FUZZ_CHECK(out == expected);
    FUZZ_CHECK(Windows1252ToUtf8(text) == expected);
    FUZZ_CHECK(Utf8Length(out) == size);
    return 0;
}
