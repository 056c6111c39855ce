#pragma once

// A small company with every case the labour methods tell apart, for tests
// that want to name rows by heart (the demo data is bigger and random).
//
// Branch 0001 "Matriz São Paulo", 0002 "Filial Campinas"; shifts 1 Manhã,
// 2 Tarde, 3 Noite. Products (code / labour code / name):
//   7000001 01010001 Garçom, 7000002 01010002 Maître, 7000003 01020001
//   Cozinheiro, 7000004 01040005 Monitor Infantil.
// Price base 01 prices every product in every shift but Monitor Infantil at
// night; base 02 prices only Garçom, Maître and Cozinheiro.
// Budgets of branch 0001 (number/seq, customer, seller, type, situation,
// event date, price base):
//   0000001001/01 ACME EVENTOS   0001 001 "2" 2026-03-14 01
//   0000001002/01 Maria Oliveira 0002 002 "6" 2026-05-02 01
//   0000001002/02 Maria Oliveira 0002 002 "1" 2026-05-02 02
//   0000001003/01 Buffet Primavera 0003 003 "3" 2026-07-20 01
//   0000001004/01 ACME EVENTOS   0001 003 "C" 2026-12-18 01
// and of branch 0002: 0000001001/01 Buffet Primavera 0002 001 "4" 2026-03-14 02.
// Labour rows of 0001/0000001001/01 (shift, product, qty, origin):
//   1 7000001 10 N   original
//   3 7000002  1 N   original
//   1 7000003  2 S   free extra
//   2 7000001  4 S   payables generated
//   2 7000004  3 S   allocated to Paulo Mendes
// and of 0001/0000001002/01: 2 7000001 8 N with payables.

#include "db/session.h"

namespace orcev::testing {

void FillCompany(db::Session& session);

}  // namespace orcev::testing
