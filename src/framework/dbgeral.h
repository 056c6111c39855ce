#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orcev {

namespace db {
class Session;
class Statement;
}  // namespace db

// The kinds of database that a query may hold a text of its own for.
// Generic covers every database that has none: SQLite and PostgreSQL, the
// two this system runs on.
enum class TDbDialect { Generic, Oracle, MSSQL, InterBase };

const char* DbDialectName(TDbDialect dialect);

class TdtmDBGeral;

// The connection objects of the shared data module. adcGeral (the ADO
// connection) and dtbGeral (the InterBase database) are two names for the
// same read-only session; ibtGeral (the InterBase transaction) is the
// read-only transaction every query of that session runs in.
class TDBGeralConnection {
public:
    bool Connected() const;
    // Opens the session now, from the host's database URL; Close drops it.
    void Open();
    void Close();
    TDbDialect Dialect() const;

private:
    friend class TdtmDBGeral;
    explicit TDBGeralConnection(TdtmDBGeral* owner) : owner_(owner) {}
    TdtmDBGeral* owner_;
};

class TDBGeralTransaction {
public:
    // Always true: every statement runs in a read-only transaction of its own.
    bool ReadOnly() const { return true; }
    bool Active() const;

private:
    friend class TdtmDBGeral;
    explicit TDBGeralTransaction(TdtmDBGeral* owner) : owner_(owner) {}
    TdtmDBGeral* owner_;
};

// The shared data module: one read-only database session for the look-up
// queries of every window, opened on first use from HostContext().DatabaseUrl
// ("sqlite:PATH" or "postgresql://user@host:port/db"; a PostgreSQL password
// comes from PGPASSWORD or the password file, never from the URL). A
// SQLite session runs with query_only on, a PostgreSQL session with read-only
// transactions, so nothing reached through here can write. When the URL in
// the host's context changes, the next query reconnects.
class TdtmDBGeral {
public:
    TdtmDBGeral();
    ~TdtmDBGeral();
    TdtmDBGeral(const TdtmDBGeral&) = delete;
    TdtmDBGeral& operator=(const TdtmDBGeral&) = delete;

    TDBGeralConnection adcGeral{this};
    TDBGeralConnection dtbGeral{this};
    TDBGeralTransaction ibtGeral{this};

    // The session for a statement on the database `url` (the host context's
    // DatabaseUrl, read by the caller on the user-interface thread: this
    // runs on the worker of a blocking call), opened or reopened when the
    // URL changed. Throws EDatabaseError with a message for the user when
    // the database is not configured or cannot be opened. The caller holds
    // Lock() while it uses the session.
    db::Session& Session(const std::string& url);
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    bool Connected() const { return session_ != nullptr; }
    void Disconnect();
    TDbDialect Dialect() const { return TDbDialect::Generic; }

    // The statement of `text` prepared on the session, made at its first
    // use and kept with the session: preparing costs more than running a
    // look-up by key. Throws db::EDbError when it cannot be prepared.
    // REQUIRES: Lock() held, Session() called.
    db::Statement& Prepared(const std::string& text);
    // Drops a kept statement that failed while it ran.
    void Forget(const std::string& text);

private:
    // Closes the session, its kept statements first.
    void Drop();

    std::mutex mutex_;
    std::unique_ptr<db::Session> session_;
    std::string url_;
    std::map<std::string, std::unique_ptr<db::Statement>, std::less<>> prepared_;
};

// The one data module of the process.
extern TdtmDBGeral* const dtmDBGeral;

}  // namespace orcev
