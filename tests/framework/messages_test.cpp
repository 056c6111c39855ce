/*
 * Checks two small text formats: message lines made of key, bar and text, and lists of codes in
 * single quotes with commas between. The message test looks up keys in one table. The list test
 * formats codes and splits the result back, then feeds in lists that must be refused.
 */
#include "framework/messages.h"
#include "framework/keylist.h"

#include <gtest/gtest.h>

namespace orcev {
namespace {

TEST(TMessages, TextAfterTheBarOfTheExactKey) {
    TMessages m{
        nullptr,
        {"Excl|Confirma exclusão?", "TURNO|Turno", "Turno_N_Cad|Não há turno cadastrado.",
         "NRINI>NRFIN|Número do orçamento inicial deve ser menor ou igual ao número do orçamento final.",
         "PIPE|a|b", "EMPTY|", "TURNO|second line never read"}};
    EXPECT_EQ(m.Msg("Excl"), "Confirma exclusão?");
    // Two lines of the table have this key; the first one wins.
    EXPECT_EQ(m.Msg("TURNO"), "Turno");
    EXPECT_EQ(m.Msg("Turno_N_Cad"), "Não há turno cadastrado.");
    EXPECT_EQ(m.Msg("NRINI>NRFIN"),
              "Número do orçamento inicial deve ser menor ou igual ao número do orçamento final.");
    EXPECT_EQ(m.Msg("PIPE"), "a|b");  // only the first bar separates
    EXPECT_EQ(m.Msg("EMPTY"), "");
    EXPECT_TRUE(m.HasKey("EMPTY"));
    // A missing key, also one that differs only in case, gives the key.
    EXPECT_EQ(m.Msg("Verif_Server"), "Verif_Server");
    EXPECT_EQ(m.Msg("turno"), "turno");
    EXPECT_FALSE(m.HasKey("turno"));
    EXPECT_EQ(m.Msg("Tur"), "Tur");  // a prefix is not the key
}

TEST(KeyList, FormatsAndSplitsBack) {
    struct Case {
        std::vector<std::string> codes;
        const char* list;
    } cases[] = {
        {{}, ""},
        {{"0001"}, "'0001'"},
        {{"0001", "0002"}, "'0001','0002'"},
        {{"O'NEIL", ""}, "'O''NEIL',''"},
        {{"A,B", "'"}, "'A,B',''''"},
        {{"SÃO PAULO"}, "'SÃO PAULO'"},
    };
    for (const Case& c : cases) {
        // A quote inside a code is doubled, so a code that is a single quote becomes four quotes.
        // An empty code still gets its pair of quotes, while an empty vector gives empty text.
        EXPECT_EQ(FormatKeyList(c.codes), c.list);
        // The old entry shows that a split replaces the content of the vector instead of adding to
        // it.
        std::vector<std::string> back{"junk"};
        ASSERT_TRUE(SplitKeyList(c.list, back)) << c.list;
        EXPECT_EQ(back, c.codes) << c.list;
    }
    std::vector<std::string> codes;
    EXPECT_TRUE(SplitKeyList(" '1' , '2' ", codes));
    EXPECT_EQ(codes, (std::vector<std::string>{"1", "2"}));
    for (const char* bad : {"1,2", "'1", "'1',", "'1''", "'1' '2'", "'1');DROP TABLE X;--"}) {
        // A refused list leaves the vector empty, with neither the old entry nor the codes read
        // before the error. In '1'' the last two quotes count as one quoted character, so the code
        // is never closed.
        codes = {"junk"};
        EXPECT_FALSE(SplitKeyList(bad, codes)) << bad;
        EXPECT_TRUE(codes.empty());
    }
}

}  // namespace
}  // namespace orcev
