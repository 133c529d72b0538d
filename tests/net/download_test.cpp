// The task queue, the workers, synchronous downloads and stopping, against the fixture service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/inflate.h"
#include "base/text.h"
#include "captured_log.h"
#include "net/download.h"
#include "net/httpclient.h"
#include "fixture_suite.h"
#include "test_files.h"
#include "test_servers.h"
#include "wait.h"

#ifdef _WIN32
#include <process.h>
// Process ids keep scratch directories of test programs running at the same time apart; Windows
// takes `_getpid` from `<process.h>`.
#define VELMORA_GETPID _getpid
#else
#include <sys/stat.h>
#include <unistd.h>
// Elsewhere the POSIX `getpid` from `<unistd.h>` serves the same use.
#define VELMORA_GETPID getpid
#endif

using velmora_test::FixtureProcess;
using velmora_test::RawExchange;
using velmora_test::ScriptServer;

namespace {

// A steady clock, so the time bounds checked below cannot be upset by changes to the wall clock.
typedef std::chrono::steady_clock Clock;

// Elapsed seconds as a double, so a wait of 1500 ms reads 1.5; the stop and exit bounds compare
// against it.
double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Builds the bytes that the tests compare against what `/__static/<n>` returns, for any length
// `n`.
std::string StaticBody(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Only the offset within each 65536-byte block counts, so byte 65536 equals byte 0 and the
        // pattern repeats.
        size_t k = i % 65536;
        // Seven times the offset plus its high byte, keeping the low eight bits: k=37 gives 259,
        // stored as 3; k=256 gives 1792+1=1793, stored as 1.
        out[i] = static_cast<char>((k * 7 + (k >> 8)) & 0xFF);
    }
    return out;
}

using velmora_test::ReadTestFile;
using velmora_test::WriteTestFile;

// Unpacks a gzip body with `InflateBuffer`, which reports success as 0. Any failure yields an
// empty string, so callers check a known size rather than trusting emptiness.
std::string Inflate(const std::string& body) {
    unsigned char* out = nullptr;
    size_t length = 0;
    std::string text;
    // The text is filled only on success; otherwise it stays empty.
    if (InflateBuffer(body.data(), body.size(), &out, &length, true) == 0) text.assign(reinterpret_cast<char*>(out), length);
    // Freed on both paths; `out` starts null, so freeing it when nothing was allocated does
    // nothing.
    std::free(out);
    return text;
}

// Callbacks and task ends, collected from the worker threads.
struct Recorder {
    // One callback as it arrived: the key, the path and a copy of the data bytes, kept after the
    // callback returns.
    struct Call {
        std::string key, path, data;
    };
    // Guards `calls`, `ends` and `fileAtCallback`. The tests read them under this lock, or only
    // after `Stop` or a finished wait means no worker writes any more.
    std::mutex lock;
    // Notified on every callback and every task end; `WaitEnds` sleeps on it.
    std::condition_variable changed;
    std::vector<Call> calls;
    // Copies of the tasks passed to the manager's observer, in the order they ended.
    std::vector<DownloadTask> ends;
    // Overwritten by each callback, so it holds the file as the latest callback read it.
    std::string fileAtCallback;  // the saved file as the callback found it

    // Matches the download callback signature. The saved file is read before the lock is taken, so
    // the file read never holds up other threads. The last parameter is unused.
    static void Callback(const char* key, const char* path, void* context, const void* data, int size, int) {
        Recorder* r = static_cast<Recorder*>(context);
        // Reading the file inside the callback is what lets a test prove the file was complete
        // before the callback ran.
        std::string file = ReadTestFile(path);
        std::lock_guard<std::mutex> hold(r->lock);
        r->calls.push_back({key, path, std::string(static_cast<const char*>(data), static_cast<size_t>(size))});
        r->fileAtCallback = file;
        r->changed.notify_all();
    }
    // Installed through `SetTaskObserver`; it runs on whichever thread ended the task.
    void End(const DownloadTask& t) {
        std::lock_guard<std::mutex> hold(lock);
        ends.push_back(t);
        changed.notify_all();
    }
    // Returns false after the timeout, e.g. 20 seconds is 20000 ms. The predicate also covers ends
    // recorded before the wait began, and spurious wakeups.
    bool WaitEnds(size_t n, double seconds = 20) {
        std::unique_lock<std::mutex> hold(lock);
        // The int conversion drops fractions of a millisecond; 0.0005 s would become a wait of 0
        // ms.
        return changed.wait_for(hold, std::chrono::milliseconds(static_cast<int>(seconds * 1000)),
                                [&] { return ends.size() >= n; });
    }
    // Returns the first call with the key, or null. The pointer into `calls` lasts only until the
    // vector grows or is cleared. It reads without the lock, so tests call it after `Stop`.
    const Call* Find(const std::string& key) {
        for (const Call& c : calls)
            if (c.key == key) return &c;
        return nullptr;
    }
    // State of the first end recorded for the URL, or -1 when that URL never ended.
    int EndState(const std::string& url) {
        for (const DownloadTask& t : ends)
            if (t.url == url) return t.state;
        return -1;
    }
};

// A temporary directory per test process for saved downloads; the destructor deletes the files it
// lists but leaves the directory itself.
class Scratch {
public:
    Scratch() {
        // The process id in the name keeps concurrent test programs out of each other's files.
        m_dir = testing::TempDir() + "velmora_dl_" + std::to_string(VELMORA_GETPID());
#ifdef _WIN32
        // The result is not checked: a directory left by an earlier run with the same id is simply
        // reused.
        CreateDirectoryA(m_dir.c_str(), nullptr);
        // A trailing separator lets `Path` append a bare file name.
        m_dir += "\\";
#else
        mkdir(m_dir.c_str(), 0755);
        m_dir += "/";
#endif
    }
    // Only entries listed with `kListFiles` are removed, so a failed download must leave no stray
    // files for this cleanup to work.
    ~Scratch() {
        std::vector<std::string> names;
        ListDirectory(m_dir.c_str(), names, kListFiles);
        for (const std::string& n : names) std::remove((m_dir + n).c_str());
    }
    std::string Path(const std::string& name) const { return m_dir + name; }
    // Sorted, so a comparison with an expected list does not depend on the platform's listing
    // order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        ListDirectory(m_dir.c_str(), names, kListFiles);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_dir;
};

class DownloadTest : public velmora_test::FixtureSuite<7> {
protected:
    // Every test in this suite calls `NeedFixture` before it runs.
    void SetUp() override { NeedFixture(); }
    // The body as the fixture sends it, fetched without the manager.
    static std::string Raw(const std::string& path) {
        // Fetches straight through `HttpClient`, bypassing the manager, to get the body as the
        // fixture sends it (a gzip body stays packed). An empty string means the fetch failed.
        HttpClient client;
        CMemoryStream s;
        // Any download failure is reported as an empty body, so callers assert a size or
        // emptiness.
        if (!client.Download(Url(path).c_str(), &s, nullptr, 0, nullptr)) return std::string();
        return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetSize()));
    }

};
// A one-step script with a complete reply whose `Content-Length` matches the body and whose
// connection closes after it; `Reply("good")` sends "Content-Length: 4".
ScriptServer::Script Reply(const std::string& body) {
    return {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body, 0}};
}

// A body with the gzip magic that does not unpack.
const std::string kCorruptGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage that is no deflate stream", 44);

}  // namespace

// Duplicate URLs are refused whatever their letter case, and a front insertion puts a task before
// older ones. Traced: a (front into an empty queue), then b, then c to the front, then d gives
// c,a,b,d. The re-added c goes to the back, so the pops read c,a,b,d,c.
TEST(TaskQueue, DuplicatesFrontInsertionAndClear) {
    CTaskQueue q;
    EXPECT_TRUE(q.IsEmpty());
    struct Case {
        const char* url;
        bool front;
        bool added;
    } cases[] = {
        {"http://h/a.day", true, true},   // front into an empty queue appends
        {"http://h/a.day", false, false}, // the same URL again
        {"HTTP://H/A.DAY", true, false},  // in any letter case
        {"http://h/b.day", false, true},
        {"http://h/c.day", true, true},
        {"http://h/C.DAY", false, false},
        {"http://h/d.day", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(q.AddTask(c.url, "k", "p", nullptr, nullptr, c.front, false, true), c.added) << c.url;
    EXPECT_TRUE(q.HasUrl("http://H/b.Day"));
    EXPECT_FALSE(q.HasUrl("http://h/e.day"));
    // Four of the seven adds were accepted: a, b, c and d.
    EXPECT_EQ(q.GetCount(), 4);

    std::vector<std::string> order;
    DownloadTask t;
    // The first task out is c, the one added at the front.
    ASSERT_TRUE(q.PopTask(t));
    order.push_back(t.url);
    EXPECT_EQ(t.state, DownloadTask::kRunning);
    EXPECT_TRUE(t.gzip);
    EXPECT_FALSE(t.save);
    // Popping removes the URL from the duplicate index, although the task itself is only now
    // running.
    EXPECT_FALSE(q.HasUrl(t.url));  // taken: it may be queued again (a worker's take is refused; below)
    // The same URL, just taken, is accepted again and goes to the back.
    EXPECT_TRUE(q.AddTask(t.url, "k", "p", nullptr, nullptr, false, false, false));
    while (q.PopTask(t)) order.push_back(t.url);
    EXPECT_EQ(order, (std::vector<std::string>{"http://h/c.day", "http://h/a.day", "http://h/b.day", "http://h/d.day",
                                               "http://h/c.day"}));
    q.OnTaskDone(t);
    EXPECT_EQ(q.GetCount(), 4);

    q.AddTask("http://h/x", "", "", nullptr, nullptr, false, false, false);
    q.AddTask("http://h/y", "", "", nullptr, nullptr, false, false, false);
    std::vector<DownloadTask> dropped;
    // `Clear` returns how many tasks it dropped and hands them back in queue order. They were
    // never taken, so their state is still `kQueued`.
    EXPECT_EQ(q.Clear(&dropped), 2u);
    EXPECT_TRUE(q.IsEmpty());
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].url, "http://h/x");
    EXPECT_EQ(dropped[1].state, DownloadTask::kQueued);
}

// The URL index against sequences of queue operations: after each step the duplicate rule holds
// and the index matches the list.
TEST(TaskQueue, IndexFollowsEveryChangeTable) {
    enum Kind { kAdd, kPush, kPop, kWaitPop, kHas, kClear };
    struct Step {
        Kind kind;
        const char* url;  // the URL (kAdd, kPush, kHas), the one expected out (kPop, kWaitPop)
        int expect;       // kAdd, kHas: 1 true, 0 false; kClear: the count dropped
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a task taken may be queued again",
         {{kAdd, "http://h/a", 1}, {kPop, "http://h/a", 0}, {kHas, "HTTP://H/A", 0}, {kAdd, "HTTP://H/A", 1},
          {kHas, "http://h/a", 1}, {kAdd, "http://h/a", 0}}},
        {"a URL pushed twice stays queued until both are taken",
         {{kPush, "http://h/a", 0}, {kPush, "http://H/a", 0}, {kPop, "http://h/a", 0}, {kHas, "http://h/a", 1},
          {kAdd, "http://h/A", 0}, {kPop, "http://H/a", 0}, {kHas, "http://h/a", 0}, {kAdd, "http://h/A", 1}}},
        {"emptying the queue empties the index",
         {{kAdd, "http://h/a", 1}, {kAdd, "http://h/b", 1}, {kClear, nullptr, 2}, {kHas, "http://h/a", 0},
          {kAdd, "http://h/b", 1}, {kAdd, "http://h/a", 1}, {kPop, "http://h/b", 0}}},
        {"a worker's wait takes the task out of the index",
         {{kAdd, "http://h/a", 1}, {kAdd, "http://h/b", 1}, {kWaitPop, "http://h/a", 0}, {kHas, "http://h/a", 0},
          {kHas, "http://h/B", 1}, {kAdd, "http://h/a", 1}}},
        {"GBK trail bytes compare exactly, ASCII letters without case",
         {{kAdd, "http://h/\xB0\x41.day", 1}, {kHas, "http://h/\xB0\x61.day", 0}, {kAdd, "http://h/\xB0\x61.day", 1},
          {kAdd, "HTTP://H/\xB0\x41.DAY", 0}, {kHas, "http://H/\xB0\x61.DAY", 1}, {kPop, "http://h/\xB0\x41.day", 0},
          {kHas, "http://h/\xB0\x41.day", 0}}},
        {"a lead byte at the end, a letter after a whole character",
         {{kAdd, "http://h/x\xB0", 1}, {kHas, "HTTP://H/X\xB0", 1}, {kAdd, "http://h/\xB0\xA1Q", 1},
          {kHas, "http://h/\xB0\xA1q", 1}}},
    };
    // A fresh queue per case, so one case's index state never carries into the next.
    for (const Case& c : cases) {
        CTaskQueue q;
        // Never set; in these cases a task is always queued when `kWaitPop` runs, so the wait
        // returns at once.
        std::atomic<bool> stop{false};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& st = c.steps[i];
            // A default task for each step; `kPush` fills in only its URL.
            DownloadTask t;
            switch (st.kind) {
            case kAdd:
                EXPECT_EQ(q.AddTask(st.url, "", "", nullptr, nullptr, false, false, false), st.expect == 1) << c.name << " " << i;
                break;
            case kPush:
                t.url = st.url;
                q.PushTask(t, false);
                break;
            case kPop:
            case kWaitPop:
                // `ASSERT` ends the test on a failed pop, because `t` would hold no task to
                // compare.
                ASSERT_TRUE(st.kind == kPop ? q.PopTask(t) : q.WaitPopTask(t, stop)) << c.name << " " << i;
                EXPECT_EQ(t.url, st.url) << c.name << " " << i;
                EXPECT_EQ(t.state, DownloadTask::kRunning) << c.name << " " << i;
                break;
            case kHas:
                EXPECT_EQ(q.HasUrl(st.url), st.expect == 1) << c.name << " " << i;
                break;
            case kClear:
                EXPECT_EQ(q.Clear(nullptr), static_cast<size_t>(st.expect)) << c.name << " " << i;
                break;
            }
            // The index is checked after every step, not only at the end of a case, so the step
            // that breaks it is the one reported.
            EXPECT_TRUE(q.IndexIsConsistent()) << c.name << " " << i;
        }
    }
}

// Random operations against a plain list compared with GbkCompareNoCase, the rule the index stands for.
TEST(TaskQueue, IndexAgreesWithAPlainScan) {
    // A small fixed set, so random picks collide often and duplicate refusal is exercised. It
    // mixes ASCII letters with multi-byte characters and a lone lead byte at the end.
    const char* names[] = {"http://h/a.day", "http://h/B.min", "http://h/\xB0\x41", "http://h/\xB0\x61",
                           "http://h/\xD6\xD0z", "http://h/x\xB0", "http://h/a.DAY?q=1", "http://h/"};
    // A fixed seed makes a failing sequence repeat exactly.
    std::mt19937 rng(99);
    // Flips the case of single-byte ASCII letters at random, e.g. "a.day" may become "A.dAy", so
    // the index is queried with case variants.
    auto variant = [&](const char* name) {
        std::string url = name;
        // Steps by `GbkCharLength`, so a byte inside a two-byte character is never flipped even
        // when it looks like a letter.
        for (size_t i = 0; i < url.size(); i += GbkCharLength(url.c_str() + i)) {
            if (GbkCharLength(url.c_str() + i) == 1 && std::isalpha(static_cast<unsigned char>(url[i])) && rng() % 2)
                url[i] = static_cast<char>(url[i] ^ 0x20);
        }
        return url;
    };
    CTaskQueue q;
    // A plain list standing for the queue, with the front element first.
    std::vector<std::string> model;  // front first
    // A linear scan with `GbkCompareNoCase`, giving the answer the index is meant to reproduce.
    auto modelHas = [&](const std::string& url) {
        for (const std::string& m : model)
            if (GbkCompareNoCase(m.c_str(), url.c_str()) == 0) return true;
        return false;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string url = variant(names[rng() % 8]);
        bool front = rng() % 3 == 0;
        unsigned op = rng() % 100;
        // Split of the 100 outcomes: 45% `AddTask`, 5% `PushTask`, 35% pops, 14% `HasUrl` and 1%
        // `Clear`.
        if (op < 45) {
            bool expect = !modelHas(url);
            ASSERT_EQ(q.AddTask(url, "", "", nullptr, nullptr, front, false, false), expect) << i << " " << url;
            if (expect) {
                // A front insertion into an empty list is the same as an append, as the first test
                // shows, so both branches give one element there.
                if (front && !model.empty()) model.insert(model.begin(), url);
                else model.push_back(url);
            }
        } else if (op < 50) {
            DownloadTask t;
            t.url = url;
            // `PushTask` skips the duplicate check, so the model may hold repeats. A URL then
            // stays "had" until every copy is taken.
            q.PushTask(t, front);
            if (front && !model.empty()) model.insert(model.begin(), url);
            else model.push_back(url);
        } else if (op < 85) {
            DownloadTask t;
            // A pop must succeed exactly when the model is non-empty, and must give the model's
            // front URL.
            ASSERT_EQ(q.PopTask(t), !model.empty()) << i;
            if (!model.empty()) {
                ASSERT_EQ(t.url, model.front()) << i;
                model.erase(model.begin());
            }
        } else if (op < 99) {
            ASSERT_EQ(q.HasUrl(url), modelHas(url)) << i << " " << url;
        } else {
            ASSERT_EQ(q.Clear(nullptr), model.size()) << i;
            model.clear();
        }
        // The full consistency check runs every 97 operations and at the end, rather than after
        // all 20000.
        if (i % 97 == 0) {
            ASSERT_TRUE(q.IndexIsConsistent()) << i;
        }
    }
    EXPECT_TRUE(q.IndexIsConsistent());
}

// A program that started the download manager and returns from main without freeing it exits
// promptly: its workers are stopped before the process-wide queue they wait on is destroyed.
TEST(DownloadManagerExit, ReturningFromMainWithoutFreeingExits) {
    ScriptServer silent;
    // The script's single step has empty bytes, so no reply content is sent.
    ASSERT_TRUE(silent.Start({{{"", 0}}}, true));
    const std::string port = std::to_string(silent.Port());
    const struct {
        const char* manager;
        std::string port;
    } cases[] = {{"services", port}, {"services", "0"}, {"own", port}, {"own", "0"}};
    for (const auto& c : cases) {
        int code = -1;
        auto t0 = Clock::now();
        // `RunProgram` waits at most 20000 ms and reports false when the child is still running at
        // that point.
        ASSERT_TRUE(velmora_test::RunProgram(NET_EXIT_CHILD, {c.manager, c.port}, 20000, &code))
            << c.manager << " " << c.port << ": still running after 20 s";
        EXPECT_EQ(code, 0) << c.manager << " " << c.port;
        // A prompt exit means well under the 20-second kill: 10 seconds at most.
        EXPECT_LT(Since(t0), 10.0) << c.manager << " " << c.port;
    }
}

// One default-sized pool runs seven tasks plus a quiet one. A gzip reply is unpacked, plain and
// binary bodies pass unchanged, and the 404, cut and corrupt replies end as failed with no
// callback.
TEST_F(DownloadTest, WorkerTable) {
    ScriptServer corrupt;
    ASSERT_TRUE(corrupt.Start({Reply(kCorruptGzip)}));
    // The reference body is the raw gzip inflated locally. The asserted size of 8314 bytes stops
    // the test here if inflation failed and returned empty.
    std::string minute = Inflate(Raw("/hqdatagzip/min/sh/600000.min"));
    ASSERT_EQ(minute.size(), 8314u);
    // This body is not gzip, yet its case asks for gzip; the worker must hand it over unchanged.
    std::string ticks = Raw("/hqdatagzip/fenbi/sh600000.fbs");
    ASSERT_FALSE(ticks.empty());
    struct Case {
        std::string key, url;
        bool gzip;
        bool called;
        std::string data;
    } cases[] = {
        {"gzip inflated", Url("/hqdatagzip/min/sh/600000.min"), true, true, minute},
        {"plain as is", Url("/hqdatagzip/fenbi/sh600000.fbs"), true, true, ticks},
        {"binary as is", Url("/__static/70000"), true, true, StaticBody(70000)},
        {"no gzip asked", Url("/__static/300?g=0"), false, true, StaticBody(300)},
        {"404", Url("/__static/300?mode=404"), true, false, ""},
        {"cut", Url("/__static/300?mode=cut"), true, false, ""},
        {"corrupt gzip", corrupt.Url("/min.gz"), true, false, ""},
    };
    Recorder rec;
    CTaskQueue queue;
    DownloadManager manager(&queue);
    // Records every task end, including failures and the quiet task; observers run on worker
    // threads, hence `Recorder`'s lock.
    manager.SetTaskObserver([&](const DownloadTask& t) { rec.End(t); });
    for (const Case& c : cases)
        ASSERT_TRUE(manager.AddTask(c.url.c_str(), c.key.c_str(), "", Recorder::Callback, &rec, false, c.gzip));
    // Neither callback nor save: fetched and dropped.
    std::string quiet = Url("/__static/20?quiet=1");
    // The quiet task has no callback and no save path; the test only expects it to end as `kDone`.
    ASSERT_TRUE(manager.AddTask(quiet.c_str(), "quiet", "", nullptr, nullptr, false, true));
    // With no argument, the pool limit is the default worker count, checked on the next line.
    ASSERT_TRUE(manager.Start());
    EXPECT_EQ(manager.GetWorkerLimit(), DownloadManager::DefaultWorkerCount());
    // Seven cases plus the quiet task give eight ends to wait for.
    ASSERT_TRUE(rec.WaitEnds(sizeof(cases) / sizeof(cases[0]) + 1));
    // Stopping first means no worker writes to `rec` while the checks below read it without the
    // lock.
    manager.Stop();
    EXPECT_EQ(rec.EndState(quiet), DownloadTask::kDone);
    for (const Case& c : cases) {
        const Recorder::Call* call = rec.Find(c.key);
        EXPECT_EQ(call != nullptr, c.called) << c.key;
        EXPECT_EQ(rec.EndState(c.url), c.called ? DownloadTask::kDone : DownloadTask::kFailed) << c.key;
        if (call) {
            EXPECT_TRUE(call->data == c.data) << c.key << ": " << call->data.size() << " bytes";
        }
    }
    // Only the four successful cases call back: gzip inflated, plain, binary and the one with no
    // gzip asked.
    EXPECT_EQ(rec.calls.size(), 4u);
    EXPECT_EQ(queue.GetCount(), 0);
}

// A URL is asked once at a time: while a worker fetches it (a slow reply, and the refresh asks
// again every ten seconds) it is refused, so copies never take every worker; once it ends it may
// be asked again.
TEST_F(DownloadTest, AUrlBeingFetchedIsNotQueuedAgainUntilItEnds) {
    Recorder rec;
    CTaskQueue queue;
    DownloadManager manager(&queue);
    manager.SetTaskObserver([&](const DownloadTask& t) { rec.End(t); });
    // A single worker, so the slow fetch blocks it and the second task must wait in the queue.
    ASSERT_TRUE(manager.Start(1));
    // The reply holds its last bytes until the server stops: the first fetch runs until then.
    ScriptServer slow;
    // `Content-Length` says 4 but only "ab" is sent, so the fetch waits for bytes that never come.
    ASSERT_TRUE(slow.Start({{{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab", 0}}}, true));
    const std::string url = slow.Url("/slow");
    ASSERT_TRUE(manager.AddTask(url.c_str(), "first", "", Recorder::Callback, &rec, false, false));
    std::string other = Url("/__static/11");
    ASSERT_TRUE(manager.AddTask(other.c_str(), "waits", "", Recorder::Callback, &rec, false, false));
    // A duplicate of a queued URL is refused even when it asks for the front.
    EXPECT_FALSE(manager.AddTask(other.c_str(), "dup", "", Recorder::Callback, &rec, true, false));
    // The server has seen the request, so the worker has taken the slow task.
    ASSERT_TRUE(velmora_test::WaitUntil([&] { return slow.Requests().size() == 1; }));
    // The running URL is out of the queue's index, yet the add on the next lines is still refused:
    // the manager also refuses URLs that are being fetched.
    EXPECT_FALSE(queue.HasUrl(url));
    EXPECT_TRUE(queue.HasUrl(other));  // the one worker is busy with the first
    EXPECT_FALSE(manager.AddTask(url.c_str(), "copy", "", Recorder::Callback, &rec, true, false));
    // Stopping the server leaves the body two bytes short, so the first task fails.
    slow.Stop();  // the first ends, cut short
    // The two ends are the cut-short first task and "waits".
    ASSERT_TRUE(rec.WaitEnds(2));
    // Once its task has ended, the same URL is accepted again.
    ASSERT_TRUE(manager.AddTask(url.c_str(), "again", "", Recorder::Callback, &rec, false, false));
    ASSERT_TRUE(rec.WaitEnds(3));
    manager.Stop();
    EXPECT_EQ(rec.EndState(url), DownloadTask::kFailed);  // the server is gone for the second too
    // Both fetches of the slow URL failed, so only "waits" called back.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].key, "waits");
}

// `DownloadNow` fetches on the calling thread and returns the result. A gzip body is unpacked,
// written over the target and only then passed to the callback. Failures leave the old file as it
// was.
TEST_F(DownloadTest, DownloadNowSavesThenCallsBack) {
    Scratch dir;
    ScriptServer corrupt;
    ASSERT_TRUE(corrupt.Start({Reply(kCorruptGzip)}));
    std::string minute = Inflate(Raw("/hqdatagzip/min/sh/600000.min"));
    CTaskQueue queue;
    DownloadManager manager(&queue);
    Recorder rec;

    std::string target = dir.Path("600000.min");
    // Pre-existing content that the download must replace completely.
    WriteTestFile(target, "old");
    ASSERT_TRUE(manager.DownloadNow(Url("/hqdatagzip/min/sh/600000.min").c_str(), "600000", target.c_str(),
                                    Recorder::Callback, &rec, false, true, true));
    EXPECT_TRUE(ReadTestFile(target) == minute);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(rec.calls[0].data == minute);
    // `fileAtCallback` was read inside the callback, so equality proves the file was fully written
    // before the callback ran.
    EXPECT_TRUE(rec.fileAtCallback == minute);  // the file was complete before the callback
    EXPECT_EQ(rec.calls[0].path, target);

    // A million-byte binary body saved with no callback, compared byte for byte with `StaticBody`.
    std::string big = dir.Path("big.bin");
    ASSERT_TRUE(manager.DownloadNow(Url("/__static/1000000").c_str(), "", big.c_str(), nullptr, nullptr, false, true,
                                    false));
    EXPECT_TRUE(ReadTestFile(big) == StaticBody(1000000));

    // Failures keep the good file and leave nothing behind.
    struct Failure {
        std::string url, path;
    } failures[] = {
        {corrupt.Url("/x.gz"), target},
        {Url("/__static/10?mode=404"), target},
        {Url("/__static/10?mode=empty"), target},
        {Url("/__static/10"), dir.Path("no-such-folder") + "/x.min"},
    };
    // Each failure returns false and leaves the good file untouched. The last one fails only at
    // saving, because its folder does not exist.
    for (const Failure& f : failures) {
        EXPECT_FALSE(manager.DownloadNow(f.url.c_str(), "f", f.path.c_str(), Recorder::Callback, &rec, false, true, true))
            << f.url;
        EXPECT_TRUE(ReadTestFile(target) == minute) << f.url;
    }
    // Still the one callback from the first download; no failure called back.
    EXPECT_EQ(rec.calls.size(), 1u);
    // Only the two good files remain, so no failed download left a partial or temporary file in
    // the folder.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"600000.min", "big.bin"}));

    // Requeue: the failed task waits at the front of the queue and the result is true.
    queue.AddTask("http://h/queued", "", "", nullptr, nullptr, false, false, false);
    // The fixture answers this URL with a 500.
    std::string failing = Url("/__static/10?mode=500");
    // With requeue asked, a failed synchronous download returns true because the task is kept for
    // later.
    EXPECT_TRUE(manager.DownloadNow(failing.c_str(), "r", "", nullptr, nullptr, true, false, true));
    DownloadTask t;
    // The task queued earlier sits at the back, and the requeued failure pops before it, so it
    // went to the front.
    ASSERT_TRUE(queue.PopTask(t));
    EXPECT_EQ(t.url, failing);
    EXPECT_TRUE(t.gzip);
}

// A reply that arrives but never unpacks is said once too, while it keeps coming so: the request's
// own success in between is not the download's. A failure of another kind, or a download that
// came through, makes the next one said again.
TEST_F(DownloadTest, AFailureRepeatedIsSaidOnceUntilItChangesOrTheFileComesThrough) {
    // Traced: the first corrupt reply is logged and two repeats are not. The 404 is a new kind and
    // is logged once; the corrupt reply after it is logged again. The good download resets this,
    // so the final corrupt reply is logged again.
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string corrupt = Reply(kCorruptGzip)[0].bytes;
    const std::string good = Reply("good")[0].bytes;
    struct Step {
        const std::string& reply;
        const char* said;  // the start of the one line expected, or null for none
    } steps[] = {
        {corrupt, "DownloadContext: "}, {corrupt, nullptr}, {corrupt, nullptr},
        {notFound, "HttpClient::Download: "}, {notFound, nullptr},
        {corrupt, "DownloadContext: "}, {corrupt, nullptr},
        {good, nullptr}, {corrupt, "DownloadContext: "},
    };
    // The server is given one script per step, in step order, to match the sequence of
    // `DownloadNow` calls below.
    std::vector<ScriptServer::Script> scripts;
    for (const Step& s : steps) scripts.push_back({{s.reply, 0}});
    ScriptServer server;
    ASSERT_TRUE(server.Start(scripts));
    const std::string url = server.Url("/sh/min/600000.min");
    CTaskQueue queue;
    DownloadManager manager(&queue);
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        // A log capture per step, so `lines` holds only what this step wrote.
        velmora_test::CapturedLog log;
        // Only the good reply succeeds. Steps hold references, so the reply is identified by
        // address.
        EXPECT_EQ(manager.DownloadNow(url.c_str(), "m", "", nullptr, nullptr, false, false, true), &s.reply == &good)
            << i;
        const std::vector<std::string>& lines = log.Lines();
        if (!s.said) {
            EXPECT_TRUE(lines.empty()) << i << ": " << (lines.empty() ? "" : lines[0]);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << i;
        // `rfind` at position 0 is a starts-with test: the line must begin with the expected
        // prefix, the URL and ": ".
        EXPECT_EQ(lines[0].rfind(s.said + url + ": ", 0), 0u) << i << ": " << lines[0];
    }
}

// Six threads each make eight synchronous downloads. The key carries the expected size, so each
// callback checks that it got its own body and not another thread's.
TEST_F(DownloadTest, ConcurrentDownloadNowCallsKeepTheirOwnData) {
    CTaskQueue queue;
    DownloadManager manager(&queue);
    struct Check {
        std::atomic<int> good{0}, bad{0};
        static void Callback(const char* key, const char*, void* context, const void* data, int size, int) {
            Check* c = static_cast<Check*>(context);
            size_t n = static_cast<size_t>(std::atoi(key));
            // A callback passes only if both the size and every byte match `StaticBody` for the
            // size named in its key.
            bool same = static_cast<size_t>(size) == n && std::memcmp(data, StaticBody(n).data(), n) == 0;
            (same ? c->good : c->bad)++;
        }
    } check;
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            for (int j = 0; j < 8; ++j) {
                // Sizes are distinct across all 48 calls: j adds at most 91, far below the 7919
                // step per thread; e.g. i=1, j=2 gives 8945.
                size_t n = 1000 + static_cast<size_t>(i) * 7919 + static_cast<size_t>(j) * 13;
                // The thread index in the query also keeps the URLs of different threads apart.
                std::string url = Url("/__static/" + std::to_string(n) + "?t=" + std::to_string(i));
                if (!manager.DownloadNow(url.c_str(), std::to_string(n).c_str(), "", Check::Callback, &check, false,
                                         false, true))
                    ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    // Six threads times eight calls is 48, and every one must have matched.
    EXPECT_EQ(check.good.load(), 48);
    EXPECT_EQ(check.bad.load(), 0);
}

TEST_F(DownloadTest, StopCancelsDropsTheQueueAndRestarts) {
    Recorder rec;
    CTaskQueue queue;
    DownloadManager manager(&queue);
    manager.SetTaskObserver([&](const DownloadTask& t) { rec.End(t); });
    // Two workers take two of the six held tasks; the other four stay queued.
    ASSERT_TRUE(manager.Start(2));
    std::vector<std::string> urls;
    for (int i = 0; i < 6; ++i) {
        // Every task is held by the fixture for far longer than the 5 seconds allowed for `Stop`,
        // so the stop must cut the running ones short.
        urls.push_back(Url("/__static/10?mode=silent&hold=20000&i=" + std::to_string(i)));
        ASSERT_TRUE(manager.AddTask(urls.back().c_str(), "old", "", Recorder::Callback, &rec, false, false));
    }
    // Waits until the second URL has been taken, meaning both workers are busy. The result is not
    // asserted.
    velmora_test::WaitUntil([&] { return queue.GetCount() == 0 || !queue.HasUrl(urls[1]); });
    // A synchronous download in progress is cancelled too.
    bool nowResult = true;
    // A random number makes this path unique, so `WaitForRequest` matches this request alone.
    const std::string nowPath = "/__static/10?mode=silent&hold=20000&now=" + std::to_string(std::rand());
    std::thread now([&] {
        nowResult = manager.DownloadNow(Url(nowPath).c_str(), "old", "", Recorder::Callback, &rec, false, false, false);
    });
    EXPECT_TRUE(WaitForRequest(nowPath));  // the synchronous download under way
    auto t0 = Clock::now();
    // `Stop` must cancel running fetches and the synchronous download, returning within 5 seconds
    // despite the held replies.
    manager.Stop();
    EXPECT_LT(Since(t0), 5.0);
    now.join();
    // The cancelled `DownloadNow` reports failure.
    EXPECT_FALSE(nowResult);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetCount(), 0);
    {
        std::lock_guard<std::mutex> hold(rec.lock);
        EXPECT_TRUE(rec.calls.empty());
        ASSERT_EQ(rec.ends.size(), 6u);  // two cancelled while running, four dropped while queued
        int failed = 0, dropped = 0;
        // Ends not marked failed are counted as dropped: the four still queued when the stop came.
        for (const DownloadTask& t : rec.ends) (t.state == DownloadTask::kFailed ? failed : dropped)++;
        EXPECT_EQ(failed, 2);
        EXPECT_EQ(dropped, 4);
    }
    // A new start runs only new tasks.
    ASSERT_TRUE(manager.Start(2));
    ASSERT_TRUE(manager.AddTask(Url("/__static/12").c_str(), "new", "", Recorder::Callback, &rec, false, false));
    // The seventh end is the new task's.
    ASSERT_TRUE(rec.WaitEnds(7));
    manager.Stop();
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].key, "new");
}

// Workers start only while tasks wait and every started one is busy, never past the limit, and a
// stop ends every one started.
TEST_F(DownloadTest, WorkersStartOnDemandWithinTheLimit) {
    // Baseline count of running download objects, so the test can prove at the end that every
    // worker it started has gone.
    const int runningBefore = CDownloadObject::GetRunningCount();
    Recorder rec;
    CTaskQueue queue;
    DownloadManager manager(&queue);
    manager.SetTaskObserver([&](const DownloadTask& t) { rec.End(t); });
    ASSERT_TRUE(manager.Start(4));
    // Starting sets the limit but starts no worker until a task arrives.
    EXPECT_EQ(manager.GetWorkerCount(), 0);
    EXPECT_EQ(manager.GetWorkerLimit(), 4);

    // One task at a time: the one worker serves them all.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(manager.AddTask(Url("/__static/10?single=" + std::to_string(i)).c_str(), "single", "",
                                    Recorder::Callback, &rec, false, false));
        ASSERT_TRUE(rec.WaitEnds(static_cast<size_t>(i) + 1));
        // Waits for the worker to go idle before the next task, so the idle worker takes it
        // instead of a new one starting.
        ASSERT_TRUE(velmora_test::WaitUntil([&] { return queue.GetIdleWorkerCount() == 1; }));
        EXPECT_EQ(manager.GetWorkerCount(), 1) << i;
    }

    // Bursts of slow tasks: the pool grows to the limit and no further; the fetching threads seen
    // are the started ones.
    struct Burst {
        const char* name;
        int limit, tasks;
    } bursts[] = {{"limit 1", 1, 6}, {"limit 3", 3, 30}, {"limit 4, more than the one started", 4, 40}};
    for (const Burst& b : bursts) {
        // Stops the previous pool before clearing `rec`, so no worker writes to it during the
        // reset.
        manager.Stop();
        rec.calls.clear();
        rec.ends.clear();
        std::mutex seenLock;
        std::vector<std::thread::id> seen;
        int most = 0;
        // Notes each distinct thread that ended a task, to count the workers that really ran.
        manager.SetTaskObserver([&](const DownloadTask& t) {
            {
                std::lock_guard<std::mutex> hold(seenLock);
                if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
                    seen.push_back(std::this_thread::get_id());
            }
            rec.End(t);
        });
        ASSERT_TRUE(manager.Start(b.limit));
        for (int i = 0; i < b.tasks; ++i)
            ASSERT_TRUE(manager.AddTask(
                Url("/__static/10?delay=30&burst=" + std::to_string(b.limit) + "&i=" + std::to_string(i)).c_str(),
                "burst", "", Recorder::Callback, &rec, false, false));
        // Samples the worker count on each poll; `most` is the highest value seen while the burst
        // runs.
        bool ended = velmora_test::WaitUntil([&] {
            most = std::max(most, manager.GetWorkerCount());
            std::lock_guard<std::mutex> hold(rec.lock);
            return rec.ends.size() >= static_cast<size_t>(b.tasks);
        });
        ASSERT_TRUE(ended) << b.name;
        EXPECT_LE(most, b.limit) << b.name;
        // Right after the burst the pool stands at exactly the limit; no worker has ended yet.
        EXPECT_EQ(manager.GetWorkerCount(), b.limit) << b.name;
        std::lock_guard<std::mutex> hold(seenLock);
        // As many threads ended tasks as the limit allows: every started worker did work and no
        // other thread did.
        EXPECT_EQ(static_cast<int>(seen.size()), b.limit) << b.name;
        EXPECT_EQ(rec.calls.size(), static_cast<size_t>(b.tasks)) << b.name;
    }
    manager.Stop();
    EXPECT_EQ(manager.GetWorkerCount(), 0);
    // Back to the baseline, so the stops joined every worker thread.
    EXPECT_EQ(CDownloadObject::GetRunningCount(), runningBefore);
    EXPECT_EQ(queue.GetIdleWorkerCount(), 0);
}

// A worker that waits idle past the manager's idle time ends, and the next task that finds none
// free starts one again; the limit, duplicate refusal, front insertion, the callback on the worker
// and the stop that joins every worker hold across it.
TEST_F(DownloadTest, IdleWorkersEndAndANewTaskStartsOneAgain) {
    const int runningBefore = CDownloadObject::GetRunningCount();
    const std::thread::id mainThread = std::this_thread::get_id();
    CTaskQueue queue;
    DownloadManager manager(&queue);
    // The default idle time comes from `CTaskDispatch::kDefaultIdleMs`.
    EXPECT_EQ(manager.GetIdleTimeout(), static_cast<int>(CTaskDispatch::kDefaultIdleMs));
    // 100 ms of idling ends a worker, so the ends happen within the test.
    manager.SetIdleTimeout(100);
    std::mutex seenLock;
    int most = 0;
    bool onMainThread = false;
    Recorder rec;
    // Records the largest worker count seen at any task end, and whether any end ran on the test's
    // own thread.
    manager.SetTaskObserver([&](const DownloadTask& t) {
        {
            std::lock_guard<std::mutex> hold(seenLock);
            most = std::max(most, manager.GetWorkerCount());
            onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
        }
        rec.End(t);
    });
    // Everything has ended: no worker counted, none idle, and the running count back at its
    // baseline.
    auto allEnded = [&] {
        return manager.GetWorkerCount() == 0 && queue.GetIdleWorkerCount() == 0 &&
               CDownloadObject::GetRunningCount() == runningBefore;
    };

    struct Round {
        const char* name;
        int limit, tasks;
    } rounds[] = {{"one task, limit 1", 1, 1}, {"a burst past the limit of 3", 3, 12}, {"one task after the burst", 3, 1}};
    ASSERT_TRUE(manager.Start(1));
    size_t ends = 0;
    for (const Round& r : rounds) {
        // The pool restarts only when the limit changes. The third round keeps limit 3, so its
        // task must start a worker again after the old ones ended idle.
        if (manager.GetWorkerLimit() != r.limit) {
            manager.Stop();
            ASSERT_TRUE(manager.Start(r.limit));
        }
        for (int i = 0; i < r.tasks; ++i)
            ASSERT_TRUE(manager.AddTask(Url("/__static/10?delay=30&idle=" + std::to_string(ends + i)).c_str(), "r",
                                        "", Recorder::Callback, &rec, false, false))
                << r.name;
        ends += static_cast<size_t>(r.tasks);
        ASSERT_TRUE(rec.WaitEnds(ends)) << r.name;
        // Nothing more to do: every worker ends, its thread included.
        ASSERT_TRUE(velmora_test::WaitUntil(allEnded)) << r.name << ": " << manager.GetWorkerCount() << " still run";
        std::lock_guard<std::mutex> hold(seenLock);
        EXPECT_GE(most, 1) << r.name;
        EXPECT_LE(most, r.limit) << r.name;
        // Task ends run on worker threads, never on the thread that added the task.
        EXPECT_FALSE(onMainThread) << r.name;
        most = 0;
    }

    // Started again by a slow task, the one worker is busy: a duplicate of a queued task is refused
    // and a task put in front runs before the one queued earlier.
    manager.Stop();
    // One worker, so the slow task blocks it and the later tasks line up behind it.
    ASSERT_TRUE(manager.Start(1));
    rec.calls.clear();
    // The end count so far; the waits below count from here.
    ends = rec.ends.size();
    // A long `delay` that keeps the single worker busy while b and c are added.
    const std::string slow = Url("/__static/10?delay=300&order=a");
    ASSERT_TRUE(manager.AddTask(slow.c_str(), "a", "", Recorder::Callback, &rec, false, false));
    // Waits until the worker has taken the slow task, so b and c go into the queue rather than to
    // the worker.
    ASSERT_TRUE(velmora_test::WaitUntil([&] { return !queue.HasUrl(slow); }));  // the worker took it
    ASSERT_TRUE(manager.AddTask(Url("/__static/10?order=b").c_str(), "b", "", Recorder::Callback, &rec, false, false));
    // The same URL with different letter case is refused as a duplicate.
    EXPECT_FALSE(manager.AddTask(Url("/__static/10?ORDER=b").c_str(), "b2", "", Recorder::Callback, &rec, false, false));
    // c goes to the front, so it runs before b: the expected order is a, c, b.
    ASSERT_TRUE(manager.AddTask(Url("/__static/10?order=c").c_str(), "c", "", Recorder::Callback, &rec, true, false));
    ASSERT_TRUE(rec.WaitEnds(ends + 3));
    {
        std::lock_guard<std::mutex> hold(rec.lock);
        ASSERT_EQ(rec.calls.size(), 3u);
        EXPECT_EQ(rec.calls[0].key, "a");
        EXPECT_EQ(rec.calls[1].key, "c");
        EXPECT_EQ(rec.calls[2].key, "b");
    }
    // A stop after the worker ended idle, and one with a worker waiting: both join every thread.
    ASSERT_TRUE(velmora_test::WaitUntil(allEnded));
    // This stop finds no worker, since all ended idle; the running count must still return to the
    // baseline.
    manager.Stop();
    EXPECT_EQ(CDownloadObject::GetRunningCount(), runningBefore);
    // Zero keeps workers forever, per the comment on the call; the next stop must join a worker
    // that is waiting.
    manager.SetIdleTimeout(0);  // never ends
    ASSERT_TRUE(manager.Start(2));
    ASSERT_TRUE(manager.AddTask(Url("/__static/10?kept").c_str(), "k", "", Recorder::Callback, &rec, false, false));
    ASSERT_TRUE(rec.WaitEnds(ends + 4));
    // After its task the kept worker sits idle and does not end.
    ASSERT_TRUE(velmora_test::WaitUntil([&] { return queue.GetIdleWorkerCount() == 1; }));
    EXPECT_EQ(manager.GetWorkerCount(), 1);
    // Stopping with an idle waiting worker must end and join it too.
    manager.Stop();
    EXPECT_EQ(manager.GetWorkerCount(), 0);
    EXPECT_EQ(CDownloadObject::GetRunningCount(), runningBefore);
}

// Bursts of tasks with random delays and failures, with start and stop cycles: every task ends
// exactly once, none calls back after the stop that ended its cycle, and nothing stalls.
namespace {

// Per-task counters indexed by task id. `ends` and `calls` count observer reports and callbacks,
// `state` keeps the final state, and `cycle` the start cycle that queued the task (-1 until set).
// `stoppedCycle` is the last cycle whose `Stop` has returned.
struct StressState {
    std::vector<std::atomic<int>> ends, calls, state;
    std::vector<int> cycle;
    std::atomic<int> stoppedCycle{-1};
    std::atomic<int> late{0};
    // The atomic vectors are sized in the constructor, since atomics cannot be copied into a
    // resized vector.
    explicit StressState(int n) : ends(static_cast<size_t>(n)), calls(static_cast<size_t>(n)), state(static_cast<size_t>(n)), cycle(static_cast<size_t>(n), -1) {}
};
// The callback gets no context pointer, so it reaches the state through this global, set before
// the first start and cleared after the last stop.
StressState* g_stress = nullptr;

// The key is the task id. A callback for a task whose cycle has already been stopped counts as
// late.
void StressCallback(const char* key, const char*, void*, const void*, int, int) {
    int id = std::atoi(key);
    g_stress->calls[static_cast<size_t>(id)]++;
    if (g_stress->cycle[static_cast<size_t>(id)] <= g_stress->stoppedCycle.load()) g_stress->late++;
}

}  // namespace

TEST_F(DownloadTest, StressBurstsWithStartStopCycles) {
#ifdef _WIN32
    const int kTasks = 1500;
#else
    const int kTasks = 10000;
#endif
    const int kCycles = 8;
    const int kSizes[6] = {100, 700, 1500, 2600, 4000, 9000};
    StressState state(kTasks);
    g_stress = &state;
    CTaskQueue queue;
    DownloadManager manager(&queue);
    std::atomic<int> ended{0};
    // Keeps each task's final state and counts its ends, so both a missing end and a doubled end
    // show up.
    manager.SetTaskObserver([&](const DownloadTask& t) {
        size_t id = static_cast<size_t>(std::atoi(t.key.c_str()));
        state.state[id] = t.state;
        state.ends[id]++;
        ended++;
    });
    // A fixed seed, so a run's bursts, options and stop times repeat.
    std::mt19937 rng(12345);
    auto t0 = Clock::now();
    int next = 0;
    for (int c = 0; c < kCycles; ++c) {
        ASSERT_TRUE(manager.Start());
        // Only the first two tasks of each cycle except the last are held, so every stop before
        // the last one has running work to cancel.
        const int first = next;  // the first two tasks of a cycle hold a worker until the stop
        // Cycles split the tasks evenly and the last one takes the rest: with 1500 tasks, each
        // cycle adds 187, and the last adds 1500-1309=191.
        int last = c == kCycles - 1 ? kTasks : (kTasks / kCycles) * (c + 1);
        while (next < last) {
            // Bursts of 50 to 299 tasks, cut to what the cycle has left.
            int burst = std::min(last - next, 50 + static_cast<int>(rng() % 250));
            for (int b = 0; b < burst; ++b, ++next) {
                state.cycle[static_cast<size_t>(next)] = c;
                // Of 100 outcomes: 15 add a delay under 30, 5 ask for a 404, 3 for a cut body and
                // 2 for a reset; the rest download plainly.
                unsigned r = rng() % 100;
                std::string opts = "id=" + std::to_string(next);
                if (r < 15) opts += "&delay=" + std::to_string(rng() % 30);
                else if (r < 20) opts += "&mode=404";
                else if (r < 23) opts += "&mode=cut";
                else if (r < 25) opts += "&mode=reset";
                if (c < kCycles - 1 && (next == first || next == first + 1)) opts += "&mode=silent&hold=30000";
                // Few sizes: the fixture keeps only a handful of static bodies made.
                std::string url = Url("/__static/" + std::to_string(kSizes[rng() % 6]) + "?" + opts);
                // A quarter of the tasks go to the front, and a random half ask for gzip.
                bool front = rng() % 4 == 0;
                ASSERT_TRUE(manager.AddTask(url.c_str(), std::to_string(next).c_str(), "", StressCallback, nullptr,
                                            front, rng() % 2 == 0));
            }
            // The queue's index is checked after every burst, while workers are taking tasks.
            ASSERT_TRUE(queue.IndexIsConsistent());
            // Roughly the fixture's pace, so that bursts overlap running tasks without all piling up.
            std::this_thread::sleep_for(std::chrono::milliseconds(burst / 2 + rng() % (burst + 1)));  // pacing
        }
        if (c == kCycles - 1) {
            // The last cycle has no silent tasks: it must drain.
            velmora_test::WaitUntil([&] { return queue.GetCount() == 0; });
            EXPECT_EQ(queue.GetCount(), 0) << "the last cycle did not drain";
        } else {
            // Waits up to 799 ms, so the stop lands at a different point in each cycle.
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 800));  // a stop at a random moment
        }
        auto s0 = Clock::now();
        manager.Stop();
        // Set only after `Stop` returns. From then on, a callback for any task of this cycle or an
        // earlier one counts as late.
        state.stoppedCycle = c;
        EXPECT_LT(Since(s0), 5.0) << "stop of cycle " << c;
        // Each stop leaves the queue empty, with its index consistent.
        EXPECT_EQ(queue.GetCount(), 0);
        EXPECT_TRUE(queue.IndexIsConsistent());
    }
    // Cleared after the last stop, so the global never points at state that is about to be
    // destroyed.
    g_stress = nullptr;
    EXPECT_EQ(ended.load(), kTasks);
    int called = 0;
    for (int i = 0; i < kTasks; ++i) {
        // Each task ended exactly once, whether done, failed or dropped by a stop.
        ASSERT_EQ(state.ends[static_cast<size_t>(i)].load(), 1) << "task " << i;
        // Called back exactly when done.
        ASSERT_EQ(state.calls[static_cast<size_t>(i)].load(), state.state[static_cast<size_t>(i)] == DownloadTask::kDone ? 1 : 0)
            << "task " << i;
        // Callbacks happened only for tasks that ended done, checked on the line above.
        called += state.calls[static_cast<size_t>(i)].load();
    }
    EXPECT_EQ(state.late.load(), 0);
    int dropped = 0;
    // Tasks dropped by a stop end in the `kQueued` state, as `Clear` leaves them.
    for (int i = 0; i < kTasks; ++i) dropped += state.state[static_cast<size_t>(i)] == DownloadTask::kQueued;
    EXPECT_GT(called, 0);
    // The whole run, stops and pacing included, must finish within 50 seconds.
    EXPECT_LT(Since(t0), 50.0);
    std::printf("stress: %d tasks, %d called back, %d dropped by a stop, %.1f s\n", kTasks, called, dropped, Since(t0));
}
