/*
 * Checks how a variant converts between null, numbers and text, and how it carries a server error.
 * An error value can be stored and passed around; asking it for a value is what throws, with the
 * server's code and message intact. Text is converted by the locale's rules, so a decimal comma is
 * read and a thousands separator is refused.
 */
#include "rtl/variant.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"

namespace orcev {
namespace {

TEST(Variant, ErrorVariantThrowsServerMessageOnEveryConversion) {
    Variant e = Variant::Error(-32002, "Mão de obra alocada");
    EXPECT_TRUE(e.IsError());
    // Returning normally is a failure too, hence the explicit one after the call. Only the server
    // error is caught, so a conversion error thrown in its place also fails the test.
    auto expectServerError = [](auto&& convert) {
        try {
            convert();
            ADD_FAILURE() << "no exception";
        } catch (const EServerError& ex) {
            EXPECT_EQ(ex.Code(), -32002);
            EXPECT_EQ(ex.Message(), "Mão de obra alocada");
        }
    };
    expectServerError([&] { (void)e.AsString(); });
    expectServerError([&] { (void)e.AsFloat(); });
    expectServerError([&] { (void)e.AsInteger(); });
    expectServerError([&] { (void)e.AsDateTime(); });
    expectServerError([&] { (void)e.AsBoolean(); });
    expectServerError([&] { (void)e.AsPacket(); });
    expectServerError([&] { (void)e.Checked(); });
}

TEST(Variant, ConversionsTable) {
    struct Case {
        const char* name;
        Variant v;
        std::string asString;
        double asFloat;
    };
    const Case cases[] = {
        {"null", Variant(), "", 0.0},
        {"integer", Variant(999999999), "999999999", 999999999.0},
        {"float uses the locale", Variant(1234.5), "1234,5", 1234.5},
        {"text with decimal comma", Variant("1234,5"), "1234,5", 1234.5},
        {"integer text", Variant("0000012345"), "0000012345", 12345.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.AsString(), c.asString);
        EXPECT_EQ(c.v.AsFloat(), c.asFloat);
    }
    EXPECT_EQ(Variant(999999999).AsInteger(), 999999999);
    EXPECT_EQ(Variant("999999999").AsInteger(), 999999999);
    // Numbers compare by value across integer and float, but text never equals a number, even
    // though "2" would convert to 2.
    EXPECT_EQ(Variant("999999999"), Variant("999999999"));
    EXPECT_EQ(Variant(2), Variant(2.0));
    EXPECT_NE(Variant("2"), Variant(2));
}

TEST(Variant, BadTextIsAConversionError) {
    EXPECT_THROW((void)Variant("1.234,5").AsFloat(), EConvertError);
    EXPECT_THROW((void)Variant("abc").AsInteger(), EConvertError);
    EXPECT_THROW((void)Variant(1.0).AsPacket(), EConvertError);
}

}  // namespace
}  // namespace orcev
