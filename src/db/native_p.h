#pragma once

// The engines' own connections under a session. Internal to the db
// library.
//
// Thread-safety: as the session's.

struct sqlite3;
struct pg_conn;

namespace orcev::db {

class Session;

// The SQLite connection under a session; nullptr on PostgreSQL.
sqlite3* NativeSqlite(Session& session);
// The PostgreSQL connection under a session; nullptr on SQLite. It changes
// when the session reconnects.
pg_conn* NativePostgresql(Session& session);

// Tells the SQLite engine, before the process's first connection, that each
// connection is used by one thread at a time (as every session is), so that
// it does not lock a connection at each call. A process that opened one
// already keeps the engine's default.
void UseSqliteConnectionsOneThreadAtATime();

}  // namespace orcev::db
