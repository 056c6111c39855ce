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

}  // namespace orcev::db
