#pragma once

// The remote object on the JSON-RPC listener: its methods registered from
// the contract's table, one lane (session, statements, pipeline) per session
// of the pool, each lane owned by one worker.
//
// Thread-safety: each worker uses only its own lanes; Register runs once,
// before the server starts.

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/remote.h"
#include "db/pool.h"
#include "rpc/registry.h"

namespace orcev::db {
class EDbError;
class PgPipeline;
class Statement;
}  // namespace orcev::db

namespace orcev::server {

class MaoObra;

inline constexpr std::string_view kManutencaoObraObject = contracts::kRdmManutencaoObra;

// What runs one remote method: its ordinary handler and, for a method that
// can answer later, the form that starts it (else empty).
struct MethodImpl {
    rpc::MethodHandler call;
    rpc::StartHandler start;
};
using MethodImpls = std::map<std::string, MethodImpl, std::less<>>;

// Adds `object` to the registry with every method of `contract`: its name,
// argument kinds and result kind come from the table, its handler from
// `impls`. A handler whose answer is not of the method's result kind (nor an
// error) is answered as an internal error. Throws Exception, and adds
// nothing, when a method of the table has no implementation or an
// implementation has no method: a server that cannot answer its contract
// does not start.
void RegisterContract(rpc::ObjectRegistry& registry, std::string_view object,
                      std::span<const contracts::TRemoteMethod> contract, MethodImpls impls);

// The remote object "ZQT10300.rdmManutencaoObra": its methods with
// their argument kinds, each call run on a session of the pool that its
// worker owns: with W workers, worker w owns the sessions w, w + W, w + 2W,
// ... of the pool, and a call goes to the one of them with the fewest lock
// queries under way (the first such from where the last choice left off, so
// that the worker's calls take turns over its sessions). A connection has
// one call under way at a time (the listener reads its next request once the
// last is answered), so its calls keep their order whichever session each
// takes. A database failure is answered as a server error in Portuguese and
// logged with the driver's reason; a lost connection is reopened for the
// next call.
//
// On PostgreSQL the lock queries, which every row move asks for, answer
// later: the lock queries whose requests a worker reads together go down
// one session's pipeline in one write, with one Sync, and the worker serves
// its other connections while the database works, so that one round trip to
// the database answers the calls of several desktops. The next lock queries
// the worker reads go to its least busy session again. Any other call first
// waits for the lock queries still under way on the session it takes.
//
// SetMaoObra answers later on both engines: it runs on a writer thread with
// a session of its own (one writer on SQLite, which has one write lock; one
// per worker on PostgreSQL), so that a write waiting for a lock held
// elsewhere never stalls the reads of its worker. A write that has not got
// its locks within the URL's lock_timeout (10 s when unset), counted from
// its arrival, is answered -32000 "Banco ocupado: ...".
class ManutencaoObraObject {
public:
    // For a server of `workers` workers, which share the pool's sessions as
    // above. Throws Exception when the pool has fewer sessions than
    // workers: every worker needs one.
    ManutencaoObraObject(db::Pool& pool, size_t workers);
    // One session of the pool per worker.
    explicit ManutencaoObraObject(db::Pool& pool);
    ~ManutencaoObraObject();

    // Adds the object, its methods from the contract's table, and a health
    // check on the worker's session: one found broken is reopened there
    // (Health::Reopened), and then every writer checks its own session
    // before its next change log.
    void Register(rpc::ObjectRegistry& registry);
    // The implementation of each method of the contract, by name.
    MethodImpls Methods();

private:
    // What one session of the pool has: the methods over it, and the
    // pipeline of its lock queries with the loop that waits on it.
    struct Lane;
    // The sessions one worker owns.
    struct Crew;

    Crew& CrewOf(const rpc::CallContext& context);
    // The worker's session with the fewest lock queries under way.
    Lane& LeastBusy(Crew& crew);
    // The session that takes a lock query: the one whose runs wait for the
    // Sync of the requests the worker is reading now, else the least busy.
    Lane& LockLane(Crew& crew);
    template <class F>
    Variant Run(const rpc::CallContext& context, F&& body);
    // Sends a lock query down the worker's pipeline; false when the session
    // cannot (SQLite). `answer` makes the reply from the query's rows.
    template <class Answer>
    bool StartLock(const rpc::CallContext& context, const db::Statement& (MaoObra::*statement)(),
                   const std::string* keys, Answer answer, rpc::Reply& reply);
    // Sends the runs queued on the lane's pipeline once the worker has
    // queued those of the requests it read together, then waits for them.
    void SyncSoon(Lane& lane);
    // Sends the runs queued, and waits for the answers of the batches with
    // the database. Never throws: a failure is answered to the runs it
    // concerns.
    void Pump(Lane& lane);
    // Waits for the pipeline's answers when a batch is with the database.
    void Arm(Lane& lane);
    // Answers what is pending before the session is used otherwise.
    void Settle(Lane& lane);
    // Drops the pipeline and its watch, reopens the connection and makes
    // the statements again.
    void Reconnect(Lane& lane);
    // The health check of one session: reopened when found broken.
    rpc::Health CheckLane(Lane& lane);
    // Logs the failure, reopens a lost connection, and throws the answer.
    [[noreturn]] void DatabaseFailed(Lane& lane, const db::EDbError& e);

    std::vector<std::unique_ptr<Lane>> lanes_;  // one per session of the pool, in its order
    std::vector<Crew> crews_;                   // one per worker
    class Writers;
    std::unique_ptr<Writers> writers_;  // last: its threads stop before the lanes go
};

}  // namespace orcev::server
