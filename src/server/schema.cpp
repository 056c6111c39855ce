#include "server/schema.h"

#include "db/statement.h"

#include <vector>

namespace orcev::server {

namespace {

// Column types that differ between the two databases. Dates are ISO 8601
// text in SQLite ("YYYY-MM-DDTHH:MM:SS", so that they compare as text) and
// timestamps in PostgreSQL. Amounts and quantities are doubles: the desktop
// keeps what it posted and sends it back as the original value of its next
// change, so the database must give back exactly what it was given.
struct Types {
    const char* real;
    const char* date;
};

// Foreign keys, kept apart from the tables: SQLite declares them in the
// table, PostgreSQL adds them once a demo's rows are in (one check of the
// whole table instead of a trigger per row).
struct ForeignKey {
    const char* table;
    const char* columns;
    const char* target;
};
const ForeignKey kForeignKeys[] = {
    {"ITEMPRECOBASE", "CDPRECOBASE", "PRECOBASE (CDPRECOBASE)"},
    {"ITEMPRECOBASE", "CDPRODUTO", "PRODUTO (CDPRODUTO)"},
    {"ITEMPRECOBASE", "NRTURNO", "TURNO (NRTURNO)"},
    {"ORCAEVENTO", "CDFILIAL", "FILIAL (CDFILIAL)"},
    {"ORCAEVENTO", "CDCLIENTE", "CLIENTE (CDCLIENTE)"},
    {"ORCAEVENTO", "CDVENDEDOR", "VENDEDOR (CDVENDEDOR)"},
    {"ORCAEVENTO", "CDTIPOEVENTO", "TIPOEVENTO (CDTIPOEVENTO)"},
    {"ORCAEVENTO", "CDPREBAMOBRA", "PRECOBASE (CDPRECOBASE)"},
    {"ITORCAMOBRA", "NRTURNO", "TURNO (NRTURNO)"},
    {"ITORCAMOBRA", "CDPRODUTO", "PRODUTO (CDPRODUTO)"},
    {"ITORCAMOBRA", "CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE",
     "ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE)"},
    {"CONTAPAGARMOBRA", "CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO",
     "ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO)"},
    {"ALOCAMOBRA", "CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO",
     "ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO)"},
};

struct Schema {
    std::vector<std::string> tables;  // tables with their keys
    std::vector<std::string> later;   // foreign keys (PostgreSQL) and indexes
};

Schema SchemaStatements(db::Backend backend) {
    Types t = backend == db::Backend::Postgresql ? Types{"DOUBLE PRECISION", "TIMESTAMP(0)"}
                                                 : Types{"REAL", "TEXT"};
    std::string real = t.real, date = t.date;
    const bool lite = backend == db::Backend::Sqlite;
    // CLIENTE: IDTPIJURCLIE 'F' a person (NRINSJURCLIE an 11-digit CPF), 'J'
    // a company (a 14-digit CNPJ), numbers stored as digits only.
    // PRODUTO: labour products; CDARVPROD is the labour code, shaped by the
    // picture 99.99.9999 and stored without its literals ("01010001").
    // ITEMPRECOBASE: the price of a product per price base and shift, what
    // the customer is charged (VRITEPREBASE) and what the professional is
    // paid (VRPAGOMAOOBRA).
    // ORCAEVENTO: event budgets by branch, number and sequence (revision).
    // ITORCAMOBRA: labour rows of a budget, keyed by branch, number,
    // sequence, shift and product; a labour code belongs to one product, so
    // the key also allows one row per shift and labour code. IDMOBRAEXTRA
    // 'N': the row came with the budget; 'S': added afterwards.
    // CONTAPAGARMOBRA: payables to the professionals, per labour row.
    // ALOCAMOBRA: professionals allocated to a labour row.
    std::vector<std::pair<std::string, std::string>> tables = {
        {"FILIAL",
         "CREATE TABLE FILIAL ( CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY, NMFILIAL VARCHAR(50) NOT "
         "NULL)"},
        {"TURNO",
         "CREATE TABLE TURNO ( NRTURNO VARCHAR(2) NOT NULL PRIMARY KEY, DSTURNO VARCHAR(20) NOT "
         "NULL)"},
        {"VENDEDOR",
         "CREATE TABLE VENDEDOR ( CDVENDEDOR VARCHAR(4) NOT NULL PRIMARY KEY, NMFANVEN VARCHAR(50) "
         "NOT NULL, NMVENDEDOR VARCHAR(60) NOT NULL)"},
        {"CLIENTE",
         "CREATE TABLE CLIENTE ( CDCLIENTE VARCHAR(21) NOT NULL PRIMARY KEY, NRINSJURCLIE "
         "VARCHAR(14) NOT NULL, NMFANTCLIE VARCHAR(50) NOT NULL, NMRAZSOCCLIE VARCHAR(50) NOT "
         "NULL, IDTPIJURCLIE CHAR(1) NOT NULL CHECK (IDTPIJURCLIE IN ('F', 'J')))"},
        {"TIPOEVENTO",
         "CREATE TABLE TIPOEVENTO ( CDTIPOEVENTO VARCHAR(3) NOT NULL PRIMARY KEY, NMTIPOEVENTO "
         "VARCHAR(30) NOT NULL)"},
        {"PRODUTO",
         "CREATE TABLE PRODUTO ( CDPRODUTO VARCHAR(10) NOT NULL PRIMARY KEY, CDARVPROD VARCHAR(20) "
         "NOT NULL UNIQUE, NMPRODUTO VARCHAR(50) NOT NULL, CDPRODESTO VARCHAR(10), SGUNIDADE "
         "VARCHAR(10), CDNVPRODUTO VARCHAR(1), CDGRTOTAPROD VARCHAR(3))"},
        {"PRECOBASE",
         "CREATE TABLE PRECOBASE ( CDPRECOBASE VARCHAR(2) NOT NULL PRIMARY KEY, DSPRECOBASE "
         "VARCHAR(40) NOT NULL)"},
        {"ITEMPRECOBASE",
         "CREATE TABLE ITEMPRECOBASE ( CDPRECOBASE VARCHAR(2) NOT NULL, CDPRODUTO VARCHAR(10) NOT "
         "NULL, NRTURNO VARCHAR(2) NOT NULL, VRITEPREBASE " +
             real + " NOT NULL, VRPAGOMAOOBRA " + real +
             " NOT NULL, PRIMARY KEY (CDPRECOBASE, CDPRODUTO, NRTURNO))"},
        {"ORCAEVENTO",
         "CREATE TABLE ORCAEVENTO ( CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT "
         "NULL, NRSEQORCAEVE CHAR(2) NOT NULL, CDCLIENTE VARCHAR(21) NOT NULL, CDVENDEDOR "
         "VARCHAR(4) NOT NULL, CDTIPOEVENTO VARCHAR(3) NOT NULL, IDSITUORCEVE VARCHAR(1) NOT NULL, "
         "DTEVENTO " +
             date + " NOT NULL, DTINCLORCEVE " + date +
             " NOT NULL, CDPREBAMOBRA VARCHAR(2) NOT NULL, PRIMARY KEY (CDFILIAL, NRORCAEVENTO, "
             "NRSEQORCAEVE))"},
        {"ITORCAMOBRA",
         "CREATE TABLE ITORCAMOBRA ( CDFILIAL VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT "
         "NULL, NRSEQORCAEVE CHAR(2) NOT NULL, NRTURNO VARCHAR(2) NOT NULL, CDPRODUTO VARCHAR(10) "
         "NOT NULL, QTPRODMOBRA " +
             real + " NOT NULL, VRCOBRMOBRA " + real + ", VRPAGOMOBRA " + real +
             ", VRORIGMOBRAORCA " + real + ", VRORIGPAGMOBRA " + real +
             ", CDGRTOTAPROD VARCHAR(3), IDMOBRAEXTRA CHAR(1) NOT NULL CHECK (IDMOBRAEXTRA IN "
             "('N', 'S')), PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, "
             "CDPRODUTO))"},
        {"CONTAPAGARMOBRA",
         "CREATE TABLE CONTAPAGARMOBRA ( NRCONTAPAGAR INTEGER NOT NULL PRIMARY KEY, CDFILIAL "
         "VARCHAR(4) NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE CHAR(2) NOT NULL, "
         "NRTURNO VARCHAR(2) NOT NULL, CDPRODUTO VARCHAR(10) NOT NULL, NMPROFISSIONAL VARCHAR(50) "
         "NOT NULL, VRCONTAPAGAR " +
             real + " NOT NULL, DTGERACAO " + date + " NOT NULL)"},
        {"ALOCAMOBRA",
         "CREATE TABLE ALOCAMOBRA ( NRALOCACAO INTEGER NOT NULL PRIMARY KEY, CDFILIAL VARCHAR(4) "
         "NOT NULL, NRORCAEVENTO VARCHAR(10) NOT NULL, NRSEQORCAEVE CHAR(2) NOT NULL, NRTURNO "
         "VARCHAR(2) NOT NULL, CDPRODUTO VARCHAR(10) NOT NULL, NMPROFISSIONAL VARCHAR(50) NOT "
         "NULL)"},
    };
    Schema schema;
    for (auto& [name, ddl] : tables) {
        for (const auto& fk : kForeignKeys) {
            if (name != fk.table)
                continue;
            std::string clause =
                std::string("FOREIGN KEY (") + fk.columns + ") REFERENCES " + fk.target;
            if (lite)
                ddl.insert(ddl.size() - 1, ", " + clause);
            else
                schema.later.push_back("ALTER TABLE " + name + " ADD " + clause);
        }
        schema.tables.push_back(ddl);
    }
    for (const char* index : {
             "CREATE INDEX CLIENTE_NMFANTCLIE ON CLIENTE (NMFANTCLIE)",
             "CREATE INDEX ORCAEVENTO_DTEVENTO ON ORCAEVENTO (CDFILIAL, DTEVENTO)",
             "CREATE INDEX CONTAPAGARMOBRA_ROW ON CONTAPAGARMOBRA (CDFILIAL, NRORCAEVENTO, "
             "NRSEQORCAEVE, NRTURNO, CDPRODUTO)",
             "CREATE INDEX ALOCAMOBRA_ROW ON ALOCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, "
             "CDPRODUTO, NRTURNO)",
         })
        schema.later.push_back(index);
    return schema;
}

}  // namespace

void CreateTables(db::Session& session) {
    db::Transaction tx(session);
    for (const auto& statement : SchemaStatements(session.backend()).tables)
        session.Exec(statement);
    tx.Commit();
}

void CreateConstraints(db::Session& session) {
    db::Transaction tx(session);
    for (const auto& statement : SchemaStatements(session.backend()).later) session.Exec(statement);
    tx.Commit();
}

void CreateSchema(db::Session& session) {
    CreateTables(session);
    CreateConstraints(session);
}

namespace {

// The first value of the first row a query answers ("" for none or NULL).
std::string FirstValue(db::Session& session, const char* sql,
                       std::initializer_list<std::string_view> params = {}) {
    db::Statement st(session, sql);
    int i = 0;
    for (std::string_view p : params) st.Bind(++i, p);
    db::Rows rows = st.Run();
    return rows.Next() ? std::string(rows.Text(0).value_or("")) : std::string();
}

}  // namespace

bool SchemaExists(db::Session& session) {
    const char* sql =
        session.backend() == db::Backend::Sqlite
            ? "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ORCAEVENTO'"
            : "SELECT COUNT(*) FROM information_schema.tables"
              " WHERE table_schema = current_schema() AND table_name = 'orcaevento'";
    return FirstValue(session, sql) != "0";
}

std::string SqliteWriteProblem(db::Session& session) {
    if (session.backend() != db::Backend::Sqlite)
        return {};
    try {
        // A table made and rolled back: SQLite opens a file it may not
        // write read-only without a word, and says so at the first write.
        db::Transaction probe(session, db::Transaction::Mode::Write);
        session.Exec("CREATE TABLE orcev_write_probe (x INTEGER)");
    } catch (const db::EDbError& e) {
        if (e.Failure() == db::DbFailure::Busy)
            return {};
        return e.what();
    }
    return {};
}

bool IsPlainRoleName(const std::string& role) {
    if (role.empty() || role.size() > 63)
        return false;
    for (size_t i = 0; i < role.size(); ++i) {
        char c = role[i];
        bool ok = (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

DesktopRoleResult CreateDesktopRole(db::Session& session, const std::string& role,
                                    const std::string& password) {
    DesktopRoleResult result;
    if (session.backend() != db::Backend::Postgresql) {
        result.reason = "SQLite has no roles";
        return result;
    }
    if (!IsPlainRoleName(role))
        throw db::EDbError("desktop role name must match [a-z_][a-z0-9_]*");
    bool may = FirstValue(session,
                          "SELECT CASE WHEN rolsuper OR rolcreaterole THEN 1 ELSE 0 END"
                          " FROM pg_roles WHERE rolname = current_user") == "1";
    if (!may) {
        result.reason = "the database user may not create roles";
        return result;
    }
    bool exists =
        FirstValue(session, "SELECT COUNT(*) FROM pg_roles WHERE rolname = $1", {role}) != "0";
    db::Transaction tx(session);
    if (!exists) {
        // Role names and passwords cannot be statement parameters here: the
        // name was checked to be plain above, and the password is written as
        // a string literal with its quotes doubled.
        std::string sql = "CREATE ROLE " + role + " LOGIN";
        if (!password.empty()) {
            std::string literal;
            for (char c : password) {
                if (c == '\'')
                    literal += '\'';
                literal += c;
            }
            sql += " PASSWORD '" + literal + "'";
        }
        session.Exec(sql);
        result.created = true;
    }
    std::string dbname = FirstValue(session, "SELECT current_database()");
    std::string quoted_db = "\"";
    for (char c : dbname) {
        if (c == '"')
            quoted_db += '"';
        quoted_db += c;
    }
    quoted_db += '"';
    session.Exec("GRANT CONNECT ON DATABASE " + quoted_db + " TO " + role);
    session.Exec("GRANT USAGE ON SCHEMA public TO " + role);
    session.Exec("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + role);
    session.Exec("GRANT SELECT ON FILIAL, TURNO, VENDEDOR, CLIENTE TO " + role);
    tx.Commit();
    result.granted = true;
    return result;
}

}  // namespace orcev::server
