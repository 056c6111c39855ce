// Edit masks: any mask text parses; the shown text always has the mask's
// length; typing, backspace and delete keep it so and keep the caret inside.
// The input is "mask\nvalue\nkeys": keys are typed, 0x08 is a backspace and
// 0x7F a delete.

#include "rtl/editmask.h"
#include "fuzz_check.h"
#include "rtl/formats.h"
#include "rtl/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t a = all.find('\n');
    std::string_view mask = all.substr(0, a);
    std::string_view rest = a == std::string_view::npos ? std::string_view() : all.substr(a + 1);
    const size_t b = rest.find('\n');
    std::string_view value = rest.substr(0, b);
    std::string_view keys = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);

    TFormatSettings fs;
    const TEditMask m(mask, fs);
    if (!m.IsMasked()) {
        FUZZ_CHECK(m.ShownText(value) == value);
        return 0;
    }
    const size_t length = m.Length();
    FUZZ_CHECK(Utf8Length(m.EmptyText()) == length);
    FUZZ_CHECK(m.IsEmpty(m.EmptyText()));
    std::string shown = m.ShownText(value);
    FUZZ_CHECK(Utf8Length(shown) == length);
    (void)m.FormatText(value);
    // What is stored shows again as the same text.
    const std::string stored = m.StoredText(shown);
    FUZZ_CHECK(m.StoredText(m.ShownText(stored)) == stored);

    size_t caret = m.NextSlot(0);
    for (size_t pos = 0; pos < keys.size();) {
        const char32_t key = Utf8Decode(keys, pos);
        const size_t sel = key % 3 == 0 ? 1 : 0;
        if (key == 0x08)
            m.Backspace(shown, caret, sel);
        else if (key == 0x7F)
            m.Delete(shown, caret, sel);
        else
            (void)m.TypeChar(shown, caret, sel, key);
        FUZZ_CHECK(Utf8Length(shown) == length);
        FUZZ_CHECK(caret <= length);
    }
    (void)m.IsComplete(shown);
    FUZZ_CHECK(m.StoredText(m.ShownText(m.StoredText(shown))) == m.StoredText(shown));
    return 0;
}
