#pragma once

// PostgreSQL's pipeline mode: runs of prepared statements sent without
// waiting for their answers.
//
// Thread-safety: a pipeline belongs to one session and the thread that uses
// it.

#include <deque>
#include <functional>
#include <string>

#include "db/session.h"
#include "db/statement.h"

struct pg_conn;
struct pg_result;

namespace orcev::db {

// The rows of one PostgreSQL result, read in place. The result belongs to
// whoever made the view.
class PgRows {
public:
    explicit PgRows(const pg_result* result) : result_(result) {}

    int Rows() const;
    bool IsNull(int row, int column) const;
    std::string_view Text(int row, int column) const;
    // Throws EDbError when the value is no integer.
    long long Integer(int row, int column) const;

private:
    const pg_result* result_;
};

// One finished run of a pipeline: its rows, or the reason it failed.
class PgRun {
public:
    PgRun(const pg_result* result, const std::string* error) : result_(result), error_(error) {}

    bool Ok() const { return error_ == nullptr; }
    // The server's or the connection's reason; empty when Ok().
    const std::string& Error() const;
    // REQUIRES: Ok().
    PgRows Rows() const { return PgRows(result_); }

private:
    const pg_result* result_;
    const std::string* error_;
};

// Runs of prepared statements sent to PostgreSQL one after another without
// waiting for their answers, so that the database works on the next run
// while the caller reads the answer of the last one. Every run is followed
// by its own Sync: each is its own implicit transaction, and a run that
// fails leaves the next ones untouched. Answers come back in the order the
// runs were sent, each through the callback given with it.
//
// The connection is in pipeline mode only while runs are pending; once the
// last answer is in it is back in its ordinary mode, so the session's other
// statements may use it again. Code that shares the session must Drain()
// first when Pending() is not zero.
//
// Belongs to one session's connection and to the thread that uses it.
class PgPipeline {
public:
    // Called with the finished run; it must not throw, and it may send new
    // runs through the pipeline.
    using Done = std::function<void(const PgRun&)>;

    // Throws EDbError when the session is not PostgreSQL.
    explicit PgPipeline(Session& session);
    // Waits for the runs still pending and answers them.
    ~PgPipeline();
    PgPipeline(const PgPipeline&) = delete;
    PgPipeline& operator=(const PgPipeline&) = delete;

    // Sends a run of `statement` (made on this session) with its parameters
    // as texts, as many as it takes, and a Sync, without waiting. Throws
    // EDbError when it cannot be sent; `done` is then never called, and the
    // runs already pending are answered with the failure.
    void Send(const Statement& statement, const std::string* params, Done done);

    size_t Pending() const { return pending_.size(); }
    // The connection's socket, to wait on for answers.
    int Socket() const;
    // true when answers may be taken without waiting for the socket: libpq
    // read them already.
    bool Buffered() const;
    // false once the connection broke; the session must reconnect.
    bool Healthy() const;

    // Reads what arrived without blocking and answers every run it
    // completes.
    void Consume();
    // Blocks until every pending run is answered.
    void Drain();

private:
    struct Run {
        Done done;
        pg_result* result = nullptr;
        std::string error;
    };

    void Collect(bool wait);
    void Finish();
    void FailAll(const std::string& why);

    pg_conn* conn_;
    std::deque<Run> pending_;
};

}  // namespace orcev::db
