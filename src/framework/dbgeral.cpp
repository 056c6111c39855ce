/*
 * Opens, keeps and drops one read-only database session, to which the connection and transaction
 * objects forward through their owner. A caller takes Lock(), gets the session from Session() with
 * the URL, then its statement from Prepared(), and holds the lock while it uses either reference.
 * A changed URL drops the session along with the statements prepared on it.
 */
#include "framework/dbgeral.h"

#include <filesystem>

#include "data/field.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/url.h"
#include "framework/context.h"

namespace orcev {

const char* DbDialectName(TDbDialect dialect) {
    switch (dialect) {
        case TDbDialect::Generic:
            return "generic";
        case TDbDialect::Oracle:
            return "Oracle";
        case TDbDialect::MSSQL:
            return "MS SQL Server";
        case TDbDialect::InterBase:
            return "InterBase";
    }
    return "?";
}

bool TDBGeralConnection::Connected() const {
    return owner_->Connected();
}
void TDBGeralConnection::Open() {
    auto lock = owner_->Lock();
    owner_->Session(HostContext().DatabaseUrl);
}
void TDBGeralConnection::Close() {
    // Takes no lock here: Disconnect locks the same non-recursive mutex, so holding it already
    // would deadlock.
    owner_->Disconnect();
}
TDbDialect TDBGeralConnection::Dialect() const {
    return owner_->Dialect();
}
bool TDBGeralTransaction::Active() const {
    return owner_->Connected();
}

TdtmDBGeral::TdtmDBGeral() = default;
TdtmDBGeral::~TdtmDBGeral() {
    Drop();
}

void TdtmDBGeral::Drop() {
    // Each statement was built on *session_, so it must go before the session does.
    prepared_.clear();
    session_.reset();
    url_.clear();
}

void TdtmDBGeral::Disconnect() {
    auto lock = Lock();
    Drop();
}

db::Statement& TdtmDBGeral::Prepared(const std::string& text) {
    auto it = prepared_.find(text);
    if (it != prepared_.end())
        return *it->second;
    if (!session_)
        throw db::EDbError("not connected to the database");
    auto statement = std::make_unique<db::Statement>(*session_, text);
    // The map owns the statement through a pointer, so the reference survives later insertions,
    // until Forget or Drop.
    return *prepared_.emplace(text, std::move(statement)).first->second;
}

void TdtmDBGeral::Forget(const std::string& text) {
    prepared_.erase(text);
}

db::Session& TdtmDBGeral::Session(const std::string& url) {
    if (session_ && url == url_)
        return *session_;
    // Drop, not Disconnect, since the caller already holds the lock. Any throw below leaves no
    // session, so the next call tries again.
    Drop();
    if (url.empty())
        throw EDatabaseError("O banco de dados não foi configurado.");
    db::DbUrl parsed;
    try {
        parsed = db::ParseDbUrl(url);
    } catch (const Exception& e) {
        throw EDatabaseError("Endereço do banco de dados inválido: " + e.Message());
    }
    // A read-only session never creates a database: a missing file is a
    // wrong setting, not an empty database.
    if (parsed.backend == db::Backend::Sqlite && !std::filesystem::exists(parsed.path))
        throw EDatabaseError("O banco de dados " + parsed.Display() + " não existe.");
    try {
        auto s = std::make_unique<db::Session>(parsed);
        if (parsed.backend == db::Backend::Sqlite)
            s->Exec("PRAGMA query_only = ON");
        else
            s->Exec("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        // Kept only once the read-only setting has succeeded; if that throws, the local session is
        // destroyed.
        session_ = std::move(s);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw EDatabaseError("Não foi possível abrir o banco de dados: " + std::string(e.what()));
    }
    url_ = url;
    return *session_;
}

namespace {
TdtmDBGeral theDataModule;
}

TdtmDBGeral* const dtmDBGeral = &theDataModule;

}  // namespace orcev
