/*
 * Exercises the packet and delta stores and their JSON text by pushing rows in, encoding, decoding
 * and comparing. Values enter through AppendRow, Add or a TRowWriter, leave through EncodePacket
 * or EncodeDelta, and return through the decoders, which have a text form and a Boost.JSON value
 * form that must agree. Refusals are checked as EPacketError, often down to the exact Portuguese
 * message, so rewording a message in the library breaks tests here. Tables of malformed input
 * drive two parameterized suites that share one case type. The tests keep no state between them; a
 * fixed seed makes the generated doubles repeat on each run.
 */
#include "data/packet.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cmath>
#include <cstring>

#include "data/packet_json.h"

namespace orcev {
namespace {

// One field of each kind the tests use. Rows built for it are positional, so changing this order
// means changing the literal rows in the tests that call it.
std::vector<TPacketField> AllKinds() {
    return {{"NRORCAEVENTO", TFieldType::String, 10}, {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
            {"QTPRODMOBRA", TFieldType::Float, 0},    {"NRITEM", TFieldType::Integer, 0},
            {"IDATIVO", TFieldType::Boolean, 0},      {"DTEVENTO", TFieldType::DateTime, 0}};
}

// Flattens the rows into one string so two packets can be compared with a single EXPECT_EQ and a
// failure shows the differing value. DebugString also shows the kind of some values, such as dates
// between # signs. Field definitions are not included, so tests check those separately.
std::string Rows(const TDataPacket& p) {
    std::string s;
    for (size_t r = 0; r < p.RowCount(); ++r) {
        if (r)
            s += " | ";
        for (size_t f = 0; f < p.Fields().size(); ++f) {
            if (f)
                s += ' ';
            s += p.Value(r, f).DebugString();
        }
    }
    return s;
}

// Compares twice on purpose: Rows shows that the values survived, and encoding the decoded packet
// again shows that the field definitions and the number and date formats did too.
TEST(Packet, RoundTripKeepsEveryKindAndNull) {
    TDataPacket p(AllKinds());
    p.AppendRow({"0000012345", "01", 2.5, 7, true, EncodeDateTime(2026, 12, 18, 14, 30, 5)});
    p.AppendRow({Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
    // Values picked to break a careless codec: a non-ASCII letter, quote, backslash and newline
    // need escaping or UTF-8, two spaces must not be trimmed, and 9007199254740993 is 2^53 + 1,
    // which would lose its last digit if integers went through a double. 1899-12-30 is day zero of
    // TDateTime and must not be taken for null.
    p.AppendRow({"Mão \"x\"\\\n", "  ", -1e-300, int64_t(-9007199254740993LL), false,
                 EncodeDate(1899, 12, 30)});
    std::string text = EncodePacket(p);
    EXPECT_NE(text.find("\"2026-12-18T14:30:05\""), std::string::npos) << text;
    EXPECT_NE(text.find("{\"name\":\"NRORCAEVENTO\",\"type\":\"string\",\"size\":10}"),
              std::string::npos)
        << text;

    auto back = DecodePacket(text);
    ASSERT_EQ(back->Fields().size(), 6u);
    // Checks the second field because a fixedchar could come back as a plain string and still
    // print the same values in Rows.
    EXPECT_EQ(back->Fields()[1].Type, TFieldType::FixedChar);
    EXPECT_EQ(back->Fields()[1].Size, 2);
    EXPECT_EQ(Rows(*back), Rows(p));
    EXPECT_EQ(EncodePacket(*back), text);

    // The Boost.JSON value forms agree with the text forms.
    auto viaValue = PacketFromJson(PacketToJson(p));
    EXPECT_EQ(EncodePacket(*viaValue), text);
    // Compares parsed structures rather than text, so this holds even if the two encoders were to
    // order the members of an object differently.
    EXPECT_EQ(boost::json::parse(text), PacketToJson(p));
}

TEST(Packet, AppendRowRefusesWhatDoesNotFit) {
    TDataPacket p(AllKinds());
    // Five values for six fields: a short row is refused, not padded with nulls.
    EXPECT_THROW(p.AppendRow({"1", "01", 1.0, 1, true}), EPacketError);  // five values
    // Caught by hand because the message matters here. Rows count from 1 and the packet is still
    // empty, so the refused row is "linha 1"; its text has 11 characters against a size of 10.
    try {
        p.AppendRow({"12345678901", "01", 1.0, 1, true, Variant()});
        FAIL();
    } catch (const EPacketError& e) {
        EXPECT_STREQ(
            e.what(),
            "Pacote de dados, linha 1, campo NRORCAEVENTO: texto com mais de 10 caracteres");
    }
    EXPECT_THROW(p.AppendRow({"1", "01", "abc", 1, true, Variant()}), EPacketError);
    EXPECT_THROW(p.AppendRow({"1", "01", 1.0, 1.5, true, Variant()}), EPacketError);
    // Each refusal above must leave the store as it was. A half-appended row would shift every
    // later value into the wrong field.
    EXPECT_EQ(p.RowCount(), 0u);
    // Size counts characters, not bytes.
    p.AppendRow({"ÇÃÕÉÍÓÚÂÊÔ", "01", 1, 1, true, Variant()});
    // Ten letters of two bytes each, 20 bytes in UTF-8, fill a field of size 10 exactly. A byte
    // count would have refused the row.
    EXPECT_EQ(p.Value(0, 0).AsString(), "ÇÃÕÉÍÓÚÂÊÔ");
    // Field names must be unique, and the constructor enforces it even when the two kinds differ.
    EXPECT_THROW(TDataPacket({{"A", TFieldType::String, 1}, {"A", TFieldType::Float, 0}}),
                 EPacketError);
}

// Builds the same two rows in two ways, one through AppendRow and one value by value, and puts
// refused and abandoned rows between the good ones. If any of those left a value behind, the
// comparison at the end would fail.
TEST(Packet, RowWriterFillsAsAppendRowAndDropsARowItCannotFinish) {
    std::vector<TPacketField> fields{{"NRORCAEVENTO", TFieldType::String, 10},
                                     {"NRSEQORCAEVE", TFieldType::FixedChar, 2},
                                     {"VRTOTAL", TFieldType::Float, 0},
                                     {"DTEVENTO", TFieldType::DateTime, 0}};
    TDataPacket byRow(fields), byValue(fields);
    // The 250 milliseconds make sure the writer's Date keeps the fraction of a second as AppendRow
    // does.
    TDateTime when = EncodeDateTime(2026, 12, 18, 14, 30, 5, 250);
    byRow.AppendRow({"ÇÃÕÉÍÓÚÂÊÔ", "01", 2.5, when});
    byRow.AppendRow({Variant(), Variant(), Variant(), Variant()});
    {
        // The braces matter: the writer is destroyed before the next one is opened on the same
        // packet. End is what turns the values into a row.
        TDataPacket::TRowWriter w(byValue);
        w.Text("ÇÃÕÉÍÓÚÂÊÔ");  // 20 bytes, 10 characters
        w.Text("01");
        w.Number(2.5);
        w.Date(when);
        w.End();
    }
    // Rows that cannot be finished leave nothing behind.
    struct Refused {
        // Labels the case in failure output; it plays no part in the check.
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*write)(TDataPacket::TRowWriter&);
        // Null when the case only has to throw and the wording is left open.
        const char* message;
    };
    // The messages say "linha 2" because one row is already complete and each refused row is
    // dropped, so the next attempt gets the same number again.
    const Refused refused[] = {
        {"too long", [](TDataPacket::TRowWriter& w) { w.Text("12345678901"); },
         "Pacote de dados, linha 2, campo NRORCAEVENTO: texto com mais de 10 caracteres"},
        {"text in a float",
         [](TDataPacket::TRowWriter& w) {
             w.Text("1");
             w.Text("01");
             w.Text("x");
         },
         "Pacote de dados, linha 2, campo VRTOTAL: um texto não cabe em um campo float"},
        {"date in a text", [](TDataPacket::TRowWriter& w) { w.Date(TDateTime(1.0)); },
         "Pacote de dados, linha 2, campo NRORCAEVENTO: uma data não cabe em um campo string"},
        {"too few",
         [](TDataPacket::TRowWriter& w) {
             // One value and then End: the shortage can only be noticed at End, which reports 1
             // value for 4 fields.
             w.Text("1");
             w.End();
         },
         "Pacote de dados, linha 2 tem 1 valores para 4 campos"},
        {"too many",
         [](TDataPacket::TRowWriter& w) {
             // Nulls fit any kind of field, so the fifth one can be refused only for its position
             // past the fourth field.
             w.Null();
             w.Null();
             w.Null();
             w.Null();
             w.Null();
         },
         nullptr},
    };
    for (const Refused& r : refused) {
        try {
            TDataPacket::TRowWriter w(byValue);
            r.write(w);
            // Reached when the case did not throw by itself. A writer that postponed its refusal
            // to End would still pass; accepting the row at both points lands on ADD_FAILURE,
            // which records the failure and lets the remaining cases run.
            w.End();
            ADD_FAILURE() << r.what << ": accepted";
        } catch (const EPacketError& e) {
            if (r.message) {
                EXPECT_STREQ(e.what(), r.message) << r.what;
            }
        }
        // By now the writer is gone, destroyed while the exception unwound, so this sees the
        // packet after the unfinished row was dropped. Only the first good row may remain.
        EXPECT_EQ(byValue.RowCount(), 1u) << r.what;
    }
    {
        // No exception here: the writer just goes out of scope without End, with two of four
        // values written. Destruction alone must discard them.
        TDataPacket::TRowWriter w(byValue);
        w.Text("half");
        w.Text("01");
    }  // given up: dropped
    {
        // The writer opened after all those dropped rows must start at the first field again. Its
        // four nulls match the second row of byRow.
        TDataPacket::TRowWriter w(byValue);
        for (int i = 0; i < 4; ++i) w.Null();
        w.End();
    }
    EXPECT_EQ(Rows(byValue), Rows(byRow));
    EXPECT_EQ(EncodePacket(byValue), EncodePacket(byRow));
}

TEST(Packet, DatesAreWrittenAsTheirIsoText) {
    // Day zero, the first day of year 1, the last millisecond of 9999, and fractions of 67, 5 and
    // 100 ms, which need padding to three digits to keep their value. Midnight with 5 ms checks
    // that a zero time does not hide the fraction.
    const TDateTime dates[] = {
        EncodeDate(1899, 12, 30),
        EncodeDate(1, 1, 1),
        EncodeDateTime(9999, 12, 31, 23, 59, 59, 999),
        EncodeDateTime(2026, 1, 2, 3, 4, 5, 67),
        EncodeDateTime(2026, 12, 18, 0, 0, 0, 5),
        EncodeDateTime(1970, 6, 15, 12, 0, 0, 100),
    };
    for (TDateTime d : dates) {
        TDataPacket p({{"DT", TFieldType::DateTime, 0}});
        p.AppendRow({d});
        std::string text = EncodePacket(p);
        // With one field and one row the whole row list is [["..."]], so the search pins the
        // complete value and not just part of a longer date.
        EXPECT_NE(text.find("[[\"" + DateTimeToISO(d) + "\"]]"), std::string::npos) << text;
        // Compares the underlying doubles exactly: reading the text must rebuild the very same
        // Val, not one that is merely close.
        EXPECT_EQ(DecodePacket(text)->Value(0, 0).AsDateTime().Val, d.Val) << text;
    }
    // A date the decoder would refuse is refused on the way out, by every encoder.
    for (double days : {-700000.0, 5e6, 2958466.0}) {
        SCOPED_TRACE(days);
        TDataPacket p({{"DT", TFieldType::DateTime, 0}});
        // Appending accepts these day counts, so the refusal has to come from the encoders. Day
        // 2958465 is 9999-12-31, which makes 2958466 the first day with a five-digit year; -700000
        // lies before year 1.
        p.AppendRow({TDateTime(days)});
        EXPECT_THROW(EncodePacket(p), EPacketError);
        EXPECT_THROW(PacketToJson(p), EPacketError);
        TDeltaPacket delta({{"DT", TFieldType::DateTime, 0}});
        delta.Add({TDeltaPacket::TOp::Insert, {}, {TDateTime(days)}});
        EXPECT_THROW(EncodeDelta(delta), EPacketError);
    }
}

TEST(Packet, TextThatIsNotUtf8AndNumbersWithNoFiniteValueAreRefused) {
    // One Windows-1252 byte would make the whole answer unreadable.
    TDataPacket p({{"NMTIPOEVENTO", TFieldType::String, 40}});
    // AppendRow takes the bytes as they are; the check happens on encoding. The hex escape ends at
    // the r because r is no hex digit.
    p.AppendRow({"Anivers\x91rio"});
    EXPECT_THROW(EncodePacket(p), EPacketError);
    EXPECT_THROW(PacketToJson(p), EPacketError);
    TDeltaPacket delta({{"NMTIPOEVENTO", TFieldType::String, 40}});
    delta.Add({TDeltaPacket::TOp::Insert, {}, {"Anivers\x91rio"}});
    EXPECT_THROW(EncodeDelta(delta), EPacketError);
    // A field's name is refused alike, as the packet's fault.
    TDataPacket named({{"DSOBSERVA\xC7\xC3O", TFieldType::Integer, 0}});
    // The packet has no rows, so only the field name can cause the refusal.
    EXPECT_THROW(EncodePacket(named), EPacketError);
    EXPECT_THROW(PacketToJson(named), EPacketError);
    TDeltaPacket namedDelta({{"DSOBSERVA\xC7\xC3O", TFieldType::Integer, 0}});
    EXPECT_THROW(EncodeDelta(namedDelta), EPacketError);
    // Rows read from a database that holds Windows-1252 come out as UTF-8.
    TDataPacket read({{"NMTIPOEVENTO", TFieldType::String, 11}});
    // Unlike AppendRow above, the row writer converts such text on the way in, which is why
    // encoding succeeds below. The size of 11 equals the characters of the converted word, which
    // takes 12 bytes in UTF-8.
    TDataPacket::TRowWriter row(read);
    row.Text("Anivers\xE1rio");
    row.End();
    EXPECT_EQ(read.Value(0, 0).AsString(), "Aniversário");
    EXPECT_NE(EncodePacket(read).find("\"Aniversário\""), std::string::npos);
    // 1e400 overflows to infinity in the parser; it is no number.
    for (const char* text :
         {"{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"rows\":[[1e400]]}",
          "{\"rows\":[[-1e400]],\"fields\":[{\"name\":\"A\",\"type\":\"float\"}]}"}) {
        SCOPED_TRACE(text);
        // The two texts put "fields" first and then "rows" first, so the overflow is refused
        // whether or not the field kinds are known when the number is read.
        EXPECT_THROW(DecodePacket(text), EPacketError);
    }
    EXPECT_THROW(
        DecodeDelta("{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"changes\":[{\"op\":"
                    "\"insert\",\"new\":[1e400]}]}"),
        EPacketError);
}

// Finite doubles of every magnitude, from their bit patterns.
std::vector<double> SomeDoubles() {
    // Hand-picked edges come first: neighbouring decimals, the smallest subnormal and smallest
    // normal double, the largest finite one, negative zero, and a sum whose shortest text needs 17
    // digits.
    std::vector<double> out = {0.011000000000000001,
                               0.010999999999999999,
                               5e-324,
                               2.2250738585072014e-308,
                               1e23,
                               1.7976931348623157e308,
                               -0.0,
                               0.1 + 0.2,
                               123456789012345678.0};
    // Fixed start value, so a failure can be reproduced. It must not be zero: the xorshift step
    // below would then yield zero forever.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    // Each pass adds one or two values, so the result may hold one more than 20000. Callers use
    // its size() instead of assuming the number.
    while (out.size() < 20000) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        double d;
        // memcpy reads the 64 bits as a double without breaking the aliasing rules, as a pointer
        // cast would.
        std::memcpy(&d, &x, sizeof d);
        // Bit patterns with all exponent bits set are infinities or NaN, which the format refuses,
        // so they are left out.
        if (std::isfinite(d))
            out.push_back(d);
        // Random bits mostly give extreme exponents. This adds everyday magnitudes: a value up to
        // 9999.99 times one up to 10485.75, with the rounding noise such products carry.
        out.push_back(static_cast<double>(x % 1000000) / 100 *
                      (static_cast<double>(x >> 44) / 100));
    }
    return out;
}

// Sends each value through both text codecs, as a packet row and as an inserted delta row, since
// either could format or parse numbers differently.
TEST(Packet, EveryFiniteDoubleRoundTripsBitForBit) {
    const std::vector<double> values = SomeDoubles();
    TDataPacket p({{"VLR", TFieldType::Float, 0}});
    TDeltaPacket delta({{"VLR", TFieldType::Float, 0}});
    for (double d : values) {
        p.AppendRow({d});
        delta.Add({TDeltaPacket::TOp::Insert, {}, {d}});
    }
    auto streamed = DecodePacket(EncodePacket(p));
    auto changes = DecodeDelta(EncodeDelta(delta));
    // Mismatches are counted rather than asserted one by one, so a broken formatter yields one
    // line and not thousands.
    size_t changed = 0;
    for (size_t r = 0; r < values.size(); ++r) {
        const double a = streamed->Value(r, 0).AsFloat();
        const double b = changes->Changes()[r].New[0].AsFloat();
        // Bytes are compared because == would take -0.0 and 0.0 for equal and miss a lost sign.
        if (std::memcmp(&a, &values[r], sizeof a) != 0 ||
            std::memcmp(&b, &values[r], sizeof b) != 0)
            ++changed;
    }
    EXPECT_EQ(changed, 0u) << "of " << values.size();
    // The text a person or another program wrote reads as its nearest double.
    EXPECT_EQ(
        DecodePacket(
            "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"rows\":[[0.011000000000000001]]}")
            ->Value(0, 0)
            .AsFloat(),
        0.011000000000000001);
    // A zero stays zero whatever its exponent (the parser alone reads 0e400 as infinity).
    EXPECT_EQ(DecodePacket("{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"rows\":[[0e400]]}")
                  ->Value(0, 0)
                  .AsFloat(),
              0.0);
}

// Pins the two ends of the double range. 1000e306 is 1e309, past the largest double, so the digits
// before the exponent must count too; 0.00001e-320 is 1e-325 and falls to zero. Exponents in the
// thousands of millions check that the magnitude is judged without overflowing a counter.
TEST(Packet, NumbersPastADoubleAreRefusedAndNumbersBelowOneReadAsZero) {
    struct Case {
        const char* text;
        // False when the text must be refused; value is then not looked at.
        bool read;
        double value;  // with its sign
    } cases[] = {
        {"1e400", false, 0},
        {"-1e400", false, 0},
        {"1.7976931348623159e308", false, 0},  // past the halfway point to the next power
        {"1000e306", false, 0},
        {"0.0001e2000000000", false, 0},
        {"1.7976931348623158e308", true, 1.7976931348623157e308},
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"0.00001e-320", true, 0.0},
        {"2.4703282292062327e-324", true, 0.0},  // below half the smallest subnormal
        {"2.4703282292062328e-324", true, 5e-324},
        {"-123e-2000000000", true, -0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The number's text is pasted in unquoted, so the decoder sees exactly these digits. Going
        // through a double first would already have rounded them.
        const std::string fields = "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],";
        const std::string packet = fields + "\"rows\":[[" + c.text + "]]}";
        const std::string delta =
            fields + "\"changes\":[{\"op\":\"insert\",\"new\":[" + c.text + "]}]}";
        if (!c.read) {
            EXPECT_THROW(DecodePacket(packet), EPacketError);
            EXPECT_THROW(DecodeDelta(delta), EPacketError);
            continue;
        }
        const double a = DecodePacket(packet)->Value(0, 0).AsFloat();
        const double b = DecodeDelta(delta)->Changes()[0].New[0].AsFloat();
        // Compared as bytes so that -1e-400 has to come back as -0.0 and not as plain zero.
        EXPECT_EQ(std::memcmp(&a, &c.value, sizeof a), 0) << a;
        EXPECT_EQ(std::memcmp(&b, &c.value, sizeof b), 0) << b;
    }
}

// One malformed text and the error it must give, used by both the packet and the delta suite.
struct MalformedCase {
    // Becomes part of the test's name, so it must be unique within its table and made of letters
    // and digits only.
    const char* name;
    const char* json;
    const char* message;  // exact text of the error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MalformedCase. Without it, failures would show the raw bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

// Most entries have a single thing wrong, so the expected message does not depend on the order of
// checks. Rows and fields are numbered from 1: in RowTooShort the first row is good and the empty
// second one is reported as "linha 2". A null message marks texts refused as invalid JSON, where
// the detail comes from the parser and only the prefix is checked.
const MalformedCase kMalformedPackets[] = {
    {"NotJson", "{\"fields\":[", nullptr},
    {"NotObject", "[]", "Pacote de dados: esperado um objeto, não uma lista"},
    {"NoFields", "{\"rows\":[]}", "Pacote de dados: sem \"fields\""},
    {"NoRows", "{\"fields\":[]}", "Pacote de dados: sem \"rows\""},
    {"ExtraMember", "{\"fields\":[],\"rows\":[],\"x\":1}",
     "Pacote de dados: membro desconhecido \"x\""},
    {"FieldsNotArray", "{\"fields\":{},\"rows\":[]}",
     "Pacote de dados: \"fields\" deve ser uma lista, não um objeto"},
    {"FieldNotObject", "{\"fields\":[\"A\"],\"rows\":[]}",
     "Pacote de dados: campo 1 deve ser um objeto, não um texto"},
    {"FieldNoName", "{\"fields\":[{\"type\":\"string\"}],\"rows\":[]}",
     "Pacote de dados: campo 1 não tem \"name\""},
    {"FieldEmptyName", "{\"fields\":[{\"name\":\"\",\"type\":\"string\"}],\"rows\":[]}",
     "Pacote de dados: campo 1: \"name\" deve ser um texto não vazio"},
    {"FieldNoType", "{\"fields\":[{\"name\":\"A\"}],\"rows\":[]}",
     "Pacote de dados: campo A não tem \"type\""},
    {"FieldBadType", "{\"fields\":[{\"name\":\"A\",\"type\":\"text\"}],\"rows\":[]}",
     "Pacote de dados: campo A: \"type\" deve ser string, fixedchar, float, integer, boolean "
     "ou datetime"},
    {"FieldBadSize", "{\"fields\":[{\"name\":\"A\",\"type\":\"string\",\"size\":-1}],\"rows\":[]}",
     "Pacote de dados: campo A: \"size\" fora do intervalo"},
    {"FieldSizeText",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"string\",\"size\":\"2\"}],\"rows\":[]}",
     "Pacote de dados: campo A: \"size\" deve ser um número inteiro"},
    {"FieldExtraMember",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"string\",\"null\":true}],\"rows\":[]}",
     "Pacote de dados: campo A: membro desconhecido \"null\""},
    {"FieldTwice",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"string\"},{\"name\":\"A\",\"type\":\"float\"}],"
     "\"rows\":[]}",
     "Pacote de dados: campo A aparece duas vezes"},
    {"RowsNotArray", "{\"fields\":[],\"rows\":{}}",
     "Pacote de dados: \"rows\" deve ser uma lista, não um objeto"},
    {"RowNotArray", "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"rows\":[1]}",
     "Pacote de dados: linha 1 deve ser uma lista, não um número"},
    {"RowTooShort", "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"rows\":[[1],[]]}",
     "Pacote de dados: linha 2 tem 0 valores para 1 campos"},
    {"RowTooLong", "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"rows\":[[1,2]]}",
     "Pacote de dados: linha 1 tem 2 valores para 1 campos"},
    {"TextForFloat", "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"rows\":[[\"1\"]]}",
     "Pacote de dados: linha 1, campo A: esperado um número, não um texto"},
    {"NumberForText",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"string\",\"size\":2}],\"rows\":[[12]]}",
     "Pacote de dados: linha 1, campo A: esperado um texto, não um número"},
    {"TextTooLong",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"string\",\"size\":2}],\"rows\":[[\"abc\"]]}",
     "Pacote de dados: linha 1, campo A: texto com mais de 2 caracteres"},
    {"FractionForInteger", "{\"fields\":[{\"name\":\"A\",\"type\":\"integer\"}],\"rows\":[[1.5]]}",
     "Pacote de dados: linha 1, campo A: esperado um número inteiro, não um número"},
    {"HugeInteger",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"integer\"}],\"rows\":[[18446744073709551615]]}",
     "Pacote de dados: linha 1, campo A: número inteiro fora do intervalo"},
    {"NumberForBoolean", "{\"fields\":[{\"name\":\"A\",\"type\":\"boolean\"}],\"rows\":[[1]]}",
     "Pacote de dados: linha 1, campo A: esperado um valor lógico, não um número"},
    {"NumberForDate", "{\"fields\":[{\"name\":\"A\",\"type\":\"datetime\"}],\"rows\":[[45000]]}",
     "Pacote de dados: linha 1, campo A: esperado uma data ISO em texto, não um número"},
    {"BadDate",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"datetime\"}],\"rows\":[[\"2026-02-30T00:00:00\"]]}",
     "Pacote de dados: linha 1, campo A: '2026-02-30T00:00:00' não é uma data ISO "
     "(AAAA-MM-DDTHH:MM:SS)"},
    {"LocaleDate",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"datetime\"}],\"rows\":[[\"18/12/2026\"]]}",
     "Pacote de dados: linha 1, campo A: '18/12/2026' não é uma data ISO (AAAA-MM-DDTHH:MM:SS)"},
    {"NestedTooDeep",
     "{\"fields\":[],\"rows\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
     nullptr},
    {"BadUtf8", "{\"fields\":[{\"name\":\"A\",\"type\":\"string\"}],\"rows\":[[\"\xc3\"]]}",
     nullptr},
};

class MalformedPacket : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPacket, IsAPreciseError) {
    const MalformedCase& c = GetParam();
    try {
        DecodePacket(c.json);
        // FAIL returns from the test, so text that is accepted is reported with its JSON and no
        // message is compared.
        FAIL() << "accepted " << c.json;
    } catch (const EPacketError& e) {
        // For invalid JSON, rfind starting at position 0 can match only at the start, so this is a
        // "begins with" test.
        if (c.message)
            EXPECT_STREQ(e.what(), c.message);
        else
            EXPECT_EQ(std::string(e.what()).rfind("Pacote de dados: JSON inválido (", 0), 0u)
                << e.what();
    }
}

// The lambda names each test after its case instead of its index, so inserting a case does not
// rename the others.
INSTANTIATE_TEST_SUITE_P(Shapes, MalformedPacket, testing::ValuesIn(kMalformedPackets),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The encoded text ends with the brace that closes the object, so every shorter prefix, the empty
// one included, is incomplete and must be refused.
TEST(Packet, EveryTruncationIsAnErrorNeverACrash) {
    TDataPacket p(AllKinds());
    p.AppendRow({"0000012345", "01", 2.5, 7, true, EncodeDateTime(2026, 12, 18, 14, 30, 5)});
    p.AppendRow({"Mão", Variant(), Variant(), Variant(), false, Variant()});
    std::string text = EncodePacket(p);
    for (size_t n = 0; n < text.size(); ++n)
        EXPECT_THROW(DecodePacket(std::string_view(text).substr(0, n)), EPacketError) << n;
    // Decoding the full text shows that the cuts caused the errors above, not the text itself.
    EXPECT_EQ(DecodePacket(text)->RowCount(), 2u);
}

TEST(Packet, StreamedAndDocumentDecodingAgree) {
    // DecodePacket streams the usual shape into the store; the document
    // path (PacketFromJson) must read every text the same way.
    const char* texts[] = {
        "{\"fields\":[{\"name\":\"A\",\"type\":\"string\",\"size\":3},"
        "{\"name\":\"F\",\"type\":\"float\"},{\"name\":\"I\",\"type\":\"integer\"},"
        "{\"name\":\"B\",\"type\":\"boolean\"},{\"name\":\"D\",\"type\":\"datetime\"}],"
        "\"rows\":[[\"a\\u00e7\\\"\",1,-2,true,\"2026-12-18T10:00:00\"],"
        "[null,1.5e3,9223372036854775807,false,null],[\"\",18446744073709551615,0,null,"
        "\"2026-12-18\"]]}",
        " { \"fields\" : [ ] , \"rows\" : [ [ ] , [ ] ] } ",
        "{\"fields\":[{\"size\":2,\"type\":\"fixedchar\",\"name\":\"S\"}],\"rows\":[]}",
    };
    for (const char* t : texts) {
        // Both results are encoded again and compared as text, which covers fields and values at
        // once. The texts mix escapes, whole numbers in a float field, the largest 64-bit
        // integers, a date without a time, spaces between tokens, and a field whose members come
        // in another order.
        std::string viaDocument = EncodePacket(*PacketFromJson(boost::json::parse(t)));
        EXPECT_EQ(EncodePacket(*DecodePacket(t)), viaDocument) << t;
    }
    EXPECT_EQ(DecodePacket(texts[0])->Value(0, 0).AsString(), "aç\"");
    // A packet without fields can still have rows; the two empty lists must count as two.
    EXPECT_EQ(DecodePacket(texts[1])->RowCount(), 2u);
}

// Overwrites each byte of a valid packet in turn and demands the same outcome from both decoders.
// Any difference in strictness between them shows up here as a mismatch.
TEST(Packet, MutatedBytesAreDecodedAlikeByBothPathsOrRefused) {
    TDataPacket p(AllKinds());
    p.AppendRow({"0000012345", "01", 2.5, 7, true, EncodeDateTime(2026, 12, 18, 14, 30, 5)});
    p.AppendRow({"Mão \"x\"", Variant(), -1.0, Variant(), false, Variant()});
    const std::string text = EncodePacket(p);
    // JSON punctuation, a digit, a letter, a space, an escape character, and a byte that cannot
    // begin a UTF-8 character.
    const char replacements[] = {'"', '[', ']', '{', '}', ',', ':', '0', 'a', ' ', '\\', '\x80'};
    int accepted = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        for (char c : replacements) {
            std::string m = text;
            m[i] = c;
            std::string viaDocument;
            try {
                viaDocument = EncodePacket(*PacketFromJson(boost::json::parse(m)));
            } catch (const std::exception&) {
                // Stands for any exception here, since the Boost parser throws its own types. It
                // cannot be mistaken for a result, because an encoded packet begins with a brace.
                viaDocument = "refused";
            }
            std::string streamed;
            try {
                streamed = EncodePacket(*DecodePacket(m));
                ++accepted;
            } catch (const EPacketError&) {
                // Only EPacketError counts as a refusal on this path. Another exception type
                // escaping from DecodePacket fails the test.
                streamed = "refused";
            }
            ASSERT_EQ(streamed, viaDocument) << m;
        }
    }
    // Guards against passing because everything was refused. Some replacements equal the byte
    // already there and leave the text valid, so a working decoder accepts at least those.
    EXPECT_GT(accepted, 0);
}

TEST(Packet, DecodeAcceptsEitherMemberOrderAndIntegersForFloats) {
    // The row comes before the fields that describe it, so its values cannot be checked or
    // converted until "fields" has been read.
    auto p = DecodePacket(
        "{\"rows\":[[3,\"2026-12-18\"]],"
        "\"fields\":[{\"name\":\"A\",\"type\":\"float\",\"size\":0},"
        "{\"name\":\"D\",\"type\":\"datetime\"}]}");
    EXPECT_EQ(Rows(*p), "3 #2026-12-18T00:00:00#");
    // The 3 is written as an integer, but the field's kind decides how it is stored. A date
    // without a time reads as midnight.
    EXPECT_EQ(p->Value(0, 0).Type(), TVarType::Float);
}

// Each change holds the operation, the old row and the new row: insert carries only new, delete
// only old, update both. The order of changes must be kept.
TEST(Delta, RoundTripInOrderWithWholeRows) {
    std::vector<TPacketField> fields = {{"NRTURNO", TFieldType::String, 2},
                                        {"QTPRODMOBRA", TFieldType::Float, 0}};
    TDeltaPacket d(fields);
    d.Add({TDeltaPacket::TOp::Insert, {}, {"1", 2.0}});
    d.Add({TDeltaPacket::TOp::Update, {"2", 1.5}, {"2", Variant()}});
    d.Add({TDeltaPacket::TOp::Delete, {"3", 4.0}, {}});
    std::string text = EncodeDelta(d);
    // Compares the full text to pin the wire format: 2.0 is written as 2, the float field has no
    // "size", and the row an operation does not use is left out rather than written as an empty
    // list.
    EXPECT_EQ(text,
              "{\"fields\":[{\"name\":\"NRTURNO\",\"type\":\"string\",\"size\":2},"
              "{\"name\":\"QTPRODMOBRA\",\"type\":\"float\"}],\"changes\":["
              "{\"op\":\"insert\",\"new\":[\"1\",2]},"
              "{\"op\":\"update\",\"old\":[\"2\",1.5],\"new\":[\"2\",null]},"
              "{\"op\":\"delete\",\"old\":[\"3\",4]}]}");
    auto back = DecodeDelta(text);
    EXPECT_EQ(EncodeDelta(*back), text);
    EXPECT_EQ(back->ChangeCount(), 3u);
    EXPECT_EQ(EncodeDelta(*DeltaFromJson(DeltaToJson(d))), text);
    // The first has one value for two fields; the second is a delete that also brings a new row.
    // Add refuses both, so such changes do not wait for the encoder.
    EXPECT_THROW(d.Add({TDeltaPacket::TOp::Insert, {}, {"1"}}), EPacketError);
    EXPECT_THROW(d.Add({TDeltaPacket::TOp::Delete, {"1", 1.0}, {"1", 1.0}}), EPacketError);
}

// Changes are numbered from 1, and row errors also say which side is wrong: in ShortRow the first
// change is good and the second has an empty old row, hence "alteração 2, linha antiga". Empty
// field lists keep the cases about the operation free of value errors.
const MalformedCase kMalformedDeltas[] = {
    {"NoChanges", "{\"fields\":[]}", "Registro de alterações: sem \"changes\""},
    {"RowsInstead", "{\"fields\":[],\"rows\":[]}",
     "Registro de alterações: membro desconhecido \"rows\""},
    {"ChangeNotObject", "{\"fields\":[],\"changes\":[[]]}",
     "Registro de alterações: alteração 1 deve ser um objeto, não uma lista"},
    {"NoOp", "{\"fields\":[],\"changes\":[{\"new\":[]}]}",
     "Registro de alterações: alteração 1 não tem \"op\""},
    {"BadOp", "{\"fields\":[],\"changes\":[{\"op\":\"upsert\",\"new\":[]}]}",
     "Registro de alterações: alteração 1: \"op\" deve ser \"insert\", \"update\" ou \"delete\""},
    {"InsertWithOld", "{\"fields\":[],\"changes\":[{\"op\":\"insert\",\"old\":[],\"new\":[]}]}",
     "Registro de alterações: alteração 1 (insert) não pode trazer a linha \"old\""},
    {"UpdateNoOld", "{\"fields\":[],\"changes\":[{\"op\":\"update\",\"new\":[]}]}",
     "Registro de alterações: alteração 1 (update) não tem a linha \"old\""},
    {"DeleteWithNew", "{\"fields\":[],\"changes\":[{\"op\":\"delete\",\"old\":[],\"new\":[]}]}",
     "Registro de alterações: alteração 1 (delete) não pode trazer a linha \"new\""},
    {"ExtraMember", "{\"fields\":[],\"changes\":[{\"op\":\"delete\",\"old\":[],\"why\":1}]}",
     "Registro de alterações: alteração 1: membro desconhecido \"why\""},
    {"ShortRow",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"changes\":[{\"op\":\"insert\",\"new\":[1]},"
     "{\"op\":\"update\",\"old\":[],\"new\":[1]}]}",
     "Registro de alterações: alteração 2, linha antiga tem 0 valores para 1 campos"},
    {"WrongValue",
     "{\"fields\":[{\"name\":\"A\",\"type\":\"float\"}],\"changes\":[{\"op\":\"insert\","
     "\"new\":[true]}]}",
     "Registro de alterações: alteração 1, linha nova, campo A: esperado um número, não um valor lógico"},
};

// A separate fixture, so this table runs against DecodeDelta only.
class MalformedDelta : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDelta, IsAPreciseError) {
    const MalformedCase& c = GetParam();
    try {
        DecodeDelta(c.json);
        FAIL() << "accepted " << c.json;
    } catch (const EPacketError& e) {
        // There is no branch for a null message as in the packet suite: each delta case needs its
        // exact text, and a null entry would fail here.
        EXPECT_STREQ(e.what(), c.message);
    }
}

// The prefix may repeat the one used for packets because the fixture's name is part of the full
// test name.
INSTANTIATE_TEST_SUITE_P(Shapes, MalformedDelta, testing::ValuesIn(kMalformedDeltas),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace orcev
