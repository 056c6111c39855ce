/*
 * Opens a fixed number of sessions up front and lends free ones out through leases that hand them
 * back when destroyed, the busy flags being read and written under one mutex.
 */
#include "db/pool.h"

namespace orcev::db {

Pool::Pool(const DbUrl& url, size_t size) {
    if (size == 0)
        throw EDbError("a session pool needs at least one session");
    sessions_.reserve(size);
    for (size_t i = 0; i < size; ++i) sessions_.push_back(std::make_unique<Session>(url));
    busy_.assign(size, false);
}

Pool::~Pool() = default;

Pool::Lease::~Lease() {
    if (pool_)
        pool_->GiveBack(index_);
}

Pool::Lease Pool::Acquire(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    size_t found = busy_.size();
    // Runs with the mutex held and leaves the lowest free index in found: flags true, false, false
    // give 1.
    auto free_one = [&] {
        for (size_t i = 0; i < busy_.size(); ++i)
            if (!busy_[i]) {
                found = i;
                return true;
            }
        return false;
    };
    if (!freed_.wait_for(lock, timeout, free_one))
        throw EDbError("no free database session");
    busy_[found] = true;
    return Lease(this, found);
}

void Pool::GiveBack(size_t index) {
    {
        std::lock_guard lock(mutex_);
        busy_[index] = false;
    }
    // Notifies after the unlock, so the woken thread need not wait for this one to release the
    // mutex.
    freed_.notify_one();
}

}  // namespace orcev::db
