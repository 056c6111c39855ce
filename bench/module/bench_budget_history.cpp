// The history of a budget with 10 000 lines shown in the window's history
// dialog, under the Qt driver (offscreen): the remote call through the real
// client and listener, the packet decoded and loaded into the dialog's data
// set, the dialog laid out, shown and painted. The reference is the sqlite3
// shell reading the same rows with the same query, timed in alternating
// rounds of the same run.

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Cli_zqt10300/frmhistmaoobra.h"
#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "db/session.h"
#include "db/statement.h"
#include "forms/application.h"
#include "framework/context.h"
#include "hosted_server.h"
#include "qtui/qtdriver.h"
#include "rpc/client.h"
#include "server/mao_obra.h"

using namespace orcev;

namespace {

// The server's query of a budget's history, with the budget written in.
const char* kHistSql =
    "SELECT h.DTHISTMOBRA, h.NMUSUARIO, h.IDUSUVERIF, h.IDOPERACAO, h.NRTURNO, h.CDPRODUTO,"
    " p.CDARVPROD, p.NMPRODUTO, h.NRTURNOANT, a.CDARVPROD, h.QTANTERIOR, h.QTNOVA"
    " FROM HISTITORCAMOBRA h LEFT JOIN PRODUTO p ON p.CDPRODUTO = h.CDPRODUTO"
    " LEFT JOIN PRODUTO a ON a.CDPRODUTO = h.CDPRODUTOANT"
    " WHERE h.CDFILIAL = '0001' AND h.NRORCAEVENTO = '0000000001' AND h.NRSEQORCAEVE = '01'"
    " ORDER BY h.NRHISTMOBRA DESC";

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = 10000;
    auto db = bench::BenchDatabase::Sqlite({20, 11, 1});
    {
        // A budget changed 10 000 times, and another budget's lines around
        // it that the query passes over.
        db::Session s(db->url());
        db::Transaction tx(s);
        db::Statement add(s,
                          "INSERT INTO HISTITORCAMOBRA (DTHISTMOBRA, NMUSUARIO, IDUSUVERIF,"
                          " IDOPERACAO, CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO,"
                          " NRTURNOANT, CDPRODUTOANT, QTANTERIOR, QTNOVA)"
                          " VALUES ($1, $2, $3, $4, '0001', $5, '01', $6, $7, NULL, NULL, $8, $9)");
        const char* products[] = {"7000001", "7000002", "7000003", "7000004"};
        for (int i = 0; i < 2 * lines; ++i) {
            char when[32];
            std::snprintf(when, sizeof when, "2026-%02d-%02dT%02d:%02d:%02d", 1 + i / 2000 % 12,
                          1 + i / 70 % 28, i / 60 % 24, i % 60, i * 7 % 60);
            add.Bind(1, std::string_view(when));
            add.Bind(2, std::string_view(i % 3 ? "maria.souza" : "joao"));
            add.Bind(3, std::string_view(i % 3 ? "S" : "N"));
            add.Bind(4, std::string_view(i % 5 ? "A" : "I"));
            add.Bind(5, std::string_view(i % 2 ? "0000000002" : "0000000001"));
            add.Bind(6, std::string_view(i % 3 ? "1" : "2"));
            add.Bind(7, std::string_view(products[i % 4]));
            add.Bind(8, static_cast<double>(i % 17));
            add.Bind(9, static_cast<double>(i % 17 + 1));
            add.Run();
        }
        tx.Commit();
    }
    bench::HostedServer server(db->url());
    QMainWindow main;
    auto* mdi = new QMdiArea;
    main.setCentralWidget(mdi);
    main.resize(1100, 760);
    main.show();
    TQtDriver driver(mdi, &main);
    Application->SetDriver(&driver);
    QApplication::processEvents();

    rpc::RpcConnection c;
    c.SetHost("127.0.0.1");
    c.SetPort(server.Port());
    c.Open();
    std::string shell = "sqlite3 -batch -readonly -noheader -list '" + db->url().path + "' \"" +
                        kHistSql + "\" >/dev/null";
    std::vector<double> ours, theirs;
    size_t rows = 0;
    for (int round = 0; round < 8; ++round) {
        double a = bench::Now();
        Variant packet =
            c.Call(server::kManutencaoObraObject, "GetHistMaoObra", {"0001", "0000000001", "01"});
        if (packet.IsError()) {
            std::printf("budget-history: %s\n", packet.ErrorMessage().c_str());
            return 1;
        }
        auto dialog = std::make_unique<Cli_zqt10300::TfrmHistMaoObra>(packet, "0000000001/01");
        dialog->Show();
        QApplication::processEvents();  // laid out and painted
        rows = static_cast<size_t>(dialog->cdsHistMaoObra.RecordCount());
        double b = bench::Now();
        dialog->Hide();
        dialog.reset();
        QApplication::processEvents();
        double b2 = bench::Now();
        if (std::system(shell.c_str()) != 0) {
            std::printf("budget-history: the sqlite3 shell failed\n");
            return 1;
        }
        double e = bench::Now();
        if (round < 2)
            continue;  // warm-up
        ours.push_back((b - a) * 1000);
        theirs.push_back((e - b2) * 1000);
    }
    double o = Median(ours), t = Median(theirs);
    std::printf("budget history: %zu lines\n", rows);
    std::printf("%-60s %8.2f ms\n", "remote call, packet into the dialog, dialog shown and painted",
                o);
    std::printf("%-60s %8.2f ms\n", "sqlite3 shell reading the same rows", t);
    bench::PrintGoal("budget-history", o, "ms", "sqlite3-shell", t, "ms", "<=", 2.00);
    Application->SetDriver(nullptr);
    return rows == static_cast<size_t>(lines) ? 0 : 1;
}
