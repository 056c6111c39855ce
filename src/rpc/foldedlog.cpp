/*
 * Decides under the lock whether a text is written or only counted, and writes after releasing it,
 * so slow log output does not hold other callers at the mutex.
 */
#include "rpc/foldedlog.h"

#include <spdlog/spdlog.h>

namespace orcev::rpc {

void FoldedLog::Log(const std::string& text) {
    auto now = std::chrono::steady_clock::now();
    size_t folded = 0;
    {
        std::lock_guard lock(mutex_);
        // Bounds the memory when texts keep differing; counts not yet reported are lost with the
        // entries.
        if (seen_.size() > 1000)
            seen_.clear();
        auto [it, first] = seen_.try_emplace(text, Seen{now, 0});
        // With a 10 s interval, calls at 0, 3, 9 and 12 s log at 0 and at 12, the latter with 2
        // folded.
        if (!first && now - it->second.since < interval_) {
            ++it->second.folded;
            return;
        }
        folded = it->second.folded;
        it->second = Seen{now, 0};
    }
    auto level = level_ == Level::Error ? spdlog::level::err : spdlog::level::warn;
    if (folded > 0)
        spdlog::log(level, "{} (and {} more like it in the {} s before)", text, folded,
                    interval_.count());
    else
        spdlog::log(level, "{}", text);
}

}  // namespace orcev::rpc
