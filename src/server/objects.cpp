#include "server/objects.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "db/pipeline.h"
#include "rpc/foldedlog.h"
#include "server/mao_obra.h"

namespace orcev::server {

namespace {

// The packet is moved into shared const ownership, so the Variant holds it read-only and its rows
// are not copied here.
Variant PacketResult(TDataPacket packet) {
    return Variant(
        std::shared_ptr<const TDataPacket>(std::make_shared<TDataPacket>(std::move(packet))));
}

// A database outage logs a line per kind of failure and interval, not one
// per call.
rpc::FoldedLog& Errors() {
    static rpc::FoldedLog errors(rpc::FoldedLog::Level::Error, std::chrono::seconds(10));
    return errors;
}

const char* kDatabaseFailure =
    "Falha ao acessar o banco de dados. Tente de novo; se persistir, avise o suporte.";
const char* kDatabaseBusy =
    "Banco ocupado: outra operação mantém estes dados bloqueados. Tente de novo em instantes.";
const char* kDatabaseSlow = "O banco de dados não respondeu a tempo. Tente de novo em instantes.";

// The answer to a failure that is the database's state, not a fault.
const char* FailureText(const db::EDbError& e) {
    // Lock conflicts and timeouts get texts that ask for a retry soon; other failures get the
    // general text. The database's own message goes to the log, not into this answer.
    switch (e.Failure()) {
        case db::DbFailure::Busy:
            return kDatabaseBusy;
        case db::DbFailure::Timeout:
            return kDatabaseSlow;
        default:
            return kDatabaseFailure;
    }
}

}  // namespace

// The threads that apply change logs, each with its own session, fed by one
// queue. A job carries its deadline; its answer is posted back to the loop
// of the worker that read it.
class ManutencaoObraObject::Writers {
public:
    using Clock = std::chrono::steady_clock;

    // The bound covers queueing and lock waits together. It is the URL's lock timeout, or 10 000
    // ms when that is zero or negative.
    Writers(const db::DbUrl& url, size_t count)
        : bound_(url.lock_timeout.count() > 0 ? url.lock_timeout
                                              : std::chrono::milliseconds(10'000)) {
        // The sessions are all made before the first thread starts. The vector then no longer
        // changes while threads run, and a session that throws here leaves no running thread
        // behind.
        for (size_t i = 0; i < count; ++i) sessions_.push_back(std::make_unique<Own>(url));
        for (auto& own : sessions_) threads_.emplace_back([this, o = own.get()] { Serve(*o); });
    }
    // The flag is set under the mutex so that a writer between its test and its wait cannot miss
    // the wake-up. A change log already being applied is finished before join returns.
    ~Writers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& t : threads_) t.join();
    }

    // Each writer checks its session before its next change log, and
    // reopens it when it is broken: a worker found its own broken, and
    // whatever broke it (a database restart) may have broken theirs, which
    // the first write after it would otherwise meet.
    void Verify() {
        // Just raises a flag, because a session is used by its own writer thread alone; pinging it
        // from here would put two threads on one connection.
        for (auto& own : sessions_) own->verify = true;
    }

    void Add(Variant delta, Author author, rpc::WorkerLoop& loop, rpc::Reply reply) {
        Job job{std::move(delta), std::move(author), Clock::now() + bound_, &loop,
                loop.Hold(),      std::move(reply)};
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

private:
    struct Own {
        explicit Own(const db::DbUrl& url)
            : session(url), mao(std::make_unique<MaoObra>(session)) {}
        db::Session session;
        std::unique_ptr<MaoObra> mao;
        std::atomic<bool> verify{false};
    };
    struct Job {
        Variant delta;
        Author author;
        Clock::time_point deadline;
        rpc::WorkerLoop* loop;
        std::shared_ptr<void> hold;  // the loop runs until the answer is in
        rpc::Reply reply;
    };

    void Serve(Own& own) {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Stopping wins over waiting jobs: those still queued are not applied and go away
                // with the queue.
                if (stopping_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without the queue's mutex, so other writers can take jobs while this one waits
            // for the database.
            Variant answer = Apply(own, job);
            // The reply runs on the loop's thread, not on the writer's. The hold travels with it,
            // so the loop cannot run dry between the posting and the reply.
            job.loop->Post([reply = std::move(job.reply), answer = std::move(answer),
                            hold = std::move(job.hold)]() mutable { reply(std::move(answer)); });
        }
    }

    Variant Apply(Own& own, const Job& job) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(job.deadline - Clock::now());
        if (left.count() <= 0)
            return Variant::Error(rpc::code::kServerError, kDatabaseBusy);
        if (own.verify.exchange(false) && !own.session.Ping())
            Reopen(own);
        try {
            // What is left of the bound: the time in the queue counts.
            own.session.SetLockTimeout(left);
            return PacketResult(own.mao->SetMaoObra(*job.delta.AsDelta(), job.author));
        } catch (const EServerError& e) {
            return Variant::Error(e.Code(), e.Message());
        } catch (const db::EDbError& e) {
            bool fault =
                e.Failure() != db::DbFailure::Busy && e.Failure() != db::DbFailure::Timeout;
            if (fault)
                spdlog::error("writer: database failure on {}: {}", own.session.url().Display(),
                              e.what());
            else
                spdlog::warn("writer: {}: {}", own.session.url().Display(), e.what());
            if (fault && !own.session.Ping())
                Reopen(own);
            return Variant::Error(rpc::code::kServerError, FailureText(e));
        } catch (const Exception& e) {
            return Variant::Error(rpc::code::kServerError, e.Message());
        } catch (const std::exception& e) {
            spdlog::error("writer: SetMaoObra failed: {}", e.what());
            return Variant::Error(rpc::code::kInternalError,
                                  std::string(rpc::kInternalErrorMessage));
        }
    }

    static void Reopen(Own& own) {
        // The old MaoObra holds statements prepared on the connection being replaced, so it goes
        // first. A new one is made even when the reconnect fails, because Apply uses the pointer
        // without a test.
        own.mao.reset();
        try {
            own.session.Reconnect();
        } catch (const std::exception& e) {
            spdlog::error("writer: cannot reconnect: {}", e.what());
        }
        own.mao = std::make_unique<MaoObra>(own.session);
    }

    const std::chrono::milliseconds bound_;
    std::vector<std::unique_ptr<Own>> sessions_;
    // Guards jobs_ and stopping_; the condition variable waits on both.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: they stop before the rest goes
};

struct ManutencaoObraObject::Lane {
    Lane(size_t i, int w, db::Session& s)
        : index(i), worker(w), session(s), mao(std::make_unique<MaoObra>(s)) {}

    // For the log: its session's place in the pool, and the worker that
    // owns it (the same failure on a worker's sessions folds into one line).
    size_t index;
    int worker;
    db::Session& session;
    std::unique_ptr<MaoObra> mao;
    std::unique_ptr<db::PgPipeline> pipe;  // made with the first lock query sent
    rpc::WorkerLoop* loop = nullptr;       // the loop that waits on the pipeline
    int watched = -1;                      // the socket it watches
    bool waiting = false;                  // a wait for the pipeline is under way
    bool on_socket = false;                // ... on the socket (else a posted look)
    bool broken = false;                   // a pipelined run found the connection gone
    bool syncing = false;                  // the Sync of the runs queued is posted
    // The connection is gone: a run found it so, or the pipeline did once
    // the answers of its runs were given.
    bool Broken() const { return broken || (pipe && !pipe->Healthy()); }
};

struct ManutencaoObraObject::Crew {
    std::vector<Lane*> lanes;  // the sessions w, w + W, ... of the pool
    size_t next = 0;           // where the next look for the least busy one starts
};

ManutencaoObraObject::ManutencaoObraObject(db::Pool& pool, size_t workers) {
    if (workers == 0 || workers > pool.size())
        throw Exception("the server's " + std::to_string(workers) +
                        " workers need a database session each; the pool has " +
                        std::to_string(pool.size()));
    for (size_t i = 0; i < pool.size(); ++i)
        lanes_.push_back(std::make_unique<Lane>(i, static_cast<int>(i % workers), pool.at(i)));
    crews_.resize(workers);
    for (size_t i = 0; i < lanes_.size(); ++i) crews_[i % workers].lanes.push_back(lanes_[i].get());
    const db::DbUrl& url = pool.at(0).url();
    writers_ = std::make_unique<Writers>(url, url.backend == db::Backend::Sqlite ? 1 : pool.size());
}

ManutencaoObraObject::ManutencaoObraObject(db::Pool& pool)
    : ManutencaoObraObject(pool, pool.size()) {}

// Defined here because Writers and Lane are complete types only in this source, and destroying
// them needs their definitions.
ManutencaoObraObject::~ManutencaoObraObject() = default;

ManutencaoObraObject::Crew& ManutencaoObraObject::CrewOf(const rpc::CallContext& context) {
    if (context.worker < 0 || static_cast<size_t>(context.worker) >= crews_.size())
        throw EServerError(rpc::code::kInternalError, std::string(rpc::kInternalErrorMessage));
    return crews_[static_cast<size_t>(context.worker)];
}

ManutencaoObraObject::Lane& ManutencaoObraObject::LeastBusy(Crew& crew) {
    size_t n = crew.lanes.size(), best = crew.next % n, fewest = SIZE_MAX;
    for (size_t k = 0; k < n && fewest > 0; ++k) {
        size_t at = (crew.next + k) % n;
        const Lane& lane = *crew.lanes[at];
        size_t pending = lane.pipe ? lane.pipe->Pending() : 0;
        if (pending < fewest) {
            fewest = pending;
            best = at;
        }
    }
    crew.next = (best + 1) % n;
    return *crew.lanes[best];
}

ManutencaoObraObject::Lane& ManutencaoObraObject::LockLane(Crew& crew) {
    for (Lane* lane : crew.lanes)
        if (lane->syncing)
            return *lane;
    return LeastBusy(crew);
}

template <class F>
Variant ManutencaoObraObject::Run(const rpc::CallContext& context, F&& body) {
    Lane& lane = LeastBusy(CrewOf(context));
    try {
        Settle(lane);
        return body(*lane.mao);
    } catch (const db::EDbError& e) {
        DatabaseFailed(lane, e);
    }
}

void ManutencaoObraObject::Settle(Lane& lane) {
    if (lane.pipe && lane.pipe->Pending() > 0) {
        lane.pipe->Drain();
        // The answers the loop was waiting for are in: drop the wait, or it
        // would keep the worker's loop from ever running dry (a server that
        // never stops).
        if (lane.waiting && lane.on_socket && lane.loop) {
            lane.loop->Forget(lane.watched);
            lane.watched = -1;
            lane.waiting = lane.on_socket = false;
        }
    }
    if (lane.Broken())
        Reconnect(lane);
}

template <class Answer>
bool ManutencaoObraObject::StartLock(const rpc::CallContext& context,
                                     const db::Statement& (MaoObra::*statement)(),
                                     const std::string* keys, Answer answer, rpc::Reply& reply) {
    Lane& lane = LockLane(CrewOf(context));
    if (lane.session.backend() != db::Backend::Postgresql)
        return false;
    if (context.loop != lane.loop) {
        // Another server's loop (the old one is gone with its watches).
        lane.loop = context.loop;
        lane.watched = -1;
        lane.waiting = lane.on_socket = lane.syncing = false;
    }
    try {
        if (lane.Broken())
            Reconnect(lane);
        const db::Statement& query = ((*lane.mao).*statement)();
        if (!lane.pipe)
            lane.pipe = std::make_unique<db::PgPipeline>(lane.session);
        lane.pipe->Send(
            query, keys, [&lane, answer, reply = std::move(reply)](const db::PgRun& run) {
                if (run.Ok()) {
                    try {
                        reply(Variant(answer(run.Rows())));
                        return;
                    } catch (const std::exception& e) {
                        Errors().Log(fmt::format("worker {}: unreadable answer from {}: {}",
                                                 lane.worker, lane.session.url().Display(),
                                                 e.what()));
                        reply(Variant::Error(rpc::code::kServerError, kDatabaseFailure));
                        return;
                    }
                }
                Errors().Log(fmt::format("worker {}: database failure on {}: {}", lane.worker,
                                         lane.session.url().Display(), run.Error()));
                if (!lane.pipe || !lane.pipe->Healthy())
                    lane.broken = true;
                reply(Variant::Error(rpc::code::kServerError, kDatabaseFailure));
            });
    } catch (const db::EDbError& e) {
        DatabaseFailed(lane, e);
    }
    SyncSoon(lane);
    return true;
}

// The lock queries that arrive together go to the database together: the
// Sync that sends them is posted behind the requests the worker has read
// already, so that those queue their runs first.
void ManutencaoObraObject::SyncSoon(Lane& lane) {
    if (lane.syncing)
        return;
    lane.syncing = true;
    lane.loop->Post([this, &lane] {
        lane.syncing = false;
        Pump(lane);
    });
}

void ManutencaoObraObject::Pump(Lane& lane) {
    if (!lane.pipe)
        return;  // reconnected meanwhile: its runs were answered
    try {
        lane.pipe->Sync();
        Arm(lane);
    } catch (const db::EDbError&) {
        // The pipeline answered each of its runs with the failure.
    } catch (const std::exception& e) {
        Errors().Log(
            fmt::format("worker {}: cannot wait for the database: {}", lane.worker, e.what()));
    }
}

void ManutencaoObraObject::Arm(Lane& lane) {
    if (lane.waiting || !lane.pipe || lane.pipe->InFlight() == 0 || !lane.loop)
        return;
    lane.waiting = true;
    auto ready = [this, &lane] {
        lane.waiting = lane.on_socket = false;
        if (lane.pipe)
            lane.pipe->Consume();
        Pump(lane);
    };
    if (lane.pipe->Buffered()) {
        // The client library read the answers already (while sending):
        // the socket will not tell.
        lane.loop->Post(std::move(ready));
        return;
    }
    // Reconnect forgets the old socket; a connection keeps its own.
    int fd = lane.pipe->Socket();
    lane.watched = fd;
    try {
        lane.loop->WhenReadable(fd, std::move(ready));
        lane.on_socket = true;
    } catch (...) {
        lane.waiting = false;  // the next call tries again
        throw;
    }
}

void ManutencaoObraObject::Reconnect(Lane& lane) {
    lane.broken = false;
    if (lane.pipe && lane.pipe->Pending() > 0)
        lane.pipe->Drain();
    lane.pipe.reset();
    if (lane.loop && lane.watched >= 0)
        lane.loop->Forget(lane.watched);
    lane.watched = -1;
    lane.waiting = lane.on_socket = false;
    // The connection is gone: its prepared statements with it.
    lane.mao.reset();
    try {
        lane.session.Reconnect();
        spdlog::info("worker {}: session {} reconnected to {}", lane.worker, lane.index,
                     lane.session.url().Display());
    } catch (const std::exception& again) {
        Errors().Log(fmt::format("worker {}: cannot reconnect: {}", lane.worker, again.what()));
    }
    lane.mao = std::make_unique<MaoObra>(lane.session);
}

void ManutencaoObraObject::DatabaseFailed(Lane& lane, const db::EDbError& e) {
    Errors().Log(fmt::format("worker {}: database failure on {}: {}", lane.worker,
                             lane.session.url().Display(), e.what()));
    if ((lane.pipe && !lane.pipe->Healthy()) || !lane.session.Ping())
        Reconnect(lane);
    throw EServerError(rpc::code::kServerError, FailureText(e));
}

namespace {

// By-reference kinds travel like their plain ones: TextRef is read as Text. A value outside the
// listed kinds becomes Any.
rpc::ArgKind WireKind(contracts::TArgKind kind) {
    switch (kind) {
        case contracts::TArgKind::Text:
        case contracts::TArgKind::TextRef:
            return rpc::ArgKind::Text;
        case contracts::TArgKind::DateRef:
            return rpc::ArgKind::Date;
        case contracts::TArgKind::Delta:
            return rpc::ArgKind::Delta;
    }
    return rpc::ArgKind::Any;
}

// An error fits either result kind; otherwise Text demands a string and the other kind a packet.
bool FitsResult(contracts::TResultKind kind, const Variant& v) {
    if (v.IsError())
        return true;
    return kind == contracts::TResultKind::Text ? v.Type() == TVarType::String : v.IsPacket();
}

}  // namespace

// Compares both ways before it registers anything, so a mismatch throws with the registry
// unchanged. Names must match to the letter, case included: "getTpEvento" starts with a small
// letter.
void RegisterContract(rpc::ObjectRegistry& registry, std::string_view object,
                      std::span<const contracts::TRemoteMethod> contract, MethodImpls impls) {
    std::string missing;
    // Gathers the missing names into one message, separated by commas, whereas the loop for
    // surplus names stops at the first.
    for (const contracts::TRemoteMethod& m : contract)
        if (!impls.contains(m.Name))
            missing += (missing.empty() ? "" : ", ") + std::string(m.Name);
    if (!missing.empty())
        throw Exception(std::string(object) +
                        ": métodos do contrato sem implementação: " + missing);
    for (const auto& [name, impl] : impls) {
        // The name is a structured binding, which some compilers do not let a lambda capture
        // directly; the init-capture gives it a plain reference.
        auto it = std::find_if(
            contract.begin(), contract.end(),
            [&, &key = name](const contracts::TRemoteMethod& m) { return m.Name == key; });
        if (it == contract.end())
            throw Exception(std::string(object) +
                            ": implementação sem método no contrato: " + name);
    }
    for (const contracts::TRemoteMethod& m : contract) {
        std::vector<rpc::ArgKind> kinds;
        for (contracts::TArgKind k : m.Args) kinds.push_back(WireKind(k));
        // The lookup cannot miss after the checks above. The functions are moved out of the table,
        // so a name may stand only once in the contract.
        MethodImpl& impl = impls.find(m.Name)->second;
        // The answer must be what the contract promises; a wrong kind is the
        // server's own fault, so it is logged and answered as internal.
        auto checked = [name = std::string(m.Name), result = m.Result, call = std::move(impl.call)](
                           const rpc::CallContext& c, std::vector<Variant>& args) {
            Variant v = call(c, args);
            if (!FitsResult(result, v)) {
                spdlog::error("{}.{} answered a {} the contract does not promise", c.object, name,
                              VarTypeName(v.Type()));
                return Variant::Error(rpc::code::kInternalError,
                                      std::string(rpc::kInternalErrorMessage));
            }
            return v;
        };
        // The result check wraps the direct call; what a start function hands to its reply does
        // not pass through it.
        if (impl.start)
            registry.AddStartable(object, m.Name, std::move(kinds), std::move(checked),
                                  std::move(impl.start));
        else
            registry.Add(object, m.Name, std::move(kinds), std::move(checked));
    }
}

void ManutencaoObraObject::Register(rpc::ObjectRegistry& registry) {
    RegisterContract(registry, kManutencaoObraObject, contracts::RdmManutencaoObraMethods(),
                     Methods());
    registry.SetHealthCheck([this](int worker) {
        using rpc::Health;
        if (worker < 0 || static_cast<size_t>(worker) >= crews_.size())
            return Health::Failing;
        // Every session the worker owns must answer.
        Health health = Health::Answering;
        for (Lane* lane : crews_[static_cast<size_t>(worker)].lanes) {
            Health own = CheckLane(*lane);
            if (own == Health::Failing)
                health = Health::Failing;
            else if (own == Health::Reopened && health == Health::Answering)
                health = Health::Reopened;
        }
        return health;
    });
}

rpc::Health ManutencaoObraObject::CheckLane(Lane& lane) {
    using rpc::Health;
    try {
        Settle(lane);
    } catch (const db::EDbError&) {
        lane.broken = true;  // the ping below fails too, and the session is reopened
    }
    if (!lane.broken && lane.session.Ping())
        return Health::Answering;
    // Found broken: reopened here, since a balancer sends no call to a
    // server whose check fails and no call would ever reopen it.
    Reconnect(lane);
    if (!lane.session.Ping())
        return Health::Failing;
    // What broke it may have broken the writers' sessions too.
    writers_->Verify();
    return Health::Reopened;
}

MethodImpls ManutencaoObraObject::Methods() {
    using Args = std::vector<Variant>;
    using Ctx = rpc::CallContext;
    auto text = [](const Variant& v) { return v.AsString(); };
    // A method that answers a packet made by `body` on the worker's MaoObra.
    auto packet = [this](auto body) {
        return MethodImpl{[this, body](const Ctx& c, Args& a) {
                              return Run(c, [&](MaoObra& m) { return PacketResult(body(m, a)); });
                          },
                          nullptr};
    };
    MethodImpls m;
    m["getTpEvento"] = packet([](MaoObra& mo, Args&) { return mo.GetTpEvento(); });
    auto filter = [text](Args& a) {
        BudgetFilter f;
        f.filial = text(a[0]);
        f.nr_de = text(a[1]);
        f.nr_ate = text(a[2]);
        f.todos_nr = text(a[3]);
        f.dt_de = a[4].IsNull() ? TDateTime::NoDate() : a[4].AsDateTime();
        f.dt_ate = a[5].IsNull() ? TDateTime::NoDate() : a[5].AsDateTime();
        f.todos_dt = text(a[6]);
        f.vendedores = text(a[7]);
        f.todos_vendedor = text(a[8]);
        f.clientes = text(a[9]);
        f.todos_cliente = text(a[10]);
        f.tipos = text(a[11]);
        f.todos_tipo = text(a[12]);
        return f;
    };
    m["GetDadosOrcamento"] =
        packet([filter](MaoObra& mo, Args& a) { return mo.GetDadosOrcamento(filter(a)); });
    m["GetValoresOrcamento"] =
        packet([filter](MaoObra& mo, Args& a) { return mo.GetValoresOrcamento(filter(a)); });
    m["GetConteudoOrcamento"] = packet([text](MaoObra& mo, Args& a) {
        return mo.GetConteudoOrcamento(text(a[0]), text(a[1]), text(a[2]));
    });
    m["GetPesqTurno"] = packet([](MaoObra& mo, Args&) { return mo.GetPesqTurno(); });
    m["GetPesqMaoObra"] = packet([text](MaoObra& mo, Args& a) {
        return mo.GetPesqMaoObra(text(a[0]), text(a[1]), text(a[2]), text(a[3]));
    });
    m["GetProduto"] =
        packet([text](MaoObra& mo, Args& a) { return mo.GetProduto(text(a[0]), text(a[1])); });
    m["GetVdMaoObra"] = packet([text](MaoObra& mo, Args& a) {
        return mo.GetVdMaoObra(text(a[0]), text(a[1]), text(a[2]), text(a[3]));
    });
    m["GetPreMObra"] = packet([text](MaoObra& mo, Args& a) {
        return mo.GetPreMObra(text(a[0]), text(a[1]), text(a[2]), text(a[3]), text(a[4]),
                              text(a[5]));
    });
    m["VerifCntGerada"] = {
        [this, text](const Ctx& c, Args& a) {
            return Run(c, [&](MaoObra& mo) {
                return Variant(
                    mo.VerifCntGerada(text(a[0]), text(a[1]), text(a[2]), text(a[3]), text(a[4])));
            });
        },
        [this, text](const Ctx& c, Args& a, rpc::Reply& reply) {
            std::string keys[5] = {text(a[0]), text(a[1]), text(a[2]), text(a[3]), text(a[4])};
            return StartLock(c, &MaoObra::CntStatement, keys, &MaoObra::CntAnswer, reply);
        }};
    m["MObraAlocada"] = {
        [this, text](const Ctx& c, Args& a) {
            return Run(c, [&](MaoObra& mo) {
                return Variant(mo.MObraAlocada(text(a[0]), text(a[1]), text(a[2]), text(a[3])));
            });
        },
        [this, text](const Ctx& c, Args& a, rpc::Reply& reply) {
            std::string keys[4] = {text(a[0]), text(a[1]), text(a[2]), text(a[3])};
            return StartLock(c, &MaoObra::AlocStatement, keys, &MaoObra::AlocAnswer, reply);
        }};
    auto author = [](const Ctx& c) { return Author{std::string(c.login), c.login_verified}; };
    m["SetMaoObra"] = {[this, author](const Ctx& c, Args& a) {
                           return Run(c, [&](MaoObra& mo) {
                               return PacketResult(mo.SetMaoObra(*a[0].AsDelta(), author(c)));
                           });
                       },
                       [this, author](const Ctx& c, Args& a, rpc::Reply& reply) {
                           writers_->Add(a[0], author(c), *c.loop, std::move(reply));
                           return true;
                       }};
    m["VerifAlocMObra"] = {[this, text](const Ctx& c, Args& a) {
                               return Run(c, [&](MaoObra& mo) {
                                   return Variant(mo.VerifAlocMObra(
                                       text(a[0]), text(a[1]), text(a[2]), text(a[3]), text(a[4])));
                               });
                           },
                           nullptr};
    m["GetHistMaoObra"] = packet([text](MaoObra& mo, Args& a) {
        return mo.GetHistMaoObra(text(a[0]), text(a[1]), text(a[2]));
    });
    return m;
}

}  // namespace orcev::server
