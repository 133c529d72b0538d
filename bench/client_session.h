// The client as a user runs it, for the window benchmarks under Wine: the process set up as the
// program's entry sets it up (OLE, common controls, GDI+, the service's clock for charts and
// store), the fixture service, the login and the client's start-up loading, then the main frame
// with its skin, refresh thread and search box on a message loop of the benchmark's own. The
// destructor closes the frame and ends every thread and process the session started.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/loginflow.h"
#include "app/mainframe.h"
#include "app/startup.h"
#include "app/urltable.h"
#include "base/win32util.h"
#include "bench_folder.h"
#include "charts/realtimerules.h"
#include "net/download.h"
#include "net/services.h"
#include "skin/skinmanager.h"
#include "store/codestate.h"
#include "store/database.h"
#include "store/groups.h"
#include "store/storeenv.h"
#include "tests/app/quiet_login_view.h"
#include "tests/net/test_servers.h"
#include "winfw/winfw.h"

namespace velmora_bench {

// Called after each message the loop below dispatches, when a benchmark wants to time them.
inline void (*g_afterMessage)(const MSG&) = nullptr;

// The main loop's work: the frame's filters first, then dispatch (WM_QUIT is left unanswered:
// the benchmark decides when the loop ends).
inline void PumpOnce(CMessageLoop& loop) {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) continue;
        if (!loop.PreTranslateMessage(&m)) {
            ::TranslateMessage(&m);
            ::DispatchMessageA(&m);
        }
        if (g_afterMessage) g_afterMessage(m);
    }
}

// The loop for ms milliseconds, waiting for input between rounds.
inline void PumpFor(CMessageLoop& loop, DWORD ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        PumpOnce(loop);
        if (::GetTickCount() - start >= ms) return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// The loop until done() holds (true) or ms milliseconds have passed (false).
template <class Done>
bool PumpUntil(CMessageLoop& loop, Done done, DWORD ms) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        PumpOnce(loop);
        if (done()) return true;
        if (::GetTickCount() - start > ms) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

class ClientSession {
public:
    enum Scale { kWholeMarket, kFixtureDefault };

    explicit ClientSession(const char* tag) : m_market(tag) {}
    ~ClientSession() { End(); }
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // The process set up as the client's entry does, the service started with its clock at now,
    // the login and the start-up loading; with groups, the sector download too. False, with the
    // reason, when a step fails.
    bool Start(const char* now, std::string* why, Scale scale = kWholeMarket, bool groups = false) {
        GetAppModule().Init(::GetModuleHandleA(nullptr));
        ::OleInitialize(nullptr);
        m_ole = true;
        ::DefWindowProcA(nullptr, 0, 0, 0);
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&icc);
        m_gdiplus = StartGdiplus();
        charts::SetChartClock(&ServerClockNow);
        SetStoreClock(&ServerClockNow);
        const bool started = scale == kWholeMarket ? m_market.Start(now, why) : m_market.StartWith({"--now", now}, why);
        if (!started) return false;
        m_started = true;
        if (!velmora_test::LogInToService()) return Fail("no login", why);
        if (!LoadStartupData(m_login)) return Fail("the start-up loading failed", why);
        if (groups) {
            CGroupDownloader* downloader = GetGroupDownloader();
            if (!downloader || !downloader->DownloadGroups(true, nullptr)) return Fail("the sector download failed", why);
        }
        m_loop.reset(new CMessageLoop);
        GetAppModule().AddMessageLoop(m_loop.get());
        return true;
    }

    // The skin loaded and the main frame created over rect, shown and brought to the front.
    bool OpenFrame(const RECT& rect, std::string* why) {
        LoadSkin();
        m_frame.reset(new CMainFrame);
        if (!m_frame->Create(nullptr, CRect(rect), nullptr)) return Fail("no frame", why);
        m_frame->ShowWindow(SW_SHOW);
        ::SetForegroundWindow(*m_frame);
        return true;
    }

    // Closes the frame and ends what the session started: the message loop, the download workers
    // and the group downloader, GDI+ and OLE; the fixture service and the folder go with the object.
    void End() {
        if (m_frame) {
            if (m_frame->IsWindow()) m_frame->DestroyWindow();
            if (m_loop) PumpOnce(*m_loop);
            m_frame.reset();
        }
        if (m_loop) {
            GetAppModule().RemoveMessageLoop();
            m_loop.reset();
        }
        if (m_started) {
            FreeGroupDownloader();
            FreeDownloadManager();
            SaveAndFreeCodeStateMap();
            SetProgramFolder("");
            m_started = false;
        }
        if (m_gdiplus) ShutdownGdiplus();
        m_gdiplus = false;
        if (m_ole) ::OleUninitialize();
        m_ole = false;
    }

    CMainFrame& Frame() { return *m_frame; }
    CMessageLoop& Loop() { return *m_loop; }
    velmora_test::FixtureProcess& Fixture() { return m_market.Fixture(); }
    const BenchFolder& Folder() const { return m_market.Folder(); }
    velmora_test::QuietLoginView& LoginView() { return m_login; }

private:
    static bool Fail(const char* what, std::string* why) {
        if (why) *why = what;
        return false;
    }

    MarketBench m_market;
    velmora_test::QuietLoginView m_login;
    std::unique_ptr<CMessageLoop> m_loop;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_started = false, m_gdiplus = false, m_ole = false;
};

}  // namespace velmora_bench
