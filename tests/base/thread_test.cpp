#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "wait.h"

namespace {

// Counts the calls it gets and runs until stopped (or throws from Run when asked).
class Worker : public CThread {
public:
    ~Worker() override { Stop(); }
    void OnStart() override { starts++; }
    void OnExit() override { exits++; }
    void Run() override {
        runs++;
        if (throwInRun) throw std::runtime_error("boom");
        while (!IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // busy until asked to stop
    }
    std::atomic<int> starts{0}, exits{0}, runs{0};
    bool throwInRun = false;
};

bool WaitFor(const std::atomic<int>& v, int value) {
    return velmora_test::WaitUntil([&] { return v.load() >= value; }, velmora_test::kEventMs, 1);
}

TEST(ThreadTest, StartStopRestartAndSecondStartRefused) {
    Worker w;
    ASSERT_NE(w.Start(), nullptr);
    EXPECT_TRUE(w.IsStarted());
    EXPECT_THROW(w.Start(), int);
    try {
        w.Start();
        ADD_FAILURE() << "a second start went through";
    } catch (ThreadAlreadyStarted refused) {
        EXPECT_EQ(refused, kThreadAlreadyStarted);
        EXPECT_EQ(refused, 1);
    }
    WaitFor(w.runs, 1);
    w.Stop();
    EXPECT_FALSE(w.IsStarted());
    EXPECT_EQ(w.starts, 1);
    EXPECT_EQ(w.exits, 1);

    // Stopped threads can be started again.
    ASSERT_NE(w.Start(), nullptr);
    WaitFor(w.runs, 2);
    w.Stop();
    EXPECT_EQ(w.runs, 2);
    EXPECT_EQ(w.exits, 2);
    // Stopping a stopped thread is harmless.
    w.Stop();
}

TEST(ThreadTest, ExceptionInRunStillReachesOnExit) {
    Worker w;
    w.throwInRun = true;
    w.Start();
    WaitFor(w.exits, 1);
    w.Stop();
    EXPECT_EQ(w.runs, 1);
    EXPECT_EQ(w.exits, 1);
}

TEST(ThreadTest, DefaultRunCallsTheTargetAndAutoDeleteFreesTheObject) {
    struct Target : CRunnable {
        std::atomic<int> calls{0};
        void Run() override { calls++; }
    } target;
    struct Counted : CThread {
        explicit Counted(std::atomic<int>* d) : deleted(d) {}
        ~Counted() override { (*deleted)++; }
        std::atomic<int>* deleted;
    };
    std::atomic<int> deleted{0};
    Counted* t = new Counted(&deleted);
    t->SetRunTarget(&target);
    t->Start(true);
    WaitFor(deleted, 1);
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(deleted, 1);
}

TEST(ThreadTest, StopOfAThreadNeverStartedOnlyFlags) {
    Worker w;
    w.Stop();
    EXPECT_TRUE(w.IsStopRequested());
    EXPECT_FALSE(w.IsStarted());
}

TEST(ThreadTest, SingleLockSerialisesACounter) {
    RecursiveCriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                SingleLock lock(&cs);
                SingleLock again(&cs);  // re-entrant, as its name says
                counter++;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 80000);
}

TEST(ThreadTest, APlainSectionSerialisesACounter) {
    CriticalSection cs;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                SingleLock lock(&cs);
                counter++;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 80000);
}

// Whether another thread can enter the section now.
bool OtherThreadEnters(CriticalSection& cs) {
    bool entered = false;
    std::thread([&] {
        entered = cs.TryLock();
        if (entered) cs.Unlock();
    }).join();
    return entered;
}

TEST(ThreadTest, ARecursiveSectionIsLeftOnlyByItsLastUnlock) {
    RecursiveCriticalSection cs;
    ASSERT_TRUE(cs.TryLock());
    cs.Lock();
    SingleLock third(&cs);
    EXPECT_FALSE(OtherThreadEnters(cs));
    third.Unlock();
    EXPECT_FALSE(OtherThreadEnters(cs));
    cs.Unlock();
    EXPECT_FALSE(OtherThreadEnters(cs));
    cs.Unlock();
    EXPECT_TRUE(OtherThreadEnters(cs));
    // Another thread holding it keeps this one out, however deep this one went before.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        SingleLock lock(&cs);
        SingleLock again(&cs);
        held = true;
        while (!release) std::this_thread::yield();
    });
    EXPECT_TRUE(velmora_test::WaitUntil([&] { return held.load(); }));
    EXPECT_FALSE(held && cs.TryLock());
    release = true;
    holder.join();
    EXPECT_TRUE(cs.TryLock());
    cs.Unlock();
}

TEST(ThreadTest, APlainSectionIsHeldUntilItsUnlock) {
    CriticalSection cs;
    {
        SingleLock lock(&cs);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(OtherThreadEnters(cs));
    }
    EXPECT_TRUE(OtherThreadEnters(cs));
}

// The condition variables of the download queue and the refresh thread wait on a section.
TEST(ThreadTest, AConditionVariableWaitsOnASection) {
    CriticalSection cs;
    std::condition_variable_any ready;
    int value = 0;
    std::thread producer([&] {
        SingleLock lock(&cs);
        value = 42;
        ready.notify_all();
    });
    {
        std::unique_lock<CriticalSection> lock(cs);
        EXPECT_TRUE(ready.wait_for(lock, std::chrono::milliseconds(velmora_test::kEventMs), [&] { return value != 0; }));
        EXPECT_EQ(value, 42);
    }
    producer.join();
    // The wait gave the section back: nobody holds it now.
    EXPECT_TRUE(OtherThreadEnters(cs));
}

#ifdef _WIN32
TEST(ThreadTest, ThreadEndsWithExitCode123) {
    struct Quick : CThread {
        void Run() override {}
    } q;
    HANDLE h = q.Start();
    ASSERT_NE(h, nullptr);
    // Keep our own handle so the exit code can be read after Stop closes the object's.
    HANDLE dup = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
    q.Stop();
    WaitForSingleObject(dup, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(dup, &code);
    CloseHandle(dup);
    EXPECT_EQ(code, 123u);
}

// The stack reserved for the calling thread: from the reservation's base to the TIB's stack base.
size_t ReservedStackOfThisThread() {
    MEMORY_BASIC_INFORMATION mbi;
    int local = 0;
    if (::VirtualQuery(&local, &mbi, sizeof mbi) != sizeof mbi) return 0;
    // The TIB from its self pointer at fs:0x18, as NtCurrentTeb reads it; GCC takes the header's
    // own read for one of address 0x18 and warns.
    const NT_TIB* tib;
    __asm__("movl %%fs:0x18, %0" : "=r"(tib));
    return size_t(static_cast<const char*>(tib->StackBase) - static_cast<const char*>(mbi.AllocationBase));
}

// Under Wine a thread's whole stack reservation is committed memory, so the program's default
// (the main thread's and every thread started without a size) is the Windows default of 1 MB,
// the least Wine gives, not the linker's 2 MB.
TEST(ThreadTest, DefaultStacksReserveOneMegabyte) {
    struct Measure : CThread {
        size_t reserved = 0;
        void Run() override { reserved = ReservedStackOfThisThread(); }
    } thread;
    ASSERT_NE(thread.Start(), nullptr);
    thread.Stop();
    struct Case {
        const char* which;
        size_t reserved;
    };
    for (const Case& c : {Case{"main thread", ReservedStackOfThisThread()}, Case{"default CThread", thread.reserved}}) {
        EXPECT_GT(c.reserved, 0u) << c.which;
        EXPECT_LE(c.reserved, size_t(1024 * 1024)) << c.which;
    }
}
#endif

}  // namespace
