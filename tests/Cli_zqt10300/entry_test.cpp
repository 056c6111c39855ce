// Labour rows: what the user types and picks, and how each column and each
// post is validated against the database and the server.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/search.h"
#include "labour_rows.h"

namespace orcev {
namespace {

using Cli_zqt10300::stAlocado;

class Entry : public testing::LabourRows {
protected:
    // A new row, started with the insert command.
    void Insert() {
        ASSERT_TRUE(ui_.Click(w->sbtIncluir)) << ui_.MessagesText();
        ASSERT_EQ(Rows().State(), TDataSetState::dsInsert);
        Forget();
    }
    // Types into a cell of the current row, reached with a click.
    void Put(const char* field, const std::string& text) {
        ASSERT_TRUE(GoToCol(field)) << field << ": " << ui_.MessagesText();
        ASSERT_TRUE(ui_.Type(w, text)) << field << ": " << ui_.MessagesText();
    }
    // Writes values into the row as code does (a picker, a handler).
    void Set(const std::vector<std::pair<const char*, const char*>>& values) {
        ASSERT_TRUE(ui_.Do([&] {
            for (const auto& [field, value] : values) Rows().FieldByName(field)->SetText(value);
        }));
    }
    bool Post() { return ui_.Click(w->sbtGravar); }
    std::string Selected() {
        return Grid()->SelectedField() ? Grid()->SelectedField()->FieldName() : "";
    }
    void CancelRow() {
        ASSERT_TRUE(ui_.Do([&] { Rows().Cancel(); }));
        Forget();
    }
};

// A report on leaving a column keeps the cursor in it; an empty cell is
// reported only when the row is posted.
TEST_F(Entry, LeavingAColumnValidatesIt) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Typed;
        const char* Messages;
        const char* Calls;
    };
    const TCase cases[] = {
        {"empty cells pass", {{"NRTURNO", ""}}, "", ""},
        {"an unknown shift", {{"NRTURNO", "9"}}, "error: Turno não cadastrado.", ""},
        {"a known shift", {{"NRTURNO", "2"}}, "", ""},
        {"quantity 0", {{"QTPRODMOBRA", "0"}}, "error: Quantidade deve ser maior que 0.", ""},
        {"an unknown labour code",
         {{"NRTURNO", "1"}, {"CDARVPROD", "09090009"}},
         "error: Mão de obra não cadastrada.",
         "GetProduto('09090009','1') | GetVdMaoObra('0001','','0000001001','01') | "
         "GetPreMObra('','01','1','0000001001','01','0001')"},
        {"labour the price base has no price for in that shift",
         {{"NRTURNO", "3"}, {"CDARVPROD", "01040005"}},
         "error: Mão de obra não cadastrada.",
         "GetProduto('01040005','3') | GetVdMaoObra('0001','01040005','0000001001','01') | "
         "GetPreMObra('01040005','01','3','0000001001','01','0001')"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Insert();
        for (const auto& [field, text] : c.Typed) Put(field, text);
        const std::string left = Selected();
        scripted_.ClearCalls();
        EXPECT_EQ(ui_.Tab(w), std::string(c.Messages).empty());
        EXPECT_EQ(ui_.MessagesText(), c.Messages);
        EXPECT_EQ(Calls(true), c.Calls);
        if (*c.Messages) {
            EXPECT_EQ(Selected(), left);
        }
        EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
        CancelRow();
    }
}

TEST_F(Entry, LeavingTheShiftTakesItsNameFromTheDatabase) {
    Insert();
    Put("NRTURNO", "2");
    ASSERT_TRUE(ui_.Tab(w));
    EXPECT_EQ(Rows().FieldByName("DSTURNO")->AsString(), "Tarde");
    EXPECT_EQ(Calls(), "");  // a look-up in the database, not a server call
}

// Posting reports the first missing value in the order shift, labour code,
// quantity; the row stays in insert with what it holds, the server's
// fill-in included.
TEST_F(Entry, PostingReportsTheFirstMissingValueInOrder) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Values;
        const char* Message;
        const char* Focus;
    };
    const TCase cases[] = {
        {"nothing", {}, "error: Turno deve ser informado.", "NRTURNO"},
        {"a shift",
         {{"NRTURNO", "2"}},
         "error: Código da mão de obra deve ser informado.",
         "CDARVPROD"},
        {"shift and code",
         {{"NRTURNO", "2"}, {"CDARVPROD", "01020001"}},
         "error: Quantidade deve ser informada.",
         "QTPRODMOBRA"},
        {"quantity 0",
         {{"NRTURNO", "2"}, {"CDARVPROD", "01020001"}, {"QTPRODMOBRA", "0"}},
         "error: Quantidade deve ser maior que 0.",
         "QTPRODMOBRA"},
        {"a shift the database lacks",
         {{"NRTURNO", "8"}, {"CDARVPROD", "01020001"}, {"QTPRODMOBRA", "1"}},
         "error: Turno não cadastrado.",
         "NRTURNO"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Insert();
        Set(c.Values);
        EXPECT_FALSE(Post());
        EXPECT_EQ(ui_.MessagesText(), c.Message);
        EXPECT_EQ(Selected(), c.Focus);
        EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
        EXPECT_EQ(Calls().find("SetMaoObra"), std::string::npos);
        if (c.Values.size() == 2) {
            // The labour code's fill-in stays after the quantity's report.
            EXPECT_EQ(Rows().FieldByName("NMPRODUTO")->AsString(), "Cozinheiro");
            EXPECT_EQ(Rows().FieldByName("VRCOBRMOBRA")->AsFloat(), 330);
            EXPECT_EQ(Rows().FieldByName("VRPAGOMOBRA")->AsFloat(), 220);
        }
        CancelRow();
    }
}

// A post fills the row's keys and sends it; the server's calls are those of
// the labour code's validation, every time.
TEST_F(Entry, APostFillsTheKeysFromTheBudgetAndTheProduct) {
    Insert();
    Put("NRTURNO", "2");
    Put("CDARVPROD", "01020001");
    Put("QTPRODMOBRA", "3");
    scripted_.ClearCalls();
    ASSERT_TRUE(Post()) << ui_.MessagesText();
    EXPECT_EQ(Calls(), "GetProduto | GetVdMaoObra | GetPreMObra | SetMaoObra(insert 2/7000003)");
    EXPECT_EQ(Rows().FieldByName("CDFILIAL")->AsString(), "0001");
    EXPECT_EQ(Rows().FieldByName("NRORCAEVENTO")->AsString(), "0000001001");
    EXPECT_EQ(Rows().FieldByName("NRSEQORCAEVE")->AsString(), "01");
    EXPECT_EQ(Rows().FieldByName("CDPRODUTO")->AsString(), "7000003");
    EXPECT_EQ(Rows().FieldByName("DSTURNO")->AsString(), "Tarde");
}

// The three cases of a pair the budget holds already.
TEST_F(Entry, TheDuplicateCheck) {
    // A new row with a held pair.
    Insert();
    Set({{"NRTURNO", "1"}, {"CDARVPROD", "01020001"}, {"QTPRODMOBRA", "1"}});
    EXPECT_FALSE(Post());
    EXPECT_EQ(ui_.MessagesText(), "error: Mão de obra já cadastrada para o orçamento.");
    EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Selected(), "CDARVPROD");
    // The filter names both values as they stand, and is off again.
    EXPECT_EQ(w->cdsVd_MaoObra.Filter(), " NRTURNO   = '1' AND CDARVPROD = '01020001'");
    EXPECT_FALSE(w->cdsVd_MaoObra.Filtered());
    CancelRow();

    // The stored row edited, its code kept: it is itself, not a duplicate.
    GoToRow(2);
    Put("QTPRODMOBRA", "5");
    Forget();
    EXPECT_TRUE(Post()) << ui_.MessagesText();
    EXPECT_EQ(Calls(),
              "GetProduto | GetVdMaoObra | GetPreMObra | SetMaoObra(update 1/7000003->1/7000003)");

    // The stored row given a code the budget holds in its shift: the cursor
    // goes to the code before and after the report.
    GoToRow(2);
    Put("CDARVPROD", "01010001");
    Forget();
    EXPECT_FALSE(Post());
    EXPECT_EQ(ui_.MessagesText(), "error: Mão de obra já cadastrada para o orçamento.");
    EXPECT_EQ(Rows().State(), TDataSetState::dsEdit);
    EXPECT_EQ(Selected(), "CDARVPROD");
    EXPECT_EQ(Calls().find("SetMaoObra"), std::string::npos);
}

// A packet with the fields of `like` and these rows of texts.
Variant Packet(const TClientDataSet& like, const std::vector<std::vector<std::string>>& rows) {
    TClientDataSet ds;
    for (int i = 0; i < like.FieldCount(); ++i) {
        TField* f = like.Field(i);
        if (f->DataType() == TFieldType::Float)
            ds.AddField<TFloatField>(f->FieldName());
        else
            ds.AddField<TStringField>(f->FieldName(), f->Size());
    }
    ds.CreateDataSet();
    for (const auto& row : rows) {
        ds.Append();
        for (size_t i = 0; i < row.size(); ++i) ds.Field(static_cast<int>(i))->SetText(row[i]);
        ds.Post();
    }
    return ds.Data();
}

// A code holding a quote is compared as it stands: the filter writes the
// quote twice, and the row it holds is found.
TEST_F(Entry, AQuoteInAValueCannotBreakTheDuplicateCheck) {
    scripted_.AnswerOnce("GetProduto",
                         Packet(w->cdsProduto, {{"7000009", "01'9", "Aspas", "1", "001"}}));
    scripted_.AnswerOnce(
        "GetVdMaoObra",
        Packet(w->cdsVd_MaoObra, {{"0001", "0000001001", "01", "1", "7000008", "01", "Outro"},
                                  {"0001", "0000001001", "01", "1", "7000009", "01'9", "Aspas"}}));
    scripted_.AnswerOnce("GetPreMObra",
                         Packet(w->cdsPreMObra, {{"01'9", "7000009", "Aspas", "10", "20", "01"}}));
    Insert();
    Set({{"NRTURNO", "1"}, {"CDARVPROD", "019"}});
    ASSERT_FALSE(ui_.Do([&] { w->Vd_MaoObra(true); }));
    EXPECT_EQ(ui_.MessagesText(), "error: Mão de obra já cadastrada para o orçamento.");
    EXPECT_EQ(w->cdsVd_MaoObra.Filter(), " NRTURNO   = '1' AND CDARVPROD = '01''9'");
    EXPECT_FALSE(w->cdsVd_MaoObra.Filtered());
}

// What reaches a cell as the user types into a new row, and how many of the
// keys were refused, each with the system's bell.
TEST_F(Entry, TheKeyFilter) {
    struct TCase {
        const char* Name;
        const char* Field;
        const char* Typed;
        const char* Cell;
        int Beeps;
    };
    const TCase cases[] = {
        {"a comma in an empty cell", "QTPRODMOBRA", ",", "", 1},
        {"one comma only", "QTPRODMOBRA", "1,,5,", "1,5", 2},
        {"nine 9s take no further digit", "QTPRODMOBRA", "9999999999", "999999999", 1},
        {"eight 9s take one more", "QTPRODMOBRA",
         "99999999"
         "9",
         "999999999", 0},
        {"nor after a comma", "QTPRODMOBRA", "999999999,9", "999999999,", 1},
        {"no exponent", "QTPRODMOBRA", "1e2E3", "123", 2},
        {"no sign", "QTPRODMOBRA", "+1-2", "12", 2},
        {"no letter", "QTPRODMOBRA", "1x", "1", 1},
        // The point of either keyboard is the decimal comma.
        {"a point is the comma", "QTPRODMOBRA", "2.5", "2,5", 0},
        {"and counts as one", "QTPRODMOBRA", "1.5.2,", "1,52", 2},
        {"nor first", "QTPRODMOBRA", ".5", "5", 1},
        {"no exponent letter in a text column", "NRTURNO", "e1E", "1", 2},
        {"no sign in a text column", "NRTURNO", "+2-", "2", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Insert();
        const int before = ui_.Beeps();
        Put(c.Field, c.Typed);
        EXPECT_EQ(Grid()->EditText(), c.Cell);
        EXPECT_EQ(ui_.Beeps() - before, c.Beeps);
        EXPECT_EQ(ui_.MessagesText(), "");
        CancelRow();
    }
}

// A stored quantity typed over: the typed text takes the value's place, so
// a comma first is refused as in an empty cell, and "2.5" is two and a half.
TEST_F(Entry, AQuantityTypedOverAStoredValue) {
    GoToRow(2);
    ASSERT_EQ(Grid()->CellText(2, Col("QTPRODMOBRA")), "2,00");
    const int before = ui_.Beeps();
    Put("QTPRODMOBRA", ",");
    EXPECT_EQ(ui_.Beeps() - before, 1);
    EXPECT_FALSE(Grid()->EditorMode());
    EXPECT_EQ(Grid()->EditText(), "2");
    // All of the editor's text selected gives way the same.
    ASSERT_TRUE(ui_.Do([&] { Grid()->SetEditText("2,5"); }));
    ASSERT_TRUE(ui_.Do([&] { Grid()->SetEditSel(0, 3); }));
    ASSERT_TRUE(ui_.Type(w, ","));
    EXPECT_EQ(Grid()->EditText(), "2,5");
    EXPECT_EQ(ui_.Beeps() - before, 2);
    ASSERT_TRUE(ui_.Do([&] { Grid()->SetEditSel(1, 2); }));  // ",5" gives way
    ASSERT_TRUE(ui_.Type(w, ","));
    EXPECT_EQ(Grid()->EditText(), "2,");
    CancelRow();

    GoToRow(2);
    Put("QTPRODMOBRA", "2.5");
    Forget();
    EXPECT_TRUE(Post()) << ui_.MessagesText();
    EXPECT_EQ(Rows().FieldByName("QTPRODMOBRA")->AsFloat(), 2.5);
    EXPECT_EQ(Grid()->CellText(2, Col("QTPRODMOBRA")), "2,50");
    EXPECT_EQ(Calls(),
              "GetProduto | GetVdMaoObra | GetPreMObra | SetMaoObra(update 1/7000003->1/7000003)");
    EXPECT_NE(Stored().find("1 7000003 2,5 S"), std::string::npos) << Stored();
}

// A text that is no number (put there past the keys, as a paste may) is
// reported under the column's title, with no internal name.
TEST_F(Entry, ATextThatIsNoQuantityIsReportedUnderItsTitle) {
    GoToRow(2);
    ASSERT_TRUE(GoToCol("QTPRODMOBRA"));
    ASSERT_TRUE(ui_.Do([&] { Grid()->SetEditText(","); }));
    Forget();
    EXPECT_FALSE(Post());
    EXPECT_EQ(ui_.MessagesText(), "error: ',' não é um número válido para o campo 'Quantidade'");
    CancelRow();
}

// The key filter lets an allocated row take keys in its quantity column
// only; the grid's rule lets it take none, and then each key says why.
TEST_F(Entry, AnAllocatedRowTakesKeysOnlyInTheQuantity) {
    GoToRow(4);
    ASSERT_FALSE(stAlocado.empty());
    ASSERT_FALSE(Grid()->HasOption(dgEditing));
    ui_.ClearMessages();
    ui_.AnswerEvery(TMsgDlgType::mtInformation, mrOk);
    for (bool editable : {true, false}) {
        for (const char* field : {"NRTURNO", "CDARVPROD", "QTPRODMOBRA"}) {
            SCOPED_TRACE(std::string(field) + (editable ? " editable" : " locked"));
            ASSERT_TRUE(ui_.Do([&] { Grid()->SetSelectedIndex(Col(field)); }));
            Grid()->SetOption(dgEditing, editable);  // the column's entry set it off
            char32_t key = U'5';
            w->dbgMaoObraKeyPress(Grid(), key);
            EXPECT_EQ(key, editable && std::string(field) == "QTPRODMOBRA" ? U'5' : U'\0');
        }
    }
    const std::string why = "information: Alocada a Paulo Mendes (turno 2): não pode ser alterada.";
    EXPECT_EQ(ui_.MessagesText(), why + " | " + why + " | " + why);
}

TEST_F(Entry, ColumnMovesOfARowBeingBrowsedValidateNothing) {
    GoToRow(2);
    Forget();
    EXPECT_TRUE(GoToCol("CDARVPROD"));
    EXPECT_TRUE(GoToCol("QTPRODMOBRA"));
    EXPECT_TRUE(GoToCol("NRTURNO"));
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(ui_.MessagesText(), "");
}

TfrmPesquisa* AsSearch(TForm* f) {
    return static_cast<TfrmPesquisa*>(f);
}

// The shift picker writes the pick without validating it; the labour picker
// validates its pick at once, so the prices are the server's.
TEST_F(Entry, ThePickers) {
    Insert();
    ASSERT_TRUE(GoToCol("NRTURNO"));
    ui_.OnModal("frmPesquisa", [&](TForm* f) {
        EXPECT_EQ(f->Caption(), "Turno");
        EXPECT_EQ(AsSearch(f)->NoRowsText(), "Não há turno cadastrado.");
        ui_.Key(f, VK_DOWN);
        ui_.Key(f, VK_RETURN);
    });
    ASSERT_TRUE(ui_.ClickEditButton(Grid())) << ui_.MessagesText();
    EXPECT_EQ(Rows().FieldByName("NRTURNO")->AsString(), "2");
    EXPECT_EQ(Rows().FieldByName("DSTURNO")->AsString(), "Tarde");
    EXPECT_EQ(Calls(), "GetPesqTurno");
    EXPECT_EQ(
        ui_.LogText(),
        "busy 6 Verificando registros no servidor. | blocking | busy off | modal frmPesquisa | hide frmPesquisa");

    ASSERT_TRUE(GoToCol("CDARVPROD"));
    Forget();
    ui_.OnModal("frmPesquisa", [&](TForm* f) {
        EXPECT_EQ(f->Caption(), "Mão de Obra");
        EXPECT_EQ(AsSearch(f)->NoRowsText(), "Não há mão de obra cadastrada.");
        ui_.Type(AsSearch(f)->edtFiltro, "Cozinh");
        ui_.Key(f, VK_RETURN);
    });
    ASSERT_TRUE(ui_.ClickEditButton(Grid())) << ui_.MessagesText();
    EXPECT_EQ(Calls(true),
              "GetPesqMaoObra('2','0000001001','01','0001') | GetProduto('01020001','2') | "
              "GetVdMaoObra('0001','01020001','0000001001','01') | "
              "GetPreMObra('01020001','01','2','0000001001','01','0001')");
    EXPECT_EQ(Rows().FieldByName("CDARVPROD")->AsString(), "01020001");
    EXPECT_EQ(Rows().FieldByName("NMPRODUTO")->AsString(), "Cozinheiro");
    EXPECT_EQ(Rows().FieldByName("CDPRODUTO")->AsString(), "7000003");
    EXPECT_EQ(Rows().FieldByName("VRCOBRMOBRA")->AsFloat(), 330);
    EXPECT_EQ(Rows().FieldByName("VRPAGOMOBRA")->AsFloat(), 220);
    EXPECT_EQ(ui_.MessagesText(), "");
}

// Labour is picked for a shift: before one is chosen the labour picker asks
// for it, instead of listing labour of every shift and refusing the pick.
TEST_F(Entry, TheLabourPickerWithoutAShiftAsksForTheShiftFirst) {
    Insert();
    ASSERT_TRUE(GoToCol("CDARVPROD"));
    Forget();
    EXPECT_FALSE(ui_.ClickEditButton(Grid()));
    EXPECT_EQ(ui_.MessagesText(), "error: Turno deve ser informado.");
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Selected(), "NRTURNO");
    EXPECT_EQ(Rows().State(), TDataSetState::dsInsert);
}

TEST_F(Entry, APickerClosedWithoutAPickLeavesTheRowAlone) {
    GoToRow(2);
    ASSERT_TRUE(GoToCol("NRTURNO"));
    Forget();
    ui_.OnModal("frmPesquisa", [&](TForm* f) { ui_.Key(f, VK_ESCAPE); });
    ASSERT_TRUE(ui_.ClickEditButton(Grid()));
    EXPECT_EQ(Rows().State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Rows().FieldByName("NRTURNO")->AsString(), "1");
    EXPECT_EQ(Calls(), "GetPesqTurno");
}

TEST_F(Entry, ARowOfTheBudgetOpensNoPicker) {
    GoToRow(0);
    Forget();
    for (const char* field : {"NRTURNO", "CDARVPROD"}) {
        ASSERT_TRUE(ui_.Do([&] { Grid()->SetSelectedIndex(Col(field)); }));
        ASSERT_TRUE(ui_.Do([&] { w->dbgMaoObraEditButtonClick(Grid()); }));
    }
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(ui_.LogText(), "");
}

}  // namespace
}  // namespace orcev
