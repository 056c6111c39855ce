// orcev-server: creates the database (init-db) and serves the remote object
// "ZQT10300.rdmManutencaoObra" over JSON-RPC (serve).

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "db/pool.h"
#include "db/url.h"
#include "rpc/limits.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "rpc/token.h"
#include "server/command_line.h"
#include "server/demo.h"
#include "server/log.h"
#include "server/objects.h"
#include "server/schema.h"

namespace {

using namespace orcev;

struct HostPort {
    std::string host;
    uint16_t port = 0;
};

// Splits at the last colon, so that an IPv6 host keeps its own colons: "[::1]:8080" splits at
// index 5 into "[::1]" and "8080", and the brackets are then dropped to leave "::1". A text
// without a colon, or with nothing after the last one, throws std::runtime_error, which main logs
// before it ends with status 1.
HostPort ParseListen(const std::string& text) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size())
        throw std::runtime_error("--listen must be HOST:PORT, e.g. 127.0.0.1:0");
    HostPort hp;
    hp.host = text.substr(0, colon);
    if (hp.host.size() >= 2 && hp.host.front() == '[' && hp.host.back() == ']')
        hp.host = hp.host.substr(1, hp.host.size() - 2);
    unsigned long port = 0;
    try {
        size_t used = 0;
        // stoul stops at the first character that is no digit and reports in used how far it got;
        // of "80x" it reads 2 of 3 characters, so the comparison turns a half-read port into an
        // error. Its own exceptions, for no digits or a number too large, are caught below and get
        // the same message.
        port = std::stoul(text.substr(colon + 1), &used);
        if (used != text.size() - colon - 1)
            throw std::invalid_argument("port");
    } catch (const std::exception&) {
        throw std::runtime_error("--listen: the port must be a number from 0 to 65535");
    }
    // Checked before the cast to 16 bits, which would otherwise wrap: 65616 would become port 80.
    if (port > 65535)
        throw std::runtime_error("--listen: the port must be a number from 0 to 65535");
    hp.port = static_cast<uint16_t>(port);
    return hp;
}

// A variable that is set but empty counts as not set, so the fallback applies to both.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Runs init-db and answers the process's exit status. An existing schema is left untouched either
// way; keep_existing only decides whether that counts as success (0) or as an error (1). A failure
// of the database is not caught here and passes on to the caller.
int InitDb(const std::string& url_text, bool demo, int budgets, uint64_t seed,
           const std::string& role, bool keep_existing) {
    db::DbUrl url = db::ParseDbUrl(url_text);
    db::Session session(url);
    if (server::SchemaExists(session)) {
        if (keep_existing) {
            spdlog::info("{} holds the schema already; it is kept as it is", url.Display());
            return 0;
        }
        spdlog::error("{} already holds the schema; use an empty database", url.Display());
        return 1;
    }
    // The clock starts before the tables are made, so the time in the demo line covers them and
    // the demo rows, but not the constraints added afterwards.
    auto t0 = std::chrono::steady_clock::now();
    server::CreateTables(session);
    if (demo) {
        server::DemoCounts c = server::FillDemo(session, {budgets, seed});
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        spdlog::info(
            "demo: {} branches, {} sellers, {} customers, {} labour products, {} budgets, {} "
            "labour rows, "
            "{} payables, {} allocations in {:.2f} s",
            c.branches, c.sellers, c.customers, c.products, c.budgets, c.labour_rows, c.payables,
            c.allocations, s);
    }
    // The constraints come last, so the demo rows are already in place when they are added.
    // Without --demo the same step runs on empty tables.
    server::CreateConstraints(session);
    spdlog::info("schema created on {}", url.Display());
    // Only PostgreSQL gets the desktop role. A refusal is logged as a warning and the status stays
    // 0, since the schema itself is complete by then.
    if (url.backend == db::Backend::Postgresql) {
        // The desktop role's password, if any, comes from the environment;
        // without one the role is created without a password.
        auto r = server::CreateDesktopRole(session, role, EnvOr("ORCEV_DESK_PASSWORD", ""));
        if (r.granted)
            spdlog::info("desktop role {} {}; it may read FILIAL, TURNO, VENDEDOR and CLIENTE only",
                         role, r.created ? "created" : "updated");
        else
            spdlog::warn("desktop role {} not set up: {}", role, r.reason);
    }
    return 0;
}

// Adds to a database made by an earlier version what this one needs, and
// says so in the log. Two servers starting at once on one database may race
// to add a table: the one that loses finds it there when it looks again.
void Migrate(db::Session& session) {
    std::vector<std::string> added;
    // The first failure is only logged, whatever its cause. A second one goes out to the caller:
    // MigrateDb lets it reach main, while Serve catches it and goes on.
    try {
        added = server::MigrateSchema(session);
    } catch (const db::EDbError& e) {
        spdlog::warn("{}: {}; looking again", session.url().Display(), e.what());
        added = server::MigrateSchema(session);
    }
    for (const std::string& what : added)
        spdlog::info("migrated {}: added {}", session.url().Display(), what);
    if (added.empty())
        spdlog::info("{} holds this version's schema", session.url().Display());
}

int MigrateDb(const std::string& url_text) {
    db::DbUrl url = db::ParseDbUrl(url_text);
    // init-db leaves this flag as parsed. Here it is cleared, so that opening a mistyped path
    // cannot leave a new database behind.
    url.create = false;
    // Only SQLite names a file that can be looked for; with PostgreSQL a missing database shows
    // when the session is opened.
    if (url.backend == db::Backend::Sqlite && !std::filesystem::exists(url.path)) {
        spdlog::error("{} does not exist: create it with orcev-server init-db --db {}",
                      url.Display(), url.Display());
        return 1;
    }
    db::Session session(url);
    if (!server::SchemaExists(session)) {
        spdlog::error("{} holds no schema: run orcev-server init-db --db URL first", url.Display());
        return 1;
    }
    Migrate(session);
    return 0;
}

// Who may call: the token of --token-file, or nobody checked (--no-auth, or
// a loopback address without a token).
struct Access {
    std::string token_file;
    // Consulted only when the address is not loopback and no token was read. It does not switch
    // off the tokens of a file that was given.
    bool no_auth = false;
    std::vector<std::string> host_names;
};

// Database sessions on PostgreSQL unless told: each worker's batches of lock
// queries take turns over its share of them, so that the database works on
// several batches at once.
constexpr int kSessions = 8;

// Runs the server until a signal ends it. The order is: check the settings and the token file,
// open the database, check and migrate the schema, bind the address, refuse an open network
// without a token, and only then start serving. Answers 0 after a graceful stop and 1 for a
// refusal it logs itself; wrong settings are thrown for main to log.
int Serve(const std::string& url_text, const std::string& listen, int workers, int sessions,
          const rpc::ServerLimits& limits, std::chrono::milliseconds drain, std::string name,
          bool access_log, const Access& access, long lock_ms, long statement_ms) {
    db::DbUrl url = db::ParseDbUrl(url_text);
    if (lock_ms < 1 || statement_ms < 0)
        throw std::runtime_error(
            "--lock-timeout-ms must be at least 1, --statement-timeout-ms at least 0");
    // The timeouts must be on the URL before the pool is built from it below.
    url.lock_timeout = std::chrono::milliseconds(lock_ms);
    url.statement_timeout = std::chrono::milliseconds(statement_ms);
    HostPort hp = ParseListen(listen);
    if (workers < 1 || workers > 256)
        throw std::runtime_error("--workers must be from 1 to 256");
    // 0 stands for not given. With 4 workers this gives 4 sessions on SQLite and max(4, 8) = 8 on
    // PostgreSQL; with 12 workers both give 12, so the default always passes the check that
    // follows.
    if (sessions == 0)
        sessions = url.backend == db::Backend::Sqlite ? workers : std::max(workers, kSessions);
    if (sessions < workers || sessions > 1024)
        throw std::runtime_error("--sessions must be from --workers (one for each) to 1024");
    // The token first: a file that cannot give one stops the start before
    // the database is opened.
    rpc::ServerOptions tokens;
    if (!access.token_file.empty()) {
        std::vector<rpc::TokenUser> users = rpc::ReadTokenUsers(access.token_file);
        // One entry without a login is the shared token; anything else is kept as a list of users.
        // The check of a non-loopback address further down therefore has to look at both fields.
        if (users.size() == 1 && users.front().login.empty())
            tokens.token = users.front().token;
        else
            tokens.users = std::move(users);
        spdlog::info("calls need a token of {}: {}", access.token_file,
                     tokens.users.empty()
                         ? std::string("one shared token, whose changes are recorded under the "
                                       "login the desk says")
                         : std::to_string(tokens.users.size()) + " users");
    }
    // Only init-db creates a database: a wrong path must not turn into an
    // empty file that every later start then refuses.
    url.create = false;
    if (url.backend == db::Backend::Sqlite && !std::filesystem::exists(url.path)) {
        spdlog::error("{} does not exist: create it with orcev-server init-db --db {}",
                      url.Display(), url.Display());
        return 1;
    }

    // SIGINT and SIGTERM are taken by sigwait below, on this thread only:
    // block them before any other thread starts so that all inherit the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Without this, writing to a connection the client has already closed would raise SIGPIPE and
    // end the whole process; ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared before what uses it: locals are destroyed in reverse order, so the HTTP server goes
    // first, then the remote object, and the pool after both.
    db::Pool pool(url, static_cast<size_t>(sessions));
    // Session 0 is used directly here and in the checks below, which is possible because no call
    // is served before http.Start.
    if (!server::SchemaExists(pool.at(0))) {
        spdlog::error("{} holds no schema: run orcev-server init-db --db URL first", url.Display());
        return 1;
    }
    try {
        Migrate(pool.at(0));
    } catch (const db::EDbError& e) {
        // Reads are still served (a file the server may not write, below).
        spdlog::error(
            "{}: cannot bring the schema up to date ({}): every change fails until "
            "orcev-server migrate can",
            url.Display(), e.what());
    }
    rpc::ObjectRegistry registry;
    server::ManutencaoObraObject object(pool, static_cast<size_t>(workers));
    object.Register(registry);
    // SQLite opens a file it may not write for reading only, without a
    // word: the reads would be served and every change fail.
    if (std::string problem = server::SqliteWriteProblem(pool.at(0)); !problem.empty()) {
        spdlog::error(
            "{} cannot be written ({}): every change fails and /health/ready answers 503; let "
            "the server's user write the file and its folder, then start it again",
            url.Display(), problem);
        // The answer is fixed for the life of the process, as the file is tried only once, here at
        // the start.
        registry.SetHealthCheck([](int) { return rpc::Health::Failing; });
    }

    rpc::ServerOptions options;
    options.workers = workers;
    options.limits = limits;
    options.access_log = access_log;
    options.host_names = access.host_names;
    options.token = std::move(tokens.token);
    options.users = std::move(tokens.users);
    rpc::HttpServer http(registry, options);
    // Binding comes before the check, so that Loopback is asked about the address in use; Start
    // comes after it, so a refused setup never serves a call.
    http.Listen(hp.host, hp.port);
    if (!http.Loopback() && options.token.empty() && options.users.empty()) {
        if (!access.no_auth) {
            spdlog::error(
                "{} is not a loopback address: give --token-file FILE (or --no-auth to "
                "serve the network without one)",
                listen);
            return 1;
        }
        spdlog::warn("--no-auth: anyone who reaches {} may read and change every branch", listen);
    }
    http.Start();
    // An IPv6 address goes back into brackets so that its port can be told apart: "::1" and 8080
    // print as "[::1]:8080".
    std::string host = http.Host();
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    if (name.empty()) {
        // The size passed is one less than the buffer, which starts zeroed, so a host name that is
        // cut off still ends in a zero byte.
        char machine[256] = {};
        ::gethostname(machine, sizeof machine - 1);
        name = std::string(machine) + ":" + std::to_string(http.Port());
    }
    spdlog::info("server {} serving {} on {}:{} from {} with {} workers and {} database sessions",
                 name, server::kManutencaoObraObject, host, http.Port(), url.Display(), workers,
                 sessions);
    // Goes to standard output, while the log goes to standard error. With port 0 it carries the
    // port actually taken, and endl flushes it at once for a program that waits on a pipe.
    std::cout << "listening on " << host << ":" << http.Port() << std::endl;

    // A graceful stop: the readiness checks fail at once, so that a balancer
    // takes this server out, while calls are still served for the drain
    // time (a second signal ends it early); then the listener closes and
    // the calls under way finish.
    int sig = 0;
    sigwait(&stop_signals, &sig);
    http.Drain();
    spdlog::info("signal {}: draining for {} ms", sig, drain.count());
    // Split in two because tv_nsec must stay below one billion: 5500 ms gives 5 s and 500 *
    // 1,000,000 = 500,000,000 ns.
    timespec wait{static_cast<time_t>(drain.count() / 1000),
                  static_cast<long>(drain.count() % 1000) * 1'000'000};
    // Ends on a second stop signal (a positive result) or when the time is up (EAGAIN); only an
    // interruption, EINTR, waits again.
    while (sigtimedwait(&stop_signals, nullptr, &wait) < 0 && errno == EINTR) {
    }
    spdlog::info("closing the listener; finishing the calls under way");
    http.Stop();
    spdlog::info("stopped");
    return 0;
}

// serve's settings from a file and the environment, as arguments put before
// the command line's: the last of an option wins, so the command line
// overrides the environment, which overrides the file. A setting is named
// as its option without the dashes: "max-body = 1048576" in the file
// (`#` starts a comment), ORCEV_SERVER_MAX_BODY in the environment; a flag
// takes true or false.
std::vector<std::string> SettingsArguments(const CLI::App& serve, const std::string& file) {
    // Finds an option by a long name without its dashes. "help" and "config" answer null, so
    // neither can be set from the file or the environment through this path.
    auto option_of = [&](const std::string& key) -> const CLI::Option* {
        for (const CLI::Option* o : serve.get_options())
            for (const std::string& n : o->get_lnames())
                if (n == key && n != "help" && n != "config")
                    return o;
        return nullptr;
    };
    // Name and value are joined in one argument, so that a value starting with a dash is not taken
    // for another option.
    auto argument = [&](const CLI::Option* o, const std::string& value) {
        return "--" + o->get_lnames().front() + "=" + value;
    };
    std::vector<std::string> args;
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in)
            throw CLI::ValidationError("--config", "cannot read " + file);
        std::string line;
        // The count goes up for blank and comment lines too, as continue still runs the increment,
        // so an error names the line as an editor shows it.
        for (int number = 1; std::getline(in, line); ++number) {
            // A comment may start anywhere in the line, so a value cannot contain "#".
            auto hash = line.find('#');
            if (hash != std::string::npos)
                line.erase(hash);
            auto trim = [](std::string t) {
                // For a text of blanks only, find_first_not_of gives npos and everything is
                // erased; the next search then finds nothing either, and npos + 1 wraps to 0, a
                // valid position in an empty string.
                t.erase(0, t.find_first_not_of(" \t\r"));
                t.erase(t.find_last_not_of(" \t\r") + 1);
                return t;
            };
            line = trim(line);
            if (line.empty())
                continue;
            // Only the first "=" separates, so a value may hold more of them: "name = a=b" gives
            // the key "name" and the value "a=b".
            auto eq = line.find('=');
            std::string key = trim(line.substr(0, eq));
            std::string where = file + ":" + std::to_string(number);
            const CLI::Option* o = eq == std::string::npos ? nullptr : option_of(key);
            if (!o)
                throw CLI::ValidationError(
                    where, "\"" + line + "\" is not SETTING = VALUE of a serve option");
            args.push_back(argument(o, trim(line.substr(eq + 1))));
        }
    }
    // The environment's arguments are appended after the file's and therefore win. As the loop
    // goes through the options, a variable that matches none is passed over in silence, unlike an
    // unknown name in the file.
    for (const CLI::Option* o : serve.get_options()) {
        if (o->get_lnames().empty() || !option_of(o->get_lnames().front()))
            continue;
        std::string var = "ORCEV_SERVER_" + o->get_lnames().front();
        for (char& c : var)
            c = c == '-' ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        // A variable that is set but empty still counts here, unlike in EnvOr, and becomes an
        // argument with an empty value.
        if (const char* v = std::getenv(var.c_str()))
            args.push_back(argument(o, v));
    }
    return args;
}

}  // namespace

// Declares the command line, puts serve's settings from the file and the environment in front of
// its own arguments, parses, and hands over to InitDb, MigrateDb or Serve. Ends with 2 for
// settings it cannot use, with 1 for an exception, and otherwise with the status of the parser or
// the command.
int main(int argc, char** argv) {
    // Its last lines are written however main returns.
    server::ServerLog log(stderr);

    CLI::App app{"orcev application server: remote object ZQT10300.rdmManutencaoObra over JSON-RPC",
                 "orcev-server"};
    app.set_version_flag("--version", std::string("orcev-server ") + ORCEV_VERSION);
    app.require_subcommand(1);

    // Shared by the three subcommands, of which require_subcommand(1) lets exactly one run.
    std::string db;
    bool demo = false;
    int budgets = 400;
    uint64_t seed = 1;
    std::string role = EnvOr("ORCEV_DESK_ROLE", "orcev_desk");
    auto* init = app.add_subcommand(
        "init-db", "create the schema (and the demo company) in an empty database");
    init->add_option("--db", db,
                     "sqlite:PATH or postgresql://user@host:port/dbname (password: PGPASSWORD or "
                     "PGPASSFILE)")
        ->required();
    // Kept for needs() below: --budgets or --seed without --demo is refused rather than silently
    // ignored.
    auto* demo_flag = init->add_flag("--demo", demo, "fill it with a demo company");
    init->add_option("--budgets", budgets, "number of demo budgets (with --demo)")
        ->check(CLI::Range(0, 10'000'000))
        ->needs(demo_flag);
    init->add_option("--seed", seed, "seed of the demo data (with --demo)")->needs(demo_flag);
    bool keep_existing = false;
    init->add_flag("--keep-existing", keep_existing,
                   "a database that holds the schema already is kept as it is, with status 0 "
                   "(a service's first start)");
    init->add_option("--desk-role", role,
                     "PostgreSQL: the desktop's read-only role (env ORCEV_DESK_ROLE)")
        ->check([](const std::string& r) {
            // A CLI11 check answers an empty text to accept a value; any other text refuses it and
            // is shown as the reason.
            return orcev::server::IsPlainRoleName(r) ? std::string()
                                                     : std::string("must match [a-z_][a-z0-9_]*");
        });

    auto* migrate = app.add_subcommand(
        "migrate",
        "add to a database made by an earlier version what this one needs (serve "
        "does it too)");
    migrate->add_option("--db", db, "sqlite:PATH or postgresql://user@host:port/dbname")
        ->required();

    std::string listen = "127.0.0.1:0";
    // One worker per CPU the process may run on: more only take turns.
    int workers = std::min(8, rpc::UsableCpus());
    int sessions = 0;  // by the database, in Serve
    rpc::ServerLimits limits;
    // CLI11 writes to these plain variables. They start with the defaults of ServerLimits, which
    // capture_default_str shows in the help, and are copied back into limits after the parse.
    size_t max_body = limits.max_body_bytes, max_header = limits.max_header_bytes,
           max_depth = limits.max_json_depth, max_connections = limits.max_connections;
    long read_ms = static_cast<long>(limits.read_timeout.count()),
         idle_ms = static_cast<long>(limits.idle_timeout.count());
    long drain_ms = 5000;
    std::string name;
    bool no_access_log = false;
    auto* serve = app.add_subcommand("serve", "serve the remote object until SIGINT or SIGTERM");
    // The file's, the environment's and the command line's value of an
    // option come in that order; the last one counts.
    serve->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The parser knows this option for the help and to accept it. Its value is picked out by the
    // loop before the parse, because the file's settings must be in the argument list by then.
    std::string config = EnvOr("ORCEV_SERVER_CONFIG", "");
    serve->add_option("--config", config,
                      "file of SETTING = VALUE lines, one per option (env ORCEV_SERVER_CONFIG); "
                      "each option also from ORCEV_SERVER_<OPTION>, e.g. ORCEV_SERVER_LISTEN");
    serve->add_option("--db", db, "sqlite:PATH or postgresql://user@host:port/dbname")->required();
    serve->add_option("--listen", listen, "HOST:PORT to listen on; port 0 takes a free one")
        ->capture_default_str();
    serve
        ->add_option("--workers", workers,
                     "worker threads (default: the CPUs this process may run on, at most 8)")
        ->capture_default_str();
    serve->add_option("--sessions", sessions,
                      "database sessions the workers share, at least one each (default: "
                      "PostgreSQL 8, SQLite one per worker)");
    serve->add_option("--max-body", max_body, "largest request body in bytes")
        ->capture_default_str();
    serve->add_option("--max-header", max_header, "largest request header in bytes")
        ->capture_default_str();
    serve->add_option("--max-depth", max_depth, "deepest JSON nesting")->capture_default_str();
    serve->add_option("--read-timeout-ms", read_ms, "time to read a whole request")
        ->capture_default_str();
    serve->add_option("--idle-timeout-ms", idle_ms, "idle keep-alive connections close after this")
        ->capture_default_str();
    serve
        ->add_option("--max-connections", max_connections,
                     "open connections at most (lowered to what ulimit -n leaves room for)")
        ->capture_default_str();
    serve
        ->add_option("--drain-ms", drain_ms,
                     "on SIGTERM, time the health checks fail while calls are still served")
        ->check(CLI::Range(0L, 3'600'000L))
        ->capture_default_str();
    serve->add_option("--name", name, "this server's name in its log (default HOSTNAME:PORT)");
    serve->add_flag("--no-access-log", no_access_log, "no log line per request");
    size_t max_batch = limits.max_batch, max_batch_answer = limits.max_batch_answer_bytes;
    long first_ms = static_cast<long>(limits.first_request_timeout.count());
    serve->add_option("--max-batch", max_batch, "calls in one batch at most")
        ->capture_default_str();
    serve
        ->add_option("--max-batch-answer", max_batch_answer,
                     "bytes of a batch's answer after which its other calls are not run")
        ->capture_default_str();
    serve
        ->add_option("--first-request-timeout-ms", first_ms,
                     "a new connection that sends nothing closes after this")
        ->capture_default_str();
    // The bounds the desk's wait for an answer is set above (rpc/limits.h).
    long lock_ms = rpc::kServerLockTimeout.count(),
         statement_ms = rpc::kServerStatementTimeout.count();
    serve
        ->add_option("--lock-timeout-ms", lock_ms,
                     "a write that has not got its locks after this is answered busy")
        ->capture_default_str();
    serve
        ->add_option("--statement-timeout-ms", statement_ms,
                     "PostgreSQL: a statement running longer is cancelled (0: no limit)")
        ->capture_default_str();
    Access access;
    serve->add_option("--token-file", access.token_file,
                      "file (mode 600) with the tokens a call may carry as Authorization: "
                      "Bearer: one \"login token\" line per user, or one shared token");
    serve->add_flag("--no-auth", access.no_auth,
                    "serve a non-loopback address without a token, on purpose");
    serve->add_option("--host-name", access.host_names,
                      "a name of this server that a request's Host may give (repeatable)");

    // serve's settings from its file and the environment go before the
    // command line's own.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "serve") {
        // Both spellings are looked for, and the last one wins, as with the other options. 9 is
        // the length of "--config=".
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--config" && i + 1 < args.size())
                config = args[i + 1];
            else if (args[i].rfind("--config=", 0) == 0)
                config = args[i].substr(9);
        }
        try {
            auto settings = SettingsArguments(*serve, config);
            // With max-body 10 in the file, 20 in the environment and --max-body 30 typed, the
            // parser sees 10, 20, 30 and keeps 30.
            args.insert(args.begin() + 1, settings.begin(), settings.end());
        } catch (const CLI::Error& e) {
            // Prints the message; its own return value is dropped in favour of the fixed status 2.
            app.exit(e);
            return 2;
        }
    }
    // CLI11 takes the arguments of a vector from its back, so they are handed over in reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // A status ends the run here, before a database is opened; an empty result lets it go on.
    if (auto status = server::ParseCommandLine(app, reversed))
        return *status;
    try {
        // A subcommand converts to true when it was the one given on the command line.
        if (*init)
            return InitDb(db, demo, budgets, seed, role, keep_existing);
        if (*migrate)
            return MigrateDb(db);
        limits.max_body_bytes = max_body;
        limits.max_header_bytes = max_header;
        limits.max_json_depth = max_depth;
        limits.read_timeout = std::chrono::milliseconds(read_ms);
        limits.idle_timeout = std::chrono::milliseconds(idle_ms);
        limits.max_connections = max_connections;
        limits.max_batch = max_batch;
        limits.max_batch_answer_bytes = max_batch_answer;
        limits.first_request_timeout = std::chrono::milliseconds(first_ms);
        return Serve(db, listen, workers, sessions, limits, std::chrono::milliseconds(drain_ms),
                     name, !no_access_log, access, lock_ms, statement_ms);
    } catch (const std::exception& e) {
        spdlog::error("{}", e.what());
        return 1;
    }
}
