#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orcev::server {

// Parses the programs' command lines alike: --help prints the help and gives
// status 0; a usage error prints what is wrong and gives 2 (not CLI11's own
// codes). nullopt: the program goes on.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e);
        app.exit(e);
        return 2;
    }
    return std::nullopt;
}

// The same over the arguments after the program's name, last first (as
// CLI11 takes a vector).
inline std::optional<int> ParseCommandLine(CLI::App& app, std::vector<std::string>& reversed) {
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e);
        app.exit(e);
        return 2;
    }
    return std::nullopt;
}

}  // namespace orcev::server
