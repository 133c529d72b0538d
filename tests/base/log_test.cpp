/*
 * Checks the shape of the error log's lines. Each line is "place: message", formatted printf-style
 * and cut to kLogLineSize - 1 characters, and a caught exception is described by its type.
 * CapturedLog sinks nest, and once the last one is gone, lines fall back to stderr outside
 * Windows. Lines written by many threads each arrive whole and in each thread's own order, and an
 * exception thrown out of a CThread's Run is logged instead of escaping.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "captured_log.h"
#include "wait.h"

namespace {

using velmora_test::CapturedLog;

}  // namespace

TEST(Log, LinesNameTheirPlaceAndAreFormatted) {
    CapturedLog log;
    LogError("CSelfDB::WriteChecked", "%s: %d bytes, %s", "hqdata\\sh\\day\\SH600000_1.day", 40, "refused");
    // A null place is written as "?".
    LogError(nullptr, "no place");
    LogError("empty", "%s", "");
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], "CSelfDB::WriteChecked: hqdata\\sh\\day\\SH600000_1.day: 40 bytes, refused");
    EXPECT_EQ(log.Lines()[1], "?: no place");
    EXPECT_EQ(log.Lines()[2], "empty: ");
}

TEST(Log, LongMessagesAreCutToOneLine) {
    CapturedLog log;
    const std::string longText(5000, 'x');
    LogError("where", "%s", longText.c_str());
    ASSERT_EQ(log.Lines().size(), 1u);
    // The place is written first, so when the line is cut to one byte less than kLogLineSize it is
    // the message that loses its end.
    EXPECT_EQ(log.Lines()[0].size(), kLogLineSize - 1);
    EXPECT_EQ(log.Lines()[0].substr(0, 9), "where: xx");
    // A place name longer than the line leaves no room for the message but still logs.
    const std::string longPlace(2000, 'p');
    LogError(longPlace.c_str(), "%d", 42);
    ASSERT_EQ(log.Lines().size(), 2u);
    // The line holds only place characters: not even the ": " separator fits.
    EXPECT_EQ(log.Lines()[1], std::string(kLogLineSize - 1, 'p'));
}

TEST(Log, CaughtExceptionsAreDescribed) {
    CapturedLog log;
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        // A std::exception is described by its what() text, and the optional second argument goes
        // between the place and that description.
        LogCaughtException("Save", "a.day");
    }
    try {
        throw 7;
    } catch (...) {
        LogCaughtException("Start");
    }
    try {
        throw 2.5;
    } catch (...) {
        LogCaughtException("Parse", "http://host/x");
    }
    // Called with no exception in flight, it still writes a line that says so.
    LogCaughtException("Outside");
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0], "Save: a.day: caught disk full");
    EXPECT_EQ(log.Lines()[1], "Start: caught the integer 7");
    EXPECT_EQ(log.Lines()[2], "Parse: http://host/x: caught an exception of another type");
    EXPECT_EQ(log.Lines()[3], "Outside: no exception");
}

TEST(Log, SinksNestAndTheDefaultOutputComesBack) {
    {
        CapturedLog outer;
        {
            CapturedLog inner;
            LogError("a", "inner");
            // A line goes only to the innermost sink; once that sink is gone, the outer one
            // receives lines again.
            EXPECT_EQ(inner.Lines().size(), 1u);
        }
        LogError("a", "outer");
        ASSERT_EQ(outer.Lines().size(), 1u);
        EXPECT_EQ(outer.Lines()[0], "a: outer");
    }
#ifndef _WIN32
    testing::internal::CaptureStderr();
    LogError("native", "to stderr %d", 1);
    // With no sink left, the line goes to stderr with a "velmora: " prefix and a line feed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "velmora: native: to stderr 1\n");
#endif
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
    CapturedLog log;
    const int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) LogError("worker", "thread %d line %d %s", t, i, "end");
        });
    for (std::thread& th : threads) th.join();
    ASSERT_EQ(log.Lines().size(), size_t(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : log.Lines()) {
        int t = -1, i = -1;
        char end[8] = {0};
        // All three fields must match; a line mixed from two threads would fail this pattern or
        // break the order check below.
        ASSERT_EQ(std::sscanf(line.c_str(), "worker: thread %d line %d %7s", &t, &i, end), 3) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_STREQ(end, "end");
        // Each thread's lines keep their order.
        EXPECT_EQ(i, next[size_t(t)]++) << line;
    }
}

namespace {

// Run always throws; OnExit still setting exited shows that the thread finished its exit path
// after the exception.
class Thrower : public CThread {
public:
    ~Thrower() override { Stop(); }
    void Run() override { throw std::runtime_error("bad reply"); }
    void OnExit() override { exited.store(true); }
    std::atomic<bool> exited{false};
};

}  // namespace

TEST(Log, AThreadsContainedExceptionLeavesATrace) {
    CapturedLog log;
    Thrower t;
    ASSERT_NE(t.Start(), nullptr);
    // Waits on exited instead of sleeping for a fixed time.
    ASSERT_TRUE(velmora_test::WaitUntil([&] { return t.exited.load(); }));
    t.Stop();
    ASSERT_EQ(log.Lines().size(), 1u);
    // The exception is caught inside CThread and logged under the place "CThread::Run".
    EXPECT_EQ(log.Lines()[0], "CThread::Run: caught bad reply");
}
