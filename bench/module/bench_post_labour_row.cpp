// One new extra labour row posted in the real maintenance window, shown by
// the Qt driver (offscreen), against the real server on SQLite: from the
// post until the row is saved and the grid is back in browse. A post moves
// no row, so it asks for no locks; the repaint that follows is the event
// loop's, after the handler, and is not counted. The reference, measured in alternating blocks of
// the same run, is a minimal client making the post's own remote calls (GetProduto, GetVdMaoObra,
// GetPreMObra, SetMaoObra with the same change log) and its shift look-up query back to back.
// Between two posts the row is taken out of the database again, outside the measurement; the window
// then reloads the budget's rows.

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <unistd.h>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10301/filtro.h"
#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "data/packet.h"
#include "db/statement.h"
#include "forms/application.h"
#include "framework/context.h"
#include "framework/dbgeral.h"
#include "hosted_server.h"
#include "qtui/qtdriver.h"
#include "rpc/client.h"
#include "server/objects.h"

using namespace orcev;
using Clock = std::chrono::steady_clock;

namespace {

double Micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "post-labour-row: %s\n", what);
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication took the user's locale; the figures print with a decimal
    // point, as the goal lines are read.
    std::setlocale(LC_NUMERIC, "C");
    // A message box of the window would wait for a person: give up instead.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(3));
        Fail("no end after three minutes (a message of the window waits?)");
    }).detach();

    auto db = bench::BenchDatabase::Sqlite({60, 7, 1});
    bench::HostedServer http(db->url());

    // A budget of branch 0001 and a shift and labour its price base prices
    // that it does not hold yet.
    db::Session s(db->url());
    std::string nr, seq, turno, arv, produto;
    {
        db::Statement free(
            s,
            "SELECT o.NRORCAEVENTO, o.NRSEQORCAEVE, i.NRTURNO, p.CDARVPROD, p.CDPRODUTO"
            " FROM ORCAEVENTO o JOIN ITEMPRECOBASE i ON i.CDPRECOBASE = o.CDPREBAMOBRA"
            " JOIN PRODUTO p ON p.CDPRODUTO = i.CDPRODUTO"
            " WHERE o.CDFILIAL = '0001' AND NOT EXISTS (SELECT 1 FROM ITORCAMOBRA m"
            "  WHERE m.CDFILIAL = o.CDFILIAL AND m.NRORCAEVENTO = o.NRORCAEVENTO"
            "  AND m.NRSEQORCAEVE = o.NRSEQORCAEVE AND m.NRTURNO = i.NRTURNO"
            "  AND m.CDPRODUTO = i.CDPRODUTO)"
            " ORDER BY o.NRORCAEVENTO, o.NRSEQORCAEVE, i.NRTURNO, p.CDARVPROD LIMIT 1");
        db::Rows row = free.Run();
        if (!row.Next())
            Fail("the demo holds no budget to add labour to");
        std::string* into[] = {&nr, &seq, &turno, &arv, &produto};
        for (int i = 0; i < 5; ++i) *into[i] = std::string(row.Text(i).value_or(""));
    }
    db::Statement remove(s,
                         "DELETE FROM ITORCAMOBRA WHERE CDFILIAL = '0001' AND NRORCAEVENTO = $1"
                         " AND NRSEQORCAEVE = $2 AND NRTURNO = $3 AND CDPRODUTO = $4");
    auto takeOut = [&] {
        remove.Bind(1, nr);
        remove.Bind(2, seq);
        remove.Bind(3, turno);
        remove.Bind(4, produto);
        remove.Run();
    };

    THostContext context;
    context.BranchCode = "0001";
    context.BranchName = "Matriz";
    context.ServerHost = "127.0.0.1";
    context.ServerPort = http.Port();
    context.DatabaseUrl = "sqlite:" + db->url().path;
    SetHostContext(context);

    QMainWindow main;
    auto* mdi = new QMdiArea;
    main.setCentralWidget(mdi);
    main.resize(1100, 760);
    main.show();
    TQtDriver driver(mdi, &main);
    Application->SetDriver(&driver);
    Cli_zqt10301::Initialization();
    Cli_zqt10300::Initialization();
    IniProc();
    QApplication::processEvents();
    Cli_zqt10300::TfrmManutencaoObra* w = Cli_zqt10300::frmManutencaoObra;
    if (!w)
        Fail("the window did not open");
    Cli_zqt10301::Filtro.Todos = {"T", "T", "T", "T", "T"};
    w->sbtVerificarClick(w->sbtVerificar);
    if (!w->cdsDadosOrcamento.Locate("NRORCAEVENTO;NRSEQORCAEVE", {Variant(nr), Variant(seq)}))
        Fail("the budget is not in the list");
    QApplication::processEvents();
    TClientDataSet& rows = w->cdsConteudoOrcamento;

    // The window: a new row filled as the pickers fill it, then the post.
    std::vector<Variant> posted;  // the row as the first post saved it
    auto windowPost = [&]() -> double {
        rows.Insert();
        rows.FieldByName("NRTURNO")->SetAsString(turno);
        rows.FieldByName("CDARVPROD")->SetAsString(arv);
        rows.FieldByName("QTPRODMOBRA")->SetAsFloat(2);
        QApplication::processEvents();
        auto t0 = Clock::now();
        rows.Post();
        auto t1 = Clock::now();
        QApplication::processEvents();  // the grid repaints
        if (rows.State() != TDataSetState::dsBrowse || rows.ChangeCount() != 0)
            Fail("the window's post did not end saved");
        if (posted.empty())
            for (int i = 0; i < rows.FieldCount(); ++i)
                if (!rows.Field(i)->Calculated())
                    posted.push_back(rows.Field(i)->AsVariant());
        takeOut();
        w->cdsDadosOrcamentoAfterScroll(&w->cdsDadosOrcamento);  // the rows again
        QApplication::processEvents();
        return Micros(t0, t1);
    };

    // The minimal client: the same calls with the same arguments, and the
    // shift look-up, back to back.
    std::shared_ptr<TDeltaPacket> delta;
    {
        windowPost();  // one post of the window gives the change log's row
        std::vector<TPacketField> fields;
        for (int i = 0; i < rows.FieldCount(); ++i) {
            TField* f = rows.Field(i);
            if (!f->Calculated())
                fields.push_back({f->FieldName(), f->DataType(), f->Size()});
        }
        delta = std::make_shared<TDeltaPacket>(fields);
        delta->Add({TDeltaPacket::TOp::Insert, {}, posted});
    }
    const std::string cdpreba = w->cdsDadosOrcamento.FieldByName("CDPREBAMOBRA")->AsString();
    rpc::RpcConnection client;
    client.SetHost("127.0.0.1");
    client.SetPort(http.Port());
    client.Open();
    db::Session lookups(db->url());
    std::string nrturno, dsturno;
    db::Statement turnoQuery(lookups, "SELECT NRTURNO, DSTURNO FROM TURNO WHERE NRTURNO = $1");
    const auto object_name = server::kManutencaoObraObject;
    auto clientPost = [&]() -> double {
        auto t0 = Clock::now();
        turnoQuery.Bind(1, turno);
        {
            db::Rows row = turnoQuery.Run();
            if (row.Next()) {
                nrturno = std::string(row.Text(0).value_or(""));
                dsturno = std::string(row.Text(1).value_or(""));
            }
        }
        Variant a = client.Call(object_name, "GetProduto", {Variant(arv), Variant(turno)});
        Variant b = client.Call(object_name, "GetVdMaoObra",
                                {Variant("0001"), Variant(arv), Variant(nr), Variant(seq)});
        Variant c = client.Call(object_name, "GetPreMObra",
                                {Variant(arv), Variant(cdpreba), Variant(turno), Variant(nr),
                                 Variant(seq), Variant("0001")});
        Variant d = client.Call(object_name, "SetMaoObra",
                                {Variant(std::shared_ptr<const TDeltaPacket>(delta))});
        auto t1 = Clock::now();
        for (const Variant* v : {&a, &b, &c, &d})
            if (v->IsError())
                Fail(("a call of the minimal client failed: " + v->ErrorMessage()).c_str());
        takeOut();
        return Micros(t0, t1);
    };

    const size_t blocks = 20, per = 15;
    std::vector<double> win, ref;
    for (size_t i = 0; i < 5; ++i) {
        windowPost();
        clientPost();
    }
    for (size_t k = 0; k < blocks; ++k) {
        for (size_t i = 0; i < per; ++i) win.push_back(windowPost());
        for (size_t i = 0; i < per; ++i) ref.push_back(clientPost());
    }
    bench::LatencyStats sw = bench::Summarize(std::move(win));
    bench::LatencyStats sr = bench::Summarize(std::move(ref));
    bench::PrintLatency("minimal client: the post's calls and look-up back to back", sr);
    bench::PrintLatency("window (Qt offscreen): post to saved and browsing", sw);
    bool met = bench::PrintGoal("post-labour-row", sw.median_us / 1000, "ms", "minimal-client",
                                sr.median_us / 1000, "ms", "<=", 1.3);

    Application->SetDriver(nullptr);
    delete Cli_zqt10300::frmManutencaoObra;
    Cli_zqt10300::Finalization();
    Cli_zqt10301::Finalization();
    dtmDBGeral->Disconnect();
    SetHostContext({});
    http.Stop();
    (void)met;
    return 0;
}
