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

// The watching thread runs from the program's first case to its end and is joined there: a
// thread still starting or waking while the process exits can crash it after every case passed.
class CaseWatch : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { m_thread = std::thread([this] { Watch(); }); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_ended = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    void OnTestStart(const ::testing::TestInfo& info) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_name = std::string(info.test_suite_name()) + "." + info.name();
        m_started = std::chrono::steady_clock::now();
        m_said = false;
        m_running = true;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_running = false;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> hold(m_lock);
        while (!m_ended) {
            m_wake.wait_for(hold, std::chrono::seconds(1));
            if (m_ended || !m_running || m_said || std::chrono::steady_clock::now() - m_started < kLongCase) continue;
            m_said = true;
            std::fprintf(stderr, "case still running after %d s: %s\n", int(kLongCase.count()), m_name.c_str());
            std::fflush(stderr);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::string m_name;
    std::chrono::steady_clock::time_point m_started;
    bool m_running = false, m_said = false, m_ended = false;
};

// The listener list owns the listener.
const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseWatch);
    return true;
}();

}  // namespace
