/*
 * Keeps one stock's K-line chart: it loads the stock's series in the user's ex-rights and price
 * modes, builds a backward-adjusted copy for the indicator set, and paints the candles, overlays,
 * indicator sub-panes, date axis, information box and report column. SetStock binds a stock and
 * clears the old series, LoadData reads the period's bars and binds every indicator to them, and
 * Draw lays the panes out again when the pane count changed before painting from the shared
 * visible range and layout. Keys and mouse handlers move that range's cursor, change the bar step,
 * toggle indicator panes in the profile, drag a pane boundary, and zoom to a rubber band drawn in
 * XOR through the host. m_nDataGeneration moves on with every bind or load, so that the date-axis
 * cache recomputes.
 */
#include "charts/stockgraph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>

#include "analysis/catalog.h"
#include "analysis/stprofile.h"
#include "charts/reportpainter.h"
#include "store/database.h"
#include "store/storeenv.h"

using namespace charts;

namespace {
// Shared by every chart in the process; the price pane draws its marks only when it holds exactly
// 2, and the atomic keeps a write from another thread from tearing a read.
std::atomic<int> g_signalMode{0};

// The day's figures of the loaded minute file's quote over the stock's code-list entry.
void ApplyLatestQuote(CStock& stock) {
    // Only the last quote counts; with no quotes loaded, the code-list entry's figures stay as
    // they are.
    ReportArray& quotes = stock.GetReport();
    if (quotes.GetSize() > 0) UpdateStockInfoByReport(&stock.GetStockInfo(), &quotes[quotes.GetSize() - 1]);
}
}  // namespace

void SetSignalDownloadMode(int mode) { g_signalMode.store(mode); }
int GetSignalDownloadMode() { return g_signalMode.load(); }

// m_nLoadedCount starts at -1, which no bar count equals, so the first LoadData always resets the
// visible range.
CStockGraph::CStockGraph()
    : m_pHost(nullptr),
      m_pReport(nullptr),
      m_bLoaded(false),
      m_nLoadedCount(-1),
      m_nPeriod(ktypeDay),
      m_nBarStyle(kStyleCandle),
      m_nReportKind(reportBlocks),
      m_nBarStep(kDefaultBarStep),
      m_dwSimulationStart(0xFFFFFFFFu),
      m_dPriceMax(0),
      m_dPriceMin(0),
      m_bSplitterHover(false),
      m_nBoundary(-1),
      m_nDragX(0),
      m_nDragY(0),
      m_bZooming(false),
      m_zoom{0, 0, 0, 0} {
    CStProfile& profile = GetProfile();
    m_nExrightMode = profile.GetExrightMode();
    m_nPriceMode = profile.GetPriceMode();
    profile.SetExrightMode(m_nExrightMode);
    profile.SetPriceMode(m_nPriceMode);
}

// The indicators are unbound before the series they point into are cleared.
CStockGraph::~CStockGraph() {
    ReleaseTechObjects();
    m_stock.Clear();
    m_stockAdjusted.Clear();
}

// Without a host nothing is invalidated; the changed state still shows at the next Draw.
void CStockGraph::Repaint() {
    if (m_pHost) m_pHost->Invalidate();
}

// Unbinds the indicator set and the candle object, so that neither keeps a pointer into series
// about to be cleared or replaced.
void CStockGraph::ReleaseTechObjects() {
    m_plugins.clear();
    m_techs.SetKData(nullptr);
    m_kline.SetKData(nullptr);
}

// Copies both profile lists on each call: the panes follow the shown list's order, and the price
// pane's legend belongs to the first entry of the second list.
void CStockGraph::RefreshIndicatorLists() {
    CStProfile& profile = GetProfile();
    CSPDWordArray shown = profile.GetShownIndicators();
    CSPDWordArray second = profile.GetSecondIndicatorList();
    m_paneIds.clear();
    for (int i = 0; i < shown.GetSize(); ++i) m_paneIds.push_back(int(shown[i]));
    m_overlayIds.clear();
    for (int i = 0; i < second.GetSize(); ++i) m_overlayIds.push_back(int(second[i]));
}

void CStockGraph::Layout(const Rect& r) {
    // An empty rectangle keeps the previous layout and rectangle.
    if (r.IsEmpty()) return;
    m_rect = r;
    RefreshIndicatorLists();
    m_layout = LayoutKLine(r, int(m_paneIds.size()));
}

void CStockGraph::Resize(Canvas& c, const Rect& r, Color filled) {
    if (r != m_rect) Layout(r);
    Draw(c, filled);
}

int CStockGraph::SetStock(const CStockInfo& info) {
    // The same market and code with a non-empty code keeps the loaded series, the range and the
    // indicators; the result is 1 either way.
    if (m_stock.GetStockInfo().IsEqualTo(info.GetMarket(), info.GetStockCode()) && m_stock.GetStockCode()[0]) return 1;
    // A new stock starts from the default range with no boundary drag or band under way, and its
    // indicators are released before the series are cleared.
    m_range = VisibleRange();
    m_bSplitterHover = false;
    m_bZooming = false;
    ReleaseTechObjects();
    m_stock.Clear();
    // The adjusted day series' memory waits for the next load's copy; its bars go with the stock.
    m_adjustedMemory.Swap(m_stockAdjusted.GetKDataDay());
    m_stockAdjusted.Clear();
    m_stock.SetStockInfo(&info);
    m_stockAdjusted.SetStockInfo(&info);
    CStDatabase* database = &GetDatabase();
    m_stock.SetDatabase(database);
    m_stockAdjusted.SetDatabase(database);
    m_bLoaded = false;
    // Not loaded, with an impossible count: the next LoadData reads the files and resets the
    // range, whatever the key.
    m_nLoadedCount = -1;
    // The date-axis cache recomputes even if the next series lands at the same address with the
    // same size.
    ++m_nDataGeneration;
    return 1;
}

int CStockGraph::SetStockCode(const char* code) {
    // A null or empty code fails without touching the stock already bound.
    if (!code || !*code) return 0;
    CStockInfo info;
    if (!GetStockContainer().GetStockInfo(code, &info, nullptr)) return 0;
    return SetStock(info);
}

// Returns 0 only when no stock is bound; otherwise loads or keeps the data and returns 1.
int CStockGraph::LoadData(int reload) {
    const char* code = m_stock.GetStockCode();
    if (!code[0]) return 0;
    CStockInfo fresh;
    // The code list's newer figures are taken only while it still names the same market and code.
    if (GetStockContainer().GetStockInfo(code, &fresh, nullptr) &&
        fresh.IsEqualTo(m_stock.GetStockInfo().GetMarket(), code)) {
        m_stock.SetStockInfo(&fresh);
        m_stockAdjusted.SetStockInfo(&fresh);
    }
    char key[64];
    // Any change of code, period, ex-rights mode or price mode changes the key; for example code
    // ABC, period 5, modes 1 and 0 give "ABC|5|1|0". snprintf cuts the key at 63 characters.
    std::snprintf(key, sizeof key, "%s|%d|%d|%d", code, m_nPeriod, m_nExrightMode, m_nPriceMode);
    // A reload from memory of what is loaded already (every resize asks for one) keeps the
    // series and the indicators' caches, and the loaded quote over the code list's figures.
    if (!reload && m_bLoaded && m_loadedKey == key) {
        ApplyLatestQuote(m_stock);
        return 1;
    }

    CStDatabase* database = &GetDatabase();
    m_stock.SetDatabase(database);
    ++m_nDataGeneration;
    // Only an explicit reload marks the index overlay's data stale; a period or mode switch does
    // not.
    if (reload) m_bIndexStale = true;
    PrepareStockData(database, &m_stock, m_nPeriod, m_nExrightMode, m_nPriceMode, false, reload != 0);
    // The adjusted copy is made from the bars just loaded, not read again: the day series (its
    // plain bars and ex-rights records come along) adjusted backwards, and the period built from it.
    const int baseDate = GetExrightBaseDate(), threshold = GetExrightThreshold();
    CKData& day = m_stockAdjusted.GetKDataDay();
    // A zero capacity means the series was just cleared by SetStock: the kept buffer is taken
    // before the copy fills it.
    if (day.GetCapacity() == 0) day.Swap(m_adjustedMemory);
    day.CopyAdjusted(m_stock.GetKDataDay(), exrightBackward, baseDate, threshold);
    // Week and month are built again from the adjusted day series; any other period other than day
    // is copied from the displayed stock's series of that period and given the backward mode with
    // the same base date and threshold.
    if (m_nPeriod == ktypeWeek || m_nPeriod == ktypeMonth) {
        m_stockAdjusted.ExtractKData(m_nPeriod, true);
    } else if (m_nPeriod != ktypeDay) {
        CKData& series = m_stockAdjusted.GetKData(m_nPeriod);
        series = m_stock.GetKData(m_nPeriod);
        series.SetExrightMode(exrightBackward, baseDate, threshold);
    }
    // The indicators compute in the displayed price mode even though their ex-rights mode differs.
    m_stockAdjusted.GetKData(m_nPeriod).SetPriceMode(m_nPriceMode);
    // The signal records are read on every load; the price pane looks bars up in them by time.
    m_stock.PrepareData(dataSignal, m_nPeriod, reload != 0);
    // The ticks feed only the column's tick list and book: with another column shown, a switch
    // reads no tick file, and none kept from before stays to be shown stale.
    if (ReportListsTicks(m_nReportKind)) m_stock.PrepareData(dataFenbiS, m_nPeriod, reload != 0);
    else m_stock.GetFenbiS().RemoveAll();

    // The range resets only when the bar count changes: a reload that corrects bars keeps the
    // scroll and the cursor, while 250 bars becoming 251 resets both.
    const int count = m_stock.GetKData(m_nPeriod).GetSize();
    if (count != m_nLoadedCount) m_range = VisibleRange();
    m_nLoadedCount = count;
    // The quote is applied and the indicators bound before the key is recorded, so a later reload
    // from memory finds everything in place.
    ApplyLatestQuote(m_stock);
    BindIndicators();
    m_loadedKey = key;
    m_bLoaded = true;
    return 1;
}

// A tick-listing kind while loaded reads the ticks without a reload; switching to another kind
// keeps any ticks until the next load removes them.
void CStockGraph::SetReportKind(int kind) {
    m_nReportKind = kind;
    if (m_bLoaded && ReportListsTicks(kind)) m_stock.PrepareData(dataFenbiS, m_nPeriod, false);
}

// The whole set is bound to the adjusted series first; the eight listed objects are then bound
// again to the displayed series, so the order of these steps decides which series each object
// computes on.
void CStockGraph::BindIndicators() {
    CKData* shown = &m_stock.GetKData(m_nPeriod);
    m_techs.Clear();
    m_techs.SetKData(&m_stockAdjusted.GetKData(m_nPeriod));
    CTechnique* onShown[] = {&m_techs.m_VOLUME, &m_techs.m_MA, &m_techs.m_BBI, &m_techs.m_BOLL,
                             &m_techs.m_PV,     &m_techs.m_SAR, &m_techs.m_DJ, &m_techs.m_MIKE};
    for (CTechnique* t : onShown) t->SetKData(shown);
    m_kline.SetKData(shown);
    // Plug-in objects are bound again too: a reload may have appended or corrected bars, and
    // binding drops their caches.
    for (PluginEntry& e : m_plugins) e.tech->SetKData(&m_stock.GetKData(e.period));
}

void CStockGraph::SetPeriod(int period) {
    // An invalid period is ignored and nothing reloads.
    if (!IsValidKType(period)) return;
    m_nPeriod = period;
    // The range is reset here because LoadData resets it only when the bar count changes, and two
    // periods can have the same count.
    m_range = VisibleRange();
    LoadData(0);
}

void CStockGraph::SetExrightMode(int mode) {
    // Anything outside 1..3 falls back to exrightNone, which is stored in the profile too; the
    // mode is part of the load key, so LoadData(0) reloads.
    if (mode < 1 || mode > 3) mode = exrightNone;
    m_nExrightMode = mode;
    GetProfile().SetExrightMode(mode);
    m_range = VisibleRange();
    LoadData(0);
}

// Stored as given with no check against the series and no repaint.
void CStockGraph::SetVisibleRange(int first, int last, int cursor) {
    m_range.first = first;
    m_range.last = last;
    m_range.cursor = cursor;
}

int CStockGraph::HitTestBar(int x, int y) const { return charts::HitTestBar(m_range, m_nBarStep, m_layout, x, y); }

std::string CStockGraph::PeriodName() const { return GetKTypeName(m_nPeriod); }

// The cursor's bar when it lies in the series, otherwise the last bar; an empty series gives -1.
int CStockGraph::LegendBar() {
    const int count = GetSeries().GetSize();
    return m_range.cursor >= 0 && m_range.cursor < count ? m_range.cursor : count - 1;
}

// ---- Painting ------------------------------------------------------------------------------

void CStockGraph::Draw(Canvas& c, Color filled) {
    // Nothing is drawn before a stock is bound or a rectangle laid out.
    if (!m_stock.GetStockCode()[0] || m_rect.IsEmpty()) return;
    const ChartPalette p = ChartPalette::FromProfile();
    // Every pane draws inside its own rows, which nothing drew in before it this paint: the
    // host's fill is still there when a pane's background is due.
    struct FilledScope {
        // The destructor puts kNotFilled back on every way out of Draw, so a pane drawn outside a
        // paint through the public DrawTechPane always fills its background.
        Color& at;
        FilledScope(Color& a, Color v) : at(a) { at = v; }
        ~FilledScope() { at = kNotFilled; }
    } scope(m_filled, filled);
    // The lists may have changed since the last layout (Home, End, the menu, another view).
    const size_t panes = m_layout.subPanes.size();
    RefreshIndicatorLists();
    // Only a changed pane count lays out again; the same count with other indicators keeps the
    // pane rectangles.
    if (m_paneIds.size() != panes) m_layout = LayoutKLine(m_rect, int(m_paneIds.size()));
    // The column is handed the range of the candles drawn this paint, or none.
    m_dPriceMax = m_dPriceMin = 0;
    CKData& series = GetSeries();
    bool bars = false;
    // An empty series shows the no-data line; a range that UpdateVisibleRange rejects, or an
    // invalid layout, draws no pane at all, but the report column still draws below.
    if (series.GetSize() == 0) {
        DrawNoData(c, p);
    } else if (m_layout.valid &&
               UpdateVisibleRange(m_range, series.GetSize(), m_layout.barArea.Width(), m_nBarStep)) {
        // Axis, sub-panes, then the price pane, whose cursor line is XORed over what is drawn so
        // far, then the information box over that.
        DrawDateAxis(c, p);
        DrawTechPanes(c, p);
        DrawPricePane(c, p);
        DrawInfoBox(c, p);
        bars = true;
    }
    // No bars drawn: a box the host shows in a window of its own would keep the figures of a bar
    // no longer shown (another share's, another period's).
    if (!bars && m_pHost) m_pHost->ShowInfoWindow(m_layout.infoBox, false);
    DrawReport(c);
    // A band or a boundary line being dragged was on the window this picture replaces: drawn
    // again, the next move's XOR erases it instead of drawing it once more where it was.
    const bool captured = m_pHost && m_pHost->HasCapture();
    // A band whose mouse another window took has ended: this picture replaces its outline.
    if (m_bZooming && !captured) m_bZooming = false;
    // The same colours as the XOR drawings of a drag, so that the next move's XOR cancels these.
    if (m_bZooming) DrawZoomRect(c, p[kColorLine1 + 1]);
    if (m_bSplitterHover && captured) DrawSplitterLine(c, m_nDragY, p[kColorFrame]);
}

void CStockGraph::DrawNoData(Canvas& c, const ChartPalette& p) {
    // The stock's name, its plain code in brackets, the period's name, then the chart's string
    // 201.
    std::string text = std::string(m_stock.GetStockInfo().GetStockName()) + "(" + m_stock.GetPlainCode() + ")" +
                       PeriodName() + ChartString(201);
    DrawTextOut(c, m_rect.left + 20, m_rect.top + 20, text, kAlignLeft, 14, p[kColorBackground], p[kColorTitle]);
}

void CStockGraph::DrawDateAxis(Canvas& c, const ChartPalette& p) {
    const Rect& area = m_layout.chartArea;
    // The strip under the chart area, kDateAxisHeight rows tall, as wide as the chart area.
    Rect band(area.left, m_rect.bottom - kDateAxisHeight + 1, area.right, area.bottom);
    if (band.IsEmpty()) return;
    ClipScope clip(c, band);
    FillBackground(c, p, band);
    const Font font(12);
    // Zoomed out the axis has dozens of labels but only twelve months: each text measured once.
    std::map<std::string, int> widths;
    auto width = [&](const std::string& s) {
        auto at = widths.find(s);
        if (at == widths.end()) at = widths.emplace(s, c.TextWidth(s, font)).first;
        return at->second;
    };
    for (const DateLabel& l : PlaceDateLabels(DateAxisChanges(), m_range, m_nBarStep, m_layout, width))
        c.Text(l.x, m_rect.bottom - kDateAxisHeight + 2, l.text, p[kColorAxis], font, kAlignLeft);
}

// Recomputed when the generation, the series' address or size, the period or the visible first or
// last bar changes; a cursor move alone reuses the list.
const std::vector<DateLabel>& CStockGraph::DateAxisChanges() {
    const CKData& series = GetSeries();
    DateAxisCache& d = m_dateAxis;
    if (d.generation != m_nDataGeneration || d.data != series.GetData() || d.size != series.GetSize() ||
        d.period != m_nPeriod || d.first != m_range.first || d.last != m_range.last) {
        d.changes = DateChanges(series, m_nPeriod, m_range);
        d.generation = m_nDataGeneration;
        d.data = series.GetData();
        d.size = series.GetSize();
        d.period = m_nPeriod;
        d.first = m_range.first;
        d.last = m_range.last;
    }
    return d.changes;
}

void CStockGraph::DrawTechPanes(Canvas& c, const ChartPalette& p) {
    // Bounded by both the layout's and the list's sizes; each pane gets pass 0 then pass 1, so its
    // titles draw over its own lines.
    for (size_t k = 0; k < m_layout.subPanes.size() && k < m_paneIds.size(); ++k) {
        DrawTechPane(c, p, m_paneIds[k], m_layout.subPanes[k], 0);
        DrawTechPane(c, p, m_paneIds[k], m_layout.subPanes[k], 1);
    }
}

// Reads the palette from the profile on every call.
void CStockGraph::DrawTechPane(Canvas& c, int id, const Rect& pane, int pass) {
    DrawTechPane(c, ChartPalette::FromProfile(), id, pane, pass);
}

void CStockGraph::DrawTechPane(Canvas& c, const ChartPalette& p, int id, const Rect& pane, int pass) {
    if (pane.IsEmpty()) return;
    // Everything of a pane stays inside it and its scale strip on the left.
    ClipScope clip(c, Rect(m_rect.left, pane.top, pane.right, pane.bottom));
    // Only pass 0 fills the pane and the scale strip left of it and draws the frame; pass 1 draws
    // over them.
    if (pass == 0) {
        FillBackground(c, p, pane);
        FillBackground(c, p, Rect(m_rect.left, pane.top, pane.left - 1, pane.bottom));
        c.FrameRect(pane, p[kColorFrame]);
    }
    PaneContext ctx{c, p, pane, pass};
    DrawTechPaneContent(ctx, id);
}

void CStockGraph::FillBackground(Canvas& c, const ChartPalette& p, const Rect& r) {
    // Skipped only when the host's fill is exactly the background colour; kNotFilled never
    // matches, so outside a paint the fill always happens.
    if (m_filled != p[kColorBackground]) c.FillRect(r, p[kColorBackground]);
}

bool CStockGraph::GetPriceRange(int first, int last, double* min, double* max, int* minBar, int* maxBar) {
    double lo = 0, hi = 0;
    int loBar = -1, hiBar = -1;
    // Without a candle range the caller draws no price pane, and the outputs stay untouched.
    if (!m_kline.GetMinMaxInfo(first, last, &lo, &hi, &loBar, &hiBar)) return false;
    CTechSet& user = GetProfile().GetTechSet();
    // The overlays widen the range with the parameters they are drawn with: the user's.
    struct Entry { int id; CParamTech* mine; const CParamTech* theirs; };
    const Entry entries[] = {
        {1, &m_techs.m_MA, &user.m_MA},     {2, &m_techs.m_BBI, &user.m_BBI},
        {3, &m_techs.m_BOLL, &user.m_BOLL}, {4, &m_techs.m_PV, &user.m_PV},
        {5, &m_techs.m_SAR, &user.m_SAR},   {8, &m_techs.m_SelfTechnique1, &user.m_SelfTechnique1},
    };
    for (int id : m_overlayIds) {
        for (const Entry& e : entries) {
            if (e.id != id) continue;
            // The chart's object takes the user's parameters on every call, so a parameter changed
            // since the last paint counts here.
            e.mine->CopyUsableParameters(*e.theirs);
            double a = 0, b = 0;
            // A non-finite end is ignored. Example: candles 10..12 with a band of -0.5..13 give
            // min(10, max(-0.5, 0)) = 0 and max(12, 13) = 13.
            if (e.mine->GetMinMaxInfo(first, last, &a, &b) && std::isfinite(a) && std::isfinite(b)) {
                // A band can reach below 0 after a steep fall; the price scale stops at 0.
                lo = std::min(lo, std::max(a, 0.0));
                hi = std::max(hi, b);
            }
        }
    }
    // Each output pointer may be null.
    if (min) *min = lo;
    if (max) *max = hi;
    if (minBar) *minBar = loBar;
    if (maxBar) *maxBar = hiBar;
    return true;
}

void CStockGraph::DrawPricePane(Canvas& c, const ChartPalette& p) {
    const Rect& pp = m_layout.pricePane;
    {
        ClipScope clip(c, Rect(m_rect.left, pp.top, pp.right, pp.bottom));
        FillBackground(c, p, pp);
        c.FrameRect(pp, p[kColorFrame]);
        const CStockInfo& info = m_stock.GetStockInfo();
        std::string title = std::string(info.GetStockName()) + "(" + PeriodName() + ")";
        DrawTextOut(c, pp.left + 1, pp.top + 2, title, kAlignLeft, 12, p[kColorBackground], p[kColorTitle]);
        // The overlay's name and values share the line with the share's name.
        const int titleEnd = pp.left + 1 + c.TextWidth(title, Font(12));

        double lo = 0, hi = 0;
        int loBar = -1, hiBar = -1;
        // An early return leaves m_dPriceMax and m_dPriceMin at 0, as Draw set them, for the
        // report column.
        if (!GetPriceRange(m_range.first, m_range.last, &lo, &hi, &loBar, &hiBar)) return;
        m_dPriceMax = hi;
        m_dPriceMin = lo;
        const Rect plot(pp.left, pp.top, pp.right, pp.bottom - kPriceBottomMargin);
        DrawIndicatorTitle(c, p, plot, kTitleHeight, 5, lo, hi, true, true, 2);

        PaneContext ctx{c, p, plot, 0};
        // Overlays 6 and 7 draw before the candles so that the candles cover them; the rest draw
        // after the batch, over the candles.
        for (int id : m_overlayIds)
            if (id == 6 || id == 7) DrawOverlay(ctx, id, lo, hi);

        const CKData& series = GetSeries();
        const Rect R = CandleRect(pp);
        // Buy and sell marks only in signal mode 2, and never on an index.
        const bool marks = GetSignalDownloadMode() == 2 && !info.IsIndex();
        {
            BarBatch bars(c);
            // A candle one pixel wide is one upright line: its wicks and body in one colour.
            const bool thin = m_nBarStyle == kStyleCandle && BodyWidthForStep(m_nBarStep) == 1 && hi - lo >= 0.0001;
            const int H = R.Height();
            const Color rise = p[kColorRise], fall = p[kColorFallBar];
            for (int i = m_range.first; i <= m_range.last; ++i) {
                // 1 marks the bar of the lowest low, 2 that of the highest high; if one bar holds
                // both, the low label wins.
                const int label = i == loBar ? 1 : i == hiBar ? 2 : 0;
                int signal = 0;
                DWORD value = 0;
                // A record of 1 or 2 gives that mark; any other value gives none.
                if (marks && m_stock.GetSignal().Lookup(DWORD(series[i].time), &value)) signal = value == 1 ? 1 : value == 2 ? 2 : 0;
                // Thin bars with no label and no mark take this short path; all the others go
                // through DrawKLineBar.
                if (thin && label == 0 && signal == 0) {
                    BarSlot s;
                    // Bars past the series end, bars without a slot, and slots reaching past the
                    // candle rectangle are skipped.
                    if (i >= series.GetSize() || !GetSlotRect(i, &s) || s.slot.right > R.right) continue;
                    const KDATA& b = series[i];
                    int yOpen, yClose, yHigh, yLow;
                    if (!ValueToY(b.open, lo, hi, R.bottom, H, &yOpen) || !ValueToY(b.close, lo, hi, R.bottom, H, &yClose) ||
                        !ValueToY(b.high, lo, hi, R.bottom, H, &yHigh) || !ValueToY(b.low, lo, hi, R.bottom, H, &yLow))
                        continue;
                    const int top = std::min(yOpen, yClose), bottom = std::max(yOpen, yClose);
                    // Framed when rising as a wider body is: one pixel across, a frame is the whole rectangle.
                    const Rect line(s.centre, std::min(yHigh, top), s.centre + 1, std::max(yLow, bottom) + 1);
                    if (b.close >= b.open) bars.FrameRect(line, rise);
                    else bars.FillRect(line, fall);
                    continue;
                }
                // A bar at index 11 or more that lies within 8 bars of the last visible one gets
                // its price label on its left side.
                DrawKLineBar(c, bars, p, i, i, series, lo, hi, false, label, signal, R, i >= 11 && i + 8 >= m_range.last);
            }
        }

        for (int id : m_overlayIds)
            if (id != 6 && id != 7) DrawOverlay(ctx, id, lo, hi);
        if (!m_overlayIds.empty()) {
            PaneContext legend{c, p, Rect(plot.left + kLegendWidth, plot.top, plot.right, plot.bottom), 1};
            legend.lineEnd = titleEnd;
            DrawOverlay(legend, m_overlayIds.front(), lo, hi);
        }
    }
    DrawCursorLine(c, p);
}

void CStockGraph::DrawKLineBar(Canvas& c, BarBatch& batch, const ChartPalette& p, int slotBar, int bar,
                               const CKData& series, double lo, double hi, bool overlay, int labelMode, int signalMode,
                               const Rect& R, bool rightSide) {
    // A flat price range or a bar outside the series draws nothing.
    if (hi - lo < 0.0001 || bar < 0 || bar >= series.GetSize()) return;
    BarSlot s;
    // A slot reaching past the candle rectangle's right edge is not drawn, so no bar straddles the
    // edge.
    if (!GetSlotRect(slotBar, &s) || s.slot.right > R.right) return;
    const KDATA& b = series[bar];
    const int H = R.Height();
    int yOpen, yClose, yHigh, yLow;
    if (!ValueToY(b.open, lo, hi, R.bottom, H, &yOpen) || !ValueToY(b.close, lo, hi, R.bottom, H, &yClose) ||
        !ValueToY(b.high, lo, hi, R.bottom, H, &yHigh) || !ValueToY(b.low, lo, hi, R.bottom, H, &yLow))
        return;
    const int top = std::min(yOpen, yClose), bottom = std::max(yOpen, yClose);
    const bool rising = b.close >= b.open;
    // An overlaid series (the market index) is drawn as thin bars in the neutral colour, so that
    // it reads as a second series behind the stock's own candles.
    if (overlay) {
        const Color col = p[kColorScale];
        batch.Line(s.centre, yHigh, s.centre, yLow + 1, col);
        batch.Line(s.bodyLeft, yClose, s.bodyRight, yClose, col);
        return;
    }
    const Color col = rising ? p[kColorRise] : p[kColorFallBar];
    const Rect body(s.bodyLeft, top, s.bodyRight, bottom + 1);
    // OHLC bars are one colour whatever their direction: the high-low line on the slot's left edge
    // and a close tick to its right.
    switch (m_nBarStyle) {
    case kStyleOhlc:
        batch.Line(s.slot.left, yHigh, s.slot.left, yLow + 1, p[kColorRise]);
        batch.Line(s.slot.left, yClose, s.slot.right, yClose, p[kColorRise]);
        break;
    // The part of this body that overlaps the previous body is redrawn. Example, y growing
    // downwards: previous open 10 close 11, this open 11 close 9.5; the part runs from y(11) to
    // min(y(9.5), y(10)) = y(10), so the stretch above the previous open turns hollow and the rest
    // stays filled.
    case kStyleTower: {
        if (rising) batch.FrameRect(body, col);
        else batch.FillRect(body, col);
        if (bar > 0) {
            const KDATA& prev = series[bar - 1];
            int yPrevOpen;
            if (ValueToY(prev.open, lo, hi, R.bottom, H, &yPrevOpen)) {
                if (prev.close > prev.open && b.open > b.close) {
                    Rect part(s.bodyLeft, top, s.bodyRight, std::min(bottom, yPrevOpen) + 1);
                    if (!part.IsEmpty()) {
                        batch.FillRect(part, p[kColorBackground]);
                        batch.FrameRect(part, p[kColorRise]);
                    }
                } else if (prev.close < prev.open && b.close > b.open) {
                    Rect part(s.bodyLeft, std::max(top, yPrevOpen), s.bodyRight, bottom + 1);
                    if (!part.IsEmpty()) batch.FillRect(part, p[kColorFallBar]);
                }
            }
        }
        break;
    }
    default:
        if (rising) batch.FrameRect(body, col);
        else batch.FillRect(body, col);
        // Wicks are drawn only where the high or low reaches beyond the body.
        if (yHigh < top) batch.Line(s.centre, yHigh, s.centre, top, col);
        if (yLow > bottom) batch.Line(s.centre, bottom + 1, s.centre, yLow + 1, col);
        break;
    }
    // The batch is flushed first, so the mark and label texts drawn straight on the canvas lie
    // over the bars batched so far.
    if (signalMode == 1 || signalMode == 2 || labelMode == 1 || labelMode == 2) batch.Flush();
    if (signalMode == 1 || signalMode == 2) {
        const Color mark = signalMode == 1 ? p[kColorRise] : p[kColorFallBar];
        // A dotted line runs from two pixels below the low to the rectangle's bottom, and the
        // mark's character sits just under it.
        DrawDotLine(c, 1, mark, s.centre, yLow + 2, s.centre, R.bottom);
        c.Text(s.slot.left - 2, R.bottom + 2, signalMode == 1 ? "买" : "卖", mark, Font(12), kAlignLeft);
    }
    if (labelMode == 1 || labelMode == 2) {
        const double v = labelMode == 1 ? b.low : b.high;
        const int textTop = labelMode == 1 ? yLow - 4 : yHigh - 7;
        // With the share's own decimals, as its quote block writes the price: a fund's third.
        const std::string price = FormatPrice(v, m_stock.GetStockInfo().GetPriceDecimals());
        // Away from the right edge the label starts at the bar's centre with a left arrow; near it
        // the label ends at the centre with a right arrow, right-aligned in a rectangle 12 or 14
        // rows tall.
        if (!rightSide) {
            c.Text(s.centre, textTop, "←" + price, p[kColorTitle], Font(12), kAlignLeft | kAlignTop);
        } else {
            c.TextInRect(Rect(0, textTop, s.centre, textTop + (labelMode == 1 ? 12 : 14)), price + "→", p[kColorTitle],
                         Font(12), kAlignRight | kAlignVCenter);
        }
    }
}

void CStockGraph::DrawCursorLine(Canvas& c, const ChartPalette& p) {
    BarSlot s;
    // No cursor, or a cursor bar without a slot, draws no line.
    if (m_range.cursor < 0 || !GetSlotRect(m_range.cursor, &s)) return;
    ClipScope clip(c, m_layout.chartArea);
    // The line runs from just above the date axis up to the bar area's top; XORing it a second
    // time would erase it.
    c.XorLine(s.centre, m_layout.chartArea.bottom - kDateAxisHeight + 1 - 3, s.centre, m_layout.barArea.top,
              p[kColorLine1]);
}

// Shown only while the cursor names a bar of the series.
void CStockGraph::DrawInfoBox(Canvas& c, const ChartPalette& p) {
    const CKData& series = GetSeries();
    const Rect& box = m_layout.infoBox;
    // Shown only for a cursor inside the series and a non-empty box.
    const bool shown = m_range.cursor >= 0 && m_range.cursor < series.GetSize() && !box.IsEmpty();
    // A host window of its own wins: the host shows or hides it, and nothing is painted into this
    // picture.
    if (m_pHost && m_pHost->ShowInfoWindow(box, shown)) return;
    if (!shown) return;
    ClipScope clip(c, box);
    PaintInfoBox(c, p, box);
}

// The figures of the cursor bar in the box.
void CStockGraph::PaintInfoBox(Canvas& c, const ChartPalette& p, const Rect& box) {
    const CKData& series = GetSeries();
    c.FillRect(box, p[kColorBackground]);
    c.FrameRect(box, p[kColorFrame]);
    const Font font(14);
    std::vector<InfoBoxLine> lines = InfoBoxLines(series, m_range.cursor, m_nPeriod, m_stock.GetStockInfo());
    // At most 8 lines, as many as the label offsets this loop indexes.
    for (size_t i = 0; i < lines.size() && i < 8; ++i) {
        const int y = box.top + kInfoBoxLabelY[i];
        c.Text(box.left + 1, y, lines[i].label, p[kColorScale], font, kAlignLeft);
        // A figure too wide for the box is written shorter, or left out: never cut at its edge.
        const int room = box.Width() - 4;
        std::string value = lines[i].value;
        if (c.TextWidth(value, font) > room)
            value = lines[i].amount ? FitAmountText(c, lines[i].figure, font, room) : std::string();
        if (!value.empty()) c.Text(box.right - 3, y + 16, value, p[lines[i].valueRole], font, kAlignRight);
    }
}

void CStockGraph::DrawReport(Canvas& c) {
    // No painter or an empty column draws nothing.
    if (!m_pReport || m_layout.report.IsEmpty()) return;
    ReportRequest r;
    r.kind = m_nReportKind;
    r.rect = m_layout.report;
    r.stock = &m_stock;
    r.adjusted = &m_stockAdjusted;
    r.period = m_nPeriod;
    r.cursor = m_range.cursor;
    r.chartRect = m_rect;
    r.candleRect = CandleRect(m_layout.pricePane);
    r.priceMax = m_dPriceMax;
    r.priceMin = m_dPriceMin;
    r.filled = m_filled;
    // The column's caption sits above the column, in the band beside the price pane's title.
    ClipScope clip(c, Rect(m_layout.report.left, m_rect.top, m_layout.report.right, m_layout.report.bottom));
    m_pReport->DrawReport(c, r);
}

// ---- Keys ------------------------------------------------------------------------------------

void CStockGraph::StepUp() {
    // At the narrowest or widest step the same width comes back and nothing repaints.
    const int step = GetNextBarWidth(m_nBarStep, true);
    if (step == m_nBarStep) return;
    m_nBarStep = step;
    Repaint();
}

void CStockGraph::StepDown() {
    const int step = GetNextBarWidth(m_nBarStep, false);
    if (step == m_nBarStep) return;
    m_nBarStep = step;
    Repaint();
}

void CStockGraph::MoveCursorTo(int index) {
    // The clamping is charts::MoveCursorTo's; a repaint follows every call.
    charts::MoveCursorTo(m_range, GetSeries().GetSize(), index);
    Repaint();
}

void CStockGraph::MoveCursorBy(int delta) {
    charts::MoveCursorBy(m_range, GetSeries().GetSize(), delta);
    Repaint();
}

void CStockGraph::MoveCursorLeft() { MoveCursorBy(-1); }
void CStockGraph::MoveCursorRight() { MoveCursorBy(1); }
void CStockGraph::PageLeft() { MoveCursorBy(PageDelta(m_range, true)); }
void CStockGraph::PageRight() { MoveCursorBy(PageDelta(m_range, false)); }

void CStockGraph::PrevIndicator(bool shift) {
    // With a cursor, shift jumps to the first visible bar (0 when the range is unset); without one
    // it falls through to toggling an indicator.
    if (shift && m_range.cursor >= 0) {
        MoveCursorTo(m_range.IsSet() ? m_range.first : 0);
        return;
    }
    RefreshIndicatorLists();
    // The indicator after or before the last shown pane is toggled in the profile, then laid out
    // again, because the pane count changes.
    const int id = PrevIndicatorId(m_paneIds.empty() ? -1 : m_paneIds.back(), TechUserGetCount());
    GetProfile().ToggleIndicator(id);
    Layout(m_rect);
    Repaint();
}

void CStockGraph::NextIndicator(bool shift) {
    const int count = GetSeries().GetSize();
    if (shift && m_range.cursor >= 0) {
        // With a cursor, shift jumps to the last visible bar, or to the series' last bar when the
        // range is unset.
        MoveCursorTo(m_range.IsSet() ? m_range.last : count - 1);
        return;
    }
    RefreshIndicatorLists();
    const int id = NextIndicatorId(m_paneIds.empty() ? -1 : m_paneIds.back(), TechUserGetCount());
    GetProfile().ToggleIndicator(id);
    Layout(m_rect);
    Repaint();
}

// ---- Mouse -----------------------------------------------------------------------------------

void CStockGraph::DrawSplitterLine(int y) {
    // The transient line needs a host; the colour matches the one Draw uses, so that the XOR pairs
    // cancel.
    if (!m_pHost) return;
    const Color col = ChartPalette::FromProfile()[kColorFrame];
    m_pHost->DrawTransient([&](Canvas& c) { DrawSplitterLine(c, y, col); });
}

void CStockGraph::DrawSplitterLine(Canvas& c, int y, Color col) const {
    c.XorLine(m_layout.pricePane.left - 5, y, m_layout.pricePane.right + 5, y, col);
}

void CStockGraph::DrawZoomRect() {
    if (!m_pHost) return;
    const Color col = ChartPalette::FromProfile()[kColorLine1 + 1];
    m_pHost->DrawTransient([&](Canvas& c) { DrawZoomRect(c, col); });
}

void CStockGraph::DrawZoomRect(Canvas& c, Color col) const {
    const int x1 = m_zoom[0], y1 = m_zoom[1], x2 = m_zoom[2], y2 = m_zoom[3];
    // Four sides that meet without overlapping, so that each corner is inverted once.
    if (x1 == x2 || y1 == y2) {
        c.XorLine(x1, y1, x2 + (x2 >= x1 ? 1 : -1), y2 + (y1 == y2 ? 0 : (y2 >= y1 ? 1 : -1)), col);
        return;
    }
    // Each side begins where the previous one ended, going round the band.
    c.XorLine(x1, y1, x2, y1, col);
    c.XorLine(x2, y1, x2, y2, col);
    c.XorLine(x2, y2, x1, y2, col);
    c.XorLine(x1, y2, x1, y1, col);
}

void CStockGraph::OnMouseMove(int flags, int x, int y) {
    const bool captured = m_pHost && m_pHost->HasCapture();
    // While a boundary is dragged, the line is XORed away at its old row and drawn at the new one.
    if (m_bSplitterHover && captured) {
        DrawSplitterLine(m_nDragY);
        m_nDragX = x;
        m_nDragY = y;
        DrawSplitterLine(m_nDragY);
        return;
    }
    // The band's moving corner is erased, clamped one pixel inside the bar area, then drawn again;
    // with an area of 100..500, an x of 620 gives 499.
    if (m_bZooming && captured) {
        DrawZoomRect();
        const Rect& a = m_layout.barArea;
        m_zoom[2] = std::max(a.left + 1, std::min(x, a.right - 1));
        m_zoom[3] = std::max(a.top + 1, std::min(y, a.bottom - 1));
        DrawZoomRect();
        return;
    }
    // Hovering a boundary shows the splitter cursor and keeps the boundary's index for the drag.
    const int boundary = HitTestBoundary(m_layout, x, y);
    if (boundary >= 0) {
        if (m_pHost) m_pHost->SetCursorShape(IChartHost::kCursorSplitter);
        m_bSplitterHover = true;
        m_nBoundary = boundary;
        return;
    }
    // Leaving a boundary restores the arrow, but only when no drag holds the mouse.
    if (m_bSplitterHover && !captured) {
        if (m_pHost) m_pHost->SetCursorShape(IChartHost::kCursorArrow);
        m_bSplitterHover = false;
    }
}

void CStockGraph::OnLButtonDown(int flags, int x, int y) {
    // A press on a hovered boundary takes the capture and draws the first line at the press row.
    if (m_bSplitterHover) {
        if (m_pHost) {
            m_pHost->SetCapture();
            m_pHost->SetCursorShape(IChartHost::kCursorSplitter);
        }
        m_nDragX = x;
        m_nDragY = y;
        DrawSplitterLine(y);
        return;
    }
    // The cursor moves to whatever HitTestBar returned, a miss included.
    const int bar = HitTestBar(x, y);
    MoveCursorTo(bar);
    // A band starts only on a bar inside the bar area and only with a host to capture the mouse;
    // it starts as a zero-size band at the press point.
    if (bar >= 0 && m_layout.barArea.Contains(x, y) && m_pHost) {
        m_pHost->SetCapture();
        m_bZooming = true;
        m_zoom[0] = m_zoom[2] = x;
        m_zoom[1] = m_zoom[3] = y;
        DrawZoomRect();
    }
}

void CStockGraph::OnLButtonUp(int flags, int x, int y) {
    const bool captured = m_pHost && m_pHost->HasCapture();
    // The line is erased at its last drawn row, the boundary moves to the release row, and a full
    // repaint shows the new pane sizes.
    if (m_bSplitterHover && captured) {
        m_pHost->ReleaseCapture();
        DrawSplitterLine(m_nDragY);
        MoveBoundary(m_layout, m_nBoundary, y);
        m_bSplitterHover = false;
        Repaint();
        return;
    }
    // A release without a band under way does nothing.
    if (!m_bZooming) return;
    m_bZooming = false;
    if (captured) m_pHost->ReleaseCapture();
    // The band is erased at the corner drawn last, before the corner moves to the release point.
    DrawZoomRect();
    const Rect& area = m_layout.barArea;
    m_zoom[2] = std::max(area.left + 1, std::min(x, area.right - 1));
    m_zoom[3] = std::max(area.top + 1, std::min(y, area.bottom - 1));
    // Each corner maps to a bar; if either misses, no zoom happens and the band is already erased.
    const int a = ZoomCornerBar(m_range, m_nBarStep, m_layout, m_zoom[0], m_zoom[1]);
    const int b = ZoomCornerBar(m_range, m_nBarStep, m_layout, m_zoom[2], m_zoom[3]);
    if (a < 0 || b < 0) return;
    // Repaints only when ZoomToBars changed the range or the step.
    if (ZoomToBars(m_range, &m_nBarStep, GetSeries().GetSize(), a, b, m_layout.chartArea.Width())) Repaint();
}
