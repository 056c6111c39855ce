#pragma once

// A look-up's statement prepared on the data module's session, kept to run
// again: preparing a statement costs more than running a look-up by key.

#include <soci/soci.h>

#include <string>
#include <vector>

namespace orcev {

// The statement reads its parameters from `values` and `inds` and its rows
// into `row`, all by reference: they are declared first, so that they
// outlive it. It belongs to the session it was prepared on and goes before
// that session does.
struct TPreparedQuery {
    TPreparedQuery(soci::session& session, const std::string& text, size_t params)
        : values(params), inds(params, soci::i_ok), statement(session) {
        statement.exchange(soci::into(row));
        for (size_t k = 0; k < params; ++k) statement.exchange(soci::use(values[k], inds[k]));
        statement.alloc();
        statement.prepare(text);
        statement.define_and_bind();
    }

    soci::row row;
    std::vector<std::string> values;
    std::vector<soci::indicator> inds;
    soci::statement statement;
};

}  // namespace orcev
