// The search box's Close under Wine, as Escape closes it over a chart: the box (200 by 300, about
// 2,500 lines listed for "6" among 5,000 stocks) hidden over a view that fills the window, the
// focus given back to the view, the box emptied for its next use; against a plain child window of
// the same size and place hidden with ShowWindow(SW_HIDE), in the same run: the call alone, and
// with the paint of what the box covered, as a user sees it go.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/searchbox.h"
#include "skin/skinmanager.h"
#include "store/container.h"
#include "win_bench.h"

namespace {

using win_bench::Now;

const int kWidth = 900, kHeight = 680, kBoxWidth = 200, kBoxHeight = 300;
const int kRounds = 60;

void Pump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
}

// A view that paints its whole client area with lines, as a chart does.
LRESULT CALLBACK ViewProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(wnd, &ps);
        RECT client;
        ::GetClientRect(wnd, &client);
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(255, 80, 80));
        HGDIOBJ old = ::SelectObject(dc, pen);
        for (int x = 0; x < client.right; x += 4) {
            ::MoveToEx(dc, x, client.bottom / 2 + (x * 37) % 200 - 100, nullptr);
            ::LineTo(dc, x, client.bottom / 2 + (x * 53) % 240 - 120);
        }
        ::SelectObject(dc, old);
        ::DeleteObject(pen);
        ::EndPaint(wnd, &ps);
        return 0;
    }
    return ::DefWindowProcA(wnd, msg, wParam, lParam);
}

void FillStocks(CStockContainer& stocks) {
    static const char* const kNames[] = {"浦发银行", "华夏科技", "中国股份", "东方实业", "南海金宝", "天信达"};
    for (int i = 0; i < 5000; ++i) {
        char code[16];
        if (i % 2 == 0) std::snprintf(code, sizeof code, "%06d_1", 600000 + i);
        else std::snprintf(code, sizeof code, "%06d_0", i < 2500 ? i : 300000 + i);
        CStockInfo info;
        info.SetStockCode(kMarketUnknown, code);
        info.SetStockName(kNames[i % 6]);
        info.SetStockShortName("PFYH");
        stocks.Add(info);
    }
}

struct Figures {
    double median, worst;
};

Figures Of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

}  // namespace

int main() {
    GetAppModule().Init(::GetModuleHandleA(nullptr));
    LoadSkin();
    WNDCLASSA vc = {};
    vc.lpfnWndProc = ViewProc;
    vc.hInstance = ::GetModuleHandleA(nullptr);
    vc.lpszClassName = "VelmoraCloseBenchView";
    vc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    if (!::RegisterClassA(&vc)) return 2;
    HWND host = ::CreateWindowExA(0, "STATIC", "close", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                                  kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
    if (!host) return 2;
    RECT client;
    ::GetClientRect(host, &client);
    HWND view = ::CreateWindowExA(0, vc.lpszClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, client.right,
                                  client.bottom, host, nullptr, nullptr, nullptr);
    if (!view) return 2;
    const int x = client.right - kBoxWidth, y = client.bottom - kBoxHeight;
    CStockContainer stocks;
    FillStocks(stocks);
    CSearchBox box(nullptr);
    if (!box.Create(host, CRect(0, 0, kBoxWidth, kBoxHeight), "", WS_CHILD | WS_CLIPSIBLINGS)) return 2;
    box.Build(stocks, true);
    box.SetOption(1);
    box.SetWindowPos(HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    HWND plainBox = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_CLIPSIBLINGS, x, y, kBoxWidth, kBoxHeight, host,
                                      nullptr, nullptr, nullptr);
    if (!plainBox) return 2;
    ::SetForegroundWindow(host);
    ::UpdateWindow(host);
    Pump();

    auto painted = [&] {
        // Until the view has drawn what the box covered.
        const DWORD deadline = ::GetTickCount() + 5000;
        while (::GetUpdateRect(view, nullptr, FALSE) && ::GetTickCount() < deadline) {
            Pump();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
    };
    std::vector<double> ours, oursPainted, plain, plainPainted;
    int lines = 0;
    for (int round = 0; round < kRounds + 2; ++round) {
        const bool timed = round >= 2;  // the first rounds warm both up
        ::SetFocus(view);
        box.OnChar('6', 0, false);
        Pump();
        lines = int(box.GetList().SendMessage(LB_GETCOUNT));
        MSG esc = {box.GetEdit(), WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
        double t0 = Now();
        box.OnKeyDown(&esc);
        const double tClose = Now() - t0;
        painted();
        const double tPainted = Now() - t0;
        if (box.IsWindowVisible() || ::GetFocus() != view) return 2;

        ::SetWindowPos(plainBox, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        ::UpdateWindow(host);
        Pump();
        t0 = Now();
        ::ShowWindow(plainBox, SW_HIDE);
        const double tHide = Now() - t0;
        painted();
        const double tHidePainted = Now() - t0;
        if (timed) {
            ours.push_back(tClose);
            oursPainted.push_back(tPainted);
            plain.push_back(tHide);
            plainPainted.push_back(tHidePainted);
        }
    }
    const Figures o = Of(ours), p = Of(plain), op = Of(oursPainted), pp = Of(plainPainted);
    std::printf("search box close: %d closes over a %dx%d view, the box %dx%d with %d lines listed before each\n",
                kRounds, kWidth, kHeight, kBoxWidth, kBoxHeight, lines);
    std::printf("search box close: the plain loop hides a plain child window of the box's size and place with "
                "ShowWindow(SW_HIDE)\n");
    std::printf("search box close: ours median %.3f ms (worst %.3f), plain hide median %.3f ms (worst %.3f)\n",
                o.median * 1000, o.worst * 1000, p.median * 1000, p.worst * 1000);
    std::printf("search box close: with the paint of what it covered, ours median %.3f ms (worst %.3f), plain "
                "median %.3f ms (worst %.3f)\n",
                op.median * 1000, op.worst * 1000, pp.median * 1000, pp.worst * 1000);
    // The goal is on what a user sees: the box gone from the screen. The close alone does more
    // than a hide (the focus given back, the text and lines emptied), its ratio is shown.
    std::printf("search box close: ratio %.3f = plain hide / our close, medians (shown, goal at least 0)\n",
                p.median / o.median);
    const double goal = 0.5, ratio = pp.median / op.median;
    std::printf("search box close and paint: ratio %.3f = plain hide and paint / ours, medians (goal at least %.2f)%s\n",
                ratio, goal, ratio >= goal ? "" : "  BELOW GOAL");
    ::DestroyWindow(host);
    return ratio >= goal ? 0 : 1;
}
