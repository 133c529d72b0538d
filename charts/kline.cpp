/*
 * Holds the K-line chart's window-free geometry and rules. LayoutKLine splits a chart rectangle
 * into the information box, the right-hand report column, a price pane and n equal sub-panes above
 * the date axis. A VisibleRange holds the first, last and cursor bar indices. It is rebuilt at
 * each paint from the bar area's width and a step taken from the fixed ladder. The hit tests,
 * cursor moves, paging and rubber-band zoom then read or shift that range, and GetSlotRect maps
 * bars to x positions. Date labels are found in two stages, the bars where the date field changes
 * and then their non-overlapping placement, while the last functions map keys, periods, ex-rights
 * modes and tab ids and build the information box's lines for one bar.
 */
#include "charts/kline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "analysis/techtable.h"
#include "analysis/techuser.h"
#include "base/text.h"
#include "charts/chartdraw.h"
#include "charts/realtimerules.h"
#include "store/kdata.h"
#include "store/stockinfo.h"

namespace charts {

KLineLayout LayoutKLine(const Rect& chart, int n) {
    KLineLayout l;
    l.chart = chart;
    // An empty chart or a negative pane count returns a layout that holds only the chart and stays
    // invalid.
    if (chart.IsEmpty() || n < 0) return l;
    const int H = chart.Height();
    l.infoBox = Rect(chart.left + 1, chart.top + 2 * kCaptionHeight, chart.left + 71, chart.top + 2 * kCaptionHeight + 280);
    l.report = Rect(chart.right - kReportWidth, chart.top + kCaptionHeight + 7, chart.right, chart.bottom - kDateAxisHeight);
    // The height above the date axis is cut into n + 2 shares, and the price pane keeps two of
    // them plus the remainder. Example: H = 400 and n = 2 give t = 95, so the price pane is 400 -
    // 18 - 190 = 192 high and the two sub-panes are 95 each.
    const int t = (H - kDateAxisHeight) / (n + 2);
    l.paneHeight = t;
    l.pricePane = Rect(chart.left + 72, chart.top, chart.right - kReportWidth - 1, chart.bottom - kDateAxisHeight - n * t);
    l.barArea = Rect(l.pricePane.left + 2, l.pricePane.top + kTitleHeight, l.pricePane.right - 10, l.pricePane.bottom - 2);
    for (int k = 0; k < n; ++k)
        l.subPanes.emplace_back(l.pricePane.left, l.pricePane.bottom + k * t, l.pricePane.right,
                                l.pricePane.bottom + (k + 1) * t);
    l.chartArea = Rect(l.pricePane.left, chart.top, l.pricePane.right, chart.bottom);
    // Too low or too narrow for its panes: nothing is drawn rather than inverted rectangles.
    l.valid = t > 0 && !l.pricePane.IsEmpty() && !l.barArea.IsEmpty();
    return l;
}

namespace {
const int kLadder[] = {1, 2, 4, 5, 6, 7, 9, 10, 13, 15};
const int kLadderSize = int(sizeof kLadder / sizeof kLadder[0]);
}  // namespace

// At either end of the ladder the step stays put: 15 wider stays 15, and 1 narrower stays 1. A
// step off the ladder, such as 8, gives the default 6 in both directions.
int GetNextBarWidth(int step, bool wider) {
    for (int i = 0; i < kLadderSize; ++i) {
        if (kLadder[i] != step) continue;
        if (wider) return kLadder[std::min(i + 1, kLadderSize - 1)];
        return kLadder[std::max(i - 1, 0)];
    }
    return kDefaultBarStep;
}

bool UpdateVisibleRange(VisibleRange& r, int count, int W, int s) {
    if (s <= 0 || W <= 0) return false;
    // m is the number of whole bars that fit. Example: W = 600 and s = 6 give 100.
    const int m = W / s;
    if (m <= 0) return false;
    if (count <= 0) {
        r = VisibleRange();
        return false;
    }
    const bool set = r.first >= 0 && r.last >= 0;
    // A cursor that has scrolled out of view is dropped first, so it cannot steer the rescaling
    // below.
    if (set && (r.cursor < r.first || r.cursor > r.last)) r.cursor = -1;
    if (!set) {
        // The first layout shows the newest bars, with the range ending at the series' last bar.
        r.last = count - 1;
    } else {
        const int d = r.last - r.first;
        // When the bar count per screen changes, last is moved in proportion to the cursor's
        // distance from it, so the cursor keeps about the same place. Example: first 100, last
        // 199, cursor 150 and m = 200 give last 199 + 100 * 49 / 99 = 248 and first 49.
        if (d + 1 < m && r.cursor >= 0 && d > 0)
            r.last += int((long long)(r.first + m - r.last - 1) * (r.last - r.cursor) / d);
        else if (m < d + 1 && r.cursor >= 0 && d > 0)
            r.last -= int((long long)(d - m + 1) * (r.last - r.cursor) / d);
    }
    r.last = std::min(r.last, count - 1);
    r.first = r.last - m + 1;
    // With fewer bars than fit, the range starts at bar 0 and ends at the series' last bar,
    // leaving the right of the area empty.
    if (r.first < 0) {
        r.first = 0;
        r.last = std::min(m - 1, count - 1);
    }
    if (r.last < r.first) return false;
    if (r.cursor < r.first || r.cursor > r.last) r.cursor = -1;
    return true;
}

int HitTestBar(const VisibleRange& r, int step, const KLineLayout& layout, int x, int y) {
    if (!layout.pricePane.Contains(x, y) || !r.IsSet() || step <= 0) return -1;
    // Without this test, a point just left of the bar area would truncate toward zero and hit the
    // first bar.
    if (x < layout.barArea.left) return -1;
    const int bar = r.first + (x - layout.barArea.left) / step;
    if (bar > r.last) return -1;
    BarSlot s;
    // The division alone finds the slot column, so the slot rectangle is checked again for the
    // point.
    if (!GetSlotRect(r, step, layout, bar, &s) || !s.slot.Contains(x, y)) return -1;
    return bar;
}

void MoveCursorTo(VisibleRange& r, int count, int index) {
    if (count <= 0) {
        r.cursor = -1;
        return;
    }
    // The check on -1 comes before the clamp, because the clamp would otherwise turn a miss into
    // bar 0.
    if (index == -1) {  // a miss clears the cursor; the clamp is for real targets only
        r.cursor = -1;
        return;
    }
    index = std::max(0, std::min(index, count - 1));
    // The range slides by exactly the overshoot and keeps its width. Example: first 100, last 199
    // and index 90 give 90 to 189.
    if (r.IsSet()) {
        if (index < r.first) {
            const int d = r.first - index;
            r.first -= d;
            r.last -= d;
        } else if (index > r.last) {
            const int d = index - r.last;
            r.first += d;
            r.last += d;
        }
    }
    r.cursor = index;
}

void MoveCursorBy(VisibleRange& r, int count, int delta) {
    if (count <= 0) {
        r.cursor = -1;
        return;
    }
    // Before the first paint the range is unknown: the whole series stands for it.
    const int first = r.IsSet() ? r.first : 0, last = r.IsSet() ? r.last : count - 1;
    int target;
    if (r.cursor >= 0) target = r.cursor + delta;
    else target = delta < 0 ? last : first;
    // Target -1 is raised to 0 here, because MoveCursorTo would read -1 as clearing the cursor.
    MoveCursorTo(r, count, std::max(0, target));
}

int PageDelta(const VisibleRange& r, bool left) {
    if (left) {
        // Example: first 100 and last 199 give -94 to the left and 94 to the right. A range of six
        // bars or fewer pages by one bar.
        const int d = r.first - r.last + 5;
        return d < 0 ? d : -1;
    }
    const int d = r.last - r.first - 5;
    return d > 0 ? d : 1;
}

namespace {
// The keys walk the built-in panes from the first, then the plug-ins from kTechUserIdBase.
static_assert(kLastBuiltInIndicatorId + 1 < kTechUserIdBase, "built-in ids must stay below the plug-in ids");
// This is the highest id the keys reach: the last plug-in's id when there is any plug-in, else the
// last built-in id.
int TopIndicator(int plugins) { return plugins > 0 ? kTechUserIdBase - 1 + plugins : kLastBuiltInIndicatorId; }
}  // namespace

int NextIndicatorId(int last, int plugins) {
    if (last < 0) return kFirstPaneIndicatorId;
    const int top = TopIndicator(plugins);
    const int next = last + 1;
    // Stepping past the last built-in, or from an id in the gap, jumps to the first plug-in id,
    // but only when plug-ins exist.
    if (last >= kLastBuiltInIndicatorId && last < kTechUserIdBase - 1 && next <= top) return kTechUserIdBase;
    // Passing the top wraps around to the first pane indicator.
    if (next < kFirstPaneIndicatorId || next > top) return kFirstPaneIndicatorId;
    return next;
}

int PrevIndicatorId(int last, int plugins) {
    const int top = TopIndicator(plugins);
    if (last < 0) return top;
    int prev = last - 1;
    // Going below the first pane indicator wraps around to the top.
    if (prev < kFirstPaneIndicatorId || prev > top) prev = top;
    // Ids in the gap between the built-ins and the plug-ins fall back to the last built-in.
    if (prev > kLastBuiltInIndicatorId && prev < kTechUserIdBase) prev = kLastBuiltInIndicatorId;
    return prev;
}

namespace {
// The pane above boundary k and the one below it.
bool BoundaryPanes(const KLineLayout& l, int k, const Rect** above, const Rect** below) {
    const int n = int(l.subPanes.size());
    if (k < 0 || k >= n) return false;
    *above = k == 0 ? &l.pricePane : &l.subPanes[k - 1];
    *below = &l.subPanes[k];
    return true;
}
}  // namespace

int HitTestBoundary(const KLineLayout& l, int x, int y) {
    if (!l.valid || !l.chartArea.Contains(x, y)) return -1;
    int hit = -1;
    for (int k = 0; k < int(l.subPanes.size()); ++k) {
        const Rect* above;
        const Rect* below;
        BoundaryPanes(l, k, &above, &below);
        // Each boundary grabs a band five pixels either side of the upper pane's bottom. Where
        // bands overlap, the later boundary wins because the loop keeps the last match.
        if (Rect(above->left, above->bottom - 5, above->right, above->bottom + 5).Contains(x, y)) hit = k;
    }
    return hit;
}

bool MoveBoundary(KLineLayout& l, int k, int y) {
    const Rect* above;
    const Rect* below;
    if (!BoundaryPanes(l, k, &above, &below)) return false;
    // These limits leave each of the two panes its title strip plus one pixel. Outer panes and
    // paneHeight are not touched.
    const int lo = above->top + kTitleHeight + 1, hi = below->bottom - kTitleHeight - 1;
    if (lo > hi) return false;
    y = std::max(lo, std::min(y, hi));
    if (k == 0) {
        l.pricePane.bottom = y;
        // The bar area follows the price pane's bottom edge, so it is rebuilt as well.
        l.barArea = Rect(l.pricePane.left + 2, l.pricePane.top + kTitleHeight, l.pricePane.right - 10, l.pricePane.bottom - 2);
    } else {
        l.subPanes[k - 1].bottom = y;
    }
    l.subPanes[k].top = y;
    return true;
}

int ZoomCornerBar(const VisibleRange& r, int step, const KLineLayout& l, int x, int y) {
    int bar = HitTestBar(r, step, l, x, y);
    if (bar >= 0) return bar;
    if (!r.IsSet()) return -1;
    if (x < l.chartArea.left) return r.first;
    if (x >= l.chartArea.right) return r.last;
    return -1;
}

bool ZoomToBars(VisibleRange& r, int* step, int count, int a, int b, int W) {
    if (a < 0 || b < 0 || count <= 0 || a == b) return false;
    if (b < a) {
        const int before = *step;
        // Dragging left narrows the step by three ladder steps. It returns false when the step is
        // already at 1.
        for (int i = 0; i < 3; ++i) *step = GetNextBarWidth(*step, false);
        return *step != before;
    }
    // A selection that would cover less than the area's width even at the widest step (15) is
    // widened on both sides.
    if ((b - a + 1) * 15 < W) {
        a = a - ((a - b - 1) * 15 + W) / 30 - 1;
        b = b + ((a - b - 1) * 15 + W) / 30 + 1;
    }
    // Stored bars are always bars of the series, whatever the widening gave.
    a = std::max(0, a);
    b = std::min(count - 1, b);
    if (b <= a) return false;
    // oldSpan is the old range's pixel span. The step grows until the new range is at least that
    // wide or the ladder tops out. Example: 100 bars at step 6 give 594 pixels, and 20 new bars
    // climb through 7, 9, 10 and 13 to 15 (285 pixels) and stop there.
    const int oldSpan = (r.last - r.first) * *step;
    r.first = a;
    r.last = b;
    for (;;) {
        if ((b - a) * *step >= oldSpan) break;
        const int wider = GetNextBarWidth(*step, true);
        if (wider == *step) break;
        *step = wider;
    }
    return true;
}

std::vector<DateLabel> DateChanges(const CKData& k, int period, const VisibleRange& r) {
    std::vector<DateLabel> out;
    if (!r.IsSet()) return out;
    // Periods 1 to 4 are minute bars labelled by day, 6 and 7 are labelled by year, and the rest
    // are labelled by month.
    const bool minutes = period >= 1 && period <= 4;
    const bool yearly = period == 6 || period == 7;
    // Each bar's fields are read once and kept for the bar after it: a chart zoomed out walks a
    // thousand bars.
    int y0 = 0, m0 = 0, d0 = 0;
    bool have = false;
    // The loop starts at bar 1 or later, because each bar is compared with the bar before it.
    for (int i = std::max(1, r.first); i <= r.last && i < k.GetSize(); ++i) {
        if (!have) have = k.GetDateFields(i - 1, &y0, &m0, &d0, nullptr, nullptr);
        int y1 = 0, m1 = 0, d1 = 0;
        const bool ok = k.GetDateFields(i, &y1, &m1, &d1, nullptr, nullptr);
        const bool both = have && ok;
        const int py = y0, pm = m0, pd = d0;
        y0 = y1, m0 = m1, d0 = d1, have = ok;
        // A bar whose date cannot be read gets no label, and it cannot anchor the next bar's
        // comparison either.
        if (!both) continue;
        char text[16];
        if (minutes) {
            if (pd == d1 && pm == m1 && py == y1) continue;
            std::snprintf(text, sizeof text, "%02d", d1);
        } else if (yearly) {
            if (py == y1) continue;
            std::snprintf(text, sizeof text, "%02d", y1 % 100);
        } else {
            if (pm == m1 && py == y1) continue;
            std::snprintf(text, sizeof text, "%02d", m1);
        }
        out.push_back({i, 0, text});
    }
    return out;
}

std::vector<DateLabel> PlaceDateLabels(const std::vector<DateLabel>& changes, const VisibleRange& r, int step,
                                       const KLineLayout& layout,
                                       const std::function<int(const std::string&)>& textWidth) {
    std::vector<DateLabel> out;
    if (!r.IsSet()) return out;
    int end = INT_MIN;
    for (const DateLabel& c : changes) {
        BarSlot s;
        if (!GetSlotRect(r, step, layout, c.bar, &s)) continue;
        // end is the right edge of the last placed label, and a change starting at or before it is
        // dropped. Example: with a text 14 pixels wide placed at x = 100, a change at x = 112 is
        // skipped and one at x = 120 is placed.
        if (s.slot.left <= end) continue;
        out.push_back({c.bar, s.slot.left, c.text});
        end = s.slot.left + textWidth(c.text);
    }
    return out;
}

std::vector<DateLabel> ChooseDateLabels(const CKData& k, int period, const VisibleRange& r, int step,
                                        const KLineLayout& layout,
                                        const std::function<int(const std::string&)>& textWidth) {
    return PlaceDateLabels(DateChanges(k, period, r), r, step, layout, textWidth);
}

const int kInfoBoxLabelY[8] = {2, 37, 71, 105, 139, 173, 207, 241};

std::vector<InfoBoxLine> InfoBoxLines(const CKData& k, int bar, int period, const CStockInfo& info) {
    std::vector<InfoBoxLine> out;
    if (bar < 0 || bar >= k.GetSize()) return out;
    const KDATA& b = k[bar];
    int y, mo, d, h, mi;
    char date[32] = "";
    if (k.GetDateFields(bar, &y, &mo, &d, &h, &mi)) {
        // Minute bars show the month, day, hour and minute; other bars show a two-digit year, the
        // month and the day.
        if (period >= 1 && period <= 4) std::snprintf(date, sizeof date, "%02d%02d%02d%02d", mo, d, h, mi);
        else std::snprintf(date, sizeof date, "%02d-%02d-%02d", y % 100, mo, d);
    }
    // Up and down colours compare with the previous bar's close, or with the open for the series'
    // first bar.
    const double reference = bar > 0 ? k[bar - 1].close : b.open;
    const int decimals = info.GetPriceDecimals();
    // A figure a bad bar does not hold (not a number, or infinite) is shown as missing.
    const std::string missing = "-";
    auto price = [&](double v) { return std::isfinite(v) ? FormatFixed(v, decimals) : missing; };
    auto amount = [&](double v) { return std::isfinite(v) ? FormatAmount(v) : missing; };
    auto role = [&](double v) { return UpDownRole(v, reference); };
    out.push_back({ChartString(202), date, kColorScale});
    out.push_back({ChartString(203), price(b.open), role(b.open)});
    out.push_back({ChartString(204), price(b.high), role(b.high)});
    out.push_back({ChartString(257), price(b.low), role(b.low)});
    out.push_back({ChartString(258), price(b.close), role(b.close)});
    out.push_back({ChartString(259), amount(b.volume), kColorTitle, true, b.volume});
    out.push_back({ChartString(260), amount(b.amount), kColorTitle, true, b.amount});
    // An index, a bar without a lot traded (a suspended day) or without its amount, and a bad
    // bar have no average price.
    std::string average = "_";
    const bool whole = std::isfinite(b.open) && std::isfinite(b.high) && std::isfinite(b.low) && std::isfinite(b.close);
    if (!info.IsIndex() && whole && b.volume >= 1 && b.amount > 0) {
        const double mean = double(b.amount) / b.volume / 100;
        // The quotient is checked as well, since a huge amount over one lot can still overflow to
        // infinity.
        if (std::isfinite(mean)) average = price(mean);
    }
    out.push_back({ChartString(261), average, kColorTitle});
    return out;
}

KLineKey MapKLineKey(int vk, bool ctrl) {
    // The cases are Windows virtual-key codes: Enter, Escape, Page Up and Down, End, Home, the
    // four arrows and F8. End steps to the next indicator and Home steps back to the previous one.
    switch (vk) {
    case 13: return kKeyEnter;
    case 27: return kKeyEscape;
    case 33: return kKeyPrevStock;
    case 34: return kKeyNextStock;
    case 35: return kKeyNextIndicator;
    case 36: return kKeyPrevIndicator;
    case 37: return ctrl ? kKeyPageLeft : kKeyCursorLeft;
    case 38: return ctrl ? kKeyReportPageUp : kKeyStepUp;
    case 39: return ctrl ? kKeyPageRight : kKeyCursorRight;
    case 40: return ctrl ? kKeyReportPageDown : kKeyStepDown;
    case 119: return kKeyCyclePeriod;
    default: return kKeyNone;
    }
}

int NextPeriod(int period) {
    const int next = period + 1;
    // Periods 1 to 6 step up by one, while 7 and any value outside 1 to 7 give 5.
    return next > 7 || next < 1 ? 5 : next;
}

int ChooseExrightMode(int current, int asked) { return asked == current ? exrightNone : asked; }

int ReportKindForTab(int tabId) {
    // Tabs 0 to 3 give kinds 1 to 4, tab 9 keeps kind 9, and tabs 10 to 16 give kinds 11 to 17.
    // Tabs 4 to 8 and any other id give -1.
    switch (tabId) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 9: return 9;
    default: return tabId >= 10 && tabId <= 16 ? tabId + 1 : -1;
    }
}

}  // namespace charts
