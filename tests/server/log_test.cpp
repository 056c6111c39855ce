#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "server/log.h"

namespace orcev::server {
namespace {

// Lines logged while nobody reads the log's output wait up to a bound; the
// rest are dropped, and a warning where they would have been counts them:
// every line is either written or counted.
TEST(ServerLog, AStuckOutputKeepsABoundedBacklogAndCountsWhatItDrops) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FILE* to = ::fdopen(fds[1], "w");
    ASSERT_NE(to, nullptr);
    const auto before = spdlog::default_logger();
    constexpr int kLines = 100000;
    const std::string payload(100, 'x');
    std::string got;
    std::thread reader;
    {
        ServerLog log(to);
        for (int i = 0; i < kLines; ++i) spdlog::info("line {} {}", i, payload);
        // Only now is the output read, until the log has ended.
        reader = std::thread([&] {
            char buf[1 << 16];
            ssize_t n;
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        });
    }
    spdlog::set_default_logger(before);
    std::fclose(to);
    reader.join();
    ::close(fds[0]);

    size_t written = 0;
    for (size_t at = got.find(" info line "); at != std::string::npos;
         at = got.find(" info line ", at + 1))
        ++written;
    const std::string note = " lines dropped while the log's output took nothing";
    const size_t noteAt = got.find(note);
    ASSERT_NE(noteAt, std::string::npos) << "nothing was dropped: " << got.size() << " bytes";
    const size_t countAt = got.rfind("log: ", noteAt);
    ASSERT_NE(countAt, std::string::npos);
    EXPECT_NE(got.rfind(" warning ", countAt), std::string::npos);
    const long dropped = std::stol(got.substr(countAt + 5, noteAt - countAt - 5));
    EXPECT_EQ(written + size_t(dropped), size_t(kLines));
    // The bound and the batch being written, and the pipe's own buffer.
    EXPECT_LT(got.size(), size_t(9) << 20);
    EXPECT_EQ(got.find(note, noteAt + 1), std::string::npos) << "one note for one stretch";
}

}  // namespace
}  // namespace orcev::server
