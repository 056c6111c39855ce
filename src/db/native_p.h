#pragma once

// The engines' own connections under a session. Internal to the db
// library.
//
// Thread-safety: as the session's.

#include "db/url.h"

struct sqlite3;
struct pg_conn;
struct pg_result;

namespace orcev::db {

class Session;

// The SQLite connection under a session; nullptr on PostgreSQL.
sqlite3* NativeSqlite(Session& session);
// The PostgreSQL connection under a session; nullptr on SQLite. It changes
// when the session reconnects.
pg_conn* NativePostgresql(Session& session);

// What kind of failure the engine's last error (SQLite) or a result
// (PostgreSQL, null for a lost connection) was.
DbFailure SqliteFailure(sqlite3* conn);
DbFailure PgFailure(const pg_result* result);

// Tells the SQLite engine, before the process's first connection, that each
// connection is used by one thread at a time (as every session is), so that
// it does not lock a connection at each call. A process that opened one
// already keeps the engine's default.
void UseSqliteConnectionsOneThreadAtATime();

}  // namespace orcev::db
