// The maintenance window's speed, in the real window (the host's main window
// and the Qt driver on the offscreen platform) against the real server (an
// orcev-server process over a SQLite demo of 100 000 budgets of one branch),
// each figure against its reference measured in the same run:
//
//   budget-list-window         the confirmation of the filter until the upper
//                              grid has painted its first rows, against the
//                              sqlite3 shell reading the rows of the same query
//   budget-list-window-memory  what the desktop process grows by for that list
//                              (peak), against the packet's bytes
//   labour-row-move            one Down in a budget of 1 000 labour rows, both
//                              locks asked and the grid painted, against the
//                              sum of the two lock queries of a minimal client
//                              that awaits each answer as the desktop's client
//                              does (polling briefly, then sleeping) and of a
//                              plain QTableView (Qt's own model and view, the
//                              grid's texts, font, columns and row height)
//                              moving its current row one down and painting;
//                              the same client sleeping at once is printed
//                              beside
//
// Also printed: the moves to the last budget and back, the cells the upper
// grid read, and the paints of each grid per move.

#include <malloc.h>
#include <unistd.h>
#include <clocale>
#include "common/counting_new.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Cli_zqt10300/frmmanutencaoobra.h"
#include "Cli_zqt10301/filtro.h"
#include "Cli_zqt10301/frmfiltromanuorca.h"
#include "common/tcp_rtt.h"
#include "contracts/remote.h"
#include "data/packet.h"
#include "db/session.h"
#include "db/statement.h"
#include "forms/application.h"
#include "forms/dbgrids.h"
#include "framework/context.h"
#include "framework/dbgeral.h"
#include "host/hostconfig.h"
#include "host/mainwindow.h"
#include "host/moduleloader.h"
#include "process/child_process.h"
#include "qtui/qtdriver.h"
#include "rpc/client.h"
#include "rpc/jsonrpc.h"
#include "rpc/lean_wire.h"
#include "rtl/datetime.h"
#include "server/demo.h"
#include "server/schema.h"

namespace orcev {
namespace {

using Cli_zqt10300::TfrmManutencaoObra;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kBudgets = 100000;
constexpr int kLabourRows = 1000;

// The server's query of the list of branch 0001 with every mark "T", the
// branch written in, as the sqlite3 shell runs it.
const char* kListSql =
    "SELECT o.NRORCAEVENTO, o.NRSEQORCAEVE, c.NMFANTCLIE, o.IDSITUORCEVE, o.DTEVENTO, "
    "o.DTINCLORCEVE,"
    " o.CDPREBAMOBRA FROM ORCAEVENTO o JOIN CLIENTE c ON c.CDCLIENTE = o.CDCLIENTE"
    " WHERE o.CDFILIAL = '0001' ORDER BY o.NRORCAEVENTO, o.NRSEQORCAEVE";

// ---------------------------------------------------------------------------
// Fixture: the demo company with every budget in branch 0001, and the second
// budget of the list given kLabourRows extra labour rows (labour products of
// their own, one row per shift and product, as the key allows).

struct TBudgetKey {
    std::string nr, seq;
};

TBudgetKey FillDatabase(const db::DbUrl& url) {
    db::Session s(url);
    server::CreateTables(s);
    server::FillDemo(s, {kBudgets, 1, 1});
    TBudgetKey key;
    {
        db::Statement second(s,
                             "SELECT NRORCAEVENTO, NRSEQORCAEVE FROM ORCAEVENTO WHERE CDFILIAL = "
                             "'0001' ORDER BY NRORCAEVENTO, NRSEQORCAEVE LIMIT 1 OFFSET 1");
        db::Rows row = second.Run();
        if (row.Next()) {
            key.nr = std::string(row.Text(0).value_or(""));
            key.seq = std::string(row.Text(1).value_or(""));
        }
    }
    s.Exec("BEGIN");
    const int products = (kLabourRows + 2) / 3;
    for (int p = 0; p < products; ++p) {
        char code[16], arv[16];
        std::snprintf(code, sizeof code, "B%06d", p);
        std::snprintf(arv, sizeof arv, "99%06d", p);
        s.Exec(std::string(
                   "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, CDPRODESTO, SGUNIDADE,"
                   " CDNVPRODUTO, CDGRTOTAPROD) VALUES ('") +
               code + "', '" + arv + "', 'Apoio de evento " + std::to_string(p) +
               "', NULL, 'UN', '3', '001')");
    }
    for (int r = 0; r < kLabourRows; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "B%06d", r / 3);
        s.Exec(
            "INSERT INTO ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO, "
            "QTPRODMOBRA,"
            " VRCOBRMOBRA, VRPAGOMOBRA, VRORIGMOBRAORCA, VRORIGPAGMOBRA, CDGRTOTAPROD, "
            "IDMOBRAEXTRA)"
            " VALUES ('0001', '" +
            key.nr + "', '" + key.seq + "', '" + std::to_string(1 + r % 3) + "', '" + code +
            "', 2, 150.5, 90.25, 150.5, 90.25, '001', 'S')");
    }
    s.Exec("COMMIT");
    server::CreateConstraints(s);
    return key;
}

// ---------------------------------------------------------------------------
// The application, counting the paints of the widgets it is told to watch
// and the time each paint ended.

class TBenchApp : public QApplication {
public:
    using QApplication::QApplication;

    struct TWatch {
        QObject* widget = nullptr;
        long paints = 0;
        double lastEnd = 0;
        std::function<void()> afterPaint;  // runs after each paint
    };

    TWatch& Watch(QObject* widget) {
        for (TWatch& w : watches_)
            if (w.widget == widget)
                return w;
        watches_.push_back(TWatch{widget, 0, 0, nullptr});
        return watches_.back();
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return QApplication::notify(receiver, event);
        const double begin = Now();
        ++depth_;
        const bool done = QApplication::notify(receiver, event);
        if (--depth_ == 0)
            paintSeconds += Now() - begin;

        for (TWatch& w : watches_)
            if (w.widget == receiver) {
                ++w.paints;
                w.lastEnd = Now();
                if (w.afterPaint)
                    w.afterPaint();
            }
        return done;
    }

    // Time spent painting any widget.
    double paintSeconds = 0;

private:
    int depth_ = 0;
    std::vector<TWatch> watches_;
};

// Reads the process's resident set: now, and its peak since the last reset.
struct TRss {
    long long current = 0, peak = 0;
};
TRss ReadRss() {
    std::ifstream in("/proc/self/status");
    std::string line;
    TRss r;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            r.current = std::atoll(line.c_str() + 6) * 1024;
        if (line.rfind("VmHWM:", 0) == 0)
            r.peak = std::atoll(line.c_str() + 6) * 1024;
    }
    return r;
}
void ResetRssPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---------------------------------------------------------------------------
// The window and what the user does in it.

class TWindowBench {
public:
    TWindowBench(TBenchApp& app, TDeskWindow& window, TQtDriver& driver)
        : app_(app), window_(window), driver_(driver) {}

    TfrmManutencaoObra* W() const { return Cli_zqt10300::frmManutencaoObra; }

    QAbstractItemView* View(TDBGrid* grid) const {
        return qobject_cast<QAbstractItemView*>(driver_.WidgetFor(grid));
    }
    QWidget* Viewport(TDBGrid* grid) const { return View(grid)->viewport(); }

    void Pump() {
        QApplication::processEvents();
        Application->ProcessDeferred();
    }

    // Processes events until `done` holds (at most `seconds`).
    bool PumpUntil(const std::function<bool()>& done, double seconds = 30) {
        const double until = Now() + seconds;
        while (!done()) {
            if (Now() > until)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    void Key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false) {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = window_.focusWidget();
        QKeyEvent press(QEvent::KeyPress, qtKey, mods, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
    }

    struct TLoad {
        double ms = 0;          // confirmation to the first paint with rows
        long long peak = 0;     // counted allocations, peak over the start
        long long kept = 0;     // counted allocations still held at the paint
        long long rssPeak = 0;  // resident set's peak over the start
        long long rssKept = 0;
    };

    // From the branch panel (the lists closed) out to the upper grid: the
    // filter dialog opens and its confirm button is clicked, every group on
    // "all"; the time runs from the confirmation to the end of the
    // upper grid's first paint with rows.
    TLoad LoadList(bool measureMemory) {
        TfrmManutencaoObra* w = W();
        driver_.Deliver([w] { w->FocusControl(w->medCdFilial); });
        Pump();
        QWidget* upper = Viewport(w->dbgPadrao);
        QAbstractItemModel* model = View(w->dbgPadrao)->model();
        TBenchApp::TWatch& watch = app_.Watch(upper);
        TLoad load;
        double start = 0, shown = 0;
        long long before = 0;
        TRss rssBefore;
        watch.afterPaint = [&] {
            if (start == 0 || shown != 0 || model->rowCount() == 0)
                return;
            shown = Now();
            if (measureMemory) {
                load.peak = gPeak.load() - before;
                load.kept = gLive.load() - before;
                gCounting = false;
                TRss r = ReadRss();
                load.rssPeak = r.peak - rssBefore.current;
                load.rssKept = r.current - rssBefore.current;
            }
        };
        QTimer confirm;
        confirm.setInterval(0);
        QObject::connect(&confirm, &QTimer::timeout, [&] {
            Cli_zqt10301::TfrmFiltroManuOrca* dialog = Cli_zqt10301::frmFiltroManuOrca;
            QWidget* ok = dialog ? driver_.WidgetFor(dialog->sbtConfirma) : nullptr;
            if (start != 0 || !ok || !ok->isVisible() || driver_.InBlockingCall())
                return;
            confirm.stop();
            if (measureMemory) {
                malloc_trim(0);
                rssBefore = ReadRss();
                ResetRssPeak();
                before = gLive.load();
                gPeak.store(before);
                gCounting = true;
            }
            // The dialog as it opens: every group on "all".
            start = Now();
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        confirm.start();
        driver_.Deliver([w] { w->FocusControl(w->dbgPadrao); });
        if (!PumpUntil([&] { return shown != 0; })) {
            std::fprintf(stderr, "bench_module_window: the budget list never showed\n");
            std::exit(1);
        }
        gCounting = false;
        watch.afterPaint = nullptr;
        load.ms = (shown - start) * 1000;
        return load;
    }

    // One key on the focused grid, until `grid` has painted after it.
    double KeyUntilPainted(TDBGrid* grid, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        TBenchApp::TWatch& watch = app_.Watch(Viewport(grid));
        const long paints = watch.paints;
        const double t0 = Now();
        Key(qtKey, mods);
        PumpUntil([&] { return watch.paints > paints; });
        return (watch.lastEnd - t0) * 1000;
    }

private:
    TBenchApp& app_;
    TDeskWindow& window_;
    TQtDriver& driver_;
};

int Run(int argc, char** argv) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orcev_bench_module_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct TRemove {
        std::filesystem::path p;
        ~TRemove() {
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    } remove{folder};
    const std::string dbUrl = "sqlite:" + (folder / "bench.sqlite").string();
    double t0 = Now();
    const TBudgetKey busy = FillDatabase(db::ParseDbUrl(dbUrl));
    std::printf(
        "demo of %d budgets of branch 0001, budget %s/%s with %d extra labour rows, written in "
        "%.1f s\n",
        kBudgets, busy.nr.c_str(), busy.seq.c_str(), kLabourRows, Now() - t0);
    // The server: an orcev-server process on a free loopback port.
    testing::ServerProcess server(ORCEV_SERVER_PROGRAM,
                                  {"--db", dbUrl, "--listen", "127.0.0.1:0", "--drain-ms", "0"});
    if (server.Port() == 0) {
        std::fprintf(stderr, "bench_module_window: orcev-server did not start: %s\n%s",
                     server.FirstLine().c_str(), server.Log().c_str());
        return 1;
    }

    TBenchApp app(argc, argv);
    // QApplication took the user's locale; the figures print with a decimal
    // point, as the goal lines are read.
    std::setlocale(LC_NUMERIC, "C");
    THostConfig config;
    config.BranchCode = "0001";
    config.BranchName = "Matriz São Paulo";
    config.ServerHost = "127.0.0.1";
    config.ServerPort = server.Port();
    config.DbUrl = dbUrl;
    THostContext context = MakeHostContext(config);
    context.ConfigDir = (folder / "config").string();
    SetHostContext(context);
    TModuleLoader loader{{}};
    TDeskWindow window(config, loader);
    window.resize(1280, 860);
    window.show();
    TQtDriver driver(window.MdiArea(), &window);
    Application->SetDriver(&driver);
    Cli_zqt10301::Filtro = {};
    Cli_zqt10301::Initialization();
    Cli_zqt10300::Initialization();
    driver.Deliver([] { IniProc(); });
    TWindowBench bench(app, window, driver);
    bench.Pump();
    TfrmManutencaoObra* w = bench.W();

    // ---- budget-list-window and its memory ----------------------------------
    const std::string shell = "sqlite3 -batch -readonly -noheader -list '" +
                              (folder / "bench.sqlite").string() + "' \"" + kListSql +
                              "\" >/dev/null";
    // The same list fetched by a minimal client, its packet decoded: the
    // server's and the wire's part of the window's figure.
    bench::LeanWire listClient("127.0.0.1", static_cast<uint16_t>(server.Port()),
                               contracts::kRdmManutencaoObra);
    const std::string listArgs =
        rpc::EncodedParams({Variant("0001"), Variant(""), Variant(""), Variant("T"),
                            Variant(TDateTime::NoDate()), Variant(TDateTime::NoDate()),
                            Variant("T"), Variant(""), Variant("T"), Variant(""), Variant("T"),
                            Variant(""), Variant("T")})
            .Json();
    size_t packetBytes = 0;
    std::vector<double> window_ms, shell_ms, client_ms;
    TWindowBench::TLoad memory = bench.LoadList(true);  // also the warm-up
    for (int round = 0; round < 5; ++round) {
        window_ms.push_back(bench.LoadList(false).ms);
        double a = Now();
        if (std::system(shell.c_str()) != 0) {
            std::printf("budget-list-window: the sqlite3 shell failed\n");
            return 1;
        }
        double b = Now();
        Variant list = listClient.Call("GetDadosOrcamento", listArgs);
        double c = Now();
        if (!list.IsPacket()) {
            std::printf("budget-list-window: the list did not come as a packet\n");
            return 1;
        }
        // The packet's bytes, encoded as the server encodes it.
        std::string bytes;
        EncodePacket(*list.AsPacket(), bytes);
        packetBytes = bytes.size();
        shell_ms.push_back((b - a) * 1000);
        client_ms.push_back((c - b) * 1000);
    }
    const int rows = w->cdsDadosOrcamento.RecordCount();
    std::printf("budget list in the window: %d rows\n", rows);
    std::printf("%-56s %8.1f ms\n", "confirmation to the upper grid's first rows",
                Median(window_ms));
    std::printf("%-56s %8.1f ms\n", "sqlite3 shell reading the same rows", Median(shell_ms));
    std::printf("%-56s %8.1f ms\n", "minimal client: the same call, its packet decoded",
                Median(client_ms));

    // The moves to the last budget and back, and one row down, each until
    // the upper grid has painted.
    std::vector<double> down_ms, last_ms, first_ms;
    for (int i = 0; i < 5; ++i) {
        last_ms.push_back(bench.KeyUntilPainted(w->dbgPadrao, Qt::Key_End, Qt::ControlModifier));
        first_ms.push_back(bench.KeyUntilPainted(w->dbgPadrao, Qt::Key_Home, Qt::ControlModifier));
        down_ms.push_back(bench.KeyUntilPainted(w->dbgPadrao, Qt::Key_Down));
        bench.KeyUntilPainted(w->dbgPadrao, Qt::Key_Up);
    }
    std::printf("%-56s %8.2f ms\n", "upper grid: to the last budget (Ctrl+End)", Median(last_ms));
    std::printf("%-56s %8.2f ms\n", "upper grid: back to the first (Ctrl+Home)", Median(first_ms));
    std::printf("%-56s %8.2f ms\n", "upper grid: one budget down", Median(down_ms));

    // What the upper grid reads: the situation cells, counted through their
    // text handler, for one more load and a move to the last budget and back.
    {
        TField* situation = w->cdsDadosOrcamento.FieldByName("IDSITUORCEVE");
        auto original = situation->OnGetText;
        long reads = 0;
        situation->OnGetText = [&](TField* f, std::string& text, bool display) {
            ++reads;
            if (original)
                original(f, text, display);
        };
        bench.LoadList(false);
        const long onLoad = reads;
        reads = 0;
        bench.KeyUntilPainted(w->dbgPadrao, Qt::Key_End, Qt::ControlModifier);
        bench.KeyUntilPainted(w->dbgPadrao, Qt::Key_Home, Qt::ControlModifier);
        const long onMoves = reads;
        situation->OnGetText = original;
        std::printf(
            "upper grid: %d rows on screen of %d; situation cells read: %ld for the load, %ld for "
            "the move"
            " to the last budget and back\n",
            w->dbgPadrao->VisibleRowCount(), w->cdsDadosOrcamento.RecordCount(), onLoad, onMoves);
    }

    bench::PrintGoal("budget-list-window", Median(window_ms), "ms", "sqlite3-shell",
                     Median(shell_ms), "ms", "<=", 2.0);

    const long long grown = std::max(memory.peak, memory.rssPeak);
    std::printf(
        "memory while the list loads: counted allocations peak %.1f MB (kept %.1f MB),"
        " resident set peak %.1f MB (kept %.1f MB); packet %.1f MB\n",
        static_cast<double>(memory.peak) / 1e6, static_cast<double>(memory.kept) / 1e6,
        static_cast<double>(memory.rssPeak) / 1e6, static_cast<double>(memory.rssKept) / 1e6,
        static_cast<double>(packetBytes) / 1e6);
    // The larger of the two peaks.
    bench::PrintGoal("budget-list-window-memory", static_cast<double>(grown) / 1e6, "MB",
                     "packet-bytes", static_cast<double>(packetBytes) / 1e6, "MB", "<=", 3.0);

    // ---- labour-row-move ------------------------------------------------------
    // The busy budget is the list's second: one Down in the upper grid, then
    // into the lower grid (its entry asks the locks of the first row).
    bench.KeyUntilPainted(w->dbgPadrao, Qt::Key_Down);
    driver.Deliver([w] { w->FocusControl(w->dbgMaoObra); });
    bench.Pump();
    const int labourRows = w->cdsConteudoOrcamento.RecordCount();
    if (w->cdsConteudoOrcamento.FieldByName("NRORCAEVENTO")->AsString() != busy.nr ||
        labourRows <= kLabourRows) {
        std::printf("labour-row-move: the busy budget is not current (%d labour rows)\n",
                    labourRows);
        return 1;
    }
    // The reference: the two lock queries of each row by a minimal client,
    // awaiting each answer as the desktop's connection does; beside it the
    // same client sleeping at once, which pays a wake-up per call.
    bench::LeanWire lean("127.0.0.1", static_cast<uint16_t>(server.Port()),
                         contracts::kRdmManutencaoObra);
    lean.SetSpinWait(rpc::RpcConnection::kDefaultSpinWait);
    bench::LeanWire sleeping("127.0.0.1", static_cast<uint16_t>(server.Port()),
                             contracts::kRdmManutencaoObra);
    std::vector<std::string> cnt, aloc;
    for (int r = 0; r < kLabourRows; ++r) {
        char code[16];
        std::snprintf(code, sizeof code, "B%06d", r / 3);
        cnt.push_back(rpc::EncodedParams({Variant("0001"), Variant(busy.nr), Variant(busy.seq),
                                          Variant(code), Variant(std::to_string(1 + r % 3))})
                          .Json());
        aloc.push_back(rpc::EncodedParams(
                           {Variant("0001"), Variant(busy.nr), Variant(busy.seq), Variant(code)})
                           .Json());
    }
    QWidget* lower = bench.Viewport(w->dbgMaoObra);
    QWidget* upperView = bench.Viewport(w->dbgPadrao);
    // The plain view: Qt's own model and table view holding the lower
    // grid's texts, in its font, columns and row height, at its size, its
    // current row on the first row.
    QAbstractItemView* lowerView = bench.View(w->dbgMaoObra);
    auto* lowerTable = qobject_cast<QTableView*>(lowerView);
    QAbstractItemModel* lowerModel = lowerView->model();
    QStandardItemModel plainModel(lowerModel->rowCount(), lowerModel->columnCount());
    for (int c = 0; c < lowerModel->columnCount(); ++c) {
        plainModel.setHorizontalHeaderItem(
            c, new QStandardItem(lowerModel->headerData(c, Qt::Horizontal).toString()));
        for (int r = 0; r < lowerModel->rowCount(); ++r) {
            auto* item = new QStandardItem(lowerModel->index(r, c).data().toString());
            item->setTextAlignment(
                Qt::Alignment(lowerModel->index(r, c).data(Qt::TextAlignmentRole).toInt()));
            plainModel.setItem(r, c, item);
        }
    }
    QTableView plain;
    plain.setModel(&plainModel);
    plain.setFont(lowerView->font());
    plain.resize(lowerView->size());
    if (lowerTable) {
        plain.verticalHeader()->setDefaultSectionSize(
            lowerTable->verticalHeader()->defaultSectionSize());
        plain.verticalHeader()->setVisible(lowerTable->verticalHeader()->isVisible());
        for (int c = 0; c < lowerModel->columnCount(); ++c)
            plain.setColumnWidth(c, lowerTable->columnWidth(c));
    }
    plain.setCurrentIndex(plainModel.index(0, 0));
    plain.show();
    // Shown on its own, it took the activation: the window gets it back,
    // its grid the focus.
    window.activateWindow();
    bench.Pump();
    if (QApplication::focusWidget() != lowerView && QApplication::focusWidget() != lower) {
        std::printf("labour-row-move: the lower grid lost the focus to the plain view\n");
        return 1;
    }
    QWidget* plainViewport = plain.viewport();
    const long lowerPaints0 = app.Watch(lower).paints, upperPaints0 = app.Watch(upperView).paints,
               plainPaints0 = app.Watch(plainViewport).paints;
    constexpr int kBlocks = 10, kPerBlock = kLabourRows / kBlocks;
    std::vector<double> move_us, ref_us, sleeping_us, plain_us;
    bool refOk = true;
    double keyTime = 0, paintTime = 0;
    double painting = 0;  // the window's, not the plain view's

    for (int b = 0; b < kBlocks; ++b) {
        auto moves = [&] {
            const double a = Now(), painting0 = app.paintSeconds;
            for (int i = 0; i < kPerBlock; ++i) {
                TBenchApp::TWatch& watch = app.Watch(lower);
                const long before = watch.paints;
                const double k0 = Now();
                bench.Key(Qt::Key_Down, Qt::NoModifier, true);
                const double k1 = Now();
                bench.PumpUntil([&] { return watch.paints > before; });
                keyTime += k1 - k0;
                paintTime += Now() - k1;
            }
            move_us.push_back((Now() - a) * 1e6 / kPerBlock);
            painting += app.paintSeconds - painting0;
        };
        auto refs = [&] {
            for (auto [client, out] :
                 {std::pair{&lean, &ref_us}, std::pair{&sleeping, &sleeping_us}}) {
                const double a = Now();
                for (int i = 0; i < kPerBlock; ++i) {
                    const int r = b * kPerBlock + i;
                    Variant g = client->Call("VerifCntGerada", cnt[r]);
                    Variant m = client->Call("MObraAlocada", aloc[r]);
                    refOk = refOk && !g.IsError() && !m.IsError();
                }
                out->push_back((Now() - a) * 1e6 / kPerBlock);
            }
        };
        auto plainMoves = [&] {
            const double a = Now();
            for (int i = 0; i < kPerBlock; ++i) {
                TBenchApp::TWatch& watch = app.Watch(plainViewport);
                const long before = watch.paints;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(&plain, &press);
                bench.PumpUntil([&] { return watch.paints > before; });
            }
            plain_us.push_back((Now() - a) * 1e6 / kPerBlock);
        };
        // In turn first and last, so that the machine weighs on all alike.
        if (b % 2) {
            refs();
            plainMoves();
            moves();
        } else {
            moves();
            plainMoves();
            refs();
        }
    }
    const long lowerPaints = app.Watch(lower).paints - lowerPaints0;
    const long upperPaints = app.Watch(upperView).paints - upperPaints0;
    const long plainPaints = app.Watch(plainViewport).paints - plainPaints0;
    // The lock refresh alone (both calls through the driver, no key and no
    // paint), against the same two calls of the minimal client.
    std::vector<double> refresh_us, bare_us;
    for (int b = 0; b < kBlocks; ++b) {
        double a = Now();
        for (int i = 0; i < kPerBlock; ++i)
            w->cdsConteudoOrcamentoAfterScroll(&w->cdsConteudoOrcamento);
        double c = Now();
        for (int i = 0; i < kPerBlock; ++i) {
            lean.Call("VerifCntGerada", cnt[i]);
            lean.Call("MObraAlocada", aloc[i]);
        }
        refresh_us.push_back((c - a) * 1e6 / kPerBlock);
        bare_us.push_back((Now() - c) * 1e6 / kPerBlock);
    }
    if (!refOk)
        std::printf("labour-row-move: lock queries of the minimal client failed\n");
    std::printf("labour rows: %d moves Down through budget %s/%s (%d rows)\n", kBlocks * kPerBlock,
                busy.nr.c_str(), busy.seq.c_str(), labourRows);
    std::printf("%-56s %8.1f us\n", "one move: key, both locks, the grid painted", Median(move_us));
    std::printf("%-56s %8.1f us\n", "two lock queries of a minimal client", Median(ref_us));
    std::printf("%-56s %8.1f us\n", "a plain QTableView: one row down, painted", Median(plain_us));
    std::printf("%-56s %8.1f us\n", "the same, sleeping at once for each answer",
                Median(sleeping_us));
    std::printf(
        "per move (means): the key handled %.1f us, then until painted %.1f us; painting %.1f us "
        "of it\n",
        keyTime * 1e6 / (kBlocks * kPerBlock), paintTime * 1e6 / (kBlocks * kPerBlock),
        painting * 1e6 / (kBlocks * kPerBlock));
    std::printf("%-56s %8.1f us (minimal client %.1f us)\n",
                "the lock refresh alone, both calls through the driver", Median(refresh_us),
                Median(bare_us));
    std::printf("paints per move: lower grid %.2f, upper grid %.2f, plain view %.2f\n",
                static_cast<double>(lowerPaints) / (kBlocks * kPerBlock),
                static_cast<double>(upperPaints) / (kBlocks * kPerBlock),
                static_cast<double>(plainPaints) / (kBlocks * kPerBlock));
    bench::PrintGoal("labour-row-move", Median(move_us), "us", "two-lock-queries+qtableview-move",
                     Median(ref_us) + Median(plain_us), "us", "<=", 1.2);
    plain.close();

    Application->SetDriver(nullptr);
    for (QWidget* top : QApplication::topLevelWidgets()) top->close();
    Application->ProcessDeferred();
    delete Cli_zqt10301::frmFiltroManuOrca;
    delete Cli_zqt10300::frmManutencaoObra;
    Cli_zqt10300::Finalization();
    Cli_zqt10301::Finalization();
    dtmDBGeral->Disconnect();
    SetHostContext({});
    server.Stop();
    return rows == kBudgets ? 0 : 1;
}

}  // namespace
}  // namespace orcev

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return orcev::Run(argc, argv);
}
