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
    if (!pending_.empty())
        Drain();
}

int PgPipeline::Socket() const {
    return PQsocket(conn_);
}

bool PgPipeline::Buffered() const {
    return !pending_.empty() && PQisBusy(conn_) == 0;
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
    constexpr int kMaxParams = 16;
    const char* values[kMaxParams];
    int lengths[kMaxParams];
    int n = statement->Params();
    if (n > kMaxParams)
        throw EDbError("too many parameters for a pipelined run");
    for (int i = 0; i < n; ++i) {
        values[i] = params[i].c_str();
        lengths[i] = static_cast<int>(params[i].size());
    }
    bool sent = PQsendQueryPrepared(conn_, statement->Name().c_str(), n, values, lengths, nullptr,
                                    0) == 1 &&
                PQpipelineSync(conn_) == 1;
    if (!sent) {
        // A half-sent run leaves the protocol in no state to go on with.
        std::string why = ConnectionError(conn_);
        FailAll(why);
        throw EDbError("query failed: " + why);
    }
    Run run;
    run.done = std::move(done);
    pending_.push_back(std::move(run));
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
    Collect(true);
}

// Takes the answers libpq has (and, with `wait`, waits for the rest). Each
// run answers with its query's result, a null that ends the query, and the
// result of its Sync, which completes it.
void PgPipeline::Collect(bool wait) {
    int nulls = 0;
    while (!pending_.empty()) {
        if (!wait && PQisBusy(conn_))
            return;
        PGresult* r = PQgetResult(conn_);
        if (!r) {
            // One null ends a query; more in a row mean libpq has nothing
            // left to give for the runs we still wait for.
            if (++nulls > 1 || !Healthy()) {
                FailAll(ConnectionError(conn_));
                return;
            }
            continue;
        }
        nulls = 0;
        Run& run = pending_.front();
        switch (PQresultStatus(r)) {
            case PGRES_PIPELINE_SYNC:
                PQclear(r);
                Finish();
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
                    run.error = "query failed: the run was skipped after an earlier failure";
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

// Answers the oldest run. Taken off the queue first, so that its callback
// may send new runs.
void PgPipeline::Finish() {
    Run run = std::move(pending_.front());
    pending_.pop_front();
    if (run.error.empty() && run.result) {
        run.done(PgRun(run.result, nullptr));
    } else {
        if (run.error.empty())
            run.error = "query failed: no result";
        run.done(PgRun(nullptr, &run.error));
    }
    if (run.result)
        PQclear(run.result);
}

void PgPipeline::FailAll(const std::string& why) {
    std::deque<Run> runs;
    runs.swap(pending_);
    const std::string error = "query failed: " + why;
    for (Run& run : runs) {
        if (run.result)
            PQclear(run.result);
        run.done(PgRun(nullptr, &error));
    }
}

}  // namespace orcev::db
