// Dates: the ISO text and its parser share one range (every value either has
// a text that reads back or is refused), the short date texts read back, and
// any date format renders.

#include <cmath>

#include "data/packet.h"
#include "data/packet_json.h"
#include "fuzz_check.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orcev;
    fuzz::TInput in{data, size};
    const TDateTime value(in.Double());
    const std::string text(in.Text());
    TFormatSettings fs;

    // Any value: an ISO text the parser takes back, or a refusal.
    std::string iso;
    bool written = true;
    try {
        iso = DateTimeToISO(value);
    } catch (const EConvertError&) {
        written = false;
    }
    FUZZ_CHECK(written == (InDateRange(value) || value.IsNoDate()));
    if (written && !value.IsNoDate()) {
        const TDateTime back = ISOToDateTime(iso);
        FUZZ_CHECK(DateTimeToISO(back) == iso);
        FUZZ_CHECK(std::fabs(back.Val - value.Val) < 1.0 / 86400000 * 1.5 ||
                   std::fabs(back.Val) < 1);
    }
    // The packet encoder agrees with it.
    TDataPacket packet({{"DT", TFieldType::DateTime, 0}});
    packet.AppendRow({value});
    try {
        const std::string json = EncodePacket(packet);
        FUZZ_CHECK(written);
        FUZZ_CHECK(DecodePacket(json)->RowCount() == 1);
    } catch (const EPacketError&) {
        FUZZ_CHECK(!written);
    }
    (void)FormatDateTime(text.substr(0, 32), value, fs);

    // Any text: a date that writes back as itself, or a refusal.
    try {
        const TDateTime d = ISOToDateTime(text);
        FUZZ_CHECK(InDateRange(d));
        FUZZ_CHECK(ISOToDateTime(DateTimeToISO(d)) == d);
    } catch (const EConvertError&) {
    }
    TDateTime d;
    if (TryStrToDate(text, d, fs)) {
        FUZZ_CHECK(InDateRange(d));
        FUZZ_CHECK(StrToDate(DateToStr(d, fs), fs) == d);
    }
    if (TryStrToDateTime(text, d, fs)) {
        FUZZ_CHECK(InDateRange(d));
        FUZZ_CHECK(StrToDateTime(DateTimeToStr(d, fs), fs) == d);
    }
    return 0;
}
