// The frame's endings while something still runs on what it frees:
// - the morning relogin while a chart's right-click menu is open: the view's window procedure is
//   on the stack inside TrackPopupMenu, so the frame (and the view with it) may only go once the
//   menu has closed;
// - Windows ending the session while the sector download's dialog runs its pass on the
//   process-wide sector downloader.
// Freed blocks are kept and filled with 0xDD (all while a case arms it, or the one block watched),
// so a write to an object after it was freed shows.
#include <gtest/gtest.h>

#include <windows.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "analysis/stprofile.h"
#include "app/appstate.h"
#include "app/mainframe.h"
#include "app/startup.h"
#include "app/urltable.h"
#include "base/commandids.h"
#include "base/fsutil.h"
#include "base/seams.h"
#include "charts/realtimeview.h"
#include "net/services.h"
#include "skin/skinmanager.h"
#include "store/codestate.h"
#include "store/groups.h"
#include "store/storeenv.h"
#include "tests/app/frame_service.h"
#include "tests/app/quiet_login_view.h"
#include "tests/net/test_servers.h"
#include "win_wait.h"

// Freed blocks are filled with 0xDD and kept (never reused) while armed: a write through a
// pointer to a freed object shows as a block that is no longer all 0xDD.
namespace {
std::atomic<bool> g_quarantine(false);
std::atomic<void*> g_watch(nullptr);
std::atomic<bool> g_watchFreed(false);

void* Take(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void Release(void* p) {
    if (!p) return;
    if (g_quarantine.load() || p == g_watch.load()) {
        std::memset(p, 0xDD, _msize(p));
        if (p == g_watch.load()) g_watchFreed = true;
        return;
    }
    std::free(p);
}
}  // namespace
void* operator new(size_t n) { return Take(n); }
void* operator new[](size_t n) { return Take(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

using velmora_test::FixtureControl;
using velmora_test::FixtureProcess;

FixtureProcess* s_fixture = nullptr;
unsigned char* s_view = nullptr;
size_t s_viewSize = 0;
void* s_handler = nullptr;

bool AllPoison(const unsigned char* p, size_t n, size_t* firstChanged) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xDD) {
            *firstChanged = i;
            return false;
        }
    return true;
}

// A fault inside the freed view ends the program: say what it was and end the fixture first.
LONG WINAPI OnFault(EXCEPTION_POINTERS* e) {
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
        code != EXCEPTION_PRIV_INSTRUCTION)
        return EXCEPTION_CONTINUE_SEARCH;
    size_t at = 0;
    bool poisoned = s_view && s_viewSize && AllPoison(s_view, s_viewSize, &at);
    std::fprintf(stderr,
                 "FAULT %08lx at %p (eax %08lx ebx %08lx) after the frame closed; the freed view block %p is %s\n",
                 code, e->ExceptionRecord->ExceptionAddress, (unsigned long)e->ContextRecord->Eax,
                 (unsigned long)e->ContextRecord->Ebx, (void*)s_view,
                 poisoned ? "untouched" : ("written at offset " + std::to_string(at)).c_str());
    std::fflush(stderr);
    if (s_fixture) s_fixture->Stop();
    ::ExitProcess(3);
    return EXCEPTION_CONTINUE_SEARCH;
}

class FrameEnding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(velmora_test::BeginFrameService("2026-12-10 09:25", "ending", &s_fixture, &s_folder, &why)) << why;
    }
    static void TearDownTestSuite() { velmora_test::EndFrameService(&s_fixture); }
    static std::string s_folder;
};
std::string FrameEnding::s_folder;

// The heartbeat's relogin lands while the user has a chart's right-click menu open.
TEST_F(FrameEnding, ReloginWhileAChartMenuIsOpenLeavesNoCallIntoTheFreedView) {
    ResetReloginDone();
    GetProfile().SetCurrentStock("1A0001_1", false);
    CMessageLoop loop;
    GetAppModule().AddMessageLoop(&loop);
    LoadSkin();
    std::atomic<bool> menuSeen(false), done(false);
    {
        CMainFrame frame;
        ASSERT_NE(frame.Create(nullptr, CRect(0, 0, 900, 680), nullptr), nullptr);
        frame.ShowWindow(SW_SHOW);
        HWND frameWnd = frame;
        CRealTimeView* view = frame.GetContentPanel().GetRealTimeView();
        ASSERT_NE(view, nullptr);
        HWND viewWnd = view->GetViewWindow();
        ASSERT_TRUE(::IsWindow(viewWnd));
        s_view = reinterpret_cast<unsigned char*>(dynamic_cast<void*>(view));
        s_viewSize = _msize(s_view);
        s_handler = ::AddVectoredExceptionHandler(1, OnFault);

        // The relogin is posted (as the refresh thread posts it) once the menu is on screen, and
        // the user closes the menu after it: the menu's loop takes the relogin first.
        std::thread poster([&] {
            HWND menu = velmora_test::WaitForProcessWindow("#32768", nullptr, velmora_test::kEventMs);
            menuSeen = menu != nullptr;
            ::PostMessageA(frameWnd, WM_COMMAND, ID_APP_RELOGIN, 0);
            if (menu) ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            done = true;
        });
        g_quarantine = true;
        ::PostMessageA(viewWnd, WM_RBUTTONUP, 0, MAKELPARAM(100, 100));
        // The main loop's work, until the frame is gone and the view's handler has returned.
        velmora_test::PumpUntil([&] { return done.load() && !::IsWindow(frameWnd); }, velmora_test::kProgramStepMs,
                                [&](MSG* m) { return loop.PreTranslateMessage(m) != FALSE; });
        poster.join();
        EXPECT_TRUE(menuSeen);
        EXPECT_FALSE(::IsWindow(frameWnd));
        EXPECT_TRUE(frame.IsRelogin());
        size_t at = 0;
        EXPECT_TRUE(AllPoison(s_view, s_viewSize, &at))
            << "the view object was written after it was freed, at offset " << at;
        g_quarantine = false;
        s_view = nullptr;
    }
    if (s_handler) ::RemoveVectoredExceptionHandler(s_handler);
    GetAppModule().RemoveMessageLoop();
}

}  // namespace

namespace {

// A fault after the sector downloader was freed ends the program: it is said, and the fixture
// ends first.
LONG WINAPI OnFaultAfterSessionEnd(EXCEPTION_POINTERS* e) {
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION) return EXCEPTION_CONTINUE_SEARCH;
    std::fprintf(stderr, "FAULT %08lx at %p; the sector downloader was %s\n", code,
                 e->ExceptionRecord->ExceptionAddress, g_watchFreed.load() ? "freed" : "not freed");
    std::fflush(stderr);
    if (s_fixture) s_fixture->Stop();
    ::ExitProcess(3);
    return EXCEPTION_CONTINUE_SEARCH;
}

class SessionEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        ASSERT_TRUE(velmora_test::BeginFrameService("2026-12-10 14:00", "endgroups", &s_fixture, &s_folder, &why))
            << why;
    }
    static void TearDownTestSuite() { velmora_test::EndFrameService(&s_fixture); }
    static std::string s_folder;
};
std::string SessionEnd::s_folder;

// Windows ends the session (log off, shut down) while the sector download's dialog runs: the
// frame saves what the next start needs, but the sector downloader the dialog's worker runs on
// stays until the dialog is gone.
TEST_F(SessionEnd, TheSectorPassNeverRunsOnAFreedDownloader) {
    GetProfile().SetCurrentStock("1A0001_1", false);
    CMessageLoop loop;
    GetAppModule().AddMessageLoop(&loop);
    LoadSkin();
    void* handler = ::AddVectoredExceptionHandler(1, OnFaultAfterSessionEnd);
    CGroupDownloader* downloader = GetGroupDownloader();  // the one the dialog will run on
    ASSERT_NE(downloader, nullptr);
    g_watchFreed = false;
    g_watch = downloader;
    // Every member file takes a while: the pass is inside its loop when the session ends.
    FixtureControl(s_fixture->Port(), "fault?prefix=/data/group/&delay=1500");
    CMainFrame frame;
    ASSERT_NE(frame.Create(nullptr, CRect(0, 0, 900, 680), nullptr), nullptr);
    frame.ShowWindow(SW_SHOW);
    HWND frameWnd = frame;
    std::atomic<bool> done(false), sawDialog(false), answered(false), freedWhileOpen(false);
    std::thread driver([&] {
        struct Done {
            std::atomic<bool>& d;
            ~Done() { d = true; }
        } mark{done};
        HWND box = velmora_test::WaitForProcessWindow(nullptr, "下载板块信息", velmora_test::kEventMs,
                                                      ::GetCurrentProcessId());
        sawDialog = box != nullptr;
        if (!box) return;
        // The pass has asked for its first member file.
        velmora_test::WaitUntil(
            [&] { return velmora_test::CountLoggedRequests(s_fixture->Port(), "/data/group/") >= 1; });
        DWORD_PTR result = 0;
        answered = ::SendMessageTimeoutA(frameWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000,
                                         &result) != 0 &&
                   ::SendMessageTimeoutA(frameWnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000,
                                         &result) != 0;
        freedWhileOpen = g_watchFreed.load() && ::IsWindow(box);
        // The dialog ends (cancelled) so that the case ends its threads.
        velmora_test::WaitUntil(
            [&] {
                if (!::IsWindow(box)) return true;
                ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
                return false;
            },
            velmora_test::kEventMs, 500);
    });
    ::PostMessageA(frameWnd, WM_COMMAND, ID_DOWNLOAD_GROUPS, 0);
    velmora_test::PumpUntil([&] { return done.load(); }, velmora_test::kProgramStepMs,
                            [&](MSG* m) { return loop.PreTranslateMessage(m) != FALSE; });
    driver.join();
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(freedWhileOpen) << "the session's end freed the sector downloader while the dialog's pass ran on it";
    EXPECT_TRUE(velmora::FileExists((s_folder + "hqdata\\codestate.dat").c_str())) << "the records were saved";
    if (frame.IsWindow()) frame.DestroyWindow();
    g_watch = nullptr;
    if (handler) ::RemoveVectoredExceptionHandler(handler);
    GetAppModule().RemoveMessageLoop();
}

}  // namespace
