/*
 * Drives a data-bound grid by keys, clicks and code, and checks what happens to the data set, the
 * cell editor, the focus and the events. A scripted driver plays the user, while an event log
 * collects focus, column and data set events into one line, so that their order is checked as well
 * as their presence. Taking the log empties it, so each comparison covers what happened since the
 * last one. Typed text passes from the editor to the field when the cell is left, and from the
 * field to the record when the row is left, and many tests stop between those stages. Messages
 * have to be announced to the driver before the key that raises them.
 */
#include "forms/dbgrids.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/dataset.h"
#include "data/datasource.h"
#include "event_log.h"
#include "forms/dbctrls.h"
#include "forms/forms.h"
#include "forms/stdctrls.h"
#include "support/forms/scripted_driver.h"

namespace orcev {
namespace {

// The lower grid of the maintenance window over a small labour list:
// shift, shift name (read-only column), labour code, quantity, origin mark
// (read-only field).
class GridTest : public ::testing::Test {
protected:
    // Builds the data set first, then the form over it, and ends with an empty log. Tests
    // therefore start on the first record with the focus on medCdFilial.
    void SetUp() override {
        cds.Name = "cdsConteudoOrcamento";
        cds.AddField<TStringField>("NRTURNO", 2)->SetDisplayLabel("Turno");
        cds.AddField<TStringField>("DSTURNO", 20)->SetDisplayLabel("Descrição do Turno");
        cds.AddField<TStringField>("CDARVPROD", 20)->SetDisplayLabel("Mão de Obra");
        auto* qt = cds.AddField<TFloatField>("QTPRODMOBRA");
        qt->SetDisplayLabel("Quantidade");
        qt->SetDisplayFormat("#,##0.00");
        auto* extra = cds.AddField<TStringField>("IDMOBRAEXTRA", 1);
        extra->SetDisplayLabel("Tipo de Mão de Obra");
        // Read-only on the field itself, whereas DSTURNO is read-only through its column below.
        // The two ways of refusing input are tested separately.
        extra->ReadOnly = true;
        auto packet = std::make_shared<TDataPacket>(
            std::vector<TPacketField>{{"NRTURNO", TFieldType::String, 2},
                                      {"DSTURNO", TFieldType::String, 20},
                                      {"CDARVPROD", TFieldType::String, 20},
                                      {"QTPRODMOBRA", TFieldType::Float, 0},
                                      {"IDMOBRAEXTRA", TFieldType::String, 1}});
        // Values go by position, in the order of the packet's fields above.
        packet->AppendRow({"1", "MANHÃ", "01010001", 2.0, "N"});
        packet->AppendRow({"2", "TARDE", "01010002", 1.5, "S"});
        cds.LoadPacket(packet);
        dts.SetDataSet(&cds);
        dts.OnStateChange = [this](TDataSource* s) {
            log.Add(std::string("state ") + DataSetStateName(s->State()));
        };
        // This runs before the post and the next two after the action. That fixes their place
        // against the state lines: "post" precedes "state dsBrowse", and "cancel" follows it.
        cds.BeforePost = [this](TDataSet*) { log.Add("post"); };
        cds.AfterCancel = [this](TDataSet*) { log.Add("cancel"); };
        cds.AfterDelete = [this](TDataSet*) { log.Add("delete"); };

        form = new TForm(nullptr);
        form->SetName("frmManutencaoObra");
        panFiltro = NewControl<TPanel>(form, form, "panFiltro");
        medCdFilial = NewControl<TMaskEdit>(form, panFiltro, "medCdFilial");
        dbgMaoObra = NewControl<TDBGrid>(form, form, "dbgMaoObra");
        dbgMaoObra->SetDataSource(&dts);
        dbgMaoObra->SetOptions(dgEditing | dgTitles | dgColumnResize | dgColLines | dgRowLines |
                               dgTabs | dgConfirmDelete | dgCancelOnExit);
        struct Col {
            const char* field;
            int width;
            bool readOnly;
            TColumnButtonStyle button;
        };
        // The last column asks for width 0, which does not hide it: the grid still reports a width
        // above zero and the keys can reach it.
        for (Col c : {Col{"NRTURNO", 37, false, TColumnButtonStyle::cbsEllipsis},
                      Col{"DSTURNO", 111, true, TColumnButtonStyle::cbsNone},
                      Col{"CDARVPROD", 114, false, TColumnButtonStyle::cbsEllipsis},
                      Col{"QTPRODMOBRA", 73, false, TColumnButtonStyle::cbsNone},
                      Col{"IDMOBRAEXTRA", 0, true, TColumnButtonStyle::cbsNone}}) {
            TColumn* col = dbgMaoObra->AddColumn(c.field);
            col->SetWidth(c.width);
            col->SetReadOnly(c.readOnly);
            col->SetButtonStyle(c.button);
        }
        // When this fires the selection is still the column being left; in OnColEnter it is
        // already the new one. Both can therefore name their column through SelectedField.
        dbgMaoObra->OnColExit = [this](TObject*) {
            log.Add("colexit " + dbgMaoObra->SelectedField()->FieldName());
        };
        dbgMaoObra->OnColEnter = [this](TObject*) {
            log.Add("colenter " + dbgMaoObra->SelectedField()->FieldName());
        };
        log.Watch(panFiltro);
        log.Watch(medCdFilial);
        log.Watch(dbgMaoObra);
        ui.Do([&] { form->Show(); });
        // Drops the lines logged while the form was shown and took its first focus.
        log.Take();
    }
    // The form goes before the fixture's members, so its controls are destroyed while the data
    // source and the log they refer to still exist.
    void TearDown() override { delete form; }

    // Focus on the grid at the column of `field`, nothing logged.
    void Enter(const std::string& field) {
        // The focus comes first, then the column. Both steps may log enter and column lines, which
        // is why the log is emptied last.
        ui.Focus(dbgMaoObra);
        ui.Do([&] { dbgMaoObra->SetSelectedIndex(dbgMaoObra->ColumnIndexOf(field)); });
        log.Take();
    }

    TScriptedDriver ui;
    // Declared ahead of the data set and data source, and so destroyed after them, because their
    // handlers write to it.
    test::TEventLog log;
    TClientDataSet cds;
    TDataSource dts;
    TForm* form = nullptr;
    TPanel* panFiltro = nullptr;
    TMaskEdit* medCdFilial = nullptr;
    TDBGrid* dbgMaoObra = nullptr;
};

TEST_F(GridTest, PanelEnterAndExitWhenTheFocusMovesBetweenAPanelChildAndTheGrid) {
    EXPECT_EQ(form->ActiveControl(), medCdFilial);
    ui.Tab(form);
    // Exits run from the inside out, the edit before its panel, and enters from the outside in, as
    // the click back shows.
    EXPECT_EQ(log.Take(), "exit medCdFilial | exit panFiltro | enter dbgMaoObra");
    ui.Click(medCdFilial);
    EXPECT_EQ(log.Take(), "exit dbgMaoObra | enter panFiltro | enter medCdFilial");
    // The click takes the focus first and changes the column afterwards. Rows count from 0 and
    // RecNo from 1, so row 1 is record 2.
    ui.Do([&] { dbgMaoObra->ClickCell(1, 3); });
    EXPECT_EQ(log.Take(),
              "exit medCdFilial | exit panFiltro | enter dbgMaoObra | colexit NRTURNO | colenter "
              "QTPRODMOBRA");
    EXPECT_EQ(dbgMaoObra->CurrentRow(), 1);
    EXPECT_EQ(cds.RecNo(), 2);
}

TEST_F(GridTest, TypingIntoARowPutsItsDataSetIntoEditAndLeavingTheCellWritesTheText) {
    Enter("QTPRODMOBRA");
    // A handler refuses a character by setting key to 0. Here "e" is dropped and "3" goes through,
    // so the single state line comes from the "3".
    dbgMaoObra->OnKeyPress = [](TObject*, char32_t& key) {
        if (key == U'e' || key == U'E' || key == U'+' || key == U'-')
            key = 0;
    };
    ui.Type(form, "e3");
    EXPECT_EQ(log.Take(), "state dsEdit") << "the swallowed key changed nothing";
    ui.Type(form, ",5");
    EXPECT_TRUE(dbgMaoObra->EditorMode());
    EXPECT_EQ(dbgMaoObra->EditText(), "3,5") << "the typed character replaced the cell's text";
    EXPECT_EQ(cds.FieldByName("QTPRODMOBRA")->AsFloat(), 2.0) << "not written before leaving";
    // The caret moves inside the editor; at the end of its text Right
    // leaves the cell.
    ui.Key(form, VK_LEFT);
    ui.Type(form, "0");
    EXPECT_EQ(dbgMaoObra->EditText(), "3,05");
    // This first Right still has a character to pass, the 5, so it stays in the cell and logs
    // nothing. The second one finds the caret at the end and leaves.
    ui.Key(form, VK_RIGHT);
    EXPECT_EQ(log.Take(), "");
    // Reads the field instead of the editor, which proves the text was already written when the
    // column exit runs.
    dbgMaoObra->OnColExit = [this](TObject*) {
        log.Add("colexit QTPRODMOBRA = " + cds.FieldByName("QTPRODMOBRA")->AsString());
    };
    ui.Key(form, VK_RIGHT);
    EXPECT_EQ(log.Take(), "colexit QTPRODMOBRA = 3,05 | colenter IDMOBRAEXTRA")
        << "written before the column exit";
    // Changing column writes the field but does not post: the record stays in edit until the row
    // changes.
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    ui.Key(form, VK_DOWN);
    EXPECT_EQ(log.Take(), "post | state dsBrowse") << "moving to another row posts";
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_EQ(dbgMaoObra->CellText(0, 3), "3,05");
}

TEST_F(GridTest, TypingChangesNothingWhereEditingIsOff) {
    struct Case {
        const char* name;
        const char* field;
        std::function<void()> arm;
    };
    const Case cases[] = {
        {"read-only column", "DSTURNO", [] {}},
        {"read-only field", "IDMOBRAEXTRA", [] {}},
        {"editing option off", "NRTURNO", [&] { dbgMaoObra->SetOption(dgEditing, false); }},
        {"grid read-only", "NRTURNO", [&] { dbgMaoObra->SetReadOnly(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        Enter(c.field);
        // Kept to compare with afterwards, since both a character and Backspace must leave the
        // text alone.
        std::string before = dbgMaoObra->EditText();
        ui.Type(form, "7");
        ui.Key(form, VK_BACK);
        EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
        EXPECT_FALSE(dbgMaoObra->EditorMode());
        EXPECT_EQ(dbgMaoObra->EditText(), before);
        EXPECT_EQ(log.Take(), "");
        // Undoes whatever the case switched off, so that the next one is refused for its own
        // reason and not for the previous one's.
        dbgMaoObra->SetOption(dgEditing, true);
        dbgMaoObra->SetReadOnly(false);
    }
}

TEST_F(GridTest, TypedTextOutlivesARedrawOrALayoutChangeOfTheSameRow) {
    TField* code = cds.FieldByName("CDARVPROD");
    TField* qt = cds.FieldByName("QTPRODMOBRA");
    // Set before the cases so that the first can assign the very same mask again and the second a
    // different one. Both belong to a column other than the one being typed in.
    code->SetEditMask("99.99.9999;0;_");
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the same edit mask set again", [&] { code->SetEditMask("99.99.9999;0;_"); }},
        {"another edit mask", [&] { code->SetEditMask("99.999.999;0;_"); }},
        {"another field's label", [&] { cds.FieldByName("DSTURNO")->SetDisplayLabel("Turno"); }},
        {"another field written by code",
         [&] { cds.FieldByName("DSTURNO")->SetAsString("NOITE"); }},
        {"a write by code with the controls disabled",
         [&] {
             // Enabling the controls again makes them refresh from the data set, which must not
             // reload the open editor from the field.
             cds.DisableControls();
             cds.FieldByName("DSTURNO")->SetAsString("NOITE");
             cds.EnableControls();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter("QTPRODMOBRA");
        ui.Type(form, "9");
        ui.Do(c.act);
        EXPECT_TRUE(dbgMaoObra->EditorMode());
        EXPECT_TRUE(dbgMaoObra->EditorModified());
        EXPECT_EQ(dbgMaoObra->EditText(), "9");
        // Shift+Tab moves to another column of the same record, so the text is written to the
        // field without a post.
        ui.Tab(form, true);
        EXPECT_EQ(qt->AsFloat(), 9.0) << "leaving the cell writes what was typed";
        // The editor is no longer open, so one Escape cancels the record and restores the quantity
        // for the next case.
        ui.Key(form, VK_ESCAPE);
        EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
        log.Take();
    }
    // Default columns: a field made invisible leaves the grid, and what was
    // typed into it is written first.
    dbgMaoObra->ClearColumns();
    Enter("QTPRODMOBRA");
    ui.Type(form, "4");
    ui.Do([&] { qt->SetVisible(false); });
    // The column vanishes while its editor is open. The text has to be written before that, as the
    // editor has no cell to return to; the record is left in edit, not posted.
    EXPECT_EQ(dbgMaoObra->ColumnIndexOf("QTPRODMOBRA"), -1);
    EXPECT_FALSE(dbgMaoObra->EditorMode());
    EXPECT_EQ(qt->AsFloat(), 4.0);
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
}

TEST_F(GridTest, TheEditorTakesOnlyTheCharactersItsFieldCanHold) {
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;
        int beeps;  // each refused character gives the bell
    };
    // The quantity takes digits, signs, a comma and an exponent but not a point: "2.5x " loses the
    // point, the x and the space, three beeps, and leaves "25". A string field takes letters as
    // well.
    const Case cases[] = {
        {"QTPRODMOBRA", "1a", "1", 1},
        {"QTPRODMOBRA", "-1,5E+3", "-1,5E+3", 0},
        {"QTPRODMOBRA", "2.5x ", "25", 3},
        {"NRTURNO", "a1", "a1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " typed " + c.typed);
        Enter(c.field);
        // The driver's count runs on through the whole test, so each case looks at the difference.
        const int before = ui.Beeps();
        ui.Type(form, c.typed);
        EXPECT_EQ(dbgMaoObra->EditText(), c.shown);
        EXPECT_EQ(ui.Beeps() - before, c.beeps);
        // Two Escapes are needed: the first drops the typed text, the second cancels the record
        // that typing put into edit.
        ui.Key(form, VK_ESCAPE);
        ui.Key(form, VK_ESCAPE);
        log.Take();
    }
    // Ctrl+A selects the open editor's whole text, which the next key replaces.
    Enter("QTPRODMOBRA");
    ui.Type(form, "12");
    ui.Key(form, 'A', ssCtrl);
    EXPECT_EQ(dbgMaoObra->EditSelStart(), 0u);
    EXPECT_EQ(dbgMaoObra->EditSelLength(), 2u);
    ui.Type(form, "3");
    EXPECT_EQ(dbgMaoObra->EditText(), "3");
    ui.Key(form, VK_ESCAPE);
    ui.Key(form, VK_ESCAPE);
    log.Take();
    // A refused first character puts nothing into edit.
    Enter("QTPRODMOBRA");
    ui.Type(form, "x");
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(dbgMaoObra->EditorMode());
    // "1a" then Shift+Tab: only "1" reaches the field, and nothing is reported.
    ui.Type(form, "1a");
    // If the "a" had stayed in the editor, writing the text to a numeric field would fail here and
    // show a message.
    ui.Tab(form, true);
    EXPECT_EQ(cds.FieldByName("QTPRODMOBRA")->AsFloat(), 1.0);
    EXPECT_EQ(ui.MessagesText(), "");
}

TEST_F(GridTest, ThrowingColumnExitKeepsTheColumn) {
    Enter("NRTURNO");
    dbgMaoObra->OnColExit = [this](TObject*) {
        log.Add("colexit " + dbgMaoObra->SelectedField()->FieldName());
        // The typed text is in the field by the time this runs, so the handler can check the
        // field.
        if (cds.FieldByName("NRTURNO")->AsString() == "9") {
            throw Exception("Turno não cadastrado.");
        }
    };
    ui.Type(form, "9");
    // Announced before the Tab, since the message appears while that key is still being handled.
    ui.ExpectMessage("Turno não cadastrado.");
    EXPECT_FALSE(ui.Tab(form));
    // The exception stops the move between the exit and the enter, so the selection and the focus
    // stay where they were.
    EXPECT_EQ(log.Take(), "state dsEdit | colexit NRTURNO") << "no column enter";
    EXPECT_EQ(dbgMaoObra->SelectedField()->FieldName(), "NRTURNO");
    EXPECT_EQ(form->ActiveControl(), dbgMaoObra);
    EXPECT_EQ(ui.MessagesText(), "error: Turno não cadastrado.");
    ui.Key(form, VK_BACK);
    ui.Type(form, "3");
    EXPECT_TRUE(ui.Tab(form));
    // There is no state line because the record never left edit after the failed attempt. Tab goes
    // straight to CDARVPROD, past the read-only DSTURNO.
    EXPECT_EQ(log.Take(), "colexit NRTURNO | colenter CDARVPROD");
    EXPECT_EQ(cds.FieldByName("NRTURNO")->AsString(), "3");
}

TEST_F(GridTest, DownOnTheLastRowAppendsAndLeavingTheGridDropsTheUntouchedRow) {
    Enter("NRTURNO");
    ui.Key(form, VK_DOWN);
    EXPECT_EQ(log.Take(), "");
    // The first Down went to the second record, which logs nothing. This one starts from the last
    // record and so appends.
    ui.Key(form, VK_DOWN);
    EXPECT_EQ(log.Take(), "state dsInsert");
    EXPECT_EQ(dbgMaoObra->RowCount(), 3);
    EXPECT_EQ(dbgMaoObra->CurrentRow(), 2);
    ui.Key(form, VK_DOWN);
    EXPECT_EQ(log.Take(), "") << "Down on the untouched new row does nothing";
    ui.Focus(medCdFilial);
    // The new row is cancelled before the grid's own exit event, so a handler there already sees
    // the data set browsing. The cursor returns to the last record.
    EXPECT_EQ(log.Take(),
              "state dsBrowse | cancel | exit dbgMaoObra | enter panFiltro | enter medCdFilial");
    EXPECT_EQ(dbgMaoObra->RowCount(), 2);
    EXPECT_EQ(cds.RecNo(), 2);

    // A row that was typed into stays when the grid is left.
    Enter("NRTURNO");
    // The cursor is still on the last record, so a single Down appends. Typing makes the row count
    // as touched, and it then survives the loss of focus.
    ui.Key(form, VK_DOWN);
    ui.Type(form, "4");
    ui.Focus(medCdFilial);
    EXPECT_EQ(log.Take(), "state dsInsert | exit dbgMaoObra | enter panFiltro | enter medCdFilial");
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(cds.FieldByName("NRTURNO")->AsString(), "4");
}

TEST_F(GridTest, UpCancelsTheUntouchedAppendedRowAndWithoutCancelOnExitItStays) {
    dbgMaoObra->SetOption(dgCancelOnExit, false);
    Enter("NRTURNO");
    ui.Key(form, VK_DOWN);
    ui.Key(form, VK_DOWN);
    ui.Key(form, VK_UP);
    // Up from the untouched new row cancels it whatever dgCancelOnExit says; the option decides
    // what happens when the grid loses the focus.
    EXPECT_EQ(log.Take(), "state dsInsert | state dsBrowse | cancel");
    EXPECT_EQ(cds.RecNo(), 2);
    // Back on the last record, one Down appends again, and this time the row outlives the exit.
    ui.Key(form, VK_DOWN);
    ui.Focus(medCdFilial);
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
}

TEST_F(GridTest, TabWalksTheCellsRowByRowAndAppendsAfterTheLastOne) {
    Enter("NRTURNO");
    // Gives the place as row and field, such as "0:CDARVPROD", so that a whole walk can be
    // compared as one line.
    auto cell = [&] {
        return std::to_string(dbgMaoObra->CurrentRow()) + ":" +
               dbgMaoObra->SelectedField()->FieldName();
    };
    // Tab passes over the read-only columns (the shift's and the labour's
    // descriptions, the kind of row).
    std::string walk = cell();
    for (int i = 0; i < 3; ++i) {
        ui.Tab(form);
        walk += " " + cell();
    }
    // Three Tabs cover the three editable columns and then wrap to the next record.
    EXPECT_EQ(walk, "0:NRTURNO 0:CDARVPROD 0:QTPRODMOBRA 1:NRTURNO");
    ui.Tab(form, true);
    EXPECT_EQ(cell(), "0:QTPRODMOBRA") << "Shift+Tab goes back to the prior row's last cell";
    ui.Tab(form, true);
    EXPECT_EQ(cell(), "0:CDARVPROD");
    // Ctrl+Home and Ctrl+End choose the record and End the column. These keys do stop on a
    // read-only column, which Tab passes over.
    ui.Key(form, VK_HOME, ssCtrl);
    ui.Key(form, VK_END, ssCtrl);
    ui.Key(form, VK_END);
    EXPECT_EQ(cell(), "1:IDMOBRAEXTRA");
    log.Take();
    // The column is left before the row: its exit checks what was typed first.
    ui.Tab(form);
    // The insert falls between the column exit and the column enter, so a handler that throws on
    // exit would prevent the new row.
    EXPECT_EQ(log.Take(), "colexit IDMOBRAEXTRA | state dsInsert | colenter NRTURNO");
    EXPECT_EQ(cell(), "2:NRTURNO");
    // From the untouched new row's last cell, Tab leaves the grid, which drops it.
    ui.Key(form, VK_END);
    log.Take();
    ui.Tab(form);
    EXPECT_EQ(form->ActiveControl(), medCdFilial);
    EXPECT_EQ(dbgMaoObra->RowCount(), 2);
    // Ctrl+Tab leaves a grid that keeps Tab for its cells; Ctrl+Shift+Tab
    // comes back.
    Enter("CDARVPROD");
    // Ctrl+Tab is needed here because a plain Tab would move on to the next cell while dgTabs is
    // set.
    ui.Key(form, VK_TAB, ssCtrl);
    EXPECT_EQ(form->ActiveControl(), medCdFilial);
    ui.Key(form, VK_TAB, ssCtrl | ssShift);
    EXPECT_EQ(form->ActiveControl(), dbgMaoObra);
    // Without dgTabs the key belongs to the form.
    dbgMaoObra->SetOption(dgTabs, false);
    Enter("NRTURNO");
    ui.Tab(form);
    EXPECT_EQ(form->ActiveControl(), medCdFilial);
}

TEST_F(GridTest, InsertEscapeAndCtrlDeleteWithItsConfirmation) {
    Enter("NRTURNO");
    // Opens the editor on the cell's present text. The next log shows just the insert, so opening
    // it does not put the record into edit.
    ui.Key(form, VK_RETURN);
    EXPECT_TRUE(dbgMaoObra->EditorMode());
    EXPECT_EQ(dbgMaoObra->EditText(), "1");
    ui.Key(form, VK_INSERT);
    EXPECT_EQ(log.Take(), "state dsInsert");
    EXPECT_FALSE(dbgMaoObra->EditorMode()) << "the editor showed the row that moved down";
    EXPECT_EQ(dbgMaoObra->EditText(), "");
    EXPECT_EQ(dbgMaoObra->RowCount(), 3);
    EXPECT_EQ(dbgMaoObra->CurrentRow(), 0) << "inserted before the current row";
    // The record that was first is now the second row, pushed down by the insertion.
    EXPECT_EQ(dbgMaoObra->CellText(1, 0), "1");
    EXPECT_EQ(dbgMaoObra->SelectedField()->FieldName(), "NRTURNO");
    // From another column too, the new row starts in the first one typed in.
    ui.Key(form, VK_ESCAPE);
    log.Take();
    Enter("QTPRODMOBRA");
    ui.Key(form, VK_INSERT);
    EXPECT_EQ(dbgMaoObra->SelectedField()->FieldName(), "NRTURNO");
    // The row is inserted before the column moves, so the exit of QTPRODMOBRA already sees the new
    // record. With Tab after the last cell the exit comes first.
    EXPECT_EQ(log.Take(), "state dsInsert | colexit QTPRODMOBRA | colenter NRTURNO");
    ui.Type(form, "5");
    ui.Key(form, VK_ESCAPE);
    EXPECT_EQ(log.Take(), "") << "the first Escape drops the typed text";
    EXPECT_FALSE(dbgMaoObra->EditorMode());
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    ui.Key(form, VK_ESCAPE);
    EXPECT_EQ(log.Take(), "state dsBrowse | cancel") << "the second cancels the row";
    EXPECT_EQ(dbgMaoObra->RowCount(), 2);

    // Queues the answer the driver will give, here a refusal, so the row count stays at 2.
    ui.ExpectMessage("Excluir registro?", mrCancel);
    ui.Key(form, VK_DELETE, ssCtrl);
    EXPECT_EQ(dbgMaoObra->RowCount(), 2);
    ui.ExpectMessage("Excluir registro?", mrOk);
    ui.Key(form, VK_DELETE, ssCtrl);
    EXPECT_EQ(dbgMaoObra->RowCount(), 1);
    EXPECT_EQ(ui.MessagesText(),
              "confirmation: Excluir registro? | confirmation: Excluir registro?");
    dbgMaoObra->SetOption(dgConfirmDelete, false);
    ui.Key(form, VK_DELETE, ssCtrl);
    EXPECT_EQ(dbgMaoObra->RowCount(), 0);
    // Three deletions were asked for and two took place: the refused one left no line, and the
    // last ran without a question because dgConfirmDelete was off.
    EXPECT_EQ(log.Take(), "delete | delete");
}

TEST_F(GridTest, TypingIntoAnEmptyGridInserts) {
    ui.Do([&] {
        while (!cds.IsEmpty()) cds.Delete();
    });
    // The grid has no rows at this point, yet the column can still be selected and typed into.
    Enter("NRTURNO");
    log.Take();
    ui.Type(form, "1");
    // With no record to edit, the first character inserts one and is kept as the cell's text.
    EXPECT_EQ(log.Take(), "state dsInsert");
    EXPECT_EQ(dbgMaoObra->EditText(), "1");
}

TEST_F(GridTest, EllipsisButtonAndCtrlEnterRunTheEditButtonEvent) {
    dbgMaoObra->OnEditButtonClick = [this](TObject*) {
        log.Add("button " + dbgMaoObra->SelectedField()->FieldName());
    };
    Enter("NRTURNO");
    EXPECT_TRUE(dbgMaoObra->EditButtonShown());
    // A click on the button and Ctrl+Enter must both reach the same handler, hence two equal lines
    // in the log.
    ui.Do([&] { dbgMaoObra->ClickEditButton(); });
    ui.Key(form, VK_RETURN, ssCtrl);
    EXPECT_EQ(log.Take(), "button NRTURNO | button NRTURNO");
    // A picker writing the field replaces the typed text in the editor.
    dbgMaoObra->OnEditButtonClick = [this](TObject*) {
        // Writes to the field while the editor still holds the typed "9". This differs from a
        // write to another field, which leaves the typed text alone.
        cds.FieldByName("NRTURNO")->SetAsString("3");
        cds.FieldByName("DSTURNO")->SetAsString("NOITE");
    };
    ui.Type(form, "9");
    EXPECT_EQ(dbgMaoObra->EditText(), "9");
    ui.Key(form, VK_RETURN, ssCtrl);
    EXPECT_EQ(dbgMaoObra->EditText(), "3");
    // Cleared along with the text. If the editor still counted as modified, leaving the cell could
    // write stale text over the picked value.
    EXPECT_FALSE(dbgMaoObra->EditorModified());
    ui.Tab(form);
    EXPECT_EQ(cds.FieldByName("NRTURNO")->AsString(), "3");
    ui.Key(form, VK_ESCAPE);
    ui.Key(form, VK_ESCAPE);
    log.Take();
    dbgMaoObra->OnEditButtonClick = [this](TObject*) {
        log.Add("button " + dbgMaoObra->SelectedField()->FieldName());
    };
    Enter("QTPRODMOBRA");
    EXPECT_FALSE(dbgMaoObra->EditButtonShown());
    ui.Key(form, VK_RETURN, ssCtrl);
    // The lock rule: editing off and no buttons.
    dbgMaoObra->SetOption(dgEditing, false);
    Enter("CDARVPROD");
    EXPECT_FALSE(dbgMaoObra->EditButtonShown()) << "no button while editing is off";
    // Calling the click directly runs no handler either, so the lock does not depend on the button
    // being hidden.
    ui.Do([&] { dbgMaoObra->ClickEditButton(); });
    EXPECT_EQ(log.Take(), "");
}

TEST_F(GridTest, ColumnsSelectionAndRowsAsTheViewReadsThem) {
    EXPECT_EQ(dbgMaoObra->ColumnCount(), 5);
    EXPECT_EQ(dbgMaoObra->Columns(0)->Title(), "Turno") << "the field's label by default";
    dbgMaoObra->Columns(0)->SetTitle("Seq.");
    EXPECT_EQ(dbgMaoObra->Columns(0)->Title(), "Seq.");
    EXPECT_EQ(dbgMaoObra->Columns(3)->Width(), 73);
    // This column was given width 0, so the grid falls back to a width of its own.
    EXPECT_GT(dbgMaoObra->Columns(4)->Width(), 0);
    // Columns are found by field name without regard to case, and an unknown name gives -1.
    EXPECT_EQ(dbgMaoObra->ColumnIndexOf("cdarvprod"), 2);
    EXPECT_EQ(dbgMaoObra->ColumnIndexOf("VRCOBRMOBRA"), -1);
    EXPECT_EQ(dbgMaoObra->SelectedIndex(), 0);
    EXPECT_EQ(dbgMaoObra->SelectedField()->FieldName(), "NRTURNO");

    // The view reads any row without moving the data set's cursor.
    EXPECT_EQ(dbgMaoObra->RowCount(), 2);
    EXPECT_EQ(dbgMaoObra->CurrentRow(), 0);
    EXPECT_EQ(dbgMaoObra->CellText(1, 1), "TARDE");
    // The field's display format applies here: 2.0 is shown as "2,00".
    EXPECT_EQ(dbgMaoObra->CellText(0, 3), "2,00");
    EXPECT_EQ(cds.RecNo(), 1);
    // The current row follows the data set.
    ui.RecordChanges(true);
    // Moved by code and not through the grid, which must still follow and tell the driver that its
    // current row changed.
    cds.Next();
    EXPECT_EQ(dbgMaoObra->CurrentRow(), 1);
    EXPECT_NE(ui.ChangesText().find("dbgMaoObra:GridCurrent"), std::string::npos);

    // A field asking for the focus brings the grid to its column.
    ui.Do([&] { cds.FieldByName("CDARVPROD")->FocusControl(); });
    EXPECT_EQ(form->ActiveControl(), dbgMaoObra);
    EXPECT_EQ(dbgMaoObra->SelectedField()->FieldName(), "CDARVPROD");

    // Without persistent columns: one per visible field.
    TDBGrid* plain = NewControl<TDBGrid>(form, form, "plain");
    // Hidden before the grid is bound, so the default columns are NRTURNO, CDARVPROD and
    // QTPRODMOBRA, which puts the quantity at index 2.
    cds.FieldByName("DSTURNO")->SetVisible(false);
    plain->SetDataSource(&dts);
    // The count covers persistent columns, of which this grid has none; ColumnIndexOf still
    // searches the default ones.
    EXPECT_EQ(plain->ColumnCount(), 0);
    EXPECT_EQ(plain->ColumnIndexOf("DSTURNO"), -1);
    EXPECT_EQ(plain->ColumnIndexOf("QTPRODMOBRA"), 2);
}

TEST_F(GridTest, TextLabelAndNavigatorFollowTheDataSet) {
    auto* dbtNome = NewControl<TDBText>(form, form, "dbtNome");
    dbtNome->SetDataSource(&dts);
    dbtNome->SetDataField("CDARVPROD");
    auto* dbnPadrao = NewControl<TDBNavigator>(form, form, "dbnPadrao");
    dbnPadrao->SetDataSource(&dts);
    EXPECT_EQ(dbtNome->Caption(), "01010001");
    // ButtonsText puts a minus before a disabled button. On the first record First and Prior are
    // off, and Post and Cancel stay off until something is being edited.
    EXPECT_EQ(dbnPadrao->ButtonsText(),
              "-First -Prior Next Last Insert Delete Edit -Post -Cancel Refresh");
    ui.Do([&] { dbnPadrao->BtnClick(TNavigateBtn::nbLast); });
    EXPECT_EQ(dbtNome->Caption(), "01010002");
    EXPECT_EQ(dbnPadrao->ButtonsText(),
              "First Prior -Next -Last Insert Delete Edit -Post -Cancel Refresh");
    ui.Do([&] { cds.Edit(); });
    EXPECT_EQ(dbnPadrao->ButtonsText(),
              "First Prior -Next -Last Insert Delete -Edit Post Cancel Refresh");
    // The label follows the field as soon as it is written, before any post, and returns to the
    // stored value when the navigator cancels.
    ui.Do([&] { cds.FieldByName("CDARVPROD")->SetAsString("02020002"); });
    EXPECT_EQ(dbtNome->Caption(), "02020002");
    ui.Do([&] { dbnPadrao->BtnClick(TNavigateBtn::nbCancel); });
    EXPECT_EQ(dbtNome->Caption(), "01010002");
    // With no open data set the label empties, every button goes off, Refresh included, and the
    // grid reports no rows.
    ui.Do([&] { cds.Close(); });
    EXPECT_EQ(dbtNome->Caption(), "");
    EXPECT_EQ(dbnPadrao->ButtonsText(),
              "-First -Prior -Next -Last -Insert -Delete -Edit -Post -Cancel -Refresh");
    EXPECT_EQ(dbgMaoObra->RowCount(), 0);
}

}  // namespace
}  // namespace orcev
