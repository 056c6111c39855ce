#pragma once

// A log line that may come in floods (a database outage fails every call;
// a client outside sends thousands of calls with a wrong token): the first
// of a text is logged, then the same text is only counted for an interval,
// and the next one after it is logged with how many were folded. Nobody
// can fill the disk from outside by repeating a refused request.
//
// Thread-safety: Log from any thread.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orcev::rpc {

class FoldedLog {
public:
    enum class Level { Warning, Error };

    FoldedLog(Level level, std::chrono::seconds interval) : level_(level), interval_(interval) {}

    void Log(const std::string& text);

private:
    struct Seen {
        std::chrono::steady_clock::time_point since;
        size_t folded;
    };
    Level level_;
    std::chrono::seconds interval_;
    std::mutex mutex_;
    std::unordered_map<std::string, Seen> seen_;
};

}  // namespace orcev::rpc
