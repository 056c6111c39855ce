#include "server/schema.h"

#include <soci/soci.h>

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

std::vector<std::string> SchemaStatements(db::Backend backend) {
    Types t = backend == db::Backend::Postgresql ? Types{"DOUBLE PRECISION", "TIMESTAMP(0)"}
                                                 : Types{"REAL", "TEXT"};
    std::string real = t.real, date = t.date;
    return {
        "CREATE TABLE FILIAL ("
        " CDFILIAL VARCHAR(4) NOT NULL PRIMARY KEY,"
        " NMFILIAL VARCHAR(50) NOT NULL)",

        "CREATE TABLE TURNO ("
        " NRTURNO VARCHAR(2) NOT NULL PRIMARY KEY,"
        " DSTURNO VARCHAR(20) NOT NULL)",

        "CREATE TABLE VENDEDOR ("
        " CDVENDEDOR VARCHAR(4) NOT NULL PRIMARY KEY,"
        " NMFANVEN VARCHAR(50) NOT NULL,"
        " NMVENDEDOR VARCHAR(60) NOT NULL)",

        // IDTPIJURCLIE: 'F' a person (NRINSJURCLIE an 11-digit CPF), 'J' a
        // company (a 14-digit CNPJ); the number is stored as digits only.
        "CREATE TABLE CLIENTE ("
        " CDCLIENTE VARCHAR(21) NOT NULL PRIMARY KEY,"
        " NRINSJURCLIE VARCHAR(14) NOT NULL,"
        " NMFANTCLIE VARCHAR(50) NOT NULL,"
        " NMRAZSOCCLIE VARCHAR(50) NOT NULL,"
        " IDTPIJURCLIE CHAR(1) NOT NULL CHECK (IDTPIJURCLIE IN ('F', 'J')))",
        "CREATE INDEX CLIENTE_NMFANTCLIE ON CLIENTE (NMFANTCLIE)",

        "CREATE TABLE TIPOEVENTO ("
        " CDTIPOEVENTO VARCHAR(3) NOT NULL PRIMARY KEY,"
        " NMTIPOEVENTO VARCHAR(30) NOT NULL)",

        // Labour products. CDARVPROD is the labour code, shaped by the
        // picture 99.99.9999 and stored without its literals ("01010001").
        "CREATE TABLE PRODUTO ("
        " CDPRODUTO VARCHAR(10) NOT NULL PRIMARY KEY,"
        " CDARVPROD VARCHAR(20) NOT NULL UNIQUE,"
        " NMPRODUTO VARCHAR(50) NOT NULL,"
        " CDPRODESTO VARCHAR(10),"
        " SGUNIDADE VARCHAR(10),"
        " CDNVPRODUTO VARCHAR(1),"
        " CDGRTOTAPROD VARCHAR(3))",

        "CREATE TABLE PRECOBASE ("
        " CDPRECOBASE VARCHAR(2) NOT NULL PRIMARY KEY,"
        " DSPRECOBASE VARCHAR(40) NOT NULL)",

        // The price of a labour product per price base and shift: what the
        // customer is charged (VRITEPREBASE) and what the professional is
        // paid (VRPAGOMAOOBRA).
        "CREATE TABLE ITEMPRECOBASE ("
        " CDPRECOBASE VARCHAR(2) NOT NULL REFERENCES PRECOBASE (CDPRECOBASE),"
        " CDPRODUTO VARCHAR(10) NOT NULL REFERENCES PRODUTO (CDPRODUTO),"
        " NRTURNO VARCHAR(2) NOT NULL REFERENCES TURNO (NRTURNO),"
        " VRITEPREBASE " +
            real +
            " NOT NULL,"
            " VRPAGOMAOOBRA " +
            real +
            " NOT NULL,"
            " PRIMARY KEY (CDPRECOBASE, CDPRODUTO, NRTURNO))",

        // Event budgets, by branch, number and sequence (revision).
        "CREATE TABLE ORCAEVENTO ("
        " CDFILIAL VARCHAR(4) NOT NULL REFERENCES FILIAL (CDFILIAL),"
        " NRORCAEVENTO VARCHAR(10) NOT NULL,"
        " NRSEQORCAEVE CHAR(2) NOT NULL,"
        " CDCLIENTE VARCHAR(21) NOT NULL REFERENCES CLIENTE (CDCLIENTE),"
        " CDVENDEDOR VARCHAR(4) NOT NULL REFERENCES VENDEDOR (CDVENDEDOR),"
        " CDTIPOEVENTO VARCHAR(3) NOT NULL REFERENCES TIPOEVENTO (CDTIPOEVENTO),"
        " IDSITUORCEVE VARCHAR(1) NOT NULL,"
        " DTEVENTO " +
            date +
            " NOT NULL,"
            " DTINCLORCEVE " +
            date +
            " NOT NULL,"
            " CDPREBAMOBRA VARCHAR(2) NOT NULL REFERENCES PRECOBASE (CDPRECOBASE),"
            " PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE))",
        "CREATE INDEX ORCAEVENTO_DTEVENTO ON ORCAEVENTO (CDFILIAL, DTEVENTO)",

        // Labour rows of a budget. Key: branch, budget number, sequence,
        // shift, product; a labour code belongs to one product, so the key
        // also allows one row per shift and labour code. IDMOBRAEXTRA 'N': the
        // row came with the budget; 'S': added afterwards.
        "CREATE TABLE ITORCAMOBRA ("
        " CDFILIAL VARCHAR(4) NOT NULL,"
        " NRORCAEVENTO VARCHAR(10) NOT NULL,"
        " NRSEQORCAEVE CHAR(2) NOT NULL,"
        " NRTURNO VARCHAR(2) NOT NULL REFERENCES TURNO (NRTURNO),"
        " CDPRODUTO VARCHAR(10) NOT NULL REFERENCES PRODUTO (CDPRODUTO),"
        " QTPRODMOBRA " +
            real +
            " NOT NULL,"
            " VRCOBRMOBRA " +
            real +
            ","
            " VRPAGOMOBRA " +
            real +
            ","
            " VRORIGMOBRAORCA " +
            real +
            ","
            " VRORIGPAGMOBRA " +
            real +
            ","
            " CDGRTOTAPROD VARCHAR(3),"
            " IDMOBRAEXTRA CHAR(1) NOT NULL CHECK (IDMOBRAEXTRA IN ('N', 'S')),"
            " PRIMARY KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO),"
            " FOREIGN KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE)"
            "  REFERENCES ORCAEVENTO (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE))",

        // Accounts payable to the professionals, generated per labour row.
        "CREATE TABLE CONTAPAGARMOBRA ("
        " NRCONTAPAGAR INTEGER NOT NULL PRIMARY KEY,"
        " CDFILIAL VARCHAR(4) NOT NULL,"
        " NRORCAEVENTO VARCHAR(10) NOT NULL,"
        " NRSEQORCAEVE CHAR(2) NOT NULL,"
        " NRTURNO VARCHAR(2) NOT NULL,"
        " CDPRODUTO VARCHAR(10) NOT NULL,"
        " NMPROFISSIONAL VARCHAR(50) NOT NULL,"
        " VRCONTAPAGAR " +
            real +
            " NOT NULL,"
            " DTGERACAO " +
            date +
            " NOT NULL,"
            " FOREIGN KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO)"
            "  REFERENCES ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO))",
        "CREATE INDEX CONTAPAGARMOBRA_ROW ON CONTAPAGARMOBRA"
        " (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO)",

        // Professionals allocated to a labour row.
        "CREATE TABLE ALOCAMOBRA ("
        " NRALOCACAO INTEGER NOT NULL PRIMARY KEY,"
        " CDFILIAL VARCHAR(4) NOT NULL,"
        " NRORCAEVENTO VARCHAR(10) NOT NULL,"
        " NRSEQORCAEVE CHAR(2) NOT NULL,"
        " NRTURNO VARCHAR(2) NOT NULL,"
        " CDPRODUTO VARCHAR(10) NOT NULL,"
        " NMPROFISSIONAL VARCHAR(50) NOT NULL,"
        " FOREIGN KEY (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO)"
        "  REFERENCES ITORCAMOBRA (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, NRTURNO, CDPRODUTO))",
        "CREATE INDEX ALOCAMOBRA_ROW ON ALOCAMOBRA"
        " (CDFILIAL, NRORCAEVENTO, NRSEQORCAEVE, CDPRODUTO, NRTURNO)",
    };
}

}  // namespace

void CreateSchema(db::Session& session) {
    db::Transaction tx(session);
    for (const auto& statement : SchemaStatements(session.backend())) session.Exec(statement);
    tx.Commit();
}

bool SchemaExists(db::Session& session) {
    int n = 0;
    if (session.backend() == db::Backend::Sqlite)
        session.sql()
            << "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ORCAEVENTO'",
            soci::into(n);
    else
        session.sql() << "SELECT COUNT(*) FROM information_schema.tables"
                         " WHERE table_schema = current_schema() AND table_name = 'orcaevento'",
            soci::into(n);
    return n > 0;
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
    int may = 0;
    session.sql() << "SELECT CASE WHEN rolsuper OR rolcreaterole THEN 1 ELSE 0 END"
                     " FROM pg_roles WHERE rolname = current_user",
        soci::into(may);
    if (!may) {
        result.reason = "the database user may not create roles";
        return result;
    }
    int exists = 0;
    session.sql() << "SELECT COUNT(*) FROM pg_roles WHERE rolname = :r", soci::use(role),
        soci::into(exists);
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
    std::string dbname;
    session.sql() << "SELECT current_database()", soci::into(dbname);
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
