// The real window under the Qt driver against the real server: an extra
// labour row added with both pickers and posted is stored with the server's
// prices. With ORCEV_SHOT_PAUSE_MS the window stays up that long afterwards,
// for a screenshot of the display; ORCEV_TEST_ARTIFACTS receives its grab.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10301/filtro.h"
#include "Cli_zqt10301/frmfiltromanuorca.h"
#include "db/session.h"
#include "db/statement.h"
#include "forms/application.h"
#include "framework/context.h"
#include "framework/dbgeral.h"
#include "framework/search.h"
#include "qtui/qtdriver.h"
#include "support/qt/qt_window.h"
#include "support/server/real_server.h"

namespace orcev {
namespace {

// Plays the user inside modal loops: while a script waits, each tick looks
// for its form and, once it shows, runs the script on it.
class TModalPlayer {
public:
    TModalPlayer() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (scripts_.empty())
                return;
            TForm* f = Screen->FindForm(scripts_.front().first);
            if (!f || !f->Visible() || f->ModalResult() != mrNone)
                return;
            auto script = std::move(scripts_.front().second);
            scripts_.pop_front();
            Application->Dispatch([&] { script(f); });
        });
        timer_.start();
    }
    void On(std::string form, std::function<void(TForm*)> script) {
        scripts_.emplace_back(std::move(form), std::move(script));
    }
    bool Done() const { return scripts_.empty(); }

private:
    QTimer timer_;
    std::deque<std::pair<std::string, std::function<void(TForm*)>>> scripts_;
};

// Picks the listed row whose column `col` shows `text`.
void PickRow(TForm* f, int col, const std::string& text) {
    auto* search = static_cast<TfrmPesquisa*>(f);
    TDBGrid* g = search->dbgPesquisa;
    for (int r = 0; r < g->RowCount(); ++r)
        if (g->CellText(r, col) == text) {
            g->ClickCell(r, col);
            break;
        }
    search->Confirm();
}

TEST(LabourWindow, AnExtraRowAddedWithThePickersIsStoredWithTheServersPrices) {
    std::string why;
    auto server = testing::RealServer::Start(db::Backend::Sqlite, &why);
    ASSERT_TRUE(server) << why;
    THostContext context;
    context.BranchCode = "0001";
    context.BranchName = "Matriz São Paulo";
    context.ServerHost = "127.0.0.1";
    context.ServerPort = server->Port();
    context.DatabaseUrl = server->DatabaseUrl();
    context.ConfigDir =
        QDir::tempPath().toStdString() + "/orcev-labour-gui-" + std::to_string(getpid());
    SetHostContext(context);

    auto window = std::make_unique<testing::TQtMainWindow>(QSize(1100, 760));
    Cli_zqt10301::Initialization();
    Cli_zqt10300::Initialization();
    TModalPlayer player;

    Cli_zqt10300::TfrmManutencaoObra* w = nullptr;
    ASSERT_TRUE(Application->Dispatch([&] { IniProc(); }));
    w = Cli_zqt10300::frmManutencaoObra;
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();

    // Leaving the branch opens the filter dialog; its confirmation lists
    // every budget of the branch.
    player.On("frmFiltroManuOrca",
              [](TForm* f) { static_cast<TfrmFiltroPadrao*>(f)->sbtConfirma->Click(); });
    ASSERT_TRUE(Application->Dispatch([&] { w->dbgMaoObra->SetFocus(); }));
    ASSERT_TRUE(player.Done());
    ASSERT_EQ(w->ActiveControl(), w->dbgMaoObra);
    ASSERT_EQ(w->cdsDadosOrcamento.FieldByName("NRORCAEVENTO")->AsString(), "0000001001");
    ASSERT_EQ(w->cdsConteudoOrcamento.RecordCount(), 5);

    // A new row: the shift "Tarde" and the labour "Cozinheiro" from the
    // pickers, the quantity typed, then the post.
    ASSERT_TRUE(Application->Dispatch([&] { w->sbtIncluir->Click(); }));
    TDBGrid* g = w->dbgMaoObra;
    ASSERT_TRUE(Application->Dispatch([&] { g->SetSelectedIndex(g->ColumnIndexOf("NRTURNO")); }));
    player.On("frmPesquisa", [](TForm* f) { PickRow(f, 1, "Tarde"); });
    ASSERT_TRUE(Application->Dispatch([&] { g->ClickEditButton(); }));
    ASSERT_TRUE(Application->Dispatch([&] { g->SetSelectedIndex(g->ColumnIndexOf("CDARVPROD")); }));
    player.On("frmPesquisa", [](TForm* f) { PickRow(f, 1, "Cozinheiro"); });
    ASSERT_TRUE(Application->Dispatch([&] { g->ClickEditButton(); }));
    ASSERT_TRUE(player.Done());
    ASSERT_TRUE(
        Application->Dispatch([&] { g->SetSelectedIndex(g->ColumnIndexOf("QTPRODMOBRA")); }));
    ASSERT_TRUE(Application->Dispatch([&] {
        for (char c : std::string("3,5")) g->HandleKeyPress(static_cast<char32_t>(c));
    }));
    ASSERT_TRUE(Application->Dispatch([&] { w->sbtGravar->Click(); }));
    QApplication::processEvents();
    EXPECT_EQ(w->cdsConteudoOrcamento.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(w->cdsConteudoOrcamento.ChangeCount(), 0);
    EXPECT_EQ(w->dbtNome->Caption(), "01.02.0001 - Cozinheiro");

    {
        db::Session s(server->Url());
        db::Statement st(
            s,
            "SELECT QTPRODMOBRA, VRCOBRMOBRA, VRPAGOMOBRA, IDMOBRAEXTRA FROM ITORCAMOBRA"
            " WHERE CDFILIAL = '0001' AND NRORCAEVENTO = '0000001001' AND NRSEQORCAEVE = '01'"
            " AND NRTURNO = '2' AND CDPRODUTO = '7000003'");
        db::Rows row = st.Run();
        ASSERT_TRUE(row.Next());
        const double qty = row.Number(0).value_or(0), charged = row.Number(1).value_or(0),
                     paid = row.Number(2).value_or(0);
        const std::string extra(row.Text(3).value_or(""));
        EXPECT_EQ(qty, 3.5);
        EXPECT_EQ(charged, 330);
        EXPECT_EQ(paid, 220);
        EXPECT_EQ(extra, "S");
    }

    testing::SaveShot(window->Window(), "Cli_zqt10300", "zqt10300-labour");
    if (const char* pause = std::getenv("ORCEV_SHOT_PAUSE_MS")) {
        QTimer::singleShot(std::atoi(pause), &QApplication::quit);
        QApplication::exec();
    }

    window.reset();
    delete Cli_zqt10301::frmFiltroManuOrca;
    delete Cli_zqt10300::frmManutencaoObra;
    Cli_zqt10300::Finalization();
    Cli_zqt10301::Finalization();
    dtmDBGeral->Disconnect();
    SetHostContext({});
    QDir(QString::fromStdString(context.ConfigDir)).removeRecursively();
}

}  // namespace
}  // namespace orcev
