/*
 * Loads one fixed set of branches, shifts, people, products, prices, budgets and labour rows into
 * a database whose tables already exist. The statements are first collected as text and then run
 * in order inside a single transaction. Master rows come before the budgets that name them, and
 * budgets before their labour rows, payables and allocations. Tests rely on the exact values, so
 * changing a literal here can change what they should expect.
 */
#include "db/company.h"

#include <string>
#include <vector>

namespace orcev::testing {

// Prices follow a pattern that helps when adding rows. In base 01, shift 2 is 1.1 times shift 1
// and shift 3 is 1.35 times: 7000001 goes 180, 198, 243 and its second amount 120, 132, 162. Base
// 02 raises the first amount by 15 percent (180 to 207) and keeps the second. Labour rows repeat
// the base 01 prices, such as 432 and 297 for 7000002 in shift 3.
void FillCompany(db::Session& s) {
    const bool pg = s.backend() == db::Backend::Postgresql;
    // Wraps the text in quotes without escaping it, so it suits only fixed ISO literals like the
    // ones below.
    auto date = [&](const char* iso) { return std::string("'") + iso + "'"; };
    (void)pg;
    // Only the ITORCAMOBRA insert names its columns; the other value lists must follow the column
    // order of the schema. Some gaps and overlaps matter: base 02 prices 7000002 and 7000003 in
    // shift 1 only, budget number 0000001001/01 exists in both branches, so a lookup without the
    // branch finds two, and budget 0000001002 has two sequences, of which only 01 has labour rows.
    std::vector<std::string> rows = {
        "INSERT INTO FILIAL VALUES ('0001', 'Matriz São Paulo'), ('0002', 'Filial Campinas')",
        "INSERT INTO TURNO VALUES ('1', 'Manhã'), ('2', 'Tarde'), ('3', 'Noite')",
        "INSERT INTO VENDEDOR VALUES ('0001', 'Ana Souza', 'Ana Paula Souza'),"
        " ('0002', 'Carlos Lima', 'Carlos Alberto Lima'), ('0003', 'Beatriz Rocha', 'Beatriz "
        "Rocha')",
        "INSERT INTO CLIENTE VALUES ('100001', '11222333000181', 'ACME EVENTOS', 'ACME Eventos "
        "Ltda', 'J'),"
        " ('100002', '52998224725', 'Maria Oliveira', 'Maria Oliveira', 'F'),"
        " ('100003', '45723174000110', 'Buffet Primavera', 'Buffet Primavera Eventos Ltda', 'J')",
        "INSERT INTO TIPOEVENTO VALUES ('001', 'Casamento'), ('002', 'Aniversário'), ('003', "
        "'Formatura')",
        "INSERT INTO PRODUTO VALUES ('7000001', '01010001', 'Garçom', '7000001', 'PROF', '3', "
        "'MOB'),"
        " ('7000002', '01010002', 'Maître', '7000002', 'PROF', '3', 'MOB'),"
        " ('7000003', '01020001', 'Cozinheiro', '7000003', 'PROF', '3', 'MOB'),"
        " ('7000004', '01040005', 'Monitor Infantil', '7000004', 'PROF', '3', 'MOB')",
        "INSERT INTO PRECOBASE VALUES ('01', 'Tabela Padrão'), ('02', 'Tabela Especial')",
        "INSERT INTO ITEMPRECOBASE VALUES"
        " ('01', '7000001', '1', 180, 120), ('01', '7000001', '2', 198, 132), ('01', '7000001', "
        "'3', 243, 162),"
        " ('01', '7000002', '1', 320, 220), ('01', '7000002', '2', 352, 242), ('01', '7000002', "
        "'3', 432, 297),"
        " ('01', '7000003', '1', 300, 200), ('01', '7000003', '2', 330, 220), ('01', '7000003', "
        "'3', 405, 270),"
        " ('01', '7000004', '1', 170, 110), ('01', '7000004', '2', 187, 121),"
        " ('02', '7000001', '1', 207, 120), ('02', '7000001', '2', 227.7, 132), ('02', '7000001', "
        "'3', 279.45, 162),"
        " ('02', '7000002', '1', 368, 220), ('02', '7000003', '1', 345, 200)",
        "INSERT INTO ORCAEVENTO VALUES"
        " ('0001', '0000001001', '01', '100001', '0001', '001', '2', " +
            date("2026-03-14T00:00:00") + ", " + date("2026-01-10T09:30:00") +
            ", '01'),"
            " ('0001', '0000001002', '01', '100002', '0002', '002', '6', " +
            date("2026-05-02T00:00:00") + ", " + date("2026-02-01T14:00:00") +
            ", '01'),"
            " ('0001', '0000001002', '02', '100002', '0002', '002', '1', " +
            date("2026-05-02T00:00:00") + ", " + date("2026-02-03T10:15:00") +
            ", '02'),"
            " ('0001', '0000001003', '01', '100003', '0003', '003', '3', " +
            date("2026-07-20T00:00:00") + ", " + date("2026-04-22T16:45:10") +
            ", '01'),"
            " ('0001', '0000001004', '01', '100001', '0001', '003', 'C', " +
            date("2026-12-18T00:00:00") + ", " + date("2026-09-30T08:00:00") +
            ", '01'),"
            " ('0002', '0000001001', '01', '100003', '0002', '001', '4', " +
            date("2026-03-14T00:00:00") + ", " + date("2026-01-11T11:11:11") + ", '02')",
        "INSERT INTO ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO, "
        "QTPRODMOBRA,"
        " VRCOBRMOBRA, VRPAGOMOBRA, VRORIGMOBRAORCA, VRORIGPAGMOBRA, CDGRTOTAPROD, IDMOBRAEXTRA) "
        "VALUES"
        " ('0001', '0000001001', '01', '1', '7000001', 10, 180, 120, 180, 120, 'MOB', 'N'),"
        " ('0001', '0000001001', '01', '3', '7000002', 1, 432, 297, 432, 297, 'MOB', 'N'),"
        " ('0001', '0000001001', '01', '1', '7000003', 2, 300, 200, 300, 200, 'MOB', 'S'),"
        " ('0001', '0000001001', '01', '2', '7000001', 4, 198, 132, 198, 132, 'MOB', 'S'),"
        " ('0001', '0000001001', '01', '2', '7000004', 3, 187, 121, 187, 121, 'MOB', 'S'),"
        " ('0001', '0000001002', '01', '2', '7000001', 8, 198, 132, 198, 132, 'MOB', 'N')",
        "INSERT INTO CONTAPAGARMOBRA VALUES"
        " (1, '0001', '0000001001', '01', '2', '7000001', 'Rafael Gomes', 132, " +
            date("2026-03-16T00:00:00") +
            "),"
            " (2, '0001', '0000001002', '01', '2', '7000001', 'Lucas Dias', 132, " +
            date("2026-05-04T00:00:00") + ")",
        "INSERT INTO ALOCAMOBRA VALUES (1, '0001', '0000001001', '01', '2', '7000004', 'Paulo "
        "Mendes')",
    };
    // One transaction covers the whole list, so other connections see no half-loaded company, and
    // SQLite need not sync to disk after each statement.
    db::Transaction tx(s);
    for (const auto& r : rows) s.Exec(r);
    tx.Commit();
}

}  // namespace orcev::testing
