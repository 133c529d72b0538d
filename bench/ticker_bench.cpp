// The news ticker's timer step under Wine: the step (the timer message and the paint it asks for)
// against a plain loop that moves the window's pixels a column left with ScrollDC and copies the
// new column from a strip drawn beforehand with BitBlt, in the same run. Also timed: the whole
// repaint of the ticker that every step made before, for its cost.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "skin/newsbar.h"
#include "skin/skinctl.h"
#include "win_bench.h"

namespace {

using win_bench::Now;

template <class F>
double PerStep(int steps, F&& f) {
    const double t0 = Now();
    for (int i = 0; i < steps; ++i) f();
    return (Now() - t0) / steps;
}

}  // namespace

int main() {
    HWND host = ::CreateWindowExA(0, "STATIC", "ticker", WS_POPUP | WS_VISIBLE, 0, 0, 700, 40, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!host) return 2;
    // In its link bar, as the main frame holds it (the bar draws the background it shows through).
    CSkinScrollBarCtrl bar;
    CSkinScrollInfo& t = bar.Ticker();
    t.SetTimerPeriod(600000);  // the benchmark steps it
    t.SetTextColor(RGB(255, 255, 0));
    if (!bar.Create(host, CRect(0, 0, 700, 28), nullptr, WS_CHILD | WS_VISIBLE)) return 2;
    ::UpdateWindow(bar);
    std::string news;
    for (int i = 0; i < 12; ++i) news += "沪深两市早盘震荡走高 成交额较上日放大 第" + std::to_string(i) + "条\thttp://127.0.0.1/n\r\n";
    t.SetNewsText(news.c_str());
    ::UpdateWindow(t);
    const int cw = t.GetClientRect().Width(), ch = t.GetClientRect().Height();
    const int strip = t.GetStripWidth();
    const int steps = 400;

    // The plain loop's strip: the headlines drawn once, as the ticker draws its own.
    CDibCanvas plainStrip(cw + steps * 4 + 2, ch);
    RECT all = {0, 0, plainStrip.width, ch};
    ::FillRect(plainStrip.dc(), &all, (HBRUSH)::GetStockObject(BLACK_BRUSH));
    ::SetBkMode(plainStrip.dc(), TRANSPARENT);
    ::SetTextColor(plainStrip.dc(), RGB(255, 255, 0));
    ::DrawTextA(plainStrip.dc(), news.c_str(), -1, &all, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    int plainOffset = 0;
    auto plain = [&] {
        HDC dc = ::GetDC(t);
        RECT band = {0, 0, cw, ch};
        ::ScrollDC(dc, -1, 0, &band, &band, nullptr, nullptr);
        ::BitBlt(dc, cw - 1, 0, 1, ch, plainStrip.dc(), (plainOffset++) % plainStrip.width, 0, SRCCOPY);
        ::ReleaseDC(t, dc);
    };
    // The step draws what it changes itself; only the wrap asks for a paint, which the next step's
    // UpdateWindow in the rounds below would show (once every few thousand steps).
    auto ours = [&] { t.SendMessage(WM_TIMER, CSkinScrollInfo::kScrollTimer); };
    auto whole = [&] {
        t.Invalidate(FALSE);
        ::UpdateWindow(t);
    };
    double tOurs = 1e300, tPlain = 1e300, tWhole = 1e300;
    for (int round = 0; round < 5; ++round) {
        t.SetOffset(cw / 2 + round * 7);
        whole();
        tOurs = std::min(tOurs, PerStep(steps, ours));
        tPlain = std::min(tPlain, PerStep(steps, plain));
        tWhole = std::min(tWhole, PerStep(steps, whole));
    }
    std::printf("ticker step: %d x %d pixels, a strip of %d pixels\n", cw, ch, strip);
    std::printf("ticker step: the whole repaint each step made before: %.3f ms a step\n", tWhole * 1000);
    std::printf("ticker step: the plain loop moves the window's pixels a column left with ScrollDC and copies the "
                "new column from a strip drawn beforehand with BitBlt\n");
    std::printf("ticker step: ours %.3f ms, plain loop %.3f ms\n", tOurs * 1000, tPlain * 1000);
    const double ratio = tPlain / tOurs;
    std::printf("ticker step: ratio %.3f = plain-loop time / our time (1 = as fast, goal at least 0.50)%s\n", ratio,
                ratio >= 0.5 ? "" : "  BELOW GOAL");
    bar.DestroyWindow();
    ::DestroyWindow(host);
    return ratio >= 0.5 ? 0 : 1;
}
