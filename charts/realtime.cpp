/*
 * Draws one stock's intraday view: the minute price and average curves with volume bars on a scale
 * symmetric about the previous close, an optional volume-ratio or buy/sell-strength pane, a report
 * column of one of several kinds, cursor lines and an information box; in the list modes it draws
 * a tick, minute or index list over the whole pane instead. SetStockCode or SetStockIfChanged
 * picks the stock, LoadData reads its records, and Draw lays the panes out before painting them.
 * DrawChart stores the drawn price range in m_dScaleMax and m_dScaleMin, which the curves and the
 * volume-by-price report read, so it runs before them. Cursor and selection lines are XOR lines:
 * MoveCursor draws them once to erase them, changes the state, then draws them again.
 */
#include "charts/realtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/catalog.h"
#include "analysis/stprofile.h"
#include "base/timestamp.h"
#include "charts/chartdraw.h"
#include "charts/reportcommon.h"
#include "store/database.h"

using namespace charts;

namespace {

// An empty range (maximum equal to minimum): DrawCurves' range test fails with it, so no price is
// mapped until DrawChart stores a real scale.
const double kNoRange = 0;

// The trade second a minute or quote falls on; slot s of the drawing loops takes the seconds after
// 60*(s-1) up to 60*s.
int TradeSecondOf(int32_t time) { return CTimeStamp(time).GetTradeSecond(); }

// The price a minute is drawn at: one without a price stands at the previous close.
double DrawnPrice(const MINUTE& m, double centre) { return m.price < kPriceEpsilon ? centre : double(m.price); }

// A polyline built point by point: a point outside the scale ends the run, as lifting the pen does.
// The bars of under, when given, are drawn before each run, so that the curve lies over them.
class PenRun {
public:
    // The canvas and the batch, when given, must outlive the run, which keeps references to both.
    PenRun(Canvas& c, Color colour, BarBatch* under = nullptr) : m_c(c), m_colour(colour), m_under(under) {}
    // Flushing here draws a run still open when a drawing loop ends.
    ~PenRun() { Flush(); }
    // Ends any run under way and begins a new one at p, with the pen there.
    void Start(Point p) {
        Flush();
        m_points.push_back(p);
        m_pen = p;
    }
    // After a gap the run restarts from the pen, whose x MoveX set and whose y is the last
    // point's, so the curve rejoins with a level step. A point equal to the last one is not added
    // twice.
    void To(Point p) {
        if (m_points.empty()) m_points.push_back(m_pen);
        if (!(m_points.back() == p)) m_points.push_back(p);
        m_pen = p;
    }
    // The pen moves without drawing.
    void MoveX(int x) {
        // The points gathered so far are drawn as their own run before the pen moves on.
        Flush();
        m_pen.x = x;
    }
    const Point& Pen() const { return m_pen; }
    // A run of one point draws nothing. The bars below are flushed first, so each run is painted
    // over the bars queued before it.
    void Flush() {
        if (m_points.size() >= 2) {
            if (m_under) m_under->Flush();
            m_c.Polyline(m_points, m_colour);
        }
        m_points.clear();
    }

private:
    Canvas& m_c;
    Color m_colour;
    BarBatch* m_under;
    std::vector<Point> m_points;
    Point m_pen;
};

// The caption strip of a third pane above its scale box.
const int kPaneTitle = 17;

// The pane's frame, five dotted grid lines below its caption and the labels; false when the pane
// is too low for it or the range flat.
bool DrawScaleBox(Canvas& c, const Rect& pane, double minimum, double maximum, int decimals) {
    // A flat or non-finite range draws nothing at all, not even the frame.
    if (!(maximum - minimum > kPriceEpsilon) || !std::isfinite(maximum - minimum)) return false;
    return DrawIndicatorTitle(c, ChartPalette::FromProfile(), pane, kPaneTitle, 5, minimum, maximum, true, true,
                              decimals);
}

// Average day volume of the sessions (days of them) before the quote date in a day series.
bool GetAverageVolume(const CKData& day, DWORD date, int days, double* out) {
    // The quote date's own bar is excluded: it is the end of the span. Example: the date at index
    // 10 with days 5 averages bars 5 to 9. A date not in the series counts back from the last bar,
    // and fewer bars than days shorten the span.
    int end = day.GetIndexByDate(date);
    if (end < 0) end = day.GetSize();
    const int n = std::min(days, end);
    if (n <= 0) return false;
    double sum = 0;
    for (int k = end - n; k < end; ++k) sum += day[k].volume;
    *out = sum / n;
    return true;
}

}  // namespace

// A value of -1 means none: no cursor, and no list or report row chosen yet, so the lists open at
// their defaults.
CRealTime::CRealTime()
    : m_pOwner(nullptr),
      m_nDrawMode(rtChart),
      m_nCursor(-1),
      m_nOption(rtOptionNone),
      m_nReportKind(reportBlocks),
      m_nListFirst(-1),
      m_nReportRows(-1),
      m_nReportRow(-1),
      m_dScaleMax(kNoRange),
      m_dScaleMin(kNoRange) {}

CRealTime::~CRealTime() { m_stock.Clear(); }

// Every list position goes back to -1, so the new mode or report kind opens at its own default
// rows rather than at the previous one's.
void CRealTime::SetDrawMode(int mode, int option, int reportKind) {
    m_nDrawMode = mode;
    m_nOption = option;
    m_nReportKind = reportKind;
    m_nListFirst = m_nReportRows = m_nReportRow = -1;
    // A list of the ticks shown now reads them when the last load left none.
    if (ListsTicks()) m_stock.PrepareData(dataFenbiS, 0, false);
}

// True for the tick list mode and for report kinds that list ticks; LoadData reads ticks only
// then.
bool CRealTime::ListsTicks() const {
    return m_nDrawMode == rtTickList || ReportListsTicks(m_nReportKind);
}

// The report kinds that page through records with m_nReportRow and m_nReportRows.
bool CRealTime::ColumnListsRecords() const {
    return m_nReportKind == reportTicks || m_nReportKind == reportMinuteTicks || m_nReportKind == reportBook;
}

// A null, empty or unknown code returns 0; a known one returns 1 whether or not the stock changed.
int CRealTime::SetStockCode(const char* code) {
    if (!code || !code[0]) return 0;
    CStockInfo info;
    if (!GetStockContainer().GetStockInfo(code, &info, nullptr)) return 0;
    return SetStockIfChanged(info);
}

// The same market and code returns at once, so the cursor, selection and list rows survive.
// Otherwise the stock is cleared and only its info set: LoadData must follow before its records
// can be drawn.
int CRealTime::SetStockIfChanged(const CStockInfo& info) {
    if (m_stock.GetStockInfo().IsEqualTo(info.GetMarket(), info.GetStockCode())) return 1;
    m_nCursor = -1;
    m_selection.clear();
    // The lists of the new stock open at its latest records, not at the rows of the one before.
    if (ColumnListsRecords()) m_nReportRow = -1;
    if (m_nDrawMode == rtTickList || m_nDrawMode == rtMinuteList) m_nListFirst = -1;
    m_stock.Clear();
    m_stock.SetStockInfo(&info);
    return 1;
}

// Returns 1 in every case. The at-end test is made before the load because the load changes the
// record count. Example: 200 records, 20 rows shown from row 180: 180 + 20 reaches 200, so after a
// load that brings 210 the row goes back to -1 and the latest rows show.
int CRealTime::LoadData(int reload) {
    m_stock.SetDatabase(&GetDatabase());
    // A column list that showed the last record goes on showing the last ones as records come in.
    const bool listAtEnd = ColumnListsRecords() && m_nReportRow >= 0 && m_nReportRows > 0 &&
                           m_nReportRow + m_nReportRows >= RecordCountOfReportList();
    // A nonzero reload makes the day bars be read again rather than kept.
    m_stock.PrepareData(dataK, ktypeDay, reload != 0);
    // The ticks feed only the tick lists: with none shown, a load (and every refresh) reads no tick
    // file, and none kept from before stays to be shown stale.
    if (ListsTicks()) m_stock.PrepareData(dataFenbiS, 0, reload != 0);
    else m_stock.GetFenbiS().RemoveAll();
    ReportArray& quotes = m_stock.GetReport();
    // The latest quote updates the stock info that the scale, captions and colours read.
    if (quotes.GetSize() > 0) UpdateStockInfoByReport(&m_stock.GetStockInfo(), &quotes[quotes.GetSize() - 1]);
    // A minute without a price is kept at the previous close, once, here rather than in painting.
    // Minutes of a day that has not traded at all keep no price: nothing is drawn for them.
    const double centre = m_stock.GetStockInfo().m_fLastClose;
    MinuteArray& m = m_stock.GetMinute();
    // The fill runs only when some minute traded; in that case every unpriced minute gets the
    // previous close.
    if (AnyMinuteTraded(m.GetData(), m.GetSize()))
        for (int j = 0; j < m.GetSize(); ++j)
            if (m[j].price < kPriceEpsilon) m[j].price = float(centre);
    // A cursor beyond the newly loaded minutes is dropped.
    if (m_nCursor >= m.GetSize()) m_nCursor = -1;
    if (listAtEnd) m_nReportRow = -1;
    return 1;
}

void CRealTime::Layout(const Rect& r) {
    LayoutRealTime(r, m_nDrawMode, m_nOption, m_nReportKind, &m_layout);
}

// Null when there is no owner or the owner opens no canvas.
std::unique_ptr<Canvas> CRealTime::OwnerCanvas() { return m_pOwner ? m_pOwner->OpenCanvas() : nullptr; }

// With no canvas given, one is opened from the owner; without an owner or canvas nothing is drawn
// and 0 is returned. The layout is computed before the empty test, so m_layout always follows the
// last rectangle. In chart mode DrawChart must run before DrawReportColumn, which reads the scale
// range it stores.
int CRealTime::Draw(Canvas* canvas, const Rect& r) {
    if (!m_pOwner) return 0;
    std::unique_ptr<Canvas> own;
    if (!canvas) {
        own = OwnerCanvas();
        if (!own) return 0;
        canvas = own.get();
    }
    Layout(r);
    if (r.IsEmpty()) return 1;
    Canvas& c = *canvas;
    ClipScope clip(c, r);
    c.FillRect(r, RoleColor(kColorBackground));
    switch (m_nDrawMode) {
    case rtChart:
        DrawChart(c);
        DrawVolumeRatioPane(c);
        DrawStrengthPane(c);
        DrawReportColumn(c);
        DrawCursorLines(c);
        DrawInfoBox(c);
        break;
    case rtTickList:
        m_painter.DrawTickListPanel(c, m_stock, r, m_nListFirst);
        break;
    case rtMinuteList:
        m_painter.DrawMinuteTickPanel(c, m_stock, r, m_nListFirst);
        break;
    case rtIndexList:
        m_painter.DrawIndexListPanel(c, r, m_indexList, m_nListFirst, m_nReportRow);
        break;
    default:
        break;
    }
    return 1;
}

// Repaints only the report column, with the layout and scale range of the last Draw; 0 outside
// chart mode or without a canvas.
int CRealTime::DrawReport(Canvas* canvas) {
    if (!m_pOwner || m_nDrawMode != rtChart) return 0;
    std::unique_ptr<Canvas> own;
    if (!canvas) {
        own = OwnerCanvas();
        if (!own) return 0;
        canvas = own.get();
    }
    ClipScope clip(*canvas, m_layout.pane);
    DrawReportColumn(*canvas);
    return 1;
}

// Five labels at quarters of the price pane's width, the last placed at the right edge itself.
// Example: left 0, right 400 gives x 0, 100, 200, 300, 400. The strip is cleared first so old
// labels do not show through.
void CRealTime::DrawTimeAxis(Canvas& c) {
    const Rect& pane = m_layout.pane;
    const int left = m_layout.price.left, right = m_layout.price.right;
    const int y = pane.bottom - kRtAxisHeight + 1;
    c.FillRect(Rect(pane.left, y, right, pane.bottom), RoleColor(kColorBackground));
    const Color text = RoleColor(kColorAxis);
    const char* labels[] = {"09:30", "10:30", "11:30", "14:00", "15:00"};
    for (int k = 0; k <= 4; ++k) {
        const int x = k == 4 ? right : left + k * (right - left) / 4;
        c.Text(x, y, labels[k], text, ScaleFont(), kAlignCenter);
    }
}

// Makes the scale symmetric about the centre and writes the drawn range back through minimum and
// maximum. Example: centre 10, minimum 9.6, maximum 10.3: the larger deviation, 0.4, goes to
// ScaleHalfRange, and the range becomes centre minus and plus the half it returns. Returns false,
// drawing nothing, on a non-finite bound, an empty pane or negative decimals.
bool CRealTime::DrawPriceScale(Canvas& c, double centre, double* minimum, double* maximum, double maxVolume,
                               const RtDayShown& shown) {
    const Rect& p = m_layout.price;
    const Rect& v = m_layout.volume;
    const int decimals = m_stock.GetStockInfo().GetPriceDecimals();
    if (!std::isfinite(*minimum) || !std::isfinite(*maximum) || p.IsEmpty() || v.IsEmpty() || decimals < 0) return false;
    // Without a previous close the scale centres on the middle of the given range.
    if (centre < kPriceEpsilon) centre = (*minimum + *maximum) / 2;
    const int ph = p.Height(), vh = v.Height();
    const int n = ScaleIntervals(ph), m = ScaleIntervals(vh);
    // One unit of the last shown decimal: decimals 2 give 0.01.
    const double tick = std::pow(10.0, -decimals);
    const double half = ScaleHalfRange(std::max(std::fabs(*minimum - centre), std::fabs(*maximum - centre)), n, decimals);
    *minimum = centre - half;
    *maximum = centre + half;
    const double lo = *minimum, hi = *maximum;

    const Color grid = RoleColor(kColorFrame);
    c.FrameRect(p, grid);
    c.FrameRect(v, grid);
    for (int k = 0; k < n; ++k) {
        const int y = p.top + k * ph / n;
        c.Line(p.left, y, p.right, y, grid);
    }
    // The centre line, the previous close, is drawn with a 2-pixel pen.
    c.Line(p.left, p.top + ph / 2, p.right, p.top + ph / 2, grid, 2);
    for (int k = 0; k < m; ++k) {
        const int y = v.top + k * vh / m;
        c.Line(v.left, y, v.right, y, grid);
    }
    // Eight vertical divisions running through the price and volume panes: odd ones dotted, even
    // ones solid.
    for (int k = 1; k <= 8; ++k) {
        const int x = p.left + k * p.Width() / 8;
        c.Line(x, p.top, x, v.bottom, grid, 1, (k % 2) ? kPenDot : kPenSolid);
    }
    const Font f = ScaleFont();
    for (int k = 0; shown.priceLabels && n > 0 && k <= n; ++k) {
        double value = lo + (hi - lo) * k / n;
        // A value below zero by less than half a tick is a rounding remainder and reads 0.
        if (value < 0 && value > -0.51 * tick) value = 0;
        // A share that more than doubles (a new listing's first day) takes the symmetric scale below 0:
        // those levels are no price, and they get no label.
        if (value < 0) continue;
        // Label k = 0 sits at the bottom; the 7-pixel lift sets the text roughly centred on its
        // grid line.
        const int y = p.top + (n - k) * ph / n - 7;
        const Color colour = UpDownColor(value, centre);
        // Each label is cut to its scale column.
        const int h = c.TextHeight(f);
        TextInCell(c, Rect(p.left - kRtLeftScale, y, p.left - 1, y + h), p.left - 1, y, FormatPrice(value, decimals),
                   colour, f, kAlignRight);
        // The distance from the previous close as an unsigned percent; the colour tells the side.
        const double percent = centre > kPriceEpsilon ? std::fabs(value - centre) * 100 / centre : 0;
        TextInCell(c, Rect(p.right + 3, y, p.right + kRtRightScale, y + h), p.right + 3, y, Fmt("%.2f%%", percent),
                   colour, f, kAlignLeft);
    }
    const Color volumeText = RoleColor(kColorScale);
    // Labels start at i = 1, so the volume pane's bottom line gets none.
    for (int i = 1; shown.volumeLabels && i < m; ++i) {
        const int y = v.top + (m - i) * vh / m - 7;
        DrawFittedLabel(c, Rect(v.left - kRtLeftScale, y, v.left - 1, y + c.TextHeight(f)), maxVolume * i / m, 0,
                        volumeText, f);
    }
    return true;
}

// Walks kRtSlots one-minute slots: each consumes the minutes whose trade second falls in the slot,
// skipping those at or before the slot before it. An empty slot no later than now extends both
// curves level. It reads m_dScaleMax and m_dScaleMin, so it only draws after DrawChart has stored
// them.
void CRealTime::DrawCurves(Canvas& c, double centre, double maxVolume) {
    const MinuteArray& minutes = m_stock.GetMinute();
    const MINUTE* m = minutes.GetData();
    const int n = minutes.GetSize();
    const Rect& p = m_layout.price;
    const Rect& v = m_layout.volume;
    const double hi = m_dScaleMax, lo = m_dScaleMin;
    // Without a range inRange is false for every price, so no point is plotted.
    const bool ranged = hi - lo > kPriceEpsilon;
    const int ph = p.Height(), vh = v.Height(), middle = p.top + ph / 2;
    auto xOf = [&](int t) { return TradeSecondToX(t, p.left, p.right); };
    auto yOf = [&](double price) { return ClampedY(price, hi, lo, p.top, p.bottom); };
    auto inRange = [&](double price) { return ranged && price >= lo && price <= hi; };
    const int now = WalkNowSecond(ChartNow(), m, n);
    const bool index = m_stock.GetStockInfo().IsIndex();

    // The batch is declared before the pens, and each pen flushes it before drawing a run, so the
    // curves lie over the bars.
    BarBatch bars(c);
    PenRun price(c, RoleColor(kColorLine1), &bars), average(c, RoleColor(kColorLine1 + 1), &bars);
    int startY = middle;
    // The curves begin at the first minute's price when it is on the scale, else on the centre
    // line.
    if (n > 0 && inRange(DrawnPrice(m[0], centre))) startY = yOf(DrawnPrice(m[0], centre));
    price.Start(Point(p.left, startY));
    average.Start(Point(p.left, startY));

    const Color volumeColour = RoleColor(kColorLine1 + 1), up = RoleColor(kColorRise), down = RoleColor(kColorFall);
    Color barColour = up;
    double avg = centre;
    int j = 0;
    for (int s = 0; s < kRtSlots; ++s) {
        bool any = false;
        while (j < n) {
            const int t = TradeSecondOf(m[j].time);
            if (t > 60 * s) break;
            // A minute at or before the previous slot's end came out of order.
            if (s > 0 && t <= 60 * (s - 1)) {  // out of order: not drawn
                ++j;
                continue;
            }
            any = true;
            const double pr = DrawnPrice(m[j], centre);
            const int x = xOf(t);
            const bool shown = inRange(pr);
            if (shown)
                price.To(Point(x, yOf(pr)));
            else
                price.MoveX(x);
            // The average is carried from minute to minute, starting at the previous close.
            avg = NextAverage(avg, j, pr);
            if (shown && inRange(avg))
                average.To(Point(x, yOf(avg)));
            else
                average.MoveX(x);
            // An index shows its summed price change as a bar from the centre line. The colour
            // keeps the side of the last nonzero change, so a zero change reuses it. Example:
            // range 100, pane 200 px high, change 20: the bar rises 20 px; changes of half the
            // range or more are not drawn.
            if (index) {
                double change = 0;
                minutes.SumPriceChanges(&change, j);
                if (change > 0) barColour = up;
                if (change < 0) barColour = down;
                if (shown && std::fabs(change) < (hi - lo) / 2)
                    bars.Line(x, middle, x, middle - int(change * 0.5 * ph / (hi - lo)), barColour);
            }
            // The bar's height is the minute's volume over maxVolume times the pane height; a bar
            // under one pixel is skipped.
            const double d = MinuteVolume(m, j, s);
            if (shown && d >= 0 && d <= maxVolume && maxVolume > kPriceEpsilon) {
                const int top = v.bottom - int(d * vh / maxVolume);
                if (top < v.bottom - 1) bars.Line(x, v.bottom - 1, x, top, volumeColour);
            }
            ++j;
        }
        // The level extension uses each pen's own y, which MoveX leaves unchanged.
        if (!any && 60 * s <= now) {
            const int x = xOf(60 * s);
            price.To(Point(x, price.Pen().y));
            average.To(Point(x, average.Pen().y));
        }
    }
}

// The stored range is reset before the scale is built, so a scale that fails, or has no price to
// stand on, leaves the report column mapping no prices.
void CRealTime::DrawChart(Canvas& c) {
    DrawTimeAxis(c);
    const CStockInfo& info = m_stock.GetStockInfo();
    c.Text(m_layout.price.left + 1, m_layout.pane.top + 2, std::string(info.GetStockName()) + "(分时)",
           RoleColor(kColorTitle), ScaleFont(), kAlignLeft);

    const MinuteArray& minutes = m_stock.GetMinute();
    const ReportArray& quotes = m_stock.GetReport();
    RtQuoteRange quote;
    // The latest quote's close, high and low take part in the range alongside the minutes.
    if (quotes.GetSize() > 0) {
        const REPORT& q = quotes[quotes.GetSize() - 1];
        quote.valid = true;
        quote.last = q.close;
        quote.high = q.high;
        quote.low = q.low;
    }
    m_dScaleMax = m_dScaleMin = kNoRange;
    const RtDayShown shown = RealTimeDayShown(minutes.GetData(), minutes.GetSize(), info.m_fLastClose);
    double centre = info.m_fLastClose, lo = 0, hi = 0, maxVolume = 0;
    GetRealTimePriceRange(minutes.GetData(), minutes.GetSize(), quote, &centre, &lo, &hi, &maxVolume, true);
    if (!DrawPriceScale(c, centre, &lo, &hi, maxVolume, shown)) return;
    // Without a price to stand on the scale has no range: the panels beside it map no prices.
    if (!shown.priceLabels) return;
    m_dScaleMax = hi;
    m_dScaleMin = lo;
    if (shown.curves) DrawCurves(c, centre, maxVolume);
}

// Drawn only with the volume-ratio option and a non-empty pane. The average day volume of the five
// sessions before the quote date is the ratio's base; with no base the pane keeps its caption
// only.
void CRealTime::DrawVolumeRatioPane(Canvas& c) {
    const Rect& pane = m_layout.ratioPane;
    if (m_nOption != rtOptionVolumeRatio || pane.IsEmpty()) return;
    c.FillRect(pane, RoleColor(kColorBackground));
    c.FrameRect(pane, RoleColor(kColorFrame));
    c.Text(pane.left + 5, pane.top + 1, "量比（多空）", RoleColor(kColorTitle), Font(14), kAlignLeft);
    double average = 0;
    if (!GetAverageVolume(m_stock.GetKDataDay(), m_stock.GetStockInfo().m_dwDate, 5, &average) || average < kPriceEpsilon) return;
    const MinuteArray& minutes = m_stock.GetMinute();
    double lo = 0, hi = 0;
    // No statistic (no volume to compare with): the pane keeps its caption only.
    if (!minutes.GetVolumeRatioStatistic(average, &lo, &hi)) return;
    if (!DrawScaleBox(c, pane, lo, hi, 2)) return;

    const MINUTE* m = minutes.GetData();
    const int n = minutes.GetSize();
    const int now = WalkNowSecond(ChartNow(), m, n);
    const int height = pane.Height();
    PenRun curve(c, RoleColor(kColorLine1));
    curve.Start(Point(pane.left, pane.top + height / 2));
    int j = 0;
    for (int s = 0; s < kRtSlots; ++s) {
        bool any = false;
        while (j < n) {
            const CTimeStamp stamp(m[j].time);
            const int t = stamp.GetTradeSecond();
            if (t > 60 * s) break;
            if (s > 0 && t <= 60 * (s - 1)) {
                ++j;
                continue;
            }
            any = true;
            // The same rule as the statistic, so that the range holds every point of the curve.
            const double value = m[j].volume / average / GetTradeDayFraction(stamp, stamp);
            const int x = TradeSecondToX(t, pane.left, pane.right);
            if (value >= lo && value <= hi)
                curve.To(Point(x, ClampedY(value, hi, lo, pane.top + kPaneTitle - 1, pane.bottom)));
            else
                curve.MoveX(x);
            ++j;
        }
        if (!any && 60 * s <= now) curve.To(Point(TradeSecondToX(60 * s, pane.left, pane.right), curve.Pen().y));
    }
}

// Drawn only with the strength option. The scale box shows the statistic's bounds divided by 100
// with no decimals, while the curves map the raw values.
void CRealTime::DrawStrengthPane(Canvas& c) {
    const Rect& pane = m_layout.strengthPane;
    if (m_nOption != rtOptionStrength || pane.IsEmpty()) return;
    c.FillRect(pane, RoleColor(kColorBackground));
    c.FrameRect(pane, RoleColor(kColorFrame));
    c.Text(pane.left + 5, pane.top + 1, "买卖力道", RoleColor(kColorTitle), Font(14), kAlignLeft);
    const ReportArray& quotes = m_stock.GetReport();
    double lo = 0, hi = 0;
    if (!quotes.GetBuySellStatistics(&lo, &hi)) return;
    if (!DrawScaleBox(c, pane, lo * 0.01, hi * 0.01, 0)) return;
    const double range = hi - lo;
    if (!(range > kPriceEpsilon)) return;
    const int height = pane.Height(), middle = pane.top + height / 2;
    auto yOf = [&](double value) { return ClampedY(value, hi, lo, pane.top + kPaneTitle - 1, pane.bottom); };
    // Maps a buy/sell difference to a bar end about the middle: half the difference at hi reaches
    // the top, at lo the bottom, 0 the middle; the end is kept one pixel inside the frame.
    auto barEnd = [&](double difference) {
        double y = pane.bottom - height * (difference / 2 + range) / 2 / range;
        return int(std::min(std::max(y, double(pane.top + 1)), double(pane.bottom - 1)));
    };
    const int now = WalkNowSecond(ChartNow(), m_stock.GetMinute().GetData(), m_stock.GetMinute().GetSize());
    BarBatch bars(c);
    PenRun bid(c, RoleColor(kColorLine1), &bars), ask(c, RoleColor(kColorLine1 + 2), &bars);
    bid.Start(Point(pane.left, middle));
    ask.Start(Point(pane.left, middle));
    const Color up = RoleColor(kColorRise), down = RoleColor(kColorFall);
    bool haveBar = false;
    int lastBarEnd = middle;
    const int n = quotes.GetSize();
    int i = 0;
    for (int s = 0; s < kRtSlots; ++s) {
        bool any = false;
        while (i < n) {
            const int t = TradeSecondOf(quotes[i].time);
            if (t > 60 * s) break;
            if (s > 0 && t <= 60 * (s - 1)) {
                ++i;
                continue;
            }
            double buy = 0, sell = 0, difference = 0;
            // A quote the statistic cannot read ends this slot's walk; in the next slot its second
            // counts as out of order and it is skipped.
            if (!quotes.GetBuySellVolume(i, &buy, &sell, &difference)) break;
            any = true;
            const int x = TradeSecondToX(t, pane.left, pane.right);
            if (buy >= lo && buy <= hi)
                bid.To(Point(x, yOf(buy)));
            else
                bid.MoveX(x);
            if (sell >= lo && sell <= hi)
                ask.To(Point(x, yOf(sell)));
            else
                ask.MoveX(x);
            // A bar is drawn only when half the difference lies on the scale; the last one drawn
            // is remembered for the empty slots.
            if (difference / 2 >= lo && difference / 2 <= hi) {
                lastBarEnd = barEnd(difference);
                haveBar = true;
                bars.Line(x, middle, x, lastBarEnd, difference > 0 ? up : down);
            }
            ++i;
        }
        if (!any && 60 * s <= now) {
            const int x = TradeSecondToX(60 * s, pane.left, pane.right);
            bid.To(Point(x, bid.Pen().y));
            ask.To(Point(x, ask.Pen().y));
            // An empty slot repeats the last bar, coloured by which side of the middle it ends on.
            if (haveBar) bars.Line(x, middle, x, lastBarEnd, lastBarEnd < middle ? up : down);
        }
    }
}

// Each report kind has its own painter; the listing kinds write back the rows they fit and the row
// they show, which paging and hit tests read.
void CRealTime::DrawReportColumn(Canvas& c) {
    const Rect& r = m_layout.report;
    if (r.IsEmpty()) return;
    switch (m_nReportKind) {
    case reportBlocks:
        m_painter.DrawBlocksReport(c, r, m_stock);
        break;
    case reportTicks:
        m_painter.DrawTicksReport(c, r, m_stock, &m_nReportRows, &m_nReportRow);
        break;
    case reportPriceTable:
        m_painter.DrawPriceTable(c, r, m_stock);
        break;
    case reportMinuteTicks:
        m_painter.DrawMinuteTicksReport(c, r, m_stock, &m_nReportRows, &m_nReportRow);
        break;
    case reportBook:
        m_painter.DrawBookReport(c, r, m_stock, &m_nReportRows, &m_nReportRow);
        break;
    case reportValue:
        m_painter.DrawValuePanel(c, r, m_stock);
        break;
    case reportVolumePrice:
        // The stored scale range lines the price rows up with the chart's price pane.
        m_painter.DrawVolumeByPrice(c, r, m_stock, m_layout.price, m_dScaleMax, m_dScaleMin);
        break;
    case reportIndexList: {
        int rows = m_nReportRows, first = m_nListFirst;
        m_painter.DrawIndexReport(c, r, m_stock, m_indexList, &m_nReportRow, &rows, &first);
        m_nReportRows = rows;
        break;
    }
    default:
        break;
    }
}

// XOR lines: drawing them twice erases them. The cursor line is drawn once and a selected index
// equal to it is skipped, since a second XOR would erase it.
void CRealTime::DrawCursorLines(Canvas& c) {
    if (m_nDrawMode != rtChart) return;
    const MinuteArray& m = m_stock.GetMinute();
    const int n = m.GetSize();
    const Rect& p = m_layout.price;
    auto line = [&](int i) {
        const int x = TradeSecondToX(TradeSecondOf(m[i].time), p.left, p.right);
        c.XorLine(x, p.top, x, m_layout.pane.bottom - kRtAxisHeight);
    };
    if (m_nCursor >= 0 && m_nCursor < n) line(m_nCursor);
    for (int i : m_selection)
        if (i != m_nCursor && i >= 0 && i < n) line(i);
}

// Clears the strip above the price pane from 135 px in; with no cursor only the clearing happens.
// Any item starting within 100 px of the right edge is left out.
void CRealTime::DrawInfoBox(Canvas& c) {
    if (m_nDrawMode != rtChart) return;
    const Rect& p = m_layout.price;
    const int left = p.left + 135, right = p.right, top = m_layout.pane.top;
    if (right <= left) return;
    c.FillRect(Rect(left, top, right, p.top - 1), RoleColor(kColorBackground));
    const MinuteArray& m = m_stock.GetMinute();
    if (m_nCursor < 0 || m_nCursor >= m.GetSize()) return;
    const MINUTE& rec = m[m_nCursor];
    const CStockInfo& info = m_stock.GetStockInfo();
    const int y = top + 4, limit = right - 100;
    const Font f = ScaleFont();
    auto put = [&](int x, const std::string& text, Color colour) {
        if (x < limit) c.Text(x, y, text, colour, f, kAlignLeft);
    };
    const Color label = RoleColor(kColorCode), figure = RoleColor(kColorTitle);
    put(left, "时间", label);
    put(left + 80, "价格", label);
    put(left + 160, "量(手)", label);
    put(left + 290, "额(千元)", label);
    put(left + 30, CTimeStamp(rec.time).Format("%H:%M"), RoleColor(kColorScale));
    put(left + 110, FormatPrice(rec.price, info.GetPriceDecimals()), UpDownColor(rec.price, info.m_fLastClose));
    const int j = m_nCursor;
    // A day total the service corrected downwards leaves the minute none, not a negative figure.
    const double volume = m.OwnVolume(j);
    const double amount = MinuteOwnAmount(m.GetData(), j);
    put(left + 220, Fmt("%.0f", volume), figure);
    // The amount shows in thousands with two decimals.
    put(left + 350, Fmt("%.2f", amount / 1000), figure);
}

// An index already selected is refused, so no line is XOR-drawn twice.
int CRealTime::AddSelection(int index) {
    if (m_nDrawMode != rtChart) return 0;
    if (std::find(m_selection.begin(), m_selection.end(), index) != m_selection.end()) return 0;
    m_selection.push_back(index);
    return 1;
}

// The old lines are erased with the old cursor and selection before either changes, then drawn
// again; without a canvas only the state changes. Extend adds every index from the old cursor, or
// the new index when there is none, to the new one: cursor 5, index 8 adds 5, 6, 7 and 8. A
// negative index, or a move with neither flag, clears the selection.
int CRealTime::MoveCursor(int index, bool extend, bool add) {
    if (m_nDrawMode != rtChart) return 0;
    std::unique_ptr<Canvas> c = OwnerCanvas();
    if (c) DrawCursorLines(*c);  // erase
    if (extend && index >= 0) {
        const int from = m_nCursor < 0 ? index : m_nCursor;
        for (int i = std::min(from, index); i <= std::max(from, index); ++i) AddSelection(i);
    } else if (add && index >= 0) {
        AddSelection(index);
    } else {
        m_selection.clear();
    }
    if (index != m_nCursor) {
        m_nCursor = index;
        if (c) DrawInfoBox(*c);
    }
    if (c) DrawCursorLines(*c);
    return 1;
}

// With no cursor the move goes to the last minute. With no minutes the clamp gives -1: max(-1, 0)
// is 0, then min(0, -1) is -1, which clears the cursor.
void CRealTime::CursorPrev(bool extend) {
    if (m_nDrawMode != rtChart) return;
    const int n = m_stock.GetMinute().GetSize();
    int i = m_nCursor < 0 ? n - 1 : m_nCursor - 1;
    i = std::min(std::max(i, 0), n - 1);
    MoveCursor(i, extend, false);
}

// With no minutes the index is -1 and the cursor is cleared.
void CRealTime::CursorNext(bool extend) {
    if (m_nDrawMode != rtChart) return;
    const int n = m_stock.GetMinute().GetSize();
    int i = m_nCursor < 0 ? 0 : m_nCursor + 1;
    i = std::min(i, n - 1);
    MoveCursor(i, extend, false);
}

void CRealTime::CursorFirst(bool extend) {
    if (m_nDrawMode != rtChart) return;
    MoveCursor(m_stock.GetMinute().GetSize() > 0 ? 0 : -1, extend, false);
}

// With no minutes this moves to -1, clearing the cursor.
void CRealTime::CursorLast(bool extend) {
    if (m_nDrawMode != rtChart) return;
    MoveCursor(m_stock.GetMinute().GetSize() - 1, extend, false);
}

// The minute-ticks report pages through minutes; the other listing kinds page through ticks.
int CRealTime::RecordCountOfReportList() {
    return m_nReportKind == reportMinuteTicks ? m_stock.GetMinute().GetSize() : m_stock.GetFenbiS().GetSize();
}

int CRealTime::ListCount() {
    switch (m_nDrawMode) {
    case rtTickList: return m_stock.GetFenbiS().GetSize();
    case rtMinuteList: return m_stock.GetMinute().GetSize();
    case rtIndexList: return m_indexList.GetSize();
    default: return 0;
    }
}

void CRealTime::ReportPageUp() {
    if (m_nDrawMode != rtChart) return;
    if (!ColumnListsRecords()) return;
    m_nReportRow = PageUpRow(m_nReportRow, RecordCountOfReportList(), m_nReportRows);
}

void CRealTime::ReportPageDown() {
    if (m_nDrawMode != rtChart) return;
    if (!ColumnListsRecords()) return;
    m_nReportRow = PageDownRow(m_nReportRow, RecordCountOfReportList(), m_nReportRows);
}

// The list modes are the range from the tick list to the index list. Paging redraws the whole pane
// at once, whereas report paging waits for the next draw.
void CRealTime::ListPageUp() {
    if (m_nDrawMode < rtTickList || m_nDrawMode > rtIndexList) return;
    m_nListFirst = PageUpRow(m_nListFirst, ListCount(), PanelGridOf(m_layout.pane).Page());
    Draw(nullptr, m_layout.pane);
}

void CRealTime::ListPageDown() {
    if (m_nDrawMode < rtTickList || m_nDrawMode > rtIndexList) return;
    m_nListFirst = PageDownRow(m_nListFirst, ListCount(), PanelGridOf(m_layout.pane).Page());
    Draw(nullptr, m_layout.pane);
}

// Underlines one row of the index list grid, in columns 220 px wide with rows 16 px high, the
// first underline 63 px below the pane's top. Example: 20 rows a column, row 25 after the first
// shown: column 1, row 5, so x from 225 and y top + 143.
void CRealTime::DrawListSelection(Canvas& c, int row, Color colour) {
    const Rect& pane = m_layout.pane;
    const PanelGrid g = PanelGridOf(pane);
    const int first = ResolvePanelFirstRow(m_nListFirst, m_indexList.GetSize(), g.Page());
    const int at = row - first;
    if (row < 0 || at < 0 || at >= g.Page()) return;
    const int column = at / g.rows, inColumn = at % g.rows;
    const int left = pane.left + 220 * column, y = pane.top + 63 + 16 * inColumn;
    // A column of a pane narrower than 220 px ends at the pane's edge, and so does its line.
    const int right = std::min(left + 220, pane.right);
    c.Line(left + 5, y, right - 5, y, colour, 2, kPenSolid);
}

void CRealTime::OnLButtonDown(unsigned, int x, int y, bool extend, bool add) {
    const Rect& pane = m_layout.pane;
    if (m_nDrawMode == rtChart) {
        // A click in the index report picks its row and repaints only the column; a click outside
        // any row changes nothing.
        if (m_nReportKind == reportIndexList && m_layout.report.Contains(x, y)) {
            const int record = IndexRowAt(x, y);
            if (record >= 0) {
                m_nReportRow = record;
                DrawReport(nullptr);
            }
            return;
        }
        if (!pane.Contains(x, y)) return;
        const Rect area(m_layout.price.left, m_layout.price.top, m_layout.price.right, pane.bottom - kRtAxisHeight);
        int hit = -1;
        // Only the price area down to the axis hits a minute; elsewhere in the pane the hit stays
        // -1, and MoveCursor then clears the cursor.
        if (area.Contains(x, y)) {
            const MinuteArray& m = m_stock.GetMinute();
            std::vector<int> seconds(size_t(m.GetSize()));
            for (int i = 0; i < m.GetSize(); ++i) seconds[size_t(i)] = TradeSecondOf(m[i].time);
            hit = HitTestMinuteBand(seconds, x, m_layout.price.left, m_layout.price.right);
        }
        MoveCursor(hit, extend, add);
        return;
    }
    if (m_nDrawMode != rtIndexList) return;
    const int record = IndexRowAt(x, y);
    if (record < 0) return;
    std::unique_ptr<Canvas> c = OwnerCanvas();
    if (c) {
        // The old underline is redrawn in the background colour to erase it before the new one is
        // drawn.
        DrawListSelection(*c, m_nReportRow, RoleColor(kColorBackground));
        DrawListSelection(*c, record, RoleColor(kColorFrame));
    }
    m_nReportRow = record;
}

// In the report column rows start 24 px below its top, in the list pane 48 px below, both 16 px
// high. Example: a click 60 px into the report is row (60 - 24) / 16 = 2 after the first shown.
// Rows past the list's end give -1.
int CRealTime::IndexRowAt(int x, int y) const {
    const int count = m_indexList.GetSize();
    if (m_nDrawMode == rtChart && m_nReportKind == reportIndexList) {
        const Rect& r = m_layout.report;
        if (!r.Contains(x, y) || y < r.top + 24) return -1;
        const int first = ResolveReportFirstRow(m_nListFirst, count, std::max(1, m_nReportRows));
        const int record = first + (y - (r.top + 24)) / 16;
        return record < count ? record : -1;
    }
    const Rect& pane = m_layout.pane;
    if (m_nDrawMode != rtIndexList || !pane.Contains(x, y) || y < pane.top + 48) return -1;
    const PanelGrid g = PanelGridOf(pane);
    const int column = (x - pane.left) / 220, row = (y - pane.top - 48) / 16;
    if (column >= g.columns || row >= g.rows) return -1;
    const int record = ResolvePanelFirstRow(m_nListFirst, count, g.Page()) + column * g.rows + row;
    return record < count ? record : -1;
}

void CRealTime::OnLButtonDblClk(unsigned flags, int x, int y) {
    // The row is read before the click handling, which may change the selection and the rows
    // shown.
    const int record = IndexRowAt(x, y);
    OnLButtonDown(flags, x, y, false, false);
    if (record < 0) return;
    const bool list = m_nDrawMode == rtIndexList;
    const REPORT& q = m_indexList[record];
    // The buffer is one byte longer than the code field, so the copy is always zero-terminated,
    // even when the code fills the field.
    char code[sizeof q.code + 1] = {0};
    std::memcpy(code, q.code, sizeof q.code);
    if (m_pOwner) m_pOwner->OnStockChosen(code);
    // Choosing from the full index list goes back to the chart with the same option and report
    // kind.
    if (list) SetDrawMode(rtChart, m_nOption, m_nReportKind);
}

// Always returns 1. An index gets a fixed refusal; otherwise a verdict, when there is one, is
// appended to text, and without quotes or minutes text is left as it was.
int CRealTime::GetDiagnosis(std::string& text) {
    const CStockInfo& info = m_stock.GetStockInfo();
    if (info.IsIndex()) {
        text = "不能对指数进行诊断。";
        return 1;
    }
    const ReportArray& quotes = m_stock.GetReport();
    const MinuteArray& m = m_stock.GetMinute();
    if (quotes.GetSize() == 0 || m.GetSize() == 0) return 1;
    // The quotes of the opening call carry no open, high or low yet: a bar from 0 is no bar. The
    // first quote that carries them stands for the day's start; with none there is no verdict.
    int first = 0;
    auto traded = [](const REPORT& r) {
        return r.open >= kPriceEpsilon && r.high >= kPriceEpsilon && r.low >= kPriceEpsilon;
    };
    while (first < quotes.GetSize() && !traded(quotes[first])) ++first;
    if (first == quotes.GetSize()) return 1;
    // The verdict reads the bar's stretch against the previous close: without one (a first day,
    // a damaged file) a close of 0 would make every bar stand in a rising stretch.
    if (!(info.m_fLastClose >= kPriceEpsilon)) return 1;
    const REPORT& q = quotes[first];
    CKShape shape;
    // The bar runs from the first traded quote's open, high and low to the last minute's price,
    // read against the previous close.
    shape.Set(q.open, q.high, q.low, m[m.GetSize() - 1].price, info.m_fLastClose);
    std::string comment;
    if (shape.GetComment(comment)) text += comment;
    return 1;
}
