// GetValoresOrcamento: the charged and paid values of each budget of the
// list the same filter gives, summed over its labour rows, each row's value
// (quantity times price) rounded to the cent first.

#include <gtest/gtest.h>

#include "rtl/formats.h"
#include "server_test_util.h"

namespace orcev::server::test {
namespace {

class ValuesTest : public CompanyTest {
protected:
    static BudgetFilter All(const char* filial = "0001") {
        BudgetFilter f;
        f.filial = filial;
        f.todos_nr = f.todos_dt = f.todos_vendedor = f.todos_cliente = f.todos_tipo = "T";
        return f;
    }
    // "nr/seq qty charged paid", one per budget, in the list's order.
    static std::string Lines(const TDataPacket& p) {
        std::string s;
        for (size_t r = 0; r < p.RowCount(); ++r) {
            if (!s.empty())
                s += " | ";
            s += p.Value(r, 0).AsString() + "/" + p.Value(r, 1).AsString() + " " +
                 FloatToStr(p.Value(r, 2).AsFloat()) + " " + FloatToStr(p.Value(r, 3).AsFloat()) +
                 " " + FloatToStr(p.Value(r, 4).AsFloat());
        }
        return s;
    }
};

TEST_P(ValuesTest, EveryBudgetOfTheListWithItsSums) {
    const TDataPacket p = mo_->GetValoresOrcamento(All());
    ASSERT_EQ(p.Fields().size(), 5u);
    EXPECT_EQ(p.Fields()[2].Name, "QTPRODMOBRA");
    EXPECT_EQ(p.Fields()[3].Name, "VRCOBRMOBRA");
    EXPECT_EQ(p.Fields()[4].Name, "VRPAGOMOBRA");
    EXPECT_EQ(Lines(p),
              "0000001001/01 20 4185 2788 | 0000001002/01 8 1584 1056 | 0000001002/02 0 0 0 | "
              "0000001003/01 0 0 0 | 0000001004/01 0 0 0");
    // The same filter as the list: a number range, another branch.
    BudgetFilter f = All();
    f.todos_nr = "";
    f.nr_de = f.nr_ate = "0000001002";
    EXPECT_EQ(Lines(mo_->GetValoresOrcamento(f)),
              "0000001002/01 8 1584 1056 | 0000001002/02 0 0 0");
    EXPECT_EQ(Lines(mo_->GetValoresOrcamento(All("0002"))), "0000001001/01 0 0 0");
}

TEST_P(ValuesTest, EachRowsValueIsRoundedToTheCentBeforeTheSum) {
    // 2.5 × 10.33 = 25.825 twice: 25,83 + 25,83, as the two rows show.
    session_->Exec(
        "UPDATE ITORCAMOBRA SET QTPRODMOBRA = 2.5, VRCOBRMOBRA = 10.33, VRPAGOMOBRA = 0"
        " WHERE CDFILIAL = '0001' AND NRORCAEVENTO = '0000001001' AND NRTURNO = '1'");
    const TDataPacket p = mo_->GetValoresOrcamento(All());
    EXPECT_EQ(FloatToStr(p.Value(0, 3).AsFloat()), "1836,66");  // 51,66 + 432 + 792 + 561
}

ORCEV_INSTANTIATE_BACKENDS(ValuesTest);

}  // namespace
}  // namespace orcev::server::test
