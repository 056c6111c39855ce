#pragma once

// The change log of a data set: one change per row, in the order the rows
// were first changed, each naming the stored row the change started from
// and the one it ends at. Rows are the data set's record ids; stored rows
// are its copy-on-write row references, opaque here. Not thread-safe: it
// belongs to one data set.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orcev {

class TChangeLog {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;  // no stored row

    struct TEntry {
        uint32_t Id;
        uint32_t Orig;  // the stored row at the last merge; kNone for an inserted row
        uint32_t Cur;   // the stored row now; kNone for a deleted row
        bool Inserted() const { return Orig == kNone; }
        bool Deleted() const { return Cur == kNone; }
    };

    // A post of row `id`, which was stored as `before` (kNone: a new row)
    // and is now stored as `after`. A row changed before keeps its original.
    void Posted(uint32_t id, uint32_t before, uint32_t after) { Change(id, before, after); }
    // A delete of row `id`, stored as `before`. A row inserted since the
    // last merge leaves no change at all.
    void Deleted(uint32_t id, uint32_t before) { Change(id, before, kNone); }

    // The live change of row `id`, or null.
    const TEntry* Find(uint32_t id) const;
    int Count() const { return live_; }
    bool Empty() const { return entries_.empty(); }
    void Clear();

    // Every live change, in the order the rows were first changed.
    template <class F>
    void ForEach(F&& visit) const {
        for (const TEntry& e : entries_)
            if (!(e.Inserted() && e.Deleted()))
                visit(e);
    }

    // "Insert ROW | Update ROW -> ROW | Delete ROW", with each stored row
    // rendered by `row`; for tests.
    std::string Render(const std::function<std::string(uint32_t stored)>& row) const;

private:
    void Change(uint32_t id, uint32_t before, uint32_t after);

    std::vector<TEntry> entries_;              // an insert later deleted stays, as no change
    std::unordered_map<uint32_t, size_t> of_;  // record id -> its live entry
    int live_ = 0;
};

}  // namespace orcev
