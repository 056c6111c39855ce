#pragma once

// PostgreSQL's pipeline mode: runs of prepared statements sent without
// waiting for their answers.
//
// Thread-safety: a pipeline belongs to one session and the thread that uses
// it.

#include <deque>
#include <functional>
#include <string>
#include <vector>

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
// waiting for their answers, so that the database works on the next runs
// while the caller reads the answers of the last ones. The runs sent between
// two Syncs travel together: Sync() sends them in one write with one Sync
// message, the database answers them in one write, and they run in one
// implicit transaction of its (each statement still sees what was committed
// before it started). A run that fails spoils none of the others: its
// failure rolls back what the runs before it in the batch did and makes the
// database skip the runs after it, and all of those are sent again, so each
// is answered with its own rows or its own failure as if it had run alone.
// Answers come through the callback given with each run once the whole
// batch is in, in the order the runs were sent, except that a run sent
// again is answered after those sent before it went again.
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

    // Queues a run of `statement` (made on this session) with its
    // parameters as texts, as many as it takes; nothing goes out before the
    // next Sync(). Throws EDbError when it cannot be queued; `done` is then
    // never called, and the runs already pending are answered with the
    // failure.
    void Send(const Statement& statement, const std::string* params, Done done);
    // Sends the runs queued since the last Sync, and the Sync that ends
    // them, without waiting; nothing when none is queued. Throws EDbError
    // when they cannot be sent, having answered every pending run with the
    // failure.
    void Sync();

    // Runs sent or queued and not answered yet.
    size_t Pending() const;
    // Runs queued that the next Sync() sends.
    size_t Unsynced() const { return unsynced_; }
    // Batches sent whose answers are not all in yet.
    size_t InFlight() const { return batches_; }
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
    // Sends what is queued and blocks until every pending run is answered.
    void Drain();

private:
    struct Run {
        Done done;
        // What is needed to send it again when the database skipped it.
        std::string statement;
        std::vector<std::string> params;
        pg_result* result = nullptr;
        std::string error;
        bool skipped = false;  // the database skipped it after a failure
        bool sync = false;     // no run: the Sync that ends a batch
    };

    bool Queue(Run& run, std::string& why);
    bool SendSync(std::string& why);
    void Collect(bool wait);
    void AnswerBatch();
    void FailAll(const std::string& why);

    pg_conn* conn_;
    // The runs sent or queued, in order, and after each batch its Sync.
    std::deque<Run> pending_;
    size_t unsynced_ = 0;  // runs at the end of pending_ that no Sync follows yet
    size_t batches_ = 0;   // Syncs in pending_
    // The runs of the oldest batch whose results are in, answered once its
    // Sync is; and those of them the database skipped, which go again.
    std::vector<Run> finished_;
    std::vector<Run> again_;
};

}  // namespace orcev::db
