// The UTF-8 helpers against a reference decoder written from the table of
// well-formed byte sequences, and the caret delete against a cut of the
// character's own bytes.

#include <vector>

#include "data/packet.h"
#include "data/packet_json.h"
#include "fuzz_check.h"
#include "rtl/exceptions.h"
#include "rtl/utf8.h"

namespace {

// Lengths of the characters of s as the helpers count them: a well-formed
// sequence is one character, any other byte one of its own.
std::vector<size_t> ReferenceSpans(std::string_view s, bool& valid) {
    std::vector<size_t> spans;
    valid = true;
    for (size_t i = 0; i < s.size();) {
        auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
        auto in = [&](size_t k, int lo, int hi) {
            return i + k < s.size() && b(k) >= lo && b(k) <= hi;
        };
        size_t n = 0;
        if (b(0) <= 0x7F)
            n = 1;
        else if (b(0) >= 0xC2 && b(0) <= 0xDF && in(1, 0x80, 0xBF))
            n = 2;
        else if (b(0) == 0xE0 && in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF))
            n = 3;
        else if (((b(0) >= 0xE1 && b(0) <= 0xEC) || b(0) == 0xEE || b(0) == 0xEF) &&
                 in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF))
            n = 3;
        else if (b(0) == 0xED && in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF))
            n = 3;
        else if (b(0) == 0xF0 && in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF))
            n = 4;
        else if (b(0) >= 0xF1 && b(0) <= 0xF3 && in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) &&
                 in(3, 0x80, 0xBF))
            n = 4;
        else if (b(0) == 0xF4 && in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF))
            n = 4;
        if (n == 0) {
            valid = false;
            n = 1;
        }
        spans.push_back(n);
        i += n;
    }
    return spans;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    fuzz::TInput in{data, size};
    const size_t caret = in.Byte() % 16, sel = in.Byte() % 8;
    const bool back = in.Byte() & 1;
    const std::string s(in.Text());

    bool valid;
    const std::vector<size_t> spans = ReferenceSpans(s, valid);
    FUZZ_CHECK(Utf8IsValid(s) == valid);
    FUZZ_CHECK(Utf8Length(s) == spans.size());
    const std::u32string wide = Utf8ToUtf32(s);
    FUZZ_CHECK(wide.size() == spans.size());
    if (valid)
        FUZZ_CHECK(Utf32ToUtf8(wide) == s);
    FUZZ_CHECK(Utf8IsValid(Utf32ToUtf8(wide)));

    std::vector<size_t> starts{0};
    for (size_t n : spans) starts.push_back(starts.back() + n);
    for (size_t k = 0; k <= spans.size() + 1; ++k)
        FUZZ_CHECK(Utf8Offset(s, k) == starts[std::min(k, spans.size())]);
    FUZZ_CHECK(Utf8Left(s, caret) + s.substr(Utf8Offset(s, caret)) == s);
    FUZZ_CHECK(Utf8Copy(s, static_cast<ptrdiff_t>(caret) + 1, static_cast<ptrdiff_t>(sel)) ==
               Utf8Left(std::string_view(s).substr(Utf8Offset(s, caret)), sel));

    // The caret delete cuts whole characters and leaves every other byte.
    const size_t count = spans.size();
    size_t from = std::min(caret, count), len = std::min(sel, count - from);
    bool expect = true;
    if (len == 0) {
        if (back ? from == 0 : from >= count)
            expect = false;
        else if (back)
            --from, len = 1;
        else
            len = 1;
    }
    std::string edited = s;
    size_t at = caret;
    FUZZ_CHECK(Utf8DeleteAtCaret(edited, at, sel, back) == expect);
    if (expect) {
        FUZZ_CHECK(at == from);
        FUZZ_CHECK(edited == s.substr(0, starts[from]) + s.substr(starts[from + len]));
    } else {
        FUZZ_CHECK(edited == s);
    }

    // Case mapping keeps the characters' count and a well-formed text stays so.
    const std::string up = UpperCase(s), low = LowerCase(s);
    FUZZ_CHECK(Utf8Length(up) == count && Utf8Length(low) == count);
    if (valid)
        FUZZ_CHECK(Utf8IsValid(up) && Utf8IsValid(low));
    FUZZ_CHECK(CompareText(s, s) == 0);
    FUZZ_CHECK(Utf8Length(PadLeft(s, 20, U'ç')) == std::max<size_t>(count, 20));
    FUZZ_CHECK(Trim(s).size() <= s.size());

    // A packet holds the text as it came; what is encoded decodes again, as
    // the same text when it was UTF-8. Nothing that is not UTF-8 goes out.
    TDataPacket packet({{"NMTIPOEVENTO", TFieldType::String, 0}});
    packet.AppendRow({Variant(s)});
    std::string json;
    try {
        json = EncodePacket(packet);
    } catch (const EPacketError&) {
        FUZZ_CHECK(!valid);
        return 0;
    }
    FUZZ_CHECK(Utf8IsValid(json));
    const std::string decoded = DecodePacket(json)->Value(0, 0).AsString();
    if (valid)
        FUZZ_CHECK(decoded == s);

    // So with the text as a field's name: refused as a packet's fault, as
    // a value is, or encoded and read back under the same name.
    const std::string name = "F" + s;  // a packet's field has a name
    TDataPacket named({{name, TFieldType::Integer, 0}});
    try {
        json = EncodePacket(named);
    } catch (const EPacketError&) {
        FUZZ_CHECK(!valid);
        return 0;
    }
    FUZZ_CHECK(valid && Utf8IsValid(json));
    FUZZ_CHECK(DecodePacket(json)->Fields().at(0).Name == name);
    return 0;
}
