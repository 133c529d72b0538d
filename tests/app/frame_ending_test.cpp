// The morning relogin while a chart's right-click menu is open: the view's window procedure is on
// the stack inside TrackPopupMenu, so the frame (and the view with it) may only go once the menu
// has closed. Freed blocks are kept and filled with 0xDD while the case runs, so a write to the
// view after it was freed shows.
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
#include "base/seams.h"
#include "charts/realtimeview.h"
#include "net/services.h"
#include "skin/skinmanager.h"
#include "store/codestate.h"
#include "store/storeenv.h"
#include "tests/app/frame_service.h"
#include "tests/app/quiet_login_view.h"
#include "tests/net/test_servers.h"
#include "win_wait.h"

// Freed blocks are filled with 0xDD and kept (never reused) while armed: a write through a
// pointer to a freed object shows as a block that is no longer all 0xDD.
namespace {
std::atomic<bool> g_quarantine(false);

void* Take(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void Release(void* p) {
    if (!p) return;
    if (g_quarantine.load()) {
        std::memset(p, 0xDD, _msize(p));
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

BOOL CALLBACK FindMenuWindow(HWND h, LPARAM out) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    char cls[64] = {0};
    ::GetClassNameA(h, cls, sizeof cls);
    if (pid == ::GetCurrentProcessId() && std::string(cls) == "#32768" && ::IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
    }
    return TRUE;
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
            HWND menu = nullptr;
            menuSeen = velmora_test::WaitUntil(
                [&] {
                    ::EnumWindows(FindMenuWindow, reinterpret_cast<LPARAM>(&menu));
                    return menu != nullptr;
                },
                velmora_test::kEventMs, 20);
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
