// The real client program under Wine after login, driven from outside against the fixture: the
// main frame with its bars, a frame that keeps answering while the service is silent, closing
// that ends the program, and a relogin that waits for a modal dialog and shows the login again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/client_driver.h"
#include "tests/net/test_servers.h"

namespace {

using namespace velmora_test;

HWND Child(HWND parent, const char* cls) { return FindWindowExA(parent, nullptr, cls, nullptr); }

// The login dialog of the process: the frame has the same caption, the dialog is a dialog.
HWND LoginDialogOf(DWORD pid, int ms) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindProcessWindow("#32770", kLoginCaption, pid)) != nullptr; }, ms, 100);
    return found;
}
std::string ChildClasses(HWND parent) {
    std::string out;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {0};
        GetClassNameA(c, cls, sizeof(cls));
        out += std::string(cls) + " ";
    }
    return out;
}

class ClientFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.ok);
        std::string why;
        ASSERT_TRUE(m_fixture.Start({"--now", "2026-12-10 10:30"}, &why)) << why;
        m_folder.WriteRunIni(m_fixture.Url("/"));
    }
    HWND LogIn() {
        if (!m_client.Start(m_folder) || !m_client.LogIn()) return nullptr;
        return m_client.MainWindow(kProgramStepMs);
    }
    // Eight round trips a quarter of a second apart; how many came back in time.
    static int RoundTrips(HWND frame) {
        int answered = 0;
        for (int i = 0; i < 8; ++i, Sleep(250)) {  // spread over two seconds
            if (Answers(frame)) ++answered;
        }
        return answered;
    }

    ClientFolder m_folder{"frame", VELMORA_EXE, UPDATE_EXE, true};
    FixtureProcess m_fixture;
    ClientProcess m_client;
};

TEST_F(ClientFrame, LoginOpensTheMainFrameAndClosingEndsTheProgram) {
    HWND frame = LogIn();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowText(frame), kLoginCaption);
    for (const char* cls : {"VelmoraCommandBar", "VelmoraContentPanel", "VelmoraLinkBar", "VelmoraStatusBar"})
        EXPECT_NE(Child(frame, cls), nullptr) << cls << " among " << ChildClasses(frame);
    EXPECT_EQ(Child(frame, "VelmoraExtraInfo"), nullptr) << "the side panel is made when first shown";
    EXPECT_EQ(RoundTrips(frame), 8);
    // The refresh thread's first work: the news, the market status and the heartbeat.
    WaitUntil([&] { return CountLoggedRequests(m_fixture.Port(), "/login/login.php") > 0; }, kProgramStepMs, 100);
    for (const char* path : {"/plus/rollnews.php", "/hqdata/makestatusinfo.php", "/login/login.php"})
        EXPECT_GE(CountLoggedRequests(m_fixture.Port(), path), 1) << path;

    // "自选股管理" shows the side panel.
    PostMessageA(frame, WM_COMMAND, 32801, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(Child(frame, "VelmoraExtraInfo")) != 0; }, kProgramStepMs, 100));

    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(m_client.WaitForExit(kProgramStepMs)) << "closing the frame ends the program";
    EXPECT_EQ(m_client.ExitCode(), 1u);
}

TEST_F(ClientFrame, SilentServiceNeverFreezesTheFrameAndClosingStillEnds) {
    for (const char* prefix : {"/plus/", "/hqdata/makestatusinfo.php", "/login/login.php"})
        FixtureControl(m_fixture.Port(), std::string("fault?prefix=") + prefix + "&mode=silent&hold=120000");
    HWND frame = LogIn();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(RoundTrips(frame), 8);
    DWORD start = GetTickCount();
    PostMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(m_client.WaitForExit(10000));
    EXPECT_LT(GetTickCount() - start, 10000u) << "within the refresh requests' time-out";
}

// "重新登录" while a modal dialog of the frame is open waits for it; then the login comes back,
// and cancelling it ends the program with the relogin code.
TEST_F(ClientFrame, ReloginWaitsForTheModalDialogThenShowsTheLogin) {
    HWND frame = LogIn();
    ASSERT_NE(frame, nullptr);
    // The sector download's member files are held back, so its dialog stays open.
    FixtureControl(m_fixture.Port(), "fault?prefix=/data/group/&delay=30000");
    PostMessageA(frame, WM_COMMAND, 32846, 0);
    HWND box = WaitForWindow(m_client.pid, "下载板块信息", nullptr, kProgramStepMs);
    ASSERT_NE(box, nullptr);
    PostMessageA(frame, WM_COMMAND, 32822, 0);
    // A command posted after it shows the side panel: once it shows, the frame has taken the
    // relogin as well.
    PostMessageA(frame, WM_COMMAND, 32801, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(Child(frame, "VelmoraExtraInfo")) != 0; }, kProgramStepMs, 50));
    EXPECT_TRUE(IsWindow(frame) && IsWindowVisible(frame)) << "the frame waits for the dialog";
    EXPECT_EQ(LoginDialogOf(m_client.pid, 0), nullptr);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    HWND login = LoginDialogOf(m_client.pid, kProgramStepMs);
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(IsWindow(frame));
    Click(login, IDCANCEL);
    EXPECT_TRUE(m_client.WaitForExit(kProgramStepMs));
    EXPECT_EQ(m_client.ExitCode(), 1111u);
}

}  // namespace

namespace {

// Run by scripts/screenshot: the main frame after login, held for VELMORA_SHOW_MS milliseconds
// (VELMORA_SHOW_SIDE=1 shows the side panel as well).
//   VELMORA_SHOW_MS=90000 scripts/screenshot -w 45 -o main-frame.png
//       build/win32/tests/app/app_client_frame_test.exe --gtest_also_run_disabled_tests --gtest_filter='*Show*'
TEST_F(ClientFrame, DISABLED_Show) {
    HWND frame = LogIn();
    ASSERT_NE(frame, nullptr);
    // VELMORA_SHOW_SIDE=1: with the side panel shown ("自选股管理").
    if (const char* side = getenv("VELMORA_SHOW_SIDE"); side && *side == '1') PostMessageA(frame, WM_COMMAND, 32801, 0);
    const char* ms = getenv("VELMORA_SHOW_MS");
    Sleep(ms ? (DWORD)atoi(ms) : 20000);  // a person looks meanwhile
    PostMessageA(frame, WM_CLOSE, 0, 0);
    m_client.WaitForExit(15000);
}

}  // namespace
