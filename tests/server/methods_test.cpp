/*
 * Calls the labour and budget queries of a MaoObra object and compares what they return with exact
 * expected text. The fixture supplies the object as mo_, and each fixture test runs once per
 * backend named by the instantiation at the end. Results are flattened before comparing: Rows
 * turns a packet into one line, FieldList does the same for its fields, and ErrorOf turns a
 * refusal into a code and message. The expected values belong to the fixture's sample budgets, so
 * a change to that data changes many strings here. The code list parser is tested apart, without a
 * backend.
 */
#include <gtest/gtest.h>

#include <functional>

#include "server_test_util.h"

namespace orcev::server::test {
namespace {

// Every packet carries the fields of the data set that receives it, by name
// and type, in the data set's order.
class MethodsTest : public CompanyTest {};

// The expected text is name:type:size for each field, joined by commas, with no size for datetime
// and float. Neighbouring string literals join into one, so a piece ending in a comma continues on
// the next line.
TEST_P(MethodsTest, PacketsCarryTheFieldsOfTheirDataSets) {
    struct Case {
        const char* method;
        std::function<TDataPacket(MaoObra&)> call;
        const char* fields;
    };
    // Declared before the table because the GetDadosOrcamento lambda captures it by reference and
    // runs only in the loop below.
    BudgetFilter all{"0001", "",  "", "T", TDateTime::NoDate(), TDateTime::NoDate(), "T", "", "T",
                     "",     "T", "", "T"};
    // Each call is wrapped in a lambda so that it runs inside the loop, under the trace that names
    // its method. The arguments must match rows in the sample data, or the row count check fails.
    const Case cases[] = {
        {"getTpEvento", [](MaoObra& m) { return m.GetTpEvento(); },
         "IDMARCADO:fixedchar:1,CDTIPOEVENTO:string:3,NMTIPOEVENTO:string:30"},
        {"GetDadosOrcamento", [&](MaoObra& m) { return m.GetDadosOrcamento(all); },
         "NRORCAEVENTO:string:10,NRSEQORCAEVE:fixedchar:2,CLIENTE:string:50,IDSITUORCEVE:string:1,"
         "DTEVENTO:datetime,DTINCLORCEVE:datetime,CDPREBAMOBRA:string:2"},
        {"GetConteudoOrcamento",
         [](MaoObra& m) { return m.GetConteudoOrcamento("0001", "0000001001", "01"); },
         "CDFILIAL:string:4,NRORCAEVENTO:string:10,NRSEQORCAEVE:fixedchar:2,NRTURNO:string:2,"
         "CDPRODUTO:string:10,QTPRODMOBRA:float,NMPRODUTO:string:50,DSTURNO:string:20,CDARVPROD:"
         "string:20,"
         "VRORIGMOBRAORCA:float,VRORIGPAGMOBRA:float,CDGRTOTAPROD:string:3,CDNMORCAMOBRA:fixedchar:"
         "1,"
         "IDMOBRAEXTRA:string:1,VRCOBRMOBRA:float,VRPAGOMOBRA:float"},
        {"GetPesqTurno", [](MaoObra& m) { return m.GetPesqTurno(); },
         "NRTURNO:string:2,DSTURNO:string:20"},
        {"GetPesqMaoObra",
         [](MaoObra& m) { return m.GetPesqMaoObra("1", "0000001001", "01", "0001"); },
         "CDARVPROD:string:20,CDPRODUTO:string:10,CDPRODESTO:string:10,NMPRODUTO:string:50,"
         "SGUNIDADE:string:10,"
         "CDNVPRODUTO:string:1,VRITEPREBASE:float,CDGRTOTAPROD:string:3,VRPAGOMAOOBRA:float"},
        {"GetProduto", [](MaoObra& m) { return m.GetProduto("01010001", "1"); },
         "CDPRODUTO:string:10,CDARVPROD:string:20,NMPRODUTO:string:50,NRTURNO:string:2,"
         "CDGRTOTAPROD:string:3"},
        {"GetVdMaoObra",
         [](MaoObra& m) { return m.GetVdMaoObra("0001", "01010001", "0000001001", "01"); },
         "CDFILIAL:string:4,NRORCAEVENTO:string:10,NRSEQORCAEVE:fixedchar:2,NRTURNO:string:2,"
         "CDPRODUTO:string:10,CDARVPROD:string:20,NMPRODUTO:string:50"},
        {"GetPreMObra",
         [](MaoObra& m) {
             return m.GetPreMObra("01010001", "01", "1", "0000001001", "01", "0001");
         },
         "CDARVPROD:string:20,CDPRODUTO:string:10,NMPRODUTO:string:50,VRPAGOMAOOBRA:float,"
         "VRITEPREBASE:float,"
         "CDPRECOBASE:string:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        TDataPacket p = c.call(*mo_);
        // One comparison covers names, types, sizes and order, so a missing, extra or moved field
        // fails.
        EXPECT_EQ(FieldList(p.Fields()), c.fields);
        // An empty packet can carry the right fields too; asking for a row shows that the query
        // also found data.
        EXPECT_GT(p.RowCount(), 0u);
    }
}

// Row order is part of each expected string. Where Rows gets a list of names it prints just those
// fields, in the order listed and not in the packet's order.
TEST_P(MethodsTest, LookUpsAnswerFromTheirTables) {
    EXPECT_EQ(Rows(mo_->GetPesqTurno()), "1 Manhã | 2 Tarde | 3 Noite");
    EXPECT_EQ(Rows(mo_->GetTpEvento()), "~ 001 Casamento | ~ 002 Aniversário | ~ 003 Formatura");

    // The labour rows of a budget, originals first, with shift and product
    // names joined in.
    EXPECT_EQ(Rows(mo_->GetConteudoOrcamento("0001", "0000001001", "01"),
                   {"NRTURNO", "CDARVPROD", "NMPRODUTO", "DSTURNO", "QTPRODMOBRA", "VRCOBRMOBRA",
                    "IDMOBRAEXTRA"}),
              "1 01010001 Garçom Manhã 10 180 N | 3 01010002 Maître Noite 1 432 N | "
              "1 01020001 Cozinheiro Manhã 2 300 S | 2 01010001 Garçom Tarde 4 198 S | "
              "2 01040005 Monitor Infantil Tarde 3 187 S");
    // The sequence is part of the key: branch 0002 has budget 0000001001/01 but no /02, and the
    // answer is an empty packet, not an error.
    EXPECT_EQ(mo_->GetConteudoOrcamento("0002", "0000001001", "02").RowCount(), 0u);

    // Labour offered by the budget's price base in a shift; Monitor Infantil
    // is not offered at night, base 02 offers three products.
    EXPECT_EQ(Rows(mo_->GetPesqMaoObra("3", "0000001001", "01", "0001"),
                   {"CDARVPROD", "VRITEPREBASE", "VRPAGOMAOOBRA"}),
              "01010001 243 162 | 01010002 432 297 | 01020001 405 270");
    // An empty shift gives the base prices and keeps Monitor Infantil. The night prices above are
    // these times 1.35: 180 gives 243, 320 gives 432 and 300 gives 405.
    EXPECT_EQ(
        Rows(mo_->GetPesqMaoObra("", "0000001001", "01", "0001"), {"CDARVPROD", "VRITEPREBASE"}),
        "01010001 180 | 01010002 320 | 01020001 300 | 01040005 170");
    EXPECT_EQ(
        Rows(mo_->GetPesqMaoObra("2", "0000001002", "02", "0001"), {"CDARVPROD", "VRITEPREBASE"}),
        "01010001 227.7");

    // The shift asked for comes back in the row as NRTURNO, here 3.
    EXPECT_EQ(Rows(mo_->GetProduto("01010002", "3")), "7000002 01010002 Maître 3 MOB");
    EXPECT_EQ(mo_->GetProduto("99999999", "1").RowCount(), 0u);

    // A product can stand in a budget once per shift, so one product code finds two rows here, the
    // original in shift 1 and the extra in shift 2.
    EXPECT_EQ(
        Rows(mo_->GetVdMaoObra("0001", "01010001", "0000001001", "01"), {"NRTURNO", "CDPRODUTO"}),
        "1 7000001 | 2 7000001");
    EXPECT_EQ(mo_->GetVdMaoObra("0001", "01020001", "0000001002", "01").RowCount(), 0u);

    // This agrees with the 227.7 found for the same budget in shift 2: 227.7 / 1.10 is 207, and
    // 207 x 1.35 is 279.45.
    EXPECT_EQ(Rows(mo_->GetPreMObra("01010001", "02", "3", "0000001002", "02", "0001")),
              "01010001 7000001 Garçom 162 279.45 02");
    // Found by GetProduto but not priced: the desktop reports "not registered".
    EXPECT_EQ(mo_->GetPreMObra("01040005", "01", "3", "0000001001", "01", "0001").RowCount(), 0u);
}

// The two locks are independent: the row with payables has no allocation, and the allocated row
// still answers OK. Product 7000001 appears twice to show that the shift counts for payables, OK
// in shift 1 and GERADA in shift 2.
TEST_P(MethodsTest, LockQueriesTellPayablesAndAllocations) {
    struct Case {
        const char* row;
        const char* turno;
        const char* produto;
        const char* cnt;
        const char* alocada;
    };
    const Case cases[] = {
        {"free extra", "1", "7000003", "OK", ""},
        {"payables generated", "2", "7000001", "GERADA", ""},
        {"allocated", "2", "7000004", "OK", "Mão de obra alocada a Paulo Mendes (turno 2)"},
        {"original", "1", "7000001", "OK", ""},
        {"no row (empty keys)", "", "", "OK", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // An empty shift blanks the other keys as well, so the last case sends nothing but empty
        // strings and expects neither lock.
        std::string filial = *c.turno ? "0001" : "", nr = *c.turno ? "0000001001" : "",
                    seq = *c.turno ? "01" : "";
        // The product goes before the shift, the reverse of the table's columns. Both are strings,
        // so the compiler would not notice a swap.
        EXPECT_EQ(mo_->VerifCntGerada(filial, nr, seq, c.produto, c.turno), c.cnt);
        EXPECT_EQ(mo_->MObraAlocada(filial, nr, seq, c.produto), c.alocada);
    }
}

// The budget list's filter: "T" lets everything through; an empty mark
// restricts to the range or the list.
TEST_P(MethodsTest, BudgetListFilter) {
    struct Case {
        const char* name;
        BudgetFilter f;
        const char* rows;  // NRORCAEVENTO/NRSEQORCAEVE, or "!code" for a refusal
    };
    const auto none = TDateTime::NoDate();
    const auto d = [](int y, int m, int day) { return EncodeDate(y, m, day); };
    // Filters are filled by position: branch, number range and its mark, date range and its mark,
    // then sellers, customers and event types, each list followed by its mark. Both ends of a
    // range count, so one day given twice finds that day's budget. In the SQL-like case the
    // doubled quotes keep the text a single code, 0001' OR '1'='1, which matches no seller; in the
    // refused one the quote closes after 0001 and a parenthesis follows.
    const Case cases[] = {
        {"all",
         {"0001", "", "", "T", none, none, "T", "", "T", "", "T", "", "T"},
         "0000001001/01 0000001002/01 0000001002/02 0000001003/01 0000001004/01"},
        {"other branch",
         {"0002", "", "", "T", none, none, "T", "", "T", "", "T", "", "T"},
         "0000001001/01"},
        {"unknown branch", {"0009", "", "", "T", none, none, "T", "", "T", "", "T", "", "T"}, ""},
        {"number range",
         {"0001", "0000001002", "0000001003", "", none, none, "T", "", "T", "", "T", "", "T"},
         "0000001002/01 0000001002/02 0000001003/01"},
        {"range ignored under T",
         {"0001", "0000001002", "0000001002", "T", none, none, "T", "", "T", "", "T", "", "T"},
         "0000001001/01 0000001002/01 0000001002/02 0000001003/01 0000001004/01"},
        {"one number",
         {"0001", "0000001003", "0000001003", "", none, none, "T", "", "T", "", "T", "", "T"},
         "0000001003/01"},
        {"date range is whole days",
         {"0001", "", "", "T", d(2026, 5, 2), d(2026, 7, 20), "", "", "T", "", "T", "", "T"},
         "0000001002/01 0000001002/02 0000001003/01"},
        {"one day",
         {"0001", "", "", "T", d(2026, 12, 18), d(2026, 12, 18), "", "", "T", "", "T", "", "T"},
         "0000001004/01"},
        {"sellers",
         {"0001", "", "", "T", none, none, "T", "'0001','0003'", "", "", "T", "", "T"},
         "0000001001/01 0000001003/01 0000001004/01"},
        {"sellers list ignored under T",
         {"0001", "", "", "T", none, none, "T", "'0003'", "T", "", "T", "", "T"},
         "0000001001/01 0000001002/01 0000001002/02 0000001003/01 0000001004/01"},
        {"customers",
         {"0001", "", "", "T", none, none, "T", "", "T", "'100002'", "", "", "T"},
         "0000001002/01 0000001002/02"},
        {"event types",
         {"0001", "", "", "T", none, none, "T", "", "T", "", "T", "'003'", ""},
         "0000001003/01 0000001004/01"},
        {"all criteria at once",
         {"0001", "0000001001", "0000001004", "", d(2026, 1, 1), d(2026, 12, 31), "", "'0001'", "",
          "'100001'", "", "'001','003'", ""},
         "0000001001/01 0000001004/01"},
        {"empty list restricts to nothing",
         {"0001", "", "", "T", none, none, "T", "", "", "", "T", "", "T"},
         ""},
        {"a code that reads like SQL is only a code",
         {"0001", "", "", "T", none, none, "T", "'0001'' OR ''1''=''1'", "", "", "T", "", "T"},
         ""},
        {"malformed list",
         {"0001", "", "", "T", none, none, "T", "0001,0002", "", "", "T", "", "T"},
         "!-32602"},
        {"list with SQL after it",
         {"0001", "", "", "T", none, none, "T", "'0001') OR (1=1", "", "", "T", "", "T"},
         "!-32602"},
        {"unknown mark",
         {"0001", "", "", "X", none, none, "T", "", "T", "", "T", "", "T"},
         "!-32602"},
        {"date range without dates",
         {"0001", "", "", "T", none, none, "", "", "T", "", "T", "", "T"},
         "!-32602"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rows[0] == '!') {
            // Skips the exclamation mark and compares the rest as text, so "!-32602" expects code
            // -32602.
            EXPECT_EQ(std::to_string(ErrorOf([&] { mo_->GetDadosOrcamento(c.f); }).first),
                      c.rows + 1);
            continue;
        }
        TDataPacket p = mo_->GetDadosOrcamento(c.f);
        std::string got;
        // Columns 0 and 1 are the budget number and its sequence. No rows leave the text empty,
        // which is what the cases with "" expect.
        for (size_t r = 0; r < p.RowCount(); ++r)
            got += (r ? " " : "") + p.Value(r, 0).AsString() + "/" + p.Value(r, 1).AsString();
        EXPECT_EQ(got, c.rows);
    }
}

// The range starts and ends at the same number with an empty mark, so a single row comes back. The
// event date prints as midnight while the inclusion date keeps its time, 09:30.
TEST_P(MethodsTest, BudgetListCarriesNamesSituationsAndDates) {
    BudgetFilter f{"0001",
                   "0000001001",
                   "0000001001",
                   "",
                   TDateTime::NoDate(),
                   TDateTime::NoDate(),
                   "T",
                   "",
                   "T",
                   "",
                   "T",
                   "",
                   "T"};
    EXPECT_EQ(Rows(mo_->GetDadosOrcamento(f)),
              "0000001001 01 ACME EVENTOS 2 2026-03-14T00:00:00 2026-01-10T09:30:00 01");
}

// Codes are quoted and separated by commas, with spaces allowed around them and a doubled quote
// standing for one. Empty text is a valid list of no codes, but an empty code '' is refused.
TEST(CodeList, SplitsTheMultiplePicksText) {
    struct Case {
        const char* text;
        std::vector<std::string> codes;
        bool ok;
    };
    const Case cases[] = {
        {"", {}, true},
        {"'0001'", {"0001"}, true},
        {"'0001','0002'", {"0001", "0002"}, true},
        {" '0001' , '0002' ", {"0001", "0002"}, true},
        {"'O''NEIL'", {"O'NEIL"}, true},
        {"0001", {}, false},
        {"'0001'0002'", {}, false},
        {"'0001',", {}, false},
        {"'0001' '0002'", {}, false},
        {"''", {}, false},
        {"'0001", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Refused text throws before the comparison, so the codes column matters only where ok is
        // true. ErrorOf gives 0 when nothing was thrown.
        auto [code, message] = ErrorOf([&] { EXPECT_EQ(ParseCodeList(c.text), c.codes); });
        EXPECT_EQ(code, c.ok ? 0 : -32602) << message;
    }
    std::string many;
    // The loop includes kMaxListCodes itself, which makes one code more than the limit:
    // '0','1','2' and so on. The text is well formed, so the count is the reason for the refusal.
    for (size_t i = 0; i <= kMaxListCodes; ++i) many += (i ? ",'" : "'") + std::to_string(i) + "'";
    EXPECT_EQ(ErrorOf([&] { ParseCodeList(many); }).first, -32602);
}

// TEST_P bodies run only through an instantiation, so without this line the MethodsTest cases
// would not be exercised.
ORCEV_INSTANTIATE_BACKENDS(MethodsTest);

}  // namespace
}  // namespace orcev::server::test
