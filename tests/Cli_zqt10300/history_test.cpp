// The history dialog of the current budget: the changes made in the window
// read back from the real server, newest first, with who made them.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <string>

#include "Cli_zqt10300/frmhistmaoobra.h"
#include "labour_rows.h"

namespace orcev {
namespace {

// Makes labour-row changes through the real window, then opens the history dialog and checks the
// text its grid shows. The fixture inherits the window, the servers and the record of calls, and
// adds helpers that flatten the dialog's grid into a string and name the account running the test.
// A handler for a modal dialog has to be set before the key or menu click that opens it; it copies
// what it sees into locals, which are checked once the dialog has closed. A second test calls the
// text functions directly, without the dialog.
class History : public testing::LabourRows {
protected:
    // The dialog's rows as its grid shows them: "change; user; shift; code;
    // before; after", one per row, joined by " | ".
    static std::string Lines(Cli_zqt10300::TfrmHistMaoObra* d) {
        TDBGrid* g = d->dbgHistorico;
        std::string s;
        for (int r = 0; r < g->RowCount(); ++r) {
            if (!s.empty())
                s += " | ";
            for (const char* f :
                 {"IDOPERACAO", "NMUSUARIO", "NRTURNO", "CDARVPROD", "QTANTERIOR", "QTNOVA"}) {
                // Wrapped in std::string so that the contents are compared, not the pointers. An
                // empty cell still gets its separator, so a deletion's row ends in "; " with
                // nothing after it.
                if (std::string(f) != "IDOPERACAO")
                    s += "; ";
                s += g->CellText(r, g->ColumnIndexOf(f));
            }
        }
        return s;
    }
    static std::string Login() {
        passwd* p = ::getpwuid(::geteuid());
        // getpwuid returns null when the user id has no account entry; the name is then empty.
        return p ? p->pw_name : "";
    }
};

TEST_F(History, TheDialogShowsTheBudgetsChangesNewestFirstWithWhoMadeThem) {
    // Three changes: a row added, its quantity changed, the row deleted.
    ASSERT_TRUE(ui_.Click(w->sbtIncluir)) << ui_.MessagesText();
    // Only the first pair is spelled out; it fixes the element type for the bare braces after it.
    for (auto [field, text] :
         {std::pair{"NRTURNO", "2"}, {"CDARVPROD", "01020001"}, {"QTPRODMOBRA", "3"}}) {
        ASSERT_TRUE(GoToCol(field)) << ui_.MessagesText();
        ASSERT_TRUE(ui_.Type(w, text));
    }
    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    ASSERT_TRUE(GoToCol("QTPRODMOBRA"));
    ASSERT_TRUE(ui_.Type(w, "5,5"));
    ASSERT_TRUE(ui_.Click(w->sbtGravar)) << ui_.MessagesText();
    ui_.ExpectMessage("Confirma exclusão?\n\nTurno 2 (Tarde): 01.02.0001 - Cozinheiro", mrYes);
    ASSERT_TRUE(ui_.Click(w->sbtExcluir)) << ui_.MessagesText();
    // Drops the calls and log of the three posts, so the checks below see only what opening the
    // history causes.
    Forget();

    std::string shown, title;
    int columns = 0;
    bool readOnly = false;
    ui_.OnModal("frmHistMaoObra", [&](TForm* f) {
        auto* d = static_cast<Cli_zqt10300::TfrmHistMaoObra*>(f);
        shown = Lines(d);
        title = d->lblOrcamento->Caption();
        columns = d->dbgHistorico->ColumnCount();
        readOnly = d->dbgHistorico->ReadOnly() && !d->dbgHistorico->HasOption(dgEditing);
        EXPECT_EQ(d->ActiveControl(), d->dbgHistorico);
        // Escape ends the modal loop; without it the key press below would not return.
        ui_.Key(f, VK_ESCAPE);
    });
    ASSERT_TRUE(w->mnuHistorico->Enabled());
    EXPECT_EQ(w->mnuHistorico->Caption(), "&Histórico");
    ASSERT_TRUE(ui_.Key(w, 'H', ssCtrl)) << ui_.MessagesText();
    EXPECT_EQ(Calls(true), "GetHistMaoObra('0001','0000001001','01')");
    const std::string who = Login() + " (não verificado)";
    // The insertion has no quantity before and the deletion none after; the typed 3 and 5,5 read
    // back as 3,00 and 5,50.
    EXPECT_EQ(shown, "Exclusão; " + who + "; 2; 01.02.0001; 5,50;  | Alteração; " + who +
                         "; 2; 01.02.0001; 3,00; 5,50 | Inclusão; " + who +
                         "; 2; 01.02.0001; ; 3,00");
    EXPECT_EQ(title, "Orçamento 0000001001/01: 3 alterações, da mais recente à mais antiga.");
    EXPECT_EQ(columns, 8);
    EXPECT_TRUE(readOnly);
    // The busy animation of the look-ups while the server answers.
    EXPECT_NE(ui_.LogText().find("busy 6 Verificando registros no servidor."), std::string::npos)
        << ui_.LogText();

    // Another budget, never changed: the dialog says so.
    ASSERT_TRUE(ui_.Do([&] { w->cdsDadosOrcamento.Next(); }));
    // Starts false, so a dialog that never opens fails the check.
    bool empty = false;
    ui_.OnModal("frmHistMaoObra", [&](TForm* f) {
        auto* d = static_cast<Cli_zqt10300::TfrmHistMaoObra*>(f);
        empty = d->lblVazio->Visible() && d->dbgHistorico->RowCount() == 0;
        ui_.Click(d->btnFechar);
    });
    ASSERT_TRUE(ui_.ClickMenu(w->mnuHistorico)) << ui_.MessagesText();
    EXPECT_TRUE(empty);
}

TEST_F(History, ChangesAndUsersReadAsTheUserSaysThem) {
    using Cli_zqt10300::HistChangeText;
    using Cli_zqt10300::HistUserText;
    EXPECT_EQ(HistChangeText("I", "", ""), "Inclusão");
    EXPECT_EQ(HistChangeText("E", "", ""), "Exclusão");
    EXPECT_EQ(HistChangeText("A", "", ""), "Alteração");
    // The old shift and code are added only when given, the code with its dots: 01010001 reads
    // 01.01.0001.
    EXPECT_EQ(HistChangeText("A", "1", "01010001"), "Alteração (era turno 1, 01.01.0001)");
    EXPECT_EQ(HistUserText("maria", true), "maria");
    EXPECT_EQ(HistUserText("maria", false), "maria (não verificado)");
    EXPECT_EQ(HistUserText("", false), "(não informado)");
}

}  // namespace
}  // namespace orcev
