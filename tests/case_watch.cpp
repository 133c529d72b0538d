// Linked into every test program: a case that runs far longer than any should says its name on
// standard error before CTest's time limit ends the program, which would otherwise show no more
// than "Timeout" (with --gtest_brief nothing names the case that hung).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Well under CTest's 600 s for a program, well over any case's time on a loaded machine.
constexpr auto kLongCase = std::chrono::seconds(240);

// What the watching thread reads: never freed, as the thread runs until the process ends while
// gtest deletes its listeners at exit.
struct Watched {
    std::mutex lock;
    std::condition_variable wake;
    std::string name;
    std::chrono::steady_clock::time_point started;
    bool running = false, said = false;
};

void Watch(Watched* w) {
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        w->wake.wait_for(hold, std::chrono::seconds(1));
        if (!w->running || w->said || std::chrono::steady_clock::now() - w->started < kLongCase) continue;
        w->said = true;
        std::fprintf(stderr, "case still running after %d s: %s\n", int(kLongCase.count()), w->name.c_str());
        std::fflush(stderr);
    }
}

class CaseWatch : public ::testing::EmptyTestEventListener {
public:
    CaseWatch() : m_w(new Watched) { std::thread(Watch, m_w).detach(); }
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> hold(m_w->lock);
        m_w->name = std::string(info.test_suite_name()) + "." + info.name();
        m_w->started = std::chrono::steady_clock::now();
        m_w->said = false;
        m_w->running = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> hold(m_w->lock);
        m_w->running = false;
    }

private:
    Watched* m_w;
};

// The listener list owns the listener.
const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWatch);
    return true;
}();

}  // namespace
