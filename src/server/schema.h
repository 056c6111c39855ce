#pragma once

// The schema of both databases, and the desktop's read-only role.
//
// Thread-safety: functions over the caller's session.

#include <string>
#include <vector>

#include "db/session.h"

namespace orcev::server {

// Creates every table and index of the application's database on either
// backend. Fails when a table already exists.
void CreateSchema(db::Session& session);

// The same in two steps, for loading many rows in between: the tables with
// their keys, then the foreign keys (on PostgreSQL; SQLite has them in the
// tables) and the secondary indexes, which check and index the rows already
// loaded in one pass.
void CreateTables(db::Session& session);
void CreateConstraints(db::Session& session);

// true when the schema's tables are there.
bool SchemaExists(db::Session& session);

// Why a change cannot be written to an SQLite database (a file or folder
// the server may not write, a read-only mount), in the database's words;
// empty when it can, on PostgreSQL, and when another writer holds the lock
// now. Writes nothing: the probe is rolled back.
std::string SqliteWriteProblem(db::Session& session);

// Brings a database that holds the schema of an earlier version up to this
// one, in one transaction, keeping every row: adds the tables it lacks.
// Answers what it added, one line each (none when it was up to date).
// REQUIRES: SchemaExists(session).
std::vector<std::string> MigrateSchema(db::Session& session);

struct DesktopRoleResult {
    bool created = false;  // the role is new
    bool granted = false;  // its rights were set
    std::string reason;    // why nothing was done, when granted is false
};

// PostgreSQL only: the role the desktop logs in with, allowed to read FILIAL,
// TURNO, VENDEDOR and CLIENTE and nothing else. It is created without a
// password unless `password` is not empty (the caller takes it from the
// environment). Nothing is done, and the reason is given, when the session's
// user may not create roles. REQUIRES: `role` is a plain lower-case name.
DesktopRoleResult CreateDesktopRole(db::Session& session, const std::string& role,
                                    const std::string& password);

// A role name that may be written into SQL as it stands: [a-z_][a-z0-9_]*, at
// most 63 characters.
bool IsPlainRoleName(const std::string& role);

}  // namespace orcev::server
