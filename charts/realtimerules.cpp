/*
 * Holds the window-free rules of the intraday pane: mapping trade seconds to x, splitting a pane
 * into price, volume, third-pane and report areas, finding the price range and its scale, the
 * running average, the minute-band hit test, list paging, colour roles and the multi-pane grid.
 * Each function works only on its arguments, except that ChartNow reads the process-wide clock
 * that SetChartClock replaces.
 */
#include "charts/realtimerules.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/timestamp.h"
#include "charts/chartdraw.h"
#include "store/recarrays.h"
#include "store/records.h"

namespace charts {

// The product is taken in 64 bits so a late second times a wide pane cannot overflow int; e.g.
// second 7230 with left 0 and right 1000 gives x 500.
int TradeSecondToX(int tradeSecond, int left, int right) {
    return left + int(int64_t(tradeSecond) * (right - left) / kRtClockSeconds);
}

// Height h excludes caption and axis; the price area takes 70% of it, or 50% with option 1 or 2,
// where the rest below is split evenly between volume and the third pane. E.g. top 0, bottom 419:
// h 381, price bottom 266, volume 268..400; with an option, price bottom 190, volume 192..296,
// third pane 297..400.
bool LayoutRealTime(const Rect& pane, int drawMode, int option, int reportKind, RtLayout* out) {
    if (pane.IsEmpty() || !out) return false;
    RtLayout l;
    l.pane = pane;
    const int left = pane.left, top = pane.top, right = pane.right, bottom = pane.bottom;
    if (drawMode == rtChart && reportKind != kRtNoReport)
        l.report = Rect(right - kRtReportWidth, top + kRtCaptionHeight + 7, right, bottom - kRtAxisHeight);
    const int h = bottom - top - kRtCaptionHeight - kRtAxisHeight;
    const int chartLeft = left + kRtLeftScale;
    const int chartRight = right - (l.report.IsEmpty() ? 0 : kRtReportWidth) - kRtRightScale;
    int priceBottom = top + h * 7 / 10;
    int volumeTop = priceBottom + 2;
    int volumeBottom = bottom - kRtAxisHeight;
    // Both extra panes start as zero-height rectangles on the volume bottom, so the one not chosen
    // stays empty.
    l.ratioPane = l.strengthPane = Rect(chartLeft, volumeBottom, chartRight, volumeBottom);
    if (option == rtOptionVolumeRatio || option == rtOptionStrength) {
        priceBottom = top + h * 5 / 10;
        volumeTop = priceBottom + 2;
        volumeBottom = volumeTop + (bottom - kRtAxisHeight - volumeTop) / 2;
        Rect third(chartLeft, volumeBottom + 1, chartRight, bottom - kRtAxisHeight);
        if (option == rtOptionVolumeRatio)
            l.ratioPane = third;
        else
            l.strengthPane = third;
    }
    l.price = Rect(chartLeft, top + kRtCaptionHeight, chartRight, priceBottom);
    l.volume = Rect(chartLeft, volumeTop, chartRight, volumeBottom);
    *out = l;
    return true;
}

double MinuteVolume(const MINUTE* minutes, int j, int slot) {
    // Record 0 counts its volume only in slots 0 and 1; in any later slot it adds nothing.
    if (j == 0) return slot <= 1 ? double(minutes[0].volume) : 0.0;
    return MinuteOwnVolume(minutes, j);
}

// Without a full quote the scan starts from the centre, so the range always holds the previous
// close. The volume scan uses slot 1 so record 0 counts. A zero centre becomes the midpoint.
// Symmetric ranges take the larger distance, at least 0.1% of the centre: centre 10, low 9.8, high
// 10.3 gives 9.7..10.3.
void GetRealTimePriceRange(const MINUTE* minutes, int count, const RtQuoteRange& quote, double* centre,
                           double* minimum, double* maximum, double* maxVolume, bool symmetric) {
    double c = *centre, lo, hi;
    if (quote.valid && quote.last > kPriceEpsilon && quote.high > kPriceEpsilon && quote.low > kPriceEpsilon) {
        lo = quote.low;
        hi = quote.high;
    } else {
        lo = hi = c;
        for (int i = 0; i < count; ++i) {
            double p = minutes[i].price;
            if (!(p >= kPriceEpsilon)) continue;  // drawn at the previous close
            // These seed the range from the first traded minute only when the centre was 0.
            if (lo < kPriceEpsilon) lo = p;
            if (hi < kPriceEpsilon) hi = p;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
    }
    double vmax = 10;
    for (int i = 0; i < count; ++i) vmax = std::max(vmax, MinuteVolume(minutes, i, 1));
    if (c < kPriceEpsilon) c = (lo + hi) / 2;
    if (symmetric) {
        double d = std::max(std::fabs(lo - c), std::fabs(hi - c));
        d = std::max(d, c * 0.001);
        hi = c + d;
        lo = c - d;
    }
    *centre = c;
    *minimum = lo;
    *maximum = hi;
    *maxVolume = vmax;
}

bool AnyMinuteTraded(const MINUTE* minutes, int count) {
    for (int i = 0; i < count; ++i)
        if (minutes[i].price >= kPriceEpsilon) return true;
    return false;
}

RtDayShown RealTimeDayShown(const MINUTE* minutes, int count, double prevClose) {
    RtDayShown s;
    const bool traded = AnyMinuteTraded(minutes, count);
    s.curves = traded;
    s.volumeLabels = traded;
    s.priceLabels = traded || prevClose >= kPriceEpsilon;
    return s;
}

// The number of 28 px rows in half the height, doubled so it is even: height 266 gives 133 / 28 =
// 4, so 8 intervals.
int ScaleIntervals(int height) { return height > 0 ? ((height / 2) / kRtGridRow) * 2 : 0; }

double ScaleHalfRange(double c, int intervals, int decimals) {
    const double tick = std::pow(10.0, -decimals);
    for (int k = 1; k <= 3; ++k)
        if (c < k * intervals * tick) return k * intervals * tick;
    return c;
}

// Index 0 returns the price itself; previous 10, index 2, price 10.3 gives (20 + 10.3) / 3 = 10.1.
double NextAverage(double previous, int index, double price) { return (index * previous + price) / (index + 1); }

// Each band runs between the midpoints to its neighbours, the outer ends 50 seconds out. Seconds
// 60 and 120 on 0..14460 give bands 10..90 and 90..170; x 90 hits record 0, as the first match
// wins.
int HitTestMinuteBand(const std::vector<int>& seconds, int x, int left, int right) {
    const int n = int(seconds.size());
    const double w = right - left;
    auto xOf = [&](double sum) { return left + w * sum * 0.5 / kRtClockSeconds; };
    for (int i = 0; i < n; ++i) {
        const double t = seconds[size_t(i)];
        const double before = i > 0 ? seconds[size_t(i - 1)] : t - 100;
        const double after = i + 1 < n ? seconds[size_t(i + 1)] : t + 100;
        if (x >= xOf(t + before) && x <= xOf(t + after)) return i;
    }
    return -1;
}

// n 25, p 10 gives 20; a list that fits one page starts at 0.
int LastPageStart(int n, int p) {
    if (p < 1 || n <= p) return 0;
    return ((n - 1) / p) * p;
}

int PageUpRow(int first, int n, int p) {
    if (p < 1) return first;
    if (first == 0) return 0;
    // With one page this resolves to 0, so page up below returns -1, the last page again.
    if (first == -1) first = LastPageStart(n, p);
    const int r = first - p;
    // A page that began inside the first page goes to the first row rather than round to the end.
    if (r < 0) return first > 0 ? 0 : -1;
    return r >= n ? -1 : r;
}

// n 25, p 10: 10 goes to 20, 20 goes to -1; -1 stays -1.
int PageDownRow(int first, int n, int p) {
    if (p < 1 || first == -1) return first;
    const int r = first + p;
    return (r < 0 || r >= n) ? -1 : r;
}

// Rows of 16 px below a 24 px head, never fewer than 1: listTop 100, bottom 400 gives 17.
int ReportListRows(int listTop, int bottom) { return std::max(1, (bottom - listTop - 24) / 16); }

// Fewer records than rows, or none, start at 0; an out-of-range first row falls back to 0.
int ResolveReportFirstRow(int first, int count, int rows) {
    if (first == -1) {
        int f = count - rows;
        return (f < 0 || f >= count) ? 0 : f;
    }
    return (first < 0 || first >= count) ? 0 : first;
}

// A 700 x 400 pane gives 3 columns of 22 rows, a page of 66.
PanelGrid PanelGridOf(const Rect& pane) {
    PanelGrid g;
    g.columns = std::max(1, pane.Width() / 220);
    g.rows = std::max(1, (pane.Height() - 48) / 16);
    return g;
}

int ResolvePanelFirstRow(int first, int count, int page) {
    if (first == -1) return LastPageStart(count, page);
    return (first < 0 || first >= count) ? 0 : first;
}

int UpDownRole(double value, double reference) {
    // No reference (a quote without a previous close): nothing rose or fell.
    if (!(reference >= kPriceEpsilon)) return kColorScale;
    // Differences within 0.0001 count as unchanged.
    const double d = value - reference;
    if (d > kPriceEpsilon) return kColorRise;
    if (d < -kPriceEpsilon) return kColorFall;
    return kColorScale;
}

// The day of the last record decides: records of an earlier day make the walk run to the day's
// end.
int WalkNowSecond(int32_t now, const MINUTE* minutes, int count) {
    CTimeStamp clock(now);
    if (count <= 0) return clock.GetTradeSecond();
    const int day = CTimeStamp(minutes[count - 1].time).GetDateNumber();
    return day == clock.GetDateNumber() ? clock.GetTradeSecond() : kRtClockSeconds;
}

// The clamp keeps the point off the area's top and bottom edges.
int ClampedY(double value, double maximum, double minimum, int top, int bottom) {
    int y = bottom - 1;
    if (!ValueToY(value, minimum, maximum, bottom, bottom - top, &y)) return bottom - 1;
    return std::min(std::max(y, top + 1), bottom - 1);
}

// Every entry is first set to the client area so panes beyond count keep it. Pane k sits in column
// k / rows, row k % rows: with 6 panes, pane 3 is column 1, row 0.
bool LayoutRealTimePanes(const Rect& client, int count, Rect panes[9]) {
    if (!IsPaneCount(count)) return false;
    for (int k = 0; k < 9; ++k) panes[k] = client;
    const int a = client.left, b = client.top, c = client.right, d = client.bottom;
    int columns = 1, rows = 1;
    switch (count) {
    case 2: rows = 2; break;
    case 4: columns = 2, rows = 2; break;
    case 6: columns = 2, rows = 3; break;
    case 9: columns = 3, rows = 3; break;
    default: break;
    }
    for (int k = 0; k < count; ++k) {
        const int col = k / rows, row = k % rows;
        panes[k] = Rect(a + (c - a) * col / columns, b + (d - b) * row / rows, a + (c - a) * (col + 1) / columns,
                        b + (d - b) * (row + 1) / rows);
    }
    return true;
}

// Ids 10 to 16 map one above, so no tab yields 10, the no-report kind.
int RealTimeTabKind(int tabId) {
    switch (tabId) {
    case 9: return 9;
    case 10: return 11;
    case 11: return 12;
    case 12: return 13;
    case 13: return 14;
    case 14: return 15;
    case 15: return 16;
    case 16: return 17;
    default: return 0;
    }
}

namespace {
// Null means the system clock; atomic so a test can swap the clock while another thread reads it.
std::atomic<ChartClock> g_clock{nullptr};
}  // namespace

void SetChartClock(ChartClock clock) { g_clock.store(clock); }

int32_t ChartNow() {
    ChartClock c = g_clock.load();
    return c ? c() : CTimeStamp::GetCurrentTime().GetTime();
}

}  // namespace charts
