// Server throughput on PostgreSQL: the server sized as orcev-server sizes
// itself, one worker per CPU it may run on, the workers sharing 8 database
// sessions, answering lock queries to 24 load clients (desktops), against
// PostgreSQL's own select-only rate with as many clients and prepared
// statements (pgbench -S -M prepared -c 8 -j 8) on the same cluster. Both
// run on the same CPUs (ORCEV_BENCH_CPUS of them, default 2, the last the
// process may use): this program (load clients and server), pgbench, and
// the database's backends, which the cluster's postmaster hands its own
// pinning. Each is measured twice, taking turns, and the better run of each
// counts, so that a passing disturbance of the machine does not decide the
// ratio. Where the processor time of the load run goes (load clients,
// server workers, database backends) is printed with it.

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_db.h"
#include "common/tcp_rtt.h"
#include "db/pool.h"
#include "db/statement.h"
#include "rpc/registry.h"
#include "rpc/server.h"
#include "server/load.h"
#include "server/objects.h"

using namespace orcev;

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// pgbench's transactions per second, or a negative number when it failed.
double PgbenchTps(const std::string& bin, const db::DbUrl& url) {
    std::string conn;
    if (!url.host.empty())
        conn += " -h " + Quote(url.host);
    if (!url.port.empty())
        conn += " -p " + Quote(url.port);
    if (!url.user.empty())
        conn += " -U " + Quote(url.user);
    std::string init = Quote(bin + "/pgbench") + " -i -q -s 1" + conn + " " + Quote(url.dbname) +
                       " >/dev/null 2>&1";
    if (std::system(init.c_str()) != 0)
        return -1;
    std::string run = Quote(bin + "/pgbench") + " -S -M prepared -c 8 -j 8 -T 5 -n" + conn + " " +
                      Quote(url.dbname) + " 2>/dev/null";
    FILE* p = ::popen(run.c_str(), "r");
    if (!p)
        return -1;
    double tps = -1;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        double v = 0;
        if (std::sscanf(line, "tps = %lf", &v) == 1)
            tps = v;
    }
    ::pclose(p);
    return tps;
}

// The CPUs every side of the benchmark runs on.
struct CpuSet {
    cpu_set_t set;
    cpu_set_t all;
    std::string list;
    int count = 0;
};

CpuSet PickCpus(int want) {
    CpuSet c;
    CPU_ZERO(&c.set);
    CPU_ZERO(&c.all);
    ::sched_getaffinity(0, sizeof c.all, &c.all);
    std::vector<int> allowed;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &c.all))
            allowed.push_back(i);
    want = std::clamp(want, 1, static_cast<int>(allowed.size()));
    for (size_t i = allowed.size() - static_cast<size_t>(want); i < allowed.size(); ++i) {
        CPU_SET(allowed[i], &c.set);
        c.list += (c.list.empty() ? "" : ",") + std::to_string(allowed[i]);
    }
    c.count = want;
    return c;
}

// The cluster's postmaster, whose new backends inherit its pinning; 0 when
// it cannot be found.
pid_t Postmaster(const db::DbUrl& url) {
    db::Session s(url);
    db::Statement dir(s, "SELECT setting FROM pg_settings WHERE name = 'data_directory'");
    db::Rows rows = dir.Run();
    if (!rows.Next())
        return 0;
    std::ifstream pidfile(std::string(rows.Text(0).value_or("")) + "/postmaster.pid");
    pid_t pid = 0;
    pidfile >> pid;
    return pid;
}

// Processor seconds of a process or thread, from /proc/.../stat.
double CpuSeconds(const std::string& stat_path) {
    std::ifstream f(stat_path);
    std::string line;
    std::getline(f, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            utime = std::atof(field.c_str());
        if (i == 15) {
            stime = std::atof(field.c_str());
            break;
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// This process's processor time by kind: the server's workers (threads
// "rpc-worker-*") and the rest, the load clients (whose threads are gone
// when the load ends, so they count as the process's time less the
// workers').
std::map<std::string, double> ThreadCpu() {
    std::map<std::string, double> by;
    double workers = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::string task = std::string("/proc/self/task/") + e->d_name;
            std::ifstream comm(task + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name.rfind("rpc-worker", 0) == 0)
                workers += CpuSeconds(task + "/stat");
        }
        ::closedir(d);
    }
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    by["server workers"] = workers;
    by["load clients"] = seconds(self.ru_utime) + seconds(self.ru_stime) - workers;
    return by;
}

// The backends serving a database, by process id.
std::vector<pid_t> Backends(const db::DbUrl& admin, const std::string& dbname) {
    db::Session s(admin);
    db::Statement q(s, "SELECT pid FROM pg_stat_activity WHERE datname = $1");
    q.Bind(1, dbname);
    std::vector<pid_t> pids;
    db::Rows rows = q.Run();
    while (rows.Next()) pids.push_back(static_cast<pid_t>(rows.Integer(0)));
    return pids;
}

double BackendCpu(const std::vector<pid_t>& pids) {
    double sum = 0;
    for (pid_t p : pids) sum += CpuSeconds("/proc/" + std::to_string(p) + "/stat");
    return sum;
}

}  // namespace

int main() {
    const char* bin = std::getenv("ORCEV_TEST_PG_BIN");
    if (!bin || !*bin || !std::getenv("ORCEV_TEST_PG_URL")) {
        std::printf(
            "server-throughput-pg: skipped, no PostgreSQL cluster (ORCEV_TEST_PG_URL and "
            "ORCEV_TEST_PG_BIN "
            "are set by ./orcev bench)\n");
        return 0;
    }
    server::DemoOptions demo{400, 5, 1};
    auto data = bench::BenchDatabase::Postgresql("srv", &demo);
    auto pgb = bench::BenchDatabase::Postgresql("pgb", nullptr);

    // Every side on the same CPUs: this thread (whose threads and children
    // inherit it) and the postmaster (whose backends do), before any
    // session of the benchmark opens.
    const char* want = std::getenv("ORCEV_BENCH_CPUS");
    CpuSet cpus = PickCpus(want ? std::atoi(want) : 2);
    ::sched_setaffinity(0, sizeof cpus.set, &cpus.set);
    pid_t postmaster = Postmaster(data->url());
    bool pinned_db =
        postmaster > 0 && ::sched_setaffinity(postmaster, sizeof cpus.set, &cpus.set) == 0;
    std::printf("on CPUs %s: this program, pgbench%s\n", cpus.list.c_str(),
                pinned_db ? " and the database's backends" : " (the backends unpinned)");

    // The workers as orcev-server's default: the CPUs it may run on, now
    // those of the pinning (ORCEV_BENCH_WORKERS tries another count). The
    // sessions as pgbench's clients.
    const char* want_workers = std::getenv("ORCEV_BENCH_WORKERS");
    const int workers = std::clamp(
        want_workers && *want_workers ? std::atoi(want_workers) : std::min(8, rpc::UsableCpus()), 1,
        8);
    const int sessions = 8;
    db::Pool pool(data->url(), sessions);
    rpc::ObjectRegistry registry;
    server::ManutencaoObraObject object(pool, static_cast<size_t>(workers));
    object.Register(registry);
    rpc::ServerOptions options;
    options.workers = workers;
    rpc::HttpServer http(registry, options);
    http.Listen("127.0.0.1", 0);
    http.Start();

    server::LoadOptions load;
    load.port = http.Port();
    load.clients =
        std::getenv("ORCEV_BENCH_CLIENTS") ? std::atoi(std::getenv("ORCEV_BENCH_CLIENTS")) : 24;
    load.seconds = 5;
    load.branch = "0001";
    load.script = server::LoadScript::LockQueries;

    double tps = 0;
    server::LoadReport best;
    std::map<std::string, double> best_cpu;
    const std::vector<pid_t> backends = Backends(data->url(), data->url().dbname);
    for (int round = 1; round <= 2; ++round) {
        double t = PgbenchTps(bin, pgb->url());
        if (t <= 0) {
            std::printf("server-throughput-pg: pgbench failed\n");
            return 1;
        }
        std::printf("round %d: pgbench -S -M prepared -c 8 -j 8 -T 5: %.0f tps\n", round, t);
        std::map<std::string, double> before = ThreadCpu();
        double db_before = BackendCpu(backends);
        server::LoadReport report = server::RunLoad(load);
        std::map<std::string, double> cpu = ThreadCpu();
        for (auto& [kind, seconds] : cpu) seconds -= before[kind];
        cpu["database backends"] = BackendCpu(backends) - db_before;
        std::printf("round %d: %d load clients on %d workers with %d sessions: %.0f calls/s\n",
                    round, load.clients, workers, sessions, report.CallsPerSecond());
        tps = std::max(tps, t);
        if (round == 1 || report.CallsPerSecond() > best.CallsPerSecond()) {
            best = std::move(report);
            best_cpu = std::move(cpu);
        }
    }
    http.Stop();
    if (pinned_db)
        ::sched_setaffinity(postmaster, sizeof cpus.all, &cpus.all);
    std::printf("%s", server::FormatReport(best).c_str());
    // Processor time per call of the better load run, by who spent it.
    double calls = static_cast<double>(best.calls), total = 0;
    for (const auto& [kind, seconds] : best_cpu) total += seconds;
    for (const auto& [kind, seconds] : best_cpu)
        std::printf("cpu %-20s %6.2f us/call  %5.1f %%\n", kind.c_str(), seconds * 1e6 / calls,
                    total > 0 ? 100 * seconds / total : 0.0);
    std::printf("cpu %-20s %6.2f us/call (%.1f of %d CPUs busy)\n", "total", total * 1e6 / calls,
                best.seconds > 0 ? total / best.seconds : 0.0, cpus.count);
    bench::PrintGoal("server-throughput-pg", best.CallsPerSecond(), "calls/s",
                     "pgbench-select-only", tps, "tps", ">=", 0.70);
    // Errors under load are shown in the report above; they do not stop the
    // other benchmarks.
    return 0;
}
