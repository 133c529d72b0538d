// The plain read-compute-draw loop the K-line benchmarks measure against: a day file read with
// fread, MA 5/10/20, volume MA 5/10 and MACD (12, 26, 9) computed in one pass each, and the same
// panes, candles, lines and grid written straight into the bitmap's pixels, as the K-line writes
// its shapes, with the texts drawn by GDI; with the timing helpers they share.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/stprofile.h"
#include "charts/gdicanvas.h"
#include "charts/stockgraph.h"
#include "store/records.h"
#include "win_bench.h"

namespace plain_kline {

using namespace charts;

const int kWidth = 1285, kHeight = 700;  // a 1000-pixel bar area: 250 bars at step 4
// Each bar takes kStep pixels: the candle fills columns x to x+2 and leaves one blank column. The
// chart is given the same step, so both paints put the bars at the same positions.
const int kStep = 4;

using win_bench::Now;

using win_bench::MemoryDC;

// ---- The plain loop ------------------------------------------------------------------------

struct Lines {
    // The ma entries are for 5, 10 and 20 days and the vma entries for 5 and 10. Each entry stays
    // NaN until its window is full; dif and dea have a value from the first bar.
    std::vector<double> ma[3], vma[2], dif, dea;
};

// What the chart computes, in one pass each: three moving averages of the close, two of the
// volume, MACD (12, 26, 9) from the first bar.
inline void Compute(const std::vector<KDATA>& k, Lines& out) {
    // Each average keeps a running sum: it adds the newest close and drops the one that left the
    // window. For days 5, index 4 gets the sum of closes 0..4 divided by 5, and index 5 subtracts
    // close 0 first.
    const int n = int(k.size());
    const int days[3] = {5, 10, 20}, vdays[2] = {5, 10};
    for (int j = 0; j < 3; ++j) {
        out.ma[j].assign(n, std::nan(""));
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += k[i].close;
            if (i >= days[j]) sum -= k[i - days[j]].close;
            if (i + 1 >= days[j]) out.ma[j][i] = sum / days[j];
        }
    }
    for (int j = 0; j < 2; ++j) {
        out.vma[j].assign(n, std::nan(""));
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            sum += k[i].volume;
            if (i >= vdays[j]) sum -= k[i - vdays[j]].volume;
            if (i + 1 >= vdays[j]) out.vma[j][i] = sum / vdays[j];
        }
    }
    out.dif.assign(n, 0);
    out.dea.assign(n, 0);
    // Both EMAs start at the first close, so dif[0] is 0. With n of 0, k[0] is never read.
    double e12 = n ? k[0].close : 0, e26 = e12, dea = 0;
    for (int i = 0; i < n; ++i) {
        // The weights are 2/(N+1): 2/13 for 12, 2/27 for 26 and, for DEA, 2/10 for 9.
        e12 = e12 * 11 / 13 + k[i].close * 2 / 13;
        e26 = e26 * 25 / 27 + k[i].close * 2 / 27;
        dea = dea * 8 / 10 + (e12 - e26) * 2 / 10;
        out.dif[i] = e12 - e26;
        out.dea[i] = dea;
    }
}

// The constructor creates the GDI objects once from the profile's first 32 colours, and the
// destructor deletes them. Paints then only look up c[] and select the fonts.
struct PlainTools {
    HPEN frame, dot, rise, fall, fallBar, lines[3], back;
    HBRUSH backBrush, frameBrush, riseBrush, fallBarBrush;
    HFONT f12, f14;
    COLORREF c[32];
    PlainTools() {
        for (int i = 0; i < 32; ++i) c[i] = GetProfile().GetColor(i);
        LOGBRUSH lb = {BS_SOLID, c[16], 0};
        dot = ::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
        frame = ::CreatePen(PS_SOLID, 1, c[16]);
        rise = ::CreatePen(PS_SOLID, 1, c[17]);
        fall = ::CreatePen(PS_SOLID, 1, c[18]);
        fallBar = ::CreatePen(PS_SOLID, 1, c[19]);
        for (int j = 0; j < 3; ++j) lines[j] = ::CreatePen(PS_SOLID, 1, c[26 + j]);
        back = ::CreatePen(PS_SOLID, 1, c[15]);
        backBrush = ::CreateSolidBrush(c[15]);
        frameBrush = ::CreateSolidBrush(c[16]);
        riseBrush = ::CreateSolidBrush(c[17]);
        fallBarBrush = ::CreateSolidBrush(c[19]);
        f12 = ::CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
        f14 = ::CreateFontA(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
    }
    ~PlainTools() {
        for (HGDIOBJ o : {(HGDIOBJ)dot, (HGDIOBJ)frame, (HGDIOBJ)rise, (HGDIOBJ)fall, (HGDIOBJ)fallBar,
                          (HGDIOBJ)lines[0], (HGDIOBJ)lines[1], (HGDIOBJ)lines[2], (HGDIOBJ)back,
                          (HGDIOBJ)backBrush, (HGDIOBJ)frameBrush, (HGDIOBJ)riseBrush, (HGDIOBJ)fallBarBrush,
                          (HGDIOBJ)f12, (HGDIOBJ)f14})
            ::DeleteObject(o);
    }
};

// Maps v linearly so that lo lands on bottom and hi lands on bottom - height, truncating to int.
// With lo 10, hi 20, bottom 300 and height 100, the value 15 gives 250.
inline int Y(double v, double lo, double hi, int bottom, int height) { return int(bottom - height * (v - lo) / (hi - lo)); }

// Colour and alignment are set on every call because they stay in the DC between calls. TA_RIGHT
// puts the text's right edge at x.
inline void Text(HDC dc, int x, int y, const char* s, COLORREF c, UINT align = TA_LEFT) {
    ::SetTextColor(dc, c);
    ::SetTextAlign(dc, align);
    ::TextOutA(dc, x, y, s, int(strlen(s)));
}

// The bitmap's pixels, written directly: rectangles [left, right) x [top, bottom) clipped to it.
struct Pixels {
    // Row y starts at bits + y*w, so rows are w pixels wide with no padding.
    uint32_t* bits;
    int w, h;
    // Reorders the 0x00BBGGRR layout of a COLORREF into 0x00RRGGBB, the order of a 32-bit bitmap
    // pixel.
    static uint32_t Of(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }
    void Fill(int left, int top, int right, int bottom, uint32_t px) const {
        left = std::max(left, 0), top = std::max(top, 0), right = std::min(right, w), bottom = std::min(bottom, h);
        for (int y = top; y < bottom; ++y) std::fill(bits + ptrdiff_t(y) * w + left, bits + ptrdiff_t(y) * w + right, px);
    }
    // Draws the four one-pixel edges inside the rectangle, with the right and bottom edges on
    // right-1 and bottom-1.
    void Frame(int left, int top, int right, int bottom, uint32_t px) const {
        Fill(left, top, right, top + 1, px);
        Fill(left, bottom - 1, right, bottom, px);
        Fill(left, top, left + 1, bottom, px);
        Fill(right - 1, top, right, bottom, px);
    }
    // Every other pixel of row y from left to right.
    void Dots(int left, int right, int y, uint32_t px) const {
        // Which pixels are set depends on the parity of the clipped left edge.
        if (y < 0 || y >= h) return;
        for (int x = std::max(left, 0); x < std::min(right, w); x += 2) bits[ptrdiff_t(y) * w + x] = px;
    }
    // From (x1, y1) up to, not onto, (x2, y2) with x1 < x2: a run of rows per column.
    void Segment(int x1, int y1, int x2, int y2, uint32_t px) const {
        const int dx = x2 - x1;
        for (int x = x1; x < x2; ++x) {
            // a and b are the line's rows at the column's two edges, and the column is filled
            // between them. From (0,0) to (4,2), columns 0 and 1 get row 0 and columns 2 and 3 get
            // row 1; row 2 is never reached.
            const int a = y1 + (y2 - y1) * (x - x1) / dx, b = y1 + (y2 - y1) * (x + 1 - x1) / dx;
            Fill(x, std::min(a, b), x + 1, std::max(a, b) + (a == b ? 1 : 0), px);
        }
    }
};

inline void Pane(HDC dc, const Pixels& px, const PlainTools& t, const RECT& r, int grid, double lo, double hi,
                 int decimals) {
    // Fills the pane and frames it. Grid rows start 17 pixels below the top, below the title line.
    px.Fill(r.left, r.top, r.right, r.bottom, Pixels::Of(t.c[15]));
    px.Frame(r.left, r.top, r.right, r.bottom, Pixels::Of(t.c[16]));
    const int top = r.top + 17;
    // Grid lines k = 0..grid-1 are spaced evenly from top towards r.bottom. The dots run one pixel
    // past r.right.
    for (int k = 0; k < grid; ++k) px.Dots(r.left, r.right + 1, top + k * (r.bottom - top) / grid, Pixels::Of(t.c[16]));
    ::SelectObject(dc, t.f12);
    char buf[32];
    // Label k marks the value lo + (hi-lo)*k/grid. It is centred on its grid row by the -7 and
    // drawn to the left of the pane.
    for (int k = 1; k <= grid; ++k) {
        std::snprintf(buf, sizeof buf, "%.*f", decimals, lo + (hi - lo) * k / grid);
        Text(dc, r.left - 1, top + (grid - k) * (r.bottom - top) / grid - 7, buf, t.c[20], TA_RIGHT);
    }
}

inline void Polyline(const Pixels& px, COLORREF c, const std::vector<double>& v, int first, int last, int x0, double lo,
                     double hi, int bottom, int height) {
    const uint32_t p = Pixels::Of(c);
    bool have = false;
    int px0 = 0, py0 = 0;
    for (int i = first; i <= last; ++i) {
        // A NaN compares unequal to itself, so the unfilled head of an average is skipped. The
        // first real value only starts the line.
        if (v[i] != v[i]) continue;
        // The +1 puts the point on the middle column of the three-pixel candle.
        const int x = x0 + (i - first) * kStep + 1, y = Y(v[i], lo, hi, bottom, height);
        if (have) px.Segment(px0, py0, x, y, p);
        have = true, px0 = x, py0 = y;
    }
}

inline void PlainPaint(const MemoryDC& mem, const PlainTools& t, const std::vector<KDATA>& k, const Lines& l,
                       const KLineLayout& lay) {
    HDC dc = mem.dc;
    const Pixels px = {mem.bits, mem.width, mem.height};
    const int n = int(k.size());
    // Only the last 250 bars are drawn, the number that fits the 1000-pixel bar area at kStep.
    const int first = std::max(0, n - 250), last = n - 1;
    ::GdiFlush();
    // GDI may queue its drawing, so GdiFlush comes before every run of direct pixel writes. That
    // keeps queued text from landing after, and over, the pixels written next.
    px.Fill(0, 0, kWidth, kHeight, Pixels::Of(t.c[15]));
    ::SetBkMode(dc, TRANSPARENT);
    const uint32_t rise = Pixels::Of(t.c[17]), fall = Pixels::Of(t.c[18]), fallBar = Pixels::Of(t.c[19]);
    // Price pane: range over the bars and the averages.
    double lo = 1e300, hi = -1e300;
    // The price range covers every visible low and high and every filled average, so no line
    // leaves the pane.
    for (int i = first; i <= last; ++i) {
        lo = std::min(lo, double(k[i].low));
        hi = std::max(hi, double(k[i].high));
        for (int j = 0; j < 3; ++j)
            if (l.ma[j][i] == l.ma[j][i]) lo = std::min(lo, l.ma[j][i]), hi = std::max(hi, l.ma[j][i]);
    }
    const RECT pp = ToRECT(lay.pricePane);
    // The plot stops 18 pixels above the pane's bottom. cb and ch below use the same bottom and
    // the same 17-pixel title offset as Pane.
    RECT plot = {pp.left, pp.top, pp.right, pp.bottom - 18};
    Pane(dc, px, t, plot, 5, lo, hi, 2);
    ::SelectObject(dc, t.f12);
    Text(dc, pp.left + 1, pp.top + 2, "股票(日线)", t.c[24]);
    const int cb = pp.bottom - 18, ch = cb - (pp.top + 17);
    const int x0 = lay.barArea.left;
    ::GdiFlush();
    for (int i = first; i <= last; ++i) {
        const int x = x0 + (i - first) * kStep;
        const int yo = Y(k[i].open, lo, hi, cb, ch), yc = Y(k[i].close, lo, hi, cb, ch);
        const int yh = Y(k[i].high, lo, hi, cb, ch), yl = Y(k[i].low, lo, hi, cb, ch);
        const bool up = k[i].close >= k[i].open;
        // The +1 gives a bar whose open equals its close a one-row body.
        const int top = std::min(yo, yc), bottom = std::max(yo, yc) + 1;
        // A rising bar gets a hollow frame and a falling bar a filled body. The wicks run from the
        // high down to the body and from below the body to the low inclusive.
        if (up) px.Frame(x, top, x + 3, bottom, rise);
        else px.Fill(x, top, x + 3, bottom, fallBar);
        px.Fill(x + 1, yh, x + 2, top, up ? rise : fallBar);
        px.Fill(x + 1, bottom, x + 2, yl + 1, up ? rise : fallBar);
    }
    for (int j = 0; j < 3; ++j) Polyline(px, t.c[26 + j], l.ma[j], first, last, x0, lo, hi, cb, ch - 2);
    ::SelectObject(dc, t.f14);
    Text(dc, pp.left + 95, pp.top + 1, "MA(5,10,20)", t.c[24]);
    ::SelectObject(dc, t.f12);
    char buf[64];
    for (int j = 0; j < 3; ++j) {
        std::snprintf(buf, sizeof buf, "%dMA %.2f", j == 0 ? 5 : j == 1 ? 10 : 20, l.ma[j][last]);
        Text(dc, pp.left + 210 + 90 * j, pp.top + 1, buf, t.c[26 + j]);
    }
    // Volume pane.
    const RECT vr = ToRECT(lay.subPanes[0]);
    // vmax starts at 1 so that all-zero volumes still give a nonzero range for Y.
    double vmax = 1;
    for (int i = first; i <= last; ++i) vmax = std::max(vmax, double(k[i].volume));
    ::GdiFlush();
    // The labels show volume divided by 100: with vmax 500000 and three rows, the top label reads
    // 5000. The bars themselves are scaled to vmax.
    Pane(dc, px, t, vr, 3, 0, vmax * 0.01, 0);
    const int vh = vr.bottom - (vr.top + 17);
    ::GdiFlush();
    for (int i = first; i <= last; ++i) {
        const int x = x0 + (i - first) * kStep;
        const int top = Y(k[i].volume, 0, vmax, vr.bottom, vh), bottom = vr.bottom - 1;
        if (k[i].close >= k[i].open) px.Frame(x, top, x + 3, bottom, rise);
        else px.Fill(x, top, x + 3, bottom, fallBar);
    }
    for (int j = 0; j < 2; ++j) Polyline(px, t.c[26 + j], l.vma[j], first, last, x0, 0, vmax, vr.bottom, vh);
    ::SelectObject(dc, t.f14);
    Text(dc, vr.left + 5, vr.top + 1, "VOLUME(5,10)", t.c[24]);
    ::SelectObject(dc, t.f12);
    for (int j = 0; j < 2; ++j) {
        std::snprintf(buf, sizeof buf, "%dMV %.0f", j == 0 ? 5 : 10, l.vma[j][last]);
        Text(dc, vr.left + 120 + 90 * j, vr.top + 1, buf, t.c[26 + j]);
    }
    // MACD pane.
    const RECT mr = ToRECT(lay.subPanes[1]);
    // The range starts at 0 so that the zero line y0 always falls inside the pane.
    double mlo = 0, mhi = 0;
    for (int i = first; i <= last; ++i) {
        // The histogram value is 2*(dif-dea), and it joins dif and dea in the range.
        const double s = 2 * (l.dif[i] - l.dea[i]);
        mlo = std::min({mlo, l.dif[i], l.dea[i], s});
        mhi = std::max({mhi, l.dif[i], l.dea[i], s});
    }
    ::GdiFlush();
    Pane(dc, px, t, mr, 5, mlo, mhi, 2);
    const int mh = mr.bottom - (mr.top + 17), y0 = Y(0, mlo, mhi, mr.bottom, mh);
    ::GdiFlush();
    for (int i = first; i <= last; ++i) {
        const int x = x0 + (i - first) * kStep + 1;
        const int y = Y(2 * (l.dif[i] - l.dea[i]), mlo, mhi, mr.bottom, mh);
        // The bar spans from the zero line to the value and is coloured by the sign of dif-dea. A
        // value exactly on the zero line draws nothing.
        px.Fill(x, std::min(y0, y), x + 1, std::max(y0, y), l.dif[i] > l.dea[i] ? rise : fall);
    }
    Polyline(px, t.c[26], l.dif, first, last, x0, mlo, mhi, mr.bottom, mh);
    Polyline(px, t.c[27], l.dea, first, last, x0, mlo, mhi, mr.bottom, mh);
    ::SelectObject(dc, t.f14);
    Text(dc, mr.left + 5, mr.top + 1, "MACD(12,26,9)", t.c[24]);
    ::SelectObject(dc, t.f12);
    std::snprintf(buf, sizeof buf, "EMA(12) EMA(26) DIF %.2f ", l.dif[last]);
    Text(dc, mr.left + 120, mr.top + 1, buf, t.c[26]);
    std::snprintf(buf, sizeof buf, "DEA(9) %.2f", l.dea[last]);
    Text(dc, mr.left + 300, mr.top + 1, buf, t.c[27]);
    // Date axis: the month where it changes.
    for (int i = std::max(1, first); i <= last; ++i) {
        // date is YYYYMMDD, so date/100 is the year and month and its last two digits are the
        // month. A label is drawn only when that changes from the previous bar.
        if (k[i].date / 100 == k[i - 1].date / 100) continue;
        std::snprintf(buf, sizeof buf, "%02d", int(k[i].date / 100 % 100));
        Text(dc, x0 + (i - first) * kStep, kHeight - 16, buf, t.c[23]);
    }
    ::GdiFlush();
}

inline bool ReadDayFile(const std::string& path, std::vector<KDATA>& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    KFILE_RECORD r;
    // Records are read whole. A trailing partial record ends the loop and is dropped.
    while (std::fread(&r, sizeof r, 1, f) == 1) {
        KDATA b = {};
        b.time = r.time;
        CTimeStamp t(r.time);
        b.date = DWORD(t.GetYear() * 10000 + t.GetMonth() * 100 + t.GetDay());
        b.open = r.open, b.high = r.high, b.low = r.low, b.close = r.close, b.volume = r.volume, b.amount = r.amount;
        out.push_back(b);
    }
    std::fclose(f);
    // A missing or empty file gives false, and the switch loop skips that stock.
    return !out.empty();
}

template <class F>
double Best(int rounds, F&& f) {
    // Keeps the fastest of the given number of runs of f. With 0 runs it returns 1e300.
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = Now();
        f();
        best = std::min(best, Now() - t0);
    }
    return best;
}

inline int Report(const char* label, const char* baseline, double ours, double plain, double goal) {
    // The ratio is above 1 when ours is faster. With ours at 2 ms and the plain loop at 1.8 ms it
    // is 0.9, which meets a goal of 0.8 and returns 0.
    const double ratio = plain / ours;
    std::printf("%s: the plain loop %s\n", label, baseline);
    std::printf("%s: ours %.3f ms, plain loop %.3f ms\n", label, ours * 1000, plain * 1000);
    std::printf("%s: ratio %.3f = plain-loop time / our time (1 = as fast, goal at least %.2f)%s\n", label, ratio, goal,
                ratio >= goal ? "" : "  BELOW GOAL");
    // main ORs this into its exit status, so any case below its goal makes the run return 1.
    return ratio >= goal ? 0 : 1;
}

}  // namespace plain_kline
