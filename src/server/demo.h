#pragma once

// The demo company: a realistic, reproducible data set of any size.
//
// Thread-safety: a function over the caller's session.

#include <cstdint>

#include "db/session.h"

namespace orcev::server {

struct DemoOptions {
    int budgets = 400;  // rows of ORCAEVENTO (numbers and their revisions)
    uint64_t seed = 1;
    int branches = 4;  // budgets are spread over the first this many branches (1 to 4)
};

struct DemoCounts {
    int branches = 0, sellers = 0, customers = 0, products = 0;
    int budgets = 0, labour_rows = 0, payables = 0, allocations = 0;
};

// Fills an empty schema with a company: branches "0001"..., shifts 1 to 3,
// sellers, customers (persons with CPF, companies with CNPJ), event types,
// labour products priced per price base and shift, and budgets in every
// situation with their original labour rows, some extra rows, payables for
// executed budgets and professionals allocated to approved ones. The same
// options give the same rows. One transaction, statements prepared once.
DemoCounts FillDemo(db::Session& session, const DemoOptions& options);

}  // namespace orcev::server
