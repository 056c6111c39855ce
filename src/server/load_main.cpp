// orcev-load: plays N desktops against an orcev-server and reports calls per
// second, the median and 99th percentile of each method, and the errors.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "rpc/token.h"
#include "server/command_line.h"
#include "server/load.h"

// Exits with 0 when the run took place, even if the report lists errors, with 1 when the token
// file or the run failed, and with 2 when --server has no colon or no readable port.
int main(int argc, char** argv) {
    CLI::App app{"orcev-load: simulated desktops against orcev-server", "orcev-load"};
    app.set_version_flag("--version", std::string("orcev-load ") + ORCEV_VERSION);
    std::string server;
    orcev::server::LoadOptions o;
    bool locks_only = false;
    app.add_option("--server", server, "HOST:PORT of the server")->required();
    // At least one desk is needed for any calls to be made, and each one costs a thread and a
    // connection.
    app.add_option("--clients", o.clients, "simulated desktops, one thread and connection each")
        ->check(CLI::Range(1, 4096))
        ->capture_default_str();
    app.add_option("--seconds", o.seconds, "how long to run")
        ->check(CLI::Range(0.1, 86400.0))
        ->capture_default_str();
    app.add_option("--branch", o.branch, "branch whose budgets are used")->capture_default_str();
    app.add_option("--seed", o.seed, "seed of the choices")->capture_default_str();
    app.add_flag("--locks-only", locks_only, "lock queries only, as fast as they are answered");
    std::string token_file;
    app.add_option("--token-file", token_file,
                   "the server's token file (mode 600), when it serves with one");
    if (auto status = orcev::server::ParseCommandLine(app, argc, argv))
        return *status;

    // The last colon divides host from port, so a host that contains colons itself stays whole.
    auto colon = server.rfind(':');
    if (colon == std::string::npos) {
        std::cerr << "orcev-load: --server must be HOST:PORT\n";
        return 2;
    }
    o.host = server.substr(0, colon);
    try {
        // stoul throws when the text does not start with a number, as with "host:", which leaves
        // it empty.
        o.port = static_cast<uint16_t>(std::stoul(server.substr(colon + 1)));
    } catch (const std::exception&) {
        std::cerr << "orcev-load: bad port in --server\n";
        return 2;
    }
    if (locks_only)
        o.script = orcev::server::LoadScript::LockQueries;
    // Reading the token comes first, so a bad token file ends the program before it connects.
    // RunLoad's refusal of a branch without budgets is reported here too.
    try {
        if (!token_file.empty())
            o.token = orcev::rpc::ReadTokenFile(token_file);
        auto report = orcev::server::RunLoad(o);
        std::cout << orcev::server::FormatReport(report);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orcev-load: " << e.what() << "\n";
        return 1;
    }
}
