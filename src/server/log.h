#pragma once

// The application server's log: a line per event, "TIME LEVEL TEXT", the
// same in orcev-server and wherever its code is hosted to be measured.
// Lines are written in batches on a thread of the log's own, so that a
// line (an access line per call) costs a worker its formatting and not a
// write: a warning or an error is written at once, other lines within a
// tenth of a second; what is left is written when the log ends. While the
// output takes nothing, at most a few megabytes of lines wait; past that
// lines are dropped, and a warning in their place counts them.
//
// When the output is the journal (systemd's JOURNAL_STREAM names it), each
// line starts with its priority instead of the time, which the journal
// keeps itself.
//
// Thread-safety: one ServerLog at a time, made and ended on one thread
// while no other thread logs; lines from any thread in between.

#include <cstdio>

namespace orcev::server {

class ServerLog {
public:
    // Makes the server's log, written to `to`, the process's default log.
    explicit ServerLog(FILE* to);
    // Writes what is left; a line logged after this is written at once.
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

private:
    FILE* to_;
};

}  // namespace orcev::server
