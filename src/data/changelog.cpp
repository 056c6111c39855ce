/*
 * Folds successive posts and deletes of a row into one net change. Change does the folding, and
 * of_ leads from a record id to its live entry. An insert that is later deleted stays in entries_,
 * so live_ and of_ have to be updated together.
 */
#include "data/changelog_p.h"

namespace orcev {

void TChangeLog::Change(uint32_t id, uint32_t before, uint32_t after) {
    auto it = of_.find(id);
    if (it == of_.end()) {
        if (before == kNone && after == kNone)
            return;
        of_[id] = entries_.size();
        entries_.push_back({id, before, after});
        ++live_;
        return;
    }
    // Orig stays: a row stored as 5 and posted as 8, then 9, is logged as 5 to 9.
    TEntry& e = entries_[it->second];
    e.Cur = after;
    if (e.Inserted() && e.Deleted()) {  // inserted, then deleted: no change at all
        --live_;
        of_.erase(it);
    }
}

const TChangeLog::TEntry* TChangeLog::Find(uint32_t id) const {
    auto it = of_.find(id);
    return it == of_.end() ? nullptr : &entries_[it->second];
}

void TChangeLog::Clear() {
    entries_.clear();
    of_.clear();
    live_ = 0;
}

std::string TChangeLog::Render(const std::function<std::string(uint32_t stored)>& row) const {
    std::string out;
    ForEach([&](const TEntry& e) {
        if (!out.empty())
            out += " | ";
        if (e.Inserted())
            out += "Insert " + row(e.Cur);
        else if (e.Deleted())
            out += "Delete " + row(e.Orig);
        else
            out += "Update " + row(e.Orig) + " -> " + row(e.Cur);
    });
    return out;
}

}  // namespace orcev
