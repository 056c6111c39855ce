#include "db/pipeline.h"

#include <charconv>

#include "db/statement_p.h"

namespace orcev::db {

namespace {

std::string ConnectionError(pg_conn* conn) {
    std::string why = PQerrorMessage(conn);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return why.empty() ? std::string("the connection to the database was lost") : why;
}

constexpr int kMaxParams = 16;

}  // namespace

int PgRows::Rows() const {
    return result_ ? PQntuples(result_) : 0;
}

bool PgRows::IsNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

std::string_view PgRows::Text(int row, int column) const {
    return std::string_view(PQgetvalue(result_, row, column),
                            static_cast<size_t>(PQgetlength(result_, row, column)));
}

long long PgRows::Integer(int row, int column) const {
    std::string_view t = Text(row, column);
    long long v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        throw EDbError("not an integer: " + std::string(t));
    return v;
}

const std::string& PgRun::Error() const {
    static const std::string kNone;
    return error_ ? *error_ : kNone;
}

PgPipeline::PgPipeline(Session& session) : conn_(NativePostgresql(session)) {
    if (!conn_)
        throw EDbError("a pipeline needs a PostgreSQL session");
}

PgPipeline::~PgPipeline() {
    if (Pending() == 0)
        return;
    std::string why;
    if (SendSync(why))
        Collect(true);
}

size_t PgPipeline::Pending() const {
    return pending_.size() - batches_ + finished_.size() + again_.size();
}

int PgPipeline::Socket() const {
    return PQsocket(conn_);
}

bool PgPipeline::Buffered() const {
    return Pending() > 0 && PQisBusy(conn_) == 0;
}

bool PgPipeline::Healthy() const {
    return PQstatus(conn_) == CONNECTION_OK;
}

void PgPipeline::Send(const Statement& st, const std::string* params, Done done) {
    const auto* statement = dynamic_cast<const PgEngine*>(st.engine_.get());
    if (!statement || statement->Connection() != conn_)
        throw EDbError("a statement of another connection was sent down a pipeline");
    if (!Healthy())
        throw EDbError("query failed: " + ConnectionError(conn_));
    if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn_) != 1)
        throw EDbError("cannot enter pipeline mode: " + ConnectionError(conn_));
    int n = statement->Params();
    if (n > kMaxParams)
        throw EDbError("too many parameters for a pipelined run");
    Run run;
    run.done = std::move(done);
    run.statement = statement->Name();
    run.params.assign(params, params + n);
    std::string why;
    if (!Queue(run, why))
        throw EDbError("query failed: " + why);
}

// Hands the run to libpq, which keeps it in its buffer until the next Sync.
// false when libpq would not take it: every pending run has then been
// answered with the failure, and `run` is left as it was.
bool PgPipeline::Queue(Run& run, std::string& why) {
    const char* values[kMaxParams];
    int lengths[kMaxParams];
    int n = static_cast<int>(run.params.size());
    for (int i = 0; i < n; ++i) {
        values[i] = run.params[static_cast<size_t>(i)].c_str();
        lengths[i] = static_cast<int>(run.params[static_cast<size_t>(i)].size());
    }
    if (PQsendQueryPrepared(conn_, run.statement.c_str(), n, values, lengths, nullptr, 0) != 1) {
        // A half-queued run leaves the protocol in no state to go on with.
        why = ConnectionError(conn_);
        FailAll(why);
        return false;
    }
    pending_.push_back(std::move(run));
    ++unsynced_;
    return true;
}

void PgPipeline::Sync() {
    std::string why;
    if (!SendSync(why))
        throw EDbError("query failed: " + why);
}

// false when the runs could not be sent: every pending run has then been
// answered with the failure.
bool PgPipeline::SendSync(std::string& why) {
    if (unsynced_ == 0)
        return true;
    if (PQpipelineSync(conn_) != 1) {
        why = ConnectionError(conn_);
        FailAll(why);
        return false;
    }
    Run sync;
    sync.sync = true;
    pending_.push_back(std::move(sync));
    unsynced_ = 0;
    ++batches_;
    return true;
}

void PgPipeline::Consume() {
    if (pending_.empty())
        return;
    if (PQconsumeInput(conn_) != 1) {
        FailAll(ConnectionError(conn_));
        return;
    }
    Collect(false);
}

void PgPipeline::Drain() {
    Sync();
    Collect(true);
}

// Takes the answers libpq has (and, with `wait`, sends what is queued and
// waits for the rest). Each run answers with its query's result (or
// PGRES_PIPELINE_ABORTED when the database skipped it) and a null that ends
// it; each batch then with the result of its Sync.
void PgPipeline::Collect(bool wait) {
    bool ended = false;  // the last result was the null that ends a run
    while (!pending_.empty()) {
        if (pending_.size() == unsynced_) {
            // Only runs queued since the last Sync are left (a callback
            // queued them): nothing will answer them before it is sent.
            std::string why;
            if (!wait || !SendSync(why))
                return;
        }
        if (!wait && PQisBusy(conn_))
            return;
        Run& run = pending_.front();
        PGresult* r = PQgetResult(conn_);
        if (!r) {
            // One null ends a run; one in place of a Sync, or two in a row,
            // mean libpq has nothing left to give for what we wait for.
            if (ended || run.sync || !Healthy()) {
                FailAll(ConnectionError(conn_));
                return;
            }
            ended = true;
            finished_.push_back(std::move(run));
            pending_.pop_front();
            continue;
        }
        ended = false;
        ExecStatusType status = PQresultStatus(r);
        if ((status == PGRES_PIPELINE_SYNC) != run.sync) {
            PQclear(r);
            FailAll(Healthy() ? std::string("the answers of the pipeline came out of step")
                              : ConnectionError(conn_));
            return;
        }
        switch (status) {
            case PGRES_PIPELINE_SYNC:
                PQclear(r);
                pending_.pop_front();
                --batches_;
                AnswerBatch();
                break;
            case PGRES_TUPLES_OK:
            case PGRES_COMMAND_OK:
                if (!run.result && run.error.empty())
                    run.result = r;
                else
                    PQclear(r);
                break;
            case PGRES_PIPELINE_ABORTED:
                if (run.error.empty())
                    run.skipped = true;
                PQclear(r);
                break;
            default:
                if (run.error.empty()) {
                    const char* why = PQresultErrorMessage(r);
                    run.error = std::string("query failed: ") +
                                (why && *why ? why : ConnectionError(conn_).c_str());
                }
                PQclear(r);
                break;
        }
    }
    // Back to the ordinary mode for the session's other statements. Should
    // libpq still hold something, those fail with its reason and the
    // session's owner reconnects.
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF)
        PQexitPipelineMode(conn_);
}

// Answers the runs of the batch whose Sync is in, in order, and sends again
// those that a failure in it undid or made the database skip: in a batch of
// their own (with whatever was queued meanwhile, the callbacks' runs too).
// The failing run is answered, so every round answers at least one. A
// batch's answers come in one write of the database, so none waits for
// another's.
void PgPipeline::AnswerBatch() {
    std::vector<Run> runs;
    runs.swap(finished_);
    // A failure rolls back the batch's transaction: what the runs before it
    // did is undone, and those go again too.
    bool failed = false;
    for (const Run& run : runs) failed = failed || !run.error.empty();
    for (Run& run : runs) {
        if (run.error.empty() && (failed || run.skipped)) {
            if (run.result)
                PQclear(run.result);
            run.result = nullptr;
            run.skipped = false;
            again_.push_back(std::move(run));
            continue;
        }
        if (run.error.empty() && run.result) {
            run.done(PgRun(run.result, nullptr));
        } else {
            if (run.error.empty())
                run.error = "query failed: no result";
            run.done(PgRun(nullptr, &run.error));
        }
        if (run.result)
            PQclear(run.result);
        run.result = nullptr;
    }
    runs.clear();
    if (finished_.empty())
        finished_.swap(runs);  // its room serves the next batch
    if (again_.empty())
        return;
    runs.swap(again_);
    std::string why;
    size_t queued = 0;
    while (queued < runs.size() && Queue(runs[queued], why)) ++queued;
    if (queued == runs.size() && SendSync(why))
        return;
    // The pipeline failed, and answered what it held; these are left.
    const std::string error = "query failed: " + why;
    for (size_t i = queued; i < runs.size(); ++i) runs[i].done(PgRun(nullptr, &error));
}

void PgPipeline::FailAll(const std::string& why) {
    std::deque<Run> runs;
    runs.swap(pending_);
    for (std::vector<Run>* set : {&finished_, &again_}) {
        for (Run& run : *set) runs.push_back(std::move(run));
        set->clear();
    }
    unsynced_ = 0;
    batches_ = 0;
    const std::string error = "query failed: " + why;
    for (Run& run : runs) {
        if (run.result)
            PQclear(run.result);
        if (!run.sync)
            run.done(PgRun(nullptr, &error));
    }
}

}  // namespace orcev::db
