/*
 * Tests the search dialogs and the search button without a window system: a scripted driver stands
 * in for the user. A test registers a script for a form name, then calls Pesquisar, PesquisaLista
 * or the button's Click, and the script plays while that call shows its modal form. A single pick
 * is answered by the data set's current row, a multiple pick by a string of quoted codes. Since
 * the call returns only when the dialog closes, the script has to be registered before it.
 */
#include "framework/search.h"

#include <gtest/gtest.h>

#include "data/dataset.h"
#include "data/datasource.h"
#include "data/field.h"
#include "forms/application.h"
#include "forms/dbgrids.h"
#include "framework/btnpesquisa.h"
#include "framework/keylist.h"
#include "server/mao_obra.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// The shift list of the maintenance window and a seller list, as the
// server and the database fill them.
struct Lists {
    TClientDataSet turnos;
    TDataSource dtsTurnos;
    TClientDataSet vendedores;
    TDataSource dtsVendedores;
    Lists() {
        turnos.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Código");
        turnos.AddField<TStringField>("DSTURNO", 20)->SetDisplayLabel("Descrição");
        // This field tells the two ways of listing apart: it is left out normally and shown when
        // all fields are asked for.
        auto* hidden = turnos.AddField<TStringField>("CDINTERNO", 5);
        hidden->SetVisible(false);
        turnos.CreateDataSet();
        for (auto [nr, ds, in] :
             {std::tuple{"1", "Manhã", "x1"}, {"2", "Tarde", "x2"}, {"3", "Noite", "x3"}}) {
            turnos.Append();
            turnos.FieldByName("NRTURNO")->SetAsString(nr);
            turnos.FieldByName("DSTURNO")->SetAsString(ds);
            turnos.FieldByName("CDINTERNO")->SetAsString(in);
            turnos.Post();
        }
        turnos.MergeChangeLog();
        // Appending leaves the last row current; the scripts count their keys from the first.
        turnos.First();
        dtsTurnos.SetDataSet(&turnos);

        vendedores.AddField<TStringField>("CDVENDEDOR", 4)->SetDisplayLabel("Código");
        vendedores.AddField<TStringField>("NMFANVEN", 50)->SetDisplayLabel("Nome");
        vendedores.CreateDataSet();
        // The quotes in a name and in the code O'K are there on purpose: the code has to survive
        // being quoted in a list and read back.
        for (auto [cd, nm] : {std::pair{"0001", "Ana Souza"},
                              {"0002", "Bruno D'Ávila"},
                              {"O'K", "Carla Lima"},
                              {"0004", "Daniel Souza"}}) {
            vendedores.Append();
            vendedores.FieldByName("CDVENDEDOR")->SetAsString(cd);
            vendedores.FieldByName("NMFANVEN")->SetAsString(nm);
            vendedores.Post();
        }
        vendedores.MergeChangeLog();
        vendedores.First();
        dtsVendedores.SetDataSet(&vendedores);
    }
};

// The cast is unchecked, so this is only for forms handed to a script registered under the name of
// a search dialog.
TfrmPesquisa* AsSearch(TForm* f) {
    return static_cast<TfrmPesquisa*>(f);
}

TEST(Pesquisar, ListsTheVisibleFieldsUnderTheirLabelsAndPicks) {
    TScriptedDriver ui;
    Lists l;
    // The form is checked from inside the script, while it is open; the lines after Pesquisar see
    // only its answer and the data set.
    ui.OnModal("frmPesquisa", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        // The part of the title text before the bar is the caption, the part after it the text for
        // an empty list.
        EXPECT_EQ(f->Caption(), "Turno");
        EXPECT_EQ(f->NoRowsText(), "Não há turno cadastrado.");
        ASSERT_EQ(f->dbgPesquisa->ColumnCount(), 2);  // CDINTERNO is not visible
        EXPECT_EQ(f->dbgPesquisa->Columns(0)->Title(), "Código");
        EXPECT_EQ(f->dbgPesquisa->Columns(1)->Title(), "Descrição");
        EXPECT_EQ(f->dbgPesquisa->RowCount(), 3);
        EXPECT_EQ(f->ActiveControl(), f->edtFiltro);
        // Down, Down, Up goes from row 0 to 1, 2 and back to 1, "Tarde". The filter box keeps the
        // focus while the arrows move the list.
        ui.Key(f, VK_DOWN);
        ui.Key(f, VK_DOWN);
        ui.Key(f, VK_UP);
        EXPECT_EQ(f->dbgPesquisa->CellText(f->dbgPesquisa->CurrentRow(), 1), "Tarde");
        ui.Key(f, VK_RETURN);
    });
    EXPECT_TRUE(Pesquisar(&l.dtsTurnos, "Turno|Não há turno cadastrado.", false, true));
    EXPECT_EQ(l.turnos.FieldByName("NRTURNO")->AsString(), "2");  // the pick is current
}

TEST(Pesquisar, FiltersAsTheUserTypesAndCancelLeavesTheRow) {
    TScriptedDriver ui;
    Lists l;
    // Starts on row "3", so that a cancel that left the data set on the first row or on the
    // filtered one would show.
    l.turnos.Last();
    ui.OnModal("frmPesquisa", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        ui.Type(f->edtFiltro, "TAR");  // letter case not counted
        EXPECT_EQ(f->dbgPesquisa->RowCount(), 1);
        EXPECT_EQ(f->dbgPesquisa->CellText(0, 1), "Tarde");
        // No visible column holds the text now, so the list is empty and its label appears.
        ui.Type(f->edtFiltro, "X");
        EXPECT_EQ(f->dbgPesquisa->RowCount(), 0);
        EXPECT_TRUE(f->lblVazio->Visible());
        ui.Key(f, VK_RETURN);  // nothing to pick: the list stays open
        // mrNone keeps a modal form open; any other result would have closed it with nothing
        // picked.
        EXPECT_EQ(f->ModalResult(), mrNone);
        ui.Key(f, VK_ESCAPE);
    });
    EXPECT_FALSE(Pesquisar(&l.dtsTurnos, "Turno|Não há turno cadastrado.", false, true));
    EXPECT_EQ(l.turnos.FieldByName("NRTURNO")->AsString(), "3");
}

TEST(Pesquisar, TheCurrentRowStaysCurrentWhileTheFilterKeepsIt) {
    TScriptedDriver ui;
    Lists l;
    ui.OnModal("frmPesquisa", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        // Three steps from Ana, the first of four rows, reach Daniel.
        for (int i = 0; i < 3; ++i) ui.Key(f, VK_DOWN);
        ui.Type(f->edtFiltro, "sou");  // Ana Souza, Daniel Souza
        ASSERT_EQ(f->dbgPesquisa->RowCount(), 2);
        // Daniel was row 3 and is now row 1: what stays current is the record, not the row number.
        EXPECT_EQ(f->dbgPesquisa->CellText(f->dbgPesquisa->CurrentRow(), 1), "Daniel Souza");
        ui.Fill(f->edtFiltro, "ana");  // Daniel is gone: the first row is current
        EXPECT_EQ(f->dbgPesquisa->CellText(f->dbgPesquisa->CurrentRow(), 1), "Ana Souza");
        ui.Fill(f->edtFiltro, "");
        EXPECT_EQ(f->dbgPesquisa->RowCount(), 4);
        // Taking the filter away brings the other rows back but does not return to Daniel, who
        // lost his place when the filter dropped him.
        EXPECT_EQ(f->dbgPesquisa->CellText(f->dbgPesquisa->CurrentRow(), 1), "Ana Souza");
        // In the full list the row after Ana is Bruno, code 0002, so the step shows that the
        // position was carried over.
        ui.Key(f, VK_DOWN);
        ui.Key(f, VK_RETURN);
    });
    // A title without a bar is accepted as well; it simply brings no text for an empty list.
    EXPECT_TRUE(Pesquisar(&l.dtsVendedores, "Vendedor", false, true));
    EXPECT_EQ(l.vendedores.FieldByName("CDVENDEDOR")->AsString(), "0002");
}

TEST(Pesquisar, AnEmptyListShowsTheNoRowsTextAndAnswersFalse) {
    TScriptedDriver ui;
    TClientDataSet empty;
    empty.AddField<TStringField>("NRTURNO", 2);
    empty.CreateDataSet();
    TDataSource dts;
    dts.SetDataSet(&empty);
    // No script is registered for a form: an empty list is answered by this message alone, without
    // a dialog.
    ui.ExpectMessage("Não há turno cadastrado.");
    EXPECT_FALSE(Pesquisar(&dts, "Turno|Não há turno cadastrado.", false, true));
    EXPECT_EQ(ui.MessagesText(), "information: Não há turno cadastrado.");
}

TEST(Pesquisar, ShowAllListsHiddenFieldsTypingInTheListFilters) {
    TScriptedDriver ui;
    Lists l;
    ui.OnModal("frmPesquisa", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        EXPECT_EQ(f->dbgPesquisa->ColumnCount(), 3);
        // Without a filter box the list itself takes the focus, so the arrow and Enter keys work
        // at once.
        EXPECT_FALSE(f->edtFiltro->Visible());
        EXPECT_EQ(f->ActiveControl(), f->dbgPesquisa);
        ui.Key(f, VK_DOWN);
        ui.Key(f, VK_RETURN);
    });
    // The third argument lists the hidden fields too, and the fourth decides whether there is a
    // filter box; the other tests pass them the other way round.
    EXPECT_TRUE(Pesquisar(&l.dtsTurnos, "Turno", true, false));
    EXPECT_EQ(l.turnos.FieldByName("NRTURNO")->AsString(), "2");
}

TEST(PesquisaLista, MarksWithSpaceAndWritesTheListTheServerSplits) {
    TScriptedDriver ui;
    Lists l;
    ui.OnModal("frmPesquisaLista", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        EXPECT_EQ(f->Caption(), "Vendedor");
        // In the filter box a plain Space belongs to the text, so the list needs the focus before
        // Space can mark.
        ui.Focus(f->dbgPesquisa);
        ui.Key(f, VK_SPACE);  // Ana
        // Marking does not move the row, so two steps are needed to get from Ana past Bruno to
        // Carla.
        ui.Key(f, VK_DOWN);
        ui.Key(f, VK_DOWN);
        ui.Key(f, VK_SPACE);  // Carla, code O'K
        ui.Key(f, VK_DOWN);
        ui.Key(f, VK_SPACE);  // Daniel
        ui.Key(f, VK_SPACE);  // ... unmarked again
        // The marks survive a filter.
        ui.Type(f->edtFiltro, "souza");
        EXPECT_EQ(f->dbgPesquisa->RowCount(), 2);
        // In this dialog column 0 holds the mark, an "X" or nothing. The two rows left by the
        // filter are Ana, marked, and Daniel, whose mark was taken off.
        EXPECT_EQ(f->dbgPesquisa->CellText(0, 0), "X");
        EXPECT_EQ(f->dbgPesquisa->CellText(1, 0), "");
        ui.Key(f, VK_RETURN);
    });
    std::string list;
    EXPECT_TRUE(PesquisaLista(&l.dtsVendedores, "CDVENDEDOR", "Vendedor", false, list));
    // Carla is in the answer although the filter hides her row when Enter is pressed. Each code
    // stands in single quotes with inner quotes doubled, so O'K becomes 'O''K'.
    EXPECT_EQ(list, "'0001','O''K'");
    // The application server reads back the same codes.
    EXPECT_EQ(server::ParseCodeList(list), (std::vector<std::string>{"0001", "O'K"}));

    // The list comes back marked; Escape leaves it unchanged.
    ui.OnModal("frmPesquisaLista", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        // The marks are read from the string passed in: 0001 is row 0 and O'K, with its doubled
        // quote undone, is row 2.
        EXPECT_EQ(f->dbgPesquisa->CellText(0, 0), "X");
        EXPECT_EQ(f->dbgPesquisa->CellText(1, 0), "");
        EXPECT_EQ(f->dbgPesquisa->CellText(2, 0), "X");
        ui.Key(f, VK_ESCAPE);
    });
    EXPECT_FALSE(PesquisaLista(&l.dtsVendedores, "CDVENDEDOR", "Vendedor", false, list));
    EXPECT_EQ(list, "'0001','O''K'");
}

TEST(PesquisaLista, EnterWithNoMarkTakesTheCurrentRow) {
    TScriptedDriver ui;
    Lists l;
    // Two scripts are registered under one name; the first plays in the first call below, the
    // second in the second.
    ui.OnModal("frmPesquisaLista", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        ui.Type(f->edtFiltro, "bruno");
        ui.Key(f, VK_RETURN);
    });
    // The string is input as well as output: codes already in it come up marked.
    std::string list = "'0004'";  // Daniel starts marked
    ui.OnModal("frmPesquisaLista", [&](TForm* form) {
        TfrmPesquisa* f = AsSearch(form);
        ui.Key(f, VK_SPACE, ssCtrl);  // from the filter box: Ctrl+Space marks
        ui.Key(f, VK_RETURN);
    });
    std::string fresh;
    EXPECT_TRUE(PesquisaLista(&l.dtsVendedores, "CDVENDEDOR", "Vendedor", false, fresh));
    // Nothing was marked, so Enter took the only row left by the filter as the answer.
    EXPECT_EQ(fresh, "'0002'");
    EXPECT_TRUE(PesquisaLista(&l.dtsVendedores, "CDVENDEDOR", "Vendedor", false, list));
    // The second dialog starts on Ana, so Ctrl+Space adds 0001 to the mark on 0004. The codes
    // follow the order of the rows, not the order of marking.
    EXPECT_EQ(list, "'0001','0004'");
}

TEST(TBtnPesquisa, BeforeSearchPickAfter) {
    TScriptedDriver ui;
    Lists l;
    TForm form(nullptr);
    auto* edt = new TEdit(&form);
    edt->SetParent(&form);
    auto* btn = new TBtnPesquisa(&form);
    btn->SetParent(&form);
    btn->SetEdit(edt);
    btn->SetTitle("Turno");
    btn->SetDataSource(&l.dtsTurnos);
    // The field whose value is written to the edit box when a row is picked.
    btn->SetKeyField("NRTURNO");
    std::string log;
    // The handler holds this by reference, so changing it later changes what the next click does.
    bool go = true;
    // cont goes both ways: it arrives true, and setting it to false stops the search before a
    // dialog is shown.
    btn->OnBeforePesq = [&](TObject* s, bool& cont) {
        EXPECT_EQ(s, btn);
        EXPECT_TRUE(cont);  // comes true
        cont = go;
        log += "before;";
    };
    btn->OnAfterPesq = [&](TObject*) {
        log += "after " + l.turnos.FieldByName("DSTURNO")->AsString() + ";";
    };

    ui.OnModal("frmPesquisa", [&](TForm* f) {
        ui.Key(f, VK_END);  // not a list key: ignored by the filter box's commands
        ui.Type(AsSearch(f)->edtFiltro, "noi");
        ui.Key(f, VK_RETURN);
    });
    btn->Click();  // a programmatic click
    // The after handler reads "Noite" from the data set, so it runs when the picked row is already
    // current.
    EXPECT_EQ(log, "before;after Noite;");
    // The key of the picked row, not the description the user filtered by.
    EXPECT_EQ(edt->Text(), "3");

    log.clear();
    ui.OnModal("frmPesquisa", [&](TForm* f) { ui.Key(f, VK_ESCAPE); });
    btn->Click();
    EXPECT_EQ(log, "before;");  // no pick, no after

    log.clear();
    go = false;
    // No script is registered for this click, as no dialog may appear.
    btn->Click();  // the before handler stops the search: no dialog
    EXPECT_EQ(log, "before;");
}

}  // namespace
}  // namespace orcev
