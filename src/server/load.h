#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orcev::server {

// What the simulated desktops do.
enum class LoadScript {
    // A user's session: list the budgets of a month, open a budget's labour
    // rows, two lock queries for every row moved to, then post an extra row
    // (with the look-ups of its validation) and delete it again.
    Session,
    // Lock queries only (VerifCntGerada), as fast as the server answers.
    LockQueries,
};

struct LoadOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    int clients = 8;
    double seconds = 5;
    std::string branch = "0001";
    LoadScript script = LoadScript::Session;
    uint64_t seed = 1;
    std::string token;  // the server's shared token, when it has one
};

struct MethodStats {
    uint64_t calls = 0;
    double p50_us = 0, p99_us = 0;
};

struct LoadReport {
    double seconds = 0;
    uint64_t calls = 0;
    std::map<std::string, MethodStats> methods;
    // Error answers by "code message" and transport failures by their text.
    std::map<std::string, uint64_t> errors;
    uint64_t error_count = 0;
    double CallsPerSecond() const { return seconds > 0 ? static_cast<double>(calls) / seconds : 0; }
};

// Runs the clients, each on its own thread with its own connection, until
// the time is up. Throws orcev::Exception when the server cannot be reached
// at all.
LoadReport RunLoad(const LoadOptions& options);

// The report as the load program prints it.
std::string FormatReport(const LoadReport& report);

}  // namespace orcev::server
