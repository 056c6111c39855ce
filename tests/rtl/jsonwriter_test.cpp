// The one JSON text writer: every encoder's strings and dates.

#include "rtl/jsonwriter.h"

#include <gtest/gtest.h>

namespace orcev {
namespace {

// Bytes outside the escaped set go through as they are, so accented UTF-8 text, the slash and 0x7f
// stay unchanged. The case with a zero byte gives its length, 4, because a plain literal would end
// at that byte.
TEST(JsonWriterTest, StringsEscapeQuotesBackslashesAndControlsOnly) {
    const struct {
        std::string_view text;
        const char* json;
    } cases[] = {
        {"", R"("")"},
        {"Mão de obra", R"("Mão de obra")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"l1\nl2\r\t\b\f", R"("l1\nl2\r\t\b\f")"},
        {std::string_view("\x01\x1f\0x", 4), R"("\u0001\u001f\u0000x")"},
        {"/ < > \x7f", "\"/ < > \x7f\""},
    };
    for (const auto& c : cases) {
        // The bracket put in first shows that the writer appends and keeps what the buffer already
        // holds.
        std::string out = "[";
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, std::string("[") + c.json) << c.json;
    }
}

// Years are padded to four digits. Milliseconds appear only when there are some, as three digits:
// 60 becomes ".060".
TEST(JsonWriterTest, DatesAreTheISOTextQuoted) {
    const struct {
        TDateTime value;
        const char* json;
    } cases[] = {
        {EncodeDate(2026, 12, 18), R"("2026-12-18T00:00:00")"},
        {EncodeDateTime(2026, 1, 2, 3, 4, 5, 60), R"("2026-01-02T03:04:05.060")"},
        {EncodeDate(1, 1, 1), R"("0001-01-01T00:00:00")"},
        {EncodeDate(9999, 12, 31), R"("9999-12-31T00:00:00")"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendJsonDate(out, c.value);
        EXPECT_EQ(out, c.json);
        EXPECT_EQ(out, '"' + DateTimeToISO(c.value) + '"');
    }
    // A missing date appends nothing at all, not even quotes.
    std::string none;
    AppendDateTimeISO(none, TDateTime::NoDate());
    EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace orcev
