// Filter expressions over a small data set of every field kind. Any text is
// a filter or an EDatabaseError; a filter and its negation split the rows
// between them, and a filter joined with itself selects what it selects.
// The first byte picks the options.

#include "data/dataset.h"
#include "data/field.h"
#include "fuzz_check.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"

namespace {

using namespace orcev;

std::shared_ptr<TDataPacket> Rows() {
    static const std::shared_ptr<TDataPacket> packet = [] {
        auto p = std::make_shared<TDataPacket>(
            std::vector<TPacketField>{{"NRTURNO", TFieldType::String, 2},
                                      {"CDARVPROD", TFieldType::String, 20},
                                      {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
                                      {"QTPRODMOBRA", TFieldType::Float, 0},
                                      {"NRITEM", TFieldType::Integer, 0},
                                      {"IDATIVO", TFieldType::Boolean, 0},
                                      {"DTEVENTO", TFieldType::DateTime, 0}});
        p->AppendRow({"1", "01010001", "01", 2.5, 7, true, EncodeDate(2026, 12, 18)});
        p->AppendRow({"2", "D'ÁGUA", "1", -1e300, int64_t(-9), false, EncodeDate(1, 1, 1)});
        p->AppendRow({Variant(), "ação*", Variant(), Variant(), Variant(), Variant(), Variant()});
        p->AppendRow({"3", "", "  ", 0.0, 0, true, EncodeDateTime(9999, 12, 31, 23, 59, 59)});
        return p;
    }();
    return packet;
}

// The number of rows the filter lets through, or -1 when it is refused.
int Count(TDataSet& ds, const std::string& text) {
    ds.SetFiltered(false);
    ds.SetFilter(text);
    try {
        ds.SetFiltered(true);
    } catch (const EDatabaseError&) {
        FUZZ_CHECK(!ds.Filtered());
        return -1;
    }
    return ds.RecordCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput in{data, size};
    const uint8_t options = in.Byte();
    const std::string text(in.Text());

    static TClientDataSet* ds = [] {
        auto* d = new TClientDataSet;
        d->AddField<TStringField>("NRTURNO", 2);
        d->AddField<TStringField>("CDARVPROD", 20);
        d->AddField<TFixedCharField>("NRSEQORCAEVE", 2);
        d->AddField<TFloatField>("QTPRODMOBRA");
        d->AddField<TIntegerField>("NRITEM");
        d->AddField<TBooleanField>("IDATIVO");
        d->AddField<TDateTimeField>("DTEVENTO");
        d->LoadPacket(Rows());
        return d;
    }();
    TFilterOptions flags;
    flags = flags.With(foCaseInsensitive, options & 1).With(foNoPartialCompare, options & 2);
    ds->SetFilterOptions(flags);
    const int all = ds->RecordCount();
    const int n = Count(*ds, text);
    if (n < 0 || text.find_first_not_of(" \t\r\n") == std::string::npos)
        return 0;
    FUZZ_CHECK(n <= all);
    const int negated = Count(*ds, "NOT (" + text + ")");
    if (negated >= 0)
        FUZZ_CHECK(n + negated == all);  // refused only at the nesting limit
    const int twice = Count(*ds, "(" + text + ") AND (" + text + ")");
    if (twice >= 0)
        FUZZ_CHECK(twice == n);
    // Locate searches the rows the filter lets through.
    Count(*ds, text);
    if (ds->Locate("NRTURNO", Variant("1")))
        FUZZ_CHECK(n > 0);
    ds->SetFiltered(false);
    return 0;
}
