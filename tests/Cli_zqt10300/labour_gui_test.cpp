// The real window under the Qt driver against the real server: an extra
// labour row added with both pickers and posted is stored with the server's
// prices. With ORCEV_SHOT_PAUSE_MS the window stays up that long afterwards,
// for a screenshot of the display; ORCEV_TEST_ARTIFACTS receives its grab.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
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

// The real window opened from the module's entry, in a main window of the
// Qt driver, against a real server with the demo data.
class LabourWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = testing::RealServer::Start(db::Backend::Sqlite, &why);
        ASSERT_TRUE(server) << why;
        context.BranchCode = "0001";
        context.BranchName = "Matriz São Paulo";
        context.ServerHost = "127.0.0.1";
        context.ServerPort = server->Port();
        context.DatabaseUrl = server->DatabaseUrl();
        context.ConfigDir =
            QDir::tempPath().toStdString() + "/orcev-labour-gui-" + std::to_string(getpid());
        SetHostContext(context);

        window = std::make_unique<testing::TQtMainWindow>(QSize(1100, 760));
        Cli_zqt10301::Initialization();
        Cli_zqt10300::Initialization();
        modal = std::make_unique<TModalPlayer>();
        ASSERT_TRUE(Application->Dispatch([&] { IniProc(); }));
        w = Cli_zqt10300::frmManutencaoObra;
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
    }

    void TearDown() override {
        modal.reset();
        window.reset();
        delete Cli_zqt10301::frmFiltroManuOrca;
        delete Cli_zqt10300::frmManutencaoObra;
        Cli_zqt10300::Finalization();
        Cli_zqt10301::Finalization();
        if (dtmDBGeral)
            dtmDBGeral->Disconnect();
        SetHostContext({});
        QDir(QString::fromStdString(context.ConfigDir)).removeRecursively();
    }

    std::unique_ptr<testing::RealServer> server;
    THostContext context;
    std::unique_ptr<testing::TQtMainWindow> window;
    std::unique_ptr<TModalPlayer> modal;
    Cli_zqt10300::TfrmManutencaoObra* w = nullptr;
};

TEST_F(LabourWindow, AnExtraRowAddedWithThePickersIsStoredWithTheServersPrices) {
    TModalPlayer& player = *modal;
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
}

TEST_F(LabourWindow, LargerOrMaximisedItsControlsFollowTheEdgesTheyBelongTo) {
    TQtDriver* driver = window->Driver();
    auto* sub = qobject_cast<QMdiSubWindow*>(driver->WindowFor(w));
    ASSERT_NE(sub, nullptr);
    const double s = driver->Scale();
    const auto widget = [driver](const TComponent* c) { return driver->WidgetFor(c); };
    const int upper = widget(w->dbgPadrao)->height(), lower = widget(w->dbgMaoObra)->height();
    const int name = widget(w->edtNmFilial)->width();
    // At each size: the screen code and the navigator at the right end, the
    // branch name stretched to its margin, both grids taller than drawn.
    const auto expectFollowing = [&](const char* size) {
        SCOPED_TRACE(size);
        const int right = widget(w)->width();
        EXPECT_EQ(widget(w->panMenu)->width(), right);
        EXPECT_NEAR(widget(w->lblCodTela)->geometry().right() + 1, right - 8 * s, 1);
        EXPECT_NEAR(widget(w->dbnPadrao)->geometry().right() + 1, right - 8 * s, 1);
        EXPECT_NEAR(widget(w->edtNmFilial)->geometry().right() + 1, right + 1 * s, 1);
        EXPECT_GT(widget(w->edtNmFilial)->width(), name);
        EXPECT_GT(widget(w->dbgPadrao)->height(), upper);
        EXPECT_GT(widget(w->dbgMaoObra)->height(), lower);
        EXPECT_EQ(widget(w->panNavigator)->geometry().bottom() + 1, widget(w)->height());
        // The upper grid keeps its share of the two.
        const double share = double(upper) / (upper + lower);
        const int grownUpper = widget(w->dbgPadrao)->height();
        EXPECT_NEAR(double(grownUpper) / (grownUpper + widget(w->dbgMaoObra)->height()), share,
                    0.01);
    };
    sub->resize(sub->width() + 240, sub->height() + 120);
    testing::Settle();
    expectFollowing("larger");
    sub->showMaximized();
    testing::Settle();
    ASSERT_TRUE(sub->isMaximized());
    expectFollowing("maximised");
    testing::SaveShot(window->Window(), "Cli_zqt10300", "zqt10300-maximised");
    // Restored to its size, nothing is off its drawn place.
    sub->showNormal();
    sub->resize(sub->width() - 240, sub->height() - 120);
    testing::Settle();
    EXPECT_EQ(w->ClientWidth(), 772);
    EXPECT_EQ(w->dbnPadrao->Left(), 524);
    EXPECT_EQ(widget(w->dbgPadrao)->height(), upper);
    EXPECT_EQ(widget(w->dbgMaoObra)->height(), lower);
}

}  // namespace
}  // namespace orcev
