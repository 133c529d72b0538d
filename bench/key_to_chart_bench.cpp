// From a key to the chart's first changed pixel in the real main frame under Wine, at the whole
// market's size: Page Down to the next share's K-line, and a share's code typed and Enter to its
// intraday chart. Each key is posted to the frame's thread; the clock stops at the first pixel of
// the view's window, read back from its screen DC, that differs from before the key (what a user
// sees), not when the paint handler returns. Stored shares (every file recorded fresh before the
// clock starts) and new ones (their files removed first, so the key asks the fixture service for
// them) are timed apart, against the chart's own load + compute + paint of the same shares (the view
// handed the share, reloaded and painted at once), in the same run. The run says how many requests
// reached the service while timed, and where the time went.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "base/timestamp.h"
#include "client_session.h"
#include "charts/graphview.h"
#include "charts/realtimeview.h"
#include "kline_plain.h"
#include "store/container.h"

using plain_kline::Now;

namespace {

const int kShares = 20;
const int kRounds = 3;
const DWORD kDeadlineMs = 10000;

// The end of each watched window's paint, seen from a subclass that calls the window's own
// procedure first.
struct PaintSpy {
    WNDPROC old = nullptr;
    int count = 0;
    double start = 0, end = 0;
};
std::map<HWND, PaintSpy>& Spies() {
    static std::map<HWND, PaintSpy> spies;
    return spies;
}
LRESULT CALLBACK SpyProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PaintSpy& spy = Spies()[wnd];
    if (msg == WM_PAINT) spy.start = Now();
    const LRESULT result = ::CallWindowProcA(spy.old, wnd, msg, wParam, lParam);
    if (msg == WM_PAINT) {
        spy.end = Now();
        ++spy.count;
    }
    return result;
}
void Watch(HWND wnd) {
    if (Spies().count(wnd)) return;
    Spies()[wnd].old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(wnd, GWLP_WNDPROC, LONG_PTR(&SpyProc)));
}
void Unwatch() {
    for (auto& entry : Spies())
        if (::IsWindow(entry.first)) ::SetWindowLongPtrA(entry.first, GWLP_WNDPROC, LONG_PTR(entry.second.old));
    Spies().clear();
}

// When the last key-down was handled.
double g_keyDone = 0;

using velmora_bench::PumpOnce;
using velmora_bench::PumpUntil;

// Every download finished and every message answered.
bool Settle(CMessageLoop& loop) {
    return PumpUntil(loop, [] { return GetTaskQueue().GetCount() == 0; }, 60000) &&
           (PumpOnce(loop), true);
}

void PostKey(HWND frame, UINT vk) {
    HWND target = ::GetFocus();
    if (!target || (target != frame && !::IsChild(frame, target))) target = frame;
    const bool extended = vk >= VK_PRIOR && vk <= VK_DOWN;
    const LPARAM bits = 1 | LPARAM(::MapVirtualKeyA(vk, 0)) << 16 | (extended ? 1 << 24 : 0);
    ::PostMessageA(target, WM_KEYDOWN, vk, bits);
    ::PostMessageA(target, WM_KEYUP, vk, bits | 0xC0000000);
}

// Where a key's or a load's time went: the key's own handling, the start of the chart's paint,
// the paint; for the chart's own: the load, the paint, the paint into a memory DC.
struct Split {
    std::vector<double> handled, before, paint, memory;
};

// The view's window as it is on screen: its pixels read back from its DC into a DIB.
class ScreenPixels {
public:
    explicit ScreenPixels(HWND wnd) : m_wnd(wnd), m_w(Width(wnd)), m_h(Height(wnd)), m_copy(m_w, m_h) {}
    // The picture now becomes the one later reads compare with.
    void Keep() {
        Read();
        m_before.assign(m_copy.bits, m_copy.bits + size_t(m_w) * size_t(m_h));
    }
    // Whether any pixel differs from the kept picture.
    bool Changed() {
        Read();
        return std::memcmp(m_copy.bits, m_before.data(), m_before.size() * sizeof(uint32_t)) != 0;
    }

private:
    void Read() {
        HDC screen = ::GetDC(m_wnd);
        ::BitBlt(m_copy.dc, 0, 0, m_w, m_h, screen, 0, 0, SRCCOPY);
        ::ReleaseDC(m_wnd, screen);
        ::GdiFlush();
    }
    static int Width(HWND w) {
        RECT r;
        ::GetClientRect(w, &r);
        return std::max(1L, r.right);
    }
    static int Height(HWND w) {
        RECT r;
        ::GetClientRect(w, &r);
        return std::max(1L, r.bottom);
    }
    HWND m_wnd;
    int m_w, m_h;
    win_bench::MemoryDC m_copy;
    std::vector<uint32_t> m_before;
};

// From posting a key: the first changed pixel, the end of the view's first paint after the key,
// and (for a new share) the last change seen until its downloads ended and were painted.
struct KeyTimes {
    double first = -1, paintEnd = -1, last = -1;
};

// Posts the key and dispatches one message at a time, reading the view's pixels after each (and
// after each wait), until they differ from before the key and the view shows code. A read's own
// time is taken off every later time, as a user's screen has no such reads. first < 0: no change
// came before the deadline.
KeyTimes KeyToPixels(CMessageLoop& loop, HWND frame, UINT vk, CBaseView* view, const std::string& code,
                     bool untilLanded, Split* split) {
    KeyTimes out;
    HWND wnd = view->GetViewWindow();
    PaintSpy& spy = Spies()[wnd];
    ScreenPixels pixels(wnd);
    pixels.Keep();
    const int before = spy.count;
    double reading = 0, readingAtPaint = 0;  // the reads' time so far, and when the paint ended
    auto check = [&](double at) {
        const double r0 = Now();
        const bool changed = pixels.Changed();
        reading += Now() - r0;
        if (changed) {
            if (out.first < 0) out.first = at;
            out.last = at;
            pixels.Keep();
        }
    };
    const double t0 = Now();
    PostKey(frame, vk);
    const DWORD start = ::GetTickCount();
    bool landed = false;
    for (;;) {
        MSG m;
        bool any = false;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (m.message != WM_QUIT && !loop.PreTranslateMessage(&m)) {
                ::TranslateMessage(&m);
                ::DispatchMessageA(&m);
            }
            const double at = Now() - reading - t0;
            if (m.message == WM_KEYDOWN) g_keyDone = at + t0;
            if (spy.count > before && out.paintEnd < 0) {
                readingAtPaint = reading;
                out.paintEnd = spy.end - reading - t0;
            }
            check(at);
        }
        if (!any) check(Now() - reading - t0);
        const bool shown = out.first >= 0 && spy.count > before && view->GetStockCode() == code;
        if (shown && !untilLanded) break;
        if (shown && untilLanded) {
            // Every download ended and its reload painted: one more round of messages, then done.
            if (landed) break;
            landed = GetTaskQueue().GetCount() == 0;
        }
        if (::GetTickCount() - start > kDeadlineMs) {
            out.first = -1;
            break;
        }
        if (!any) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
    if (split && out.first >= 0) {
        split->handled.push_back(g_keyDone - t0);
        split->before.push_back(spy.start - readingAtPaint - t0);
        split->paint.push_back(spy.end - spy.start);
    }
    return out;
}

// The chart's own work for a share: handed to the view, loaded, computed and painted at once.
// The same picture drawn again into a memory DC says how much of the paint the screen takes.
double OwnLoadAndPaint(CBaseView* view, const CStockInfo& info, plain_kline::MemoryDC& memory, Split* split) {
    HWND wnd = view->GetViewWindow();
    const double t0 = Now();
    view->OpenStock(info);
    view->ReloadStock(1, 0);
    const double t1 = Now();
    ::UpdateWindow(wnd);
    const double t2 = Now();
    ::SendMessageA(wnd, WM_PRINTCLIENT, WPARAM(memory.dc), PRF_CLIENT);
    split->memory.push_back(Now() - t2);
    split->before.push_back(t1 - t0);
    split->paint.push_back(t2 - t1);
    return t2 - t0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Fail(const char* why) {
    std::fprintf(stderr, "key_to_chart_bench: %s\n", why);
    return 2;
}

}  // namespace

int main() {
    velmora_bench::ClientSession session("key-bench");
    velmora_bench::g_afterMessage = [](const MSG& m) {
        if (m.message == WM_KEYDOWN) g_keyDone = Now();
    };
    std::string why;
    if (!session.Start("2026-12-10 14:00", &why)) return Fail(why.c_str());
    velmora_test::FixtureProcess& fixture = session.Fixture();
    const std::string folder = session.Folder().ProgramFolder();

    // The walk: kShares shares after the first A share of Shenzhen's main board, as Page Down
    // steps through the list; the typed codes: the A shares among them whose code alone finds
    // them first.
    CStockContainer& all = GetStockContainer();
    int first = -1;
    for (int i = 0; i < all.GetSize() && first < 0; ++i)
        if (all[i].GetType() == kindSzA) first = i;
    if (first < 0 || first + kShares >= all.GetSize()) return Fail("too few shares in the code list");
    std::vector<std::string> walk;
    for (int i = first; i <= first + kShares; ++i) walk.push_back(all[i].GetStockCode());

    int status = 0;
    {
        if (!session.OpenFrame(CRect(0, 0, 900, 680), &why)) return Fail(why.c_str());
        CMessageLoop& loop = session.Loop();
        CMainFrame& frame = session.Frame();
        PumpOnce(loop);
        CContentPanelView& panel = frame.GetContentPanel();
        auto open = [&](const std::string& code, bool kline) {
            panel.SendMessage(kAppMsgOpenCode, reinterpret_cast<intptr_t>(code.c_str()), kline ? 1 : 0);
            ::SetFocus(panel.GetCurrentView()->GetViewWindow());
            PumpOnce(loop);
        };
        // Page Down from walk[i] lands on walk[i + 1]; the shares typed are those the search box
        // lists first for their plain code.
        std::vector<std::string> typed;
        struct KeyRuns {
            std::vector<double> first, paintEnd, last;
            Split split;
            void Add(const KeyTimes& t) { first.push_back(t.first), paintEnd.push_back(t.paintEnd), last.push_back(t.last); }
        };
        KeyRuns pageStored, pageNew, enterStored, enterNew;
        Split splitOwnPage, splitOwnEnter;
        auto pageDowns = [&](KeyRuns* runs, bool untilLanded) {
            open(walk[0], true);
            for (int i = 1; i <= kShares; ++i) {
                const KeyTimes t = KeyToPixels(loop, frame, VK_NEXT, panel.GetCurrentView(), walk[i], untilLanded,
                                               runs ? &runs->split : nullptr);
                if (t.first < 0) return false;
                if (runs) runs->Add(t);
                PumpOnce(loop);
            }
            return true;
        };
        auto enters = [&](const std::vector<std::string>& codes, KeyRuns* runs, bool untilLanded) {
            open(walk[0], false);
            for (const std::string& code : codes) {
                CStockInfo info;
                all.GetStockInfo(code.c_str(), &info, nullptr);
                for (const char* c = info.GetPlainCode(); *c; ++c) {
                    PostKey(frame, UINT(*c));
                    PumpOnce(loop);
                }
                if (!PumpUntil(loop, [&] { return panel.IsSearchBoxVisible(); }, kDeadlineMs)) return false;
                const KeyTimes t = KeyToPixels(loop, frame, VK_RETURN, panel.GetCurrentView(), code, untilLanded,
                                               runs ? &runs->split : nullptr);
                if (t.first < 0) return false;
                if (runs) runs->Add(t);
                PumpOnce(loop);
            }
            return true;
        };
        // New shares: their files (what a share's opening asks for) removed, so that the key's
        // requests reach the service.
        auto forget = [&](const std::vector<std::string>& codes) {
            for (const std::string& code : codes) {
                CStockInfo info;
                all.GetStockInfo(code.c_str(), &info, nullptr);
                for (DataFileKind kind : {dataFileDay, dataFileMinute, dataFileShortTicks}) {
                    StockDataPaths paths;
                    if (GetDataPaths(code, info.IsShangHai(), kind, GetDataServerHost(), folder, &paths))
                        ::DeleteFileA(paths.localPath.c_str());
                }
            }
        };
        // Untimed: the frame settles, every file of the shares and their neighbours arrives and is
        // recorded, and the windows to watch exist.
        open(walk[0], true);
        open(walk[0], false);
        Settle(loop);
        Watch(panel.GetView(kViewGraph)->GetViewWindow());
        Watch(panel.GetView(kViewRealTime)->GetViewWindow());
        for (int i = 0; i < 2; ++i) {
            if (!pageDowns(nullptr, false)) return Fail("Page Down did not paint the next share");
            Settle(loop);
        }
        // The codes the box lists first: try each, keep those it opens.
        for (int i = 1; i <= kShares; ++i) {
            const std::string& code = walk[i];
            if (enters({code}, nullptr, false)) typed.push_back(code);
            Settle(loop);
        }
        if (typed.size() < 5) return Fail("too few shares open by their code");
        if (!enters(typed, nullptr, false)) return Fail("code and Enter did not paint the share");
        Settle(loop);

        CBaseView* graph = panel.GetView(kViewGraph);
        CBaseView* intraday = panel.GetView(kViewRealTime);
        RECT client;
        ::GetClientRect(graph->GetViewWindow(), &client);
        plain_kline::MemoryDC memory(client.right, client.bottom);
        auto own = [&](CBaseView* view, const std::vector<std::string>& codes, std::vector<double>* times,
                       Split* split) {
            for (const std::string& code : codes) {
                CStockInfo info;
                all.GetStockInfo(code.c_str(), &info, nullptr);
                times->push_back(OwnLoadAndPaint(view, info, memory, split));
            }
        };
        const std::vector<std::string> stepped(walk.begin() + 1, walk.end());
        std::vector<double> ownPage, ownEnter;
        velmora_test::FixtureControl(fixture.Port(), "clear");
        for (int round = 0; round < kRounds; ++round) {
            if (!pageDowns(&pageStored, false)) return Fail("Page Down did not paint the next share");
            PumpOnce(loop);
            panel.ShowView(kViewGraph);
            own(graph, stepped, &ownPage, &splitOwnPage);
            if (!enters(typed, &enterStored, false)) return Fail("code and Enter did not paint the share");
            PumpOnce(loop);
            panel.ShowView(kViewRealTime);
            own(intraday, typed, &ownEnter, &splitOwnEnter);
        }
        const std::string log = velmora_test::FixtureControl(fixture.Port(), "log");
        int requests = 0;
        for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) ++requests;
        // The same shares new: their files gone before each round, fetched by the keys.
        velmora_test::FixtureControl(fixture.Port(), "clear");
        for (int round = 0; round < kRounds; ++round) {
            Settle(loop);
            forget(stepped);
            if (!pageDowns(&pageNew, true)) return Fail("Page Down did not paint the next new share");
            Settle(loop);
            forget(typed);
            if (!enters(typed, &enterNew, true)) return Fail("code and Enter did not paint the new share");
        }
        Settle(loop);
        const std::string newLog = velmora_test::FixtureControl(fixture.Port(), "log");
        int newRequests = 0;
        for (size_t at = newLog.find('\n'); at != std::string::npos; at = newLog.find('\n', at + 1)) ++newRequests;
        std::printf("key to chart: %d codes, %d Page Downs and %d typed codes a round, %d rounds; %d requests "
                    "reached the service while stored shares were timed, %d while new ones were\n",
                    all.GetSize(), kShares, int(typed.size()), kRounds, requests, newRequests);
        // Which they were: the path of each.
        for (size_t at = log.find("\"path\": \""); at != std::string::npos; at = log.find("\"path\": \"", at + 1)) {
            const size_t from = at + 9, to = log.find('"', from);
            std::printf("key to chart: requested while stored shares were timed: %s\n", log.substr(from, to - from).c_str());
        }
        std::printf("key to chart: the clock stops at the first pixel of the view's window, read back from its screen DC, "
                    "that differs from before the key; the chart's own work: the view handed the share, reloaded and "
                    "painted at once (UpdateWindow)\n");
        struct Line {
            const char* label;
            const KeyRuns& key;
            const std::vector<double>& own;
            const Split& ownSplit;
            bool fresh;
        };
        for (const Line& l : {Line{"Page Down to a stored share's K-line", pageStored, ownPage, splitOwnPage, false},
                              Line{"Page Down to a new share's K-line", pageNew, ownPage, splitOwnPage, true},
                              Line{"code + Enter to a stored share's intraday chart", enterStored, ownEnter,
                                   splitOwnEnter, false},
                              Line{"code + Enter to a new share's intraday chart", enterNew, ownEnter, splitOwnEnter,
                                   true}}) {
            std::printf("%s: the key handled in %.2f ms, the chart's paint begun at %.2f ms and %.2f ms long, ended "
                        "at %.2f ms; the chart's own load %.2f ms and paint %.2f ms (%.2f ms into a memory DC)\n",
                        l.label, Median(l.key.split.handled) * 1000, Median(l.key.split.before) * 1000,
                        Median(l.key.split.paint) * 1000, Median(l.key.paintEnd) * 1000,
                        Median(l.ownSplit.before) * 1000, Median(l.ownSplit.paint) * 1000,
                        Median(l.ownSplit.memory) * 1000);
            if (l.fresh)
                std::printf("%s: the last pixel changed at %.2f ms, once its downloads landed and were painted\n",
                            l.label, Median(l.key.last) * 1000);
            const double k = Median(l.key.first), o = Median(l.own), ratio = k / o;
            std::printf("%s: key to first changed pixel %.2f ms, the chart's own %.2f ms (medians of %d and %d)\n",
                        l.label, k * 1000, o * 1000, int(l.key.first.size()), int(l.own.size()));
            std::printf("%s: ratio %.3f = key to first changed pixel / the chart's own load + compute + paint (goal "
                        "at most 1.50)%s\n",
                        l.label, ratio, ratio <= 1.5 ? "" : "  ABOVE GOAL");
            if (ratio > 1.5) status = 1;
        }
        Unwatch();
    }
    session.End();
    return status;
}
