// Exportar… and Imprimir plano… played through the scripted driver against
// the real server: the CSV of each list as the golden files hold it, the
// save dialog's folder kept per user, and the plan's content.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "Cli_zqt10300/plano.h"
#include "framework/options.h"
#include "golden.h"
#include "labour_rows.h"
#include "rtl/csv.h"
#include "rtl/money.h"

namespace orcev::testing {
namespace {

// Exports and prints from the labour window against the real server, then checks the written
// files, the recorded calls and the reported messages. Each window test acts through keys, clicks
// or handlers. Exporta answers the save dialog and hands back what it showed, so one call gives
// both the dialog's proposals and a file to read. The exported list depends on where the focus is,
// and Forget() comes after the preparation so that calls and log hold only what the export did.
// The plan is compared as text taken from the preview. The tests at the end need no window: they
// check field quoting and rounding to cents on their own.
class Export : public LabourRows {
protected:
    // The texts are copied while the dialog is being answered. They all stay empty if no dialog
    // opens, so a test comparing a title also proves that the dialog appeared.
    struct TShown {
        std::string Title, InitialDir, FileName, Filter, DefaultExt;
    };
    // Ctrl+E, the dialog answered with `file` ("" cancels); answers what
    // the dialog showed.
    TShown Exporta(const std::string& file) {
        TShown shown;
        // The answer has to be in place before the key is sent, because the dialog opens and is
        // answered while Ctrl+E is being handled. The lambda fills the local by reference, which
        // is why it is returned only after the key.
        ui_.OnSaveDialog([&](const TSaveDialog& d) {
            shown = {d.Title(), d.InitialDir(), d.FileName(), d.Filter(), d.DefaultExt()};
            return file;
        });
        ui_.Key(w, 'E', ssCtrl);
        return shown;
    }

    // Changes a budget list's texts in the database and reloads the list.
    void Recarrega(const std::string& sql) {
        // The change goes through a database session of its own, behind the window's back. The
        // list shows it only once the button's handler has loaded the rows again.
        db::Session s(server_->Url());
        s.Exec(sql);
        ASSERT_TRUE(ui_.Do([&] { w->sbtVerificarClick(w->sbtVerificar); })) << ui_.MessagesText();
    }

    TempFolder dir_;
};

TEST_F(Export, TheLabourRowsAsTheLowerGridShowsThemWithTheirValues) {
    ORCEV_UNDER_USERS_LOCALE();
    const TShown d = Exporta(dir_ / "plano.csv");
    EXPECT_EQ(ui_.MessagesText(), "");
    EXPECT_EQ(d.Title, "Exportar a mão de obra do orçamento 0000001001 / 01");
    EXPECT_EQ(d.FileName, "mao_obra_0001_0000001001_01.csv");
    EXPECT_EQ(d.Filter, "Arquivos CSV (*.csv)|*.csv|Todos os arquivos|*");
    EXPECT_EQ(d.DefaultExt, "csv");
    // The file is read under the name given to the dialog, while the golden file carries the
    // suggested name.
    ExpectGolden("mao_obra_0001_0000001001_01.csv", ReadFile(dir_ / "plano.csv"));
    // Nothing was asked of the server, and the grid stayed where it was.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Grid()->CurrentRow(), 0);
}

TEST_F(Export, TheBudgetListFromTheUpperGridQuotingWhatWouldSplitAField) {
    ORCEV_UNDER_USERS_LOCALE();
    // Texts holding the separator, quotes and a line break.
    Recarrega(
        "UPDATE CLIENTE SET NMFANTCLIE = CASE CDCLIENTE"
        " WHEN '100001' THEN 'ACME; Eventos \"Premium\"'"
        " WHEN '100002' THEN 'Maria' || char(10) || 'Oliveira' ELSE NMFANTCLIE END");
    // The focus picks the list: with it in the upper grid, Ctrl+E exports the budgets instead of
    // the labour rows.
    ASSERT_TRUE(ui_.Focus(w->dbgPadrao));
    Forget();
    const TShown d = Exporta(dir_ / "orcamentos");
    EXPECT_EQ(d.Title, "Exportar os orçamentos da filial 0001");
    EXPECT_EQ(d.FileName, "orcamentos_0001.csv");
    // The default extension is added to a name without one. The values come
    // from the server, for the list's filter.
    ExpectGolden("orcamentos_0001.csv", ReadFile(dir_ / "orcamentos.csv"));
    // Position 0 means that this is the first call made. The text stops after the branch, so the
    // remaining arguments are left open. The reload's own calls were dropped by Forget().
    EXPECT_EQ(Calls(true).find("GetValoresOrcamento('0001'"), 0u) << Calls(true);
    EXPECT_EQ(ui_.LogText(),
              "save Exportar os orçamentos da filial 0001 | busy 6 "
              "Verificando registros no servidor. | blocking | busy off");
}

TEST_F(Export, TheDialogOpensWhereTheUserSavedLastTime) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    EXPECT_EQ(Exporta("").InitialDir, home);  // cancelled: nothing written, nothing kept
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    std::filesystem::create_directories(dir_.Path() / "envios");
    // Each call returns the folder shown before its own save, so a save is seen only in the next
    // call: a.csv goes to envios while home is still shown, b.csv is offered envios, and c.csv is
    // offered the folder of b.csv.
    EXPECT_EQ(Exporta(dir_ / "envios/a.csv").InitialDir, home);
    EXPECT_EQ(Exporta(dir_ / "b.csv").InitialDir, (dir_.Path() / "envios").string());
    EXPECT_EQ(Exporta(dir_ / "c.csv").InitialDir, dir_.Path().string());
    // Kept with the user's options, in the configuration folder.
    EXPECT_EQ(OptionFilePath("ZQT10300").rfind(configDir_.string(), 0), 0u);
    TOptionList o;
    LoadOptions("ZQT10300", o);
    EXPECT_EQ(o.Value("PastaExportacao"), dir_.Path().string());
    // A folder that is gone is not offered.
    std::filesystem::remove_all(dir_.Path());
    // The folder removed is the one kept by the last save, so the dialog falls back to home.
    EXPECT_EQ(Exporta("").InitialDir, home);
}

TEST_F(Export, AFileThatCannotBeWrittenIsSaid) {
    // The folder falta is not created beforehand, and the export does not create it either. The
    // expected reason comes from strerror, so it follows the system's own wording.
    Exporta(dir_ / "falta/plano.csv");
    EXPECT_EQ(ui_.MessagesText(), "error: Não foi possível gravar o arquivo \"" +
                                      dir_ / "falta/plano.csv" + "\": " + std::strerror(ENOENT) +
                                      ".");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "falta"));
}

TEST_F(Export, ARowBeingTypedIsSavedBeforeTheExport) {
    ASSERT_TRUE(ui_.Do([&] { w->sbtIncluirClick(w->sbtIncluir); }));
    ui_.Type(w, "3");
    ASSERT_TRUE(GoToCol("CDARVPROD"));
    ui_.Type(w, "01020001");
    ASSERT_TRUE(GoToCol("QTPRODMOBRA"));
    ui_.Type(w, "2,5");
    // Moving between the columns has already validated the labour code and called the server.
    // Forgetting those calls leaves just the ones made by the save that the export starts.
    Forget();
    Exporta(dir_ / "plano.csv");
    EXPECT_EQ(Calls(), "GetProduto | GetVdMaoObra | GetPreMObra | SetMaoObra(insert 3/7000003)")
        << ui_.MessagesText();
    const std::string csv = ReadFile(dir_ / "plano.csv");
    // The totals are quantity times price: 2,50 x 405,00 = 1012,50 and 2,50 x 270,00 = 675,00. The
    // CSV writes thousands without a point, unlike the printed plan.
    EXPECT_NE(csv.find("3;Noite;01.02.0001;Cozinheiro;2,50;Extra;405,00;1012,50;270,00;675,00\r\n"),
              std::string::npos)
        << csv;
}

// ---- The plan --------------------------------------------------------------

TEST_F(Export, ThePlanGroupsTheRowsByShiftWithTheirTotalsAndMargins) {
    ORCEV_UNDER_USERS_LOCALE();
    ASSERT_TRUE(ui_.Key(w, 'P', ssCtrl)) << ui_.MessagesText();
    ASSERT_EQ(ui_.Previews().size(), 1u);
    const TReport& r = ui_.Previews()[0];
    EXPECT_EQ(r.DocumentName, "Plano de mão de obra 0000001001-01");
    // The last column is the charged total less the paid one: 1.800,00 - 1.200,00 = 600,00. Shift
    // totals add up their rows, and the grand total adds up the shifts: 2.400,00 + 1.353,00 +
    // 432,00 = 4.185,00, less 2.788,00 paid, leaves 1.397,00.
    EXPECT_EQ(ReportText(r),
              "Plano de Mão de Obra\n"
              "Filial: 0001 - Matriz São Paulo\n"
              "Orçamento: 0000001001 / 01\n"
              "Cliente: ACME EVENTOS\n"
              "Data do Evento: 14/03/2026\n"
              "Situação: Aprovado\n"
              "# Turno 1 - Manhã\n"
              "01.01.0001 | Garçom | Original | 10,00 | 1.800,00 | 1.200,00 | 600,00\n"
              "01.02.0001 | Cozinheiro | Extra | 2,00 | 600,00 | 400,00 | 200,00\n"
              "= Total do turno 1 |  |  | 12,00 | 2.400,00 | 1.600,00 | 800,00\n"
              "# Turno 2 - Tarde\n"
              "01.01.0001 | Garçom | Extra | 4,00 | 792,00 | 528,00 | 264,00\n"
              "01.04.0005 | Monitor Infantil | Extra | 3,00 | 561,00 | 363,00 | 198,00\n"
              "= Total do turno 2 |  |  | 7,00 | 1.353,00 | 891,00 | 462,00\n"
              "# Turno 3 - Noite\n"
              "01.01.0002 | Maître | Original | 1,00 | 432,00 | 297,00 | 135,00\n"
              "= Total do turno 3 |  |  | 1,00 | 432,00 | 297,00 | 135,00\n"
              "== Total geral |  |  | 20,00 | 4.185,00 | 2.788,00 | 1.397,00\n");
    // Only the opening of the note is compared.
    EXPECT_EQ(r.Note.rfind("Emitido em ", 0), 0u);
    // The plan is read from the lists the window holds: no call, no move.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(Grid()->CurrentRow(), 0);
    EXPECT_EQ(ui_.LogText(), "preview Plano de mão de obra 0000001001-01");
}

TEST_F(Export, ABudgetWithoutLabourPrintsItsHeaderAndSaysSo) {
    ASSERT_TRUE(ui_.Focus(w->dbgPadrao));
    ASSERT_TRUE(ui_.Do([&] {
        w->cdsDadosOrcamento.Locate("NRORCAEVENTO;NRSEQORCAEVE",
                                    {Variant("0000001003"), Variant("01")});
    }));
    // Moving in the budget list must also have changed the lower list; without this check a failed
    // Locate would print some other budget's rows.
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 0);
    ASSERT_TRUE(ui_.ClickMenu(w->mnuImprimirPlano)) << ui_.MessagesText();
    ASSERT_EQ(ui_.Previews().size(), 1u);
    // The whole text is compared, so a shift heading or a zero total line would fail the test.
    EXPECT_EQ(ReportText(ui_.Previews()[0]),
              "Plano de Mão de Obra\n"
              "Filial: 0001 - Matriz São Paulo\n"
              "Orçamento: 0000001003 / 01\n"
              "Cliente: Buffet Primavera\n"
              "Data do Evento: 20/07/2026\n"
              "Situação: Fechado\n"
              "Sem mão de obra\n");
}

TEST_F(Export, WithNoBudgetListThereIsNothingToExportOrPrint) {
    ASSERT_TRUE(ui_.Do([&] {
        w->cdsDadosOrcamento.Close();
        w->cdsConteudoOrcamento.Close();
    }));
    ui_.Key(w, 'P', ssCtrl);
    ui_.Key(w, 'E', ssCtrl);
    EXPECT_EQ(ui_.MessagesText(), "error: Não há registros. | error: Não há registros.");
    EXPECT_TRUE(ui_.Previews().empty());
}

// ---- The pieces ------------------------------------------------------------

TEST(Csv, AFieldIsQuotedOnlyWhenItWouldSplit) {
    // The separator is the semicolon, so a comma needs no quotes. A quote inside a field is
    // doubled and the field enclosed: diz "oi" becomes "diz ""oi""". Line breaks are kept as they
    // are inside the quotes.
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"diz \"oi\"", "\"diz \"\"oi\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"vírgula, só", "vírgula, só"},
    };
    for (const Case& c : cases) {
        TCsvWriter w;
        w.Field(c.text);
        // A second field shows that the separator comes after the closing quote, and that an empty
        // first field still keeps its place.
        w.Field("x");
        w.EndRow();
        EXPECT_EQ(w.Text(), std::string(c.written) + ";x\r\n") << c.text;
    }
}

// Products such as 2.5 * 10.33 = 25.825 may land slightly off the half in binary, yet must give
// 2583, and -2583 when negative. The correction for that must stay small, since 1e-9 has to remain
// 0. The result for 1e12 does not fit in 32 bits.
TEST(RoundToCents, HalfAwayFromZeroAsTheDisplayFormatDoes) {
    struct Case {
        double value;
        int64_t cents;
    } cases[] = {
        {0, 0},
        {1, 100},
        {2.5 * 10.33, 2583},
        {12.5 * 33.33, 41663},
        {0.005, 1},
        {-0.005, -1},
        {-2.5 * 10.33, -2583},
        {1e-9, 0},
        {123456789.125, 12345678913},
        {0.1 + 0.2, 30},
        {1e12, 100000000000000},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundToCents(c.value), c.cents) << c.value;
}

}  // namespace
}  // namespace orcev::testing
