#pragma once

// A fixed set of database sessions, one per server worker.
//
// Thread-safety: Acquire and the lent sessions' return may come from any
// thread; a session itself is used by one thread at a time.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "db/session.h"

namespace orcev::db {

// A fixed set of sessions to one database, opened up front. The server gives
// each worker thread its own session (at(worker)); other code borrows any
// free one with Acquire().
class Pool {
public:
    // Throws EDbError when a session cannot be opened.
    Pool(const DbUrl& url, size_t size);
    ~Pool();

    size_t size() const { return sessions_.size(); }
    Session& at(size_t index) { return *sessions_.at(index); }

    class Lease {
    public:
        Lease(Lease&& other) noexcept : pool_(other.pool_), index_(other.index_) {
            other.pool_ = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Session& operator*() const { return pool_->at(index_); }
        Session* operator->() const { return &pool_->at(index_); }

    private:
        friend class Pool;
        Lease(Pool* pool, size_t index) : pool_(pool), index_(index) {}
        Pool* pool_;
        size_t index_;
    };

    // Waits up to `timeout` for a free session; throws EDbError when none
    // came free.
    Lease Acquire(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void GiveBack(size_t index);

    std::vector<std::unique_ptr<Session>> sessions_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<bool> busy_;
};

}  // namespace orcev::db
