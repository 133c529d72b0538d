// The trade, minute-trade and index lists, bare, under the quote block and as whole panes; the
// volume-at-price table, the value panel and the sectors of the stock.
#include <algorithm>
#include <memory>

#include "analysis/techs_more.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/timestamp.h"
#include "charts/reportcommon.h"
#include "charts/reportpainter.h"
#include "store/database.h"
#include "store/groups.h"

using namespace charts;

namespace {

// Hours and minutes of a quote or trade time.
std::string TimeText(int32_t time) { return CTimeStamp(time).Format("%H:%M"); }

// Frame, head line and head texts common to the bare lists.
void ListFrame(Canvas& c, const Rect& r) {
    // The head band is 22 pixels high; the rows below it start at top + 24 and are 16 pixels
    // apart.
    FillAndFrame(c, r);
    HLine(c, r.left, r.right, r.top + 22, RoleColor(kColorFrame));
}

void Head(Canvas& c, int x, int y, const char* text, int align) {
    c.Text(x, y, text, RoleColor(kColorCode), ListFont(), align);
}

// Appended to the captions of the whole-pane lists, which page with these keys.
const char* const kPageHint = "  PageUp:上翻 PageDown:下翻";
// Pixels between two texts of a list row.
const int kGap = 3;

}  // namespace

// Column positions are fractions of the width. For a 200-pixel list the price starts at left + 62,
// or left + 72 for an index. An index has no direction column, so its volume is right-aligned
// instead of starting at left + 122.
void CReportPainter::DrawTickList(Canvas& c, const CStockInfo& info, CArray20& ticks, int first, int rows, const Rect& r) {
    ListFrame(c, r);
    const int w = r.Width(), top = r.top, left = r.left, right = r.right;
    const Font f = ListFont();
    const bool index = info.IsIndex();
    const int priceX = left + 2 + int((index ? 0.35 : 0.3) * w);
    const int volumeX = left + 2 + int(0.6 * w);
    Head(c, left + 3, top + 5, "时间", kAlignLeft);
    Head(c, priceX, top + 5, "价格", kAlignLeft);
    if (index) {
        Head(c, right - 5, top + 5, "量(手)", kAlignRight);
    } else {
        Head(c, volumeX, top + 5, "量(手)", kAlignLeft);
        Head(c, right - 5, top + 5, "方向", kAlignRight);
    }
    const int n = ticks.GetSize();
    // Draws nothing when first is negative, and stops at the page's row count or at the end of the
    // ticks, whichever comes first.
    for (int i = 0; i < rows && first >= 0 && first + i < n; ++i) {
        const TradeTick t = ReadTradeTick(ticks[first + i]);
        const int y = top + 24 + 16 * i;
        c.Text(left + 2, y, TimeText(t.time), RoleColor(kColorCode), f, kAlignLeft);
        c.Text(priceX, y, FormatPrice(t.price, info.GetPriceDecimals()), UpDownColor(t.price, info.m_fLastClose), f,
               kAlignLeft);
        // Fractions of a hand are cut off before formatting.
        const double volume = double(TruncateToInteger(t.volume));
        if (index) {
            c.Text(right - 3, y, FormatAmount(volume), RoleColor(kColorLine1 + 5), f, kAlignRight);
            continue;
        }
        // Trades under 500 hands take the colour kColorLine1 + 5, and larger ones kColorLine1 + 4.
        c.Text(volumeX + 2, y, FormatAmount(volume), RoleColor(volume < 500 ? kColorLine1 + 5 : kColorLine1 + 4), f,
               kAlignLeft);
        // Direction 1 writes 买 and 2 writes 卖; any other value leaves the direction cell blank.
        if (t.direction == 1) c.Text(right - 5, y, "买", RoleColor(kColorRise), f, kAlignRight);
        if (t.direction == 2) c.Text(right - 5, y, "卖", RoleColor(kColorFall), f, kAlignRight);
    }
}

// Price and volume share the colour of the minute's price against the last close. The volume is
// the minute's own, from OwnVolume, and is truncated to whole hands.
void CReportPainter::DrawMinuteTickList(Canvas& c, const CStockInfo& info, const MinuteArray& m, int first, int rows,
                                        const Rect& r) {
    ListFrame(c, r);
    const int w = r.Width(), top = r.top, left = r.left, right = r.right;
    const int priceX = left + 2 + int(0.55 * w);
    Head(c, left + 3, top + 5, "时间", kAlignLeft);
    Head(c, priceX - 1, top + 5, "价格", kAlignRight);
    Head(c, right - 2, top + 5, "量(手)", kAlignRight);
    const Font f = ListFont();
    const int n = m.GetSize();
    for (int i = 0; i < rows && first >= 0 && first + i < n; ++i) {
        const int j = first + i, y = top + 24 + 16 * i;
        const Color colour = UpDownColor(m[j].price, info.m_fLastClose);
        c.Text(left + 2, y, TimeText(m[j].time), RoleColor(kColorCode), f, kAlignLeft);
        c.Text(priceX, y, FormatPrice(m[j].price, info.GetPriceDecimals()), colour, f, kAlignRight);
        c.Text(right - 1, y, FormatAmount(double(TruncateToInteger(m.OwnVolume(j)))), colour, f, kAlignRight);
    }
}

// Each row carries the time, the name, the price and the volume with an arrow. When the selected
// index is one of the drawn rows, a line is put under it.
void CReportPainter::DrawIndexList(Canvas& c, const ReportArray& list, const int* selected, int first, int rows,
                                   const Rect& r) {
    ListFrame(c, r);
    const int w = r.Width(), top = r.top, left = r.left, right = r.right;
    const int nameX = left + 2 + int(0.48 * w), priceX = left + 2 + int(0.68 * w);
    Head(c, left + 3, top + 5, "时间", kAlignLeft);
    Head(c, nameX - 1, top + 5, "名称", kAlignRight);
    Head(c, priceX - 1, top + 5, "价格", kAlignRight);
    Head(c, right - 2, top + 5, "量(手)", kAlignRight);
    const Font f = ListFont();
    const int n = list.GetSize();
    int drawn = 0;
    for (int i = 0; i < rows && first >= 0 && first + i < n; ++i, ++drawn) {
        const REPORT& q = list[first + i];
        const int y = top + 24 + 16 * i;
        // The name field can fill its whole size without a terminator. Copying it into a zeroed
        // buffer one byte longer keeps the text terminated.
        char name[sizeof q.name + 1] = {0};
        std::copy(q.name, q.name + sizeof q.name, name);
        const std::string time = TimeText(q.time);
        c.Text(left + 2, y, time, RoleColor(kColorCode), f, kAlignLeft);
        // The figures are written whole from the right; a figure wider than its column pushes the
        // next one left, and the name takes the room that is left, cut at a whole character.
        int nameRight = nameX;
        // Before the open an index's quote has only its previous close: no price, no volume yet.
        if (q.close >= kPriceEpsilon) {
            // The mid of the best bid and ask. It falls back to the previous close when there are
            // no quotes. The arrow follows the role UpDownRole gives the close against this mid.
            double middle = (double(q.buyPrice[0]) + q.sellPrice[0]) / 2;
            if (middle < kPriceEpsilon) middle = q.prevClose;
            const int role = UpDownRole(q.close, middle);
            const char* arrow = role == kColorRise ? "↑" : role == kColorFall ? "↓" : "-";
            const std::string volume = FormatAmount(q.volume) + arrow, price = FormatPrice(q.close, 2);
            c.Text(right - 1, y, volume, RoleColor(role), f, kAlignRight);
            // The price ends at priceX, unless the volume text reaches further left. With right
            // 300 and a 60-pixel volume text the limit is 236, so a priceX of 206 stays.
            const int priceRight = std::min(priceX, right - 1 - c.TextWidth(volume, f) - kGap);
            c.Text(priceRight, y, price, UpDownColor(q.close, q.prevClose), f, kAlignRight);
            nameRight = std::min(nameX, priceRight - c.TextWidth(price, f) - kGap);
        }
        // The name may use the room between the end of the time text, plus a gap, and nameRight.
        // FitText cuts it to that width.
        const int room = nameRight - (left + 2 + c.TextWidth(time, f) + kGap);
        c.Text(nameRight, y, FitText(c, name, f, room), RoleColor(kColorTitle), f, kAlignRight);
    }
    // drawn counts the rows actually drawn, so a selection past the end of the data gets no line.
    // The line lies 15 pixels below its row's text top.
    if (selected && *selected >= first && *selected < first + drawn) {
        const int y = top + 39 + 16 * (*selected - first);
        c.Line(left + 5, y, right - 5, y, RoleColor(kColorFrame), 2, kPenSolid);
    }
}

// Shared by the trade, minute-trade and order-book kinds. The quote summary goes on top, wide for
// the book kind, and the list fills the rest. The page size and first row are written back through
// rows and first, which Page later reads. Either pointer may be null, and a null first counts as
// -1.
void CReportPainter::DrawListPanel(Canvas& c, const Rect& r, CStock& stock, int* rows, int* first, int kind) {
    if (r.IsEmpty()) return;
    FillAndFrame(c, r);
    const int h = kind == reportBook ? DrawQuoteSummaryWide(c, stock, r.left, r.top, r.Width())
                                     : DrawQuoteSummary(c, stock, r.left, r.top, r.Width());
    const int listTop = r.top + h + 1;
    const int n = kind == reportMinuteTicks ? stock.GetMinute().GetSize() : stock.GetFenbiS().GetSize();
    const int count = ReportListRows(listTop, r.bottom);
    const int start = ResolveReportFirstRow(first ? *first : -1, n, count);
    if (rows) *rows = count;
    if (first) *first = start;
    const Rect list(r.left, listTop, r.right, r.bottom);
    // The page is written back even when the summary leaves no room for the list.
    if (list.IsEmpty()) return;
    if (kind == reportMinuteTicks)
        DrawMinuteTickList(c, stock.GetStockInfo(), stock.GetMinute(), start, count, list);
    else
        DrawTickList(c, stock.GetStockInfo(), stock.GetFenbiS(), start, count, list);
}

void CReportPainter::DrawTicksReport(Canvas& c, const Rect& r, CStock& stock, int* rows, int* first) {
    DrawListPanel(c, r, stock, rows, first, reportTicks);
}
void CReportPainter::DrawMinuteTicksReport(Canvas& c, const Rect& r, CStock& stock, int* rows, int* first) {
    DrawListPanel(c, r, stock, rows, first, reportMinuteTicks);
}
// The book kind differs from the trade kind only in its wide summary.
void CReportPainter::DrawBookReport(Canvas& c, const Rect& r, CStock& stock, int* rows, int* first) {
    DrawListPanel(c, r, stock, rows, first, reportBook);
}

// Only the last entries that fit are drawn, so with 30 prices and 12 rows, entries 18 to 29
// appear. Distribution prices are in thousandths: 10230 is drawn as 10.23.
void CReportPainter::DrawPriceTable(Canvas& c, const Rect& r, CStock& stock) {
    if (r.IsEmpty()) return;
    FillAndFrame(c, r);
    const int h = DrawQuoteSummary(c, stock, r.left, r.top, r.Width());
    HLine(c, r.left, r.right, r.top + h + 1, RoleColor(kColorFrame));
    const MinuteArray& m = stock.GetMinute();
    if (m.GetSize() == 0) return;
    // The room under the summary, less 3 pixels, in 16-pixel rows.
    const int rows = (r.bottom - r.top - h - 3) / 16;
    if (rows <= 0) return;
    CSPDWordArray prices, volumes;
    DWORD largest = 0;
    if (!m.GetPriceVolumeDistribution(prices, volumes, &largest)) return;
    // The floor of 5 keeps a few small volumes from filling the whole bar width. Otherwise the bar
    // length is volume over largest times the room: 50 of 200 over 80 pixels gives 20.
    largest = std::max<DWORD>(largest, 5);
    const CStockInfo& info = stock.GetStockInfo();
    const Font f = ListFont();
    const int n = prices.GetSize(), from = std::max(0, n - rows);
    const int x = r.left + 2 + int(0.55 * r.Width());
    for (int k = from; k < n; ++k) {
        const int y = r.top + h + 2 + 16 * (k - from);
        const double price = prices[k] * 0.001;
        c.Text(r.left + 2, y, FormatPrice(price, info.GetPriceDecimals()), UpDownColor(price, info.m_fLastClose), f,
               kAlignLeft);
        c.Text(x, y, Fmt("%u", unsigned(volumes[k])), RoleColor(kColorCode), f, kAlignRight);
        const int length = int(double(r.right - 4 - x - 2) * volumes[k] / largest);
        if (length > 0) c.FillRect(Rect(x + 2, y + 2, x + 2 + length, y + 14), RoleColor(kColorRise));
    }
}

// The four CDP levels of the last day bar, using the profile's CDP parameters. The labels AH, NH,
// NL and AL line up with values in the same order.
void CReportPainter::DrawValuePanel(Canvas& c, const Rect& r, CStock& stock) {
    if (r.IsEmpty()) return;
    FillAndFrame(c, r);
    const int h = DrawQuoteSummary(c, stock, r.left, r.top, r.Width());
    HLine(c, r.left, r.right, r.top + h + 1, RoleColor(kColorFrame));
    const int y0 = r.top + h + 2;
    const Font f = ListFont();
    const char* labels[] = {"ＡＨ", "ＮＨ", "ＮＬ", "ＡＬ"};
    for (int k = 0; k < 4; ++k) c.Text(r.left + 2, y0 + 2 + 16 * k, labels[k], RoleColor(kColorCode), f, kAlignLeft);
    // The day series is loaded with the stock; only a stock shown without it is read here.
    CKData& day = stock.GetKDataDay();
    // The series is read only when it is empty and the stock has a database; if it stays empty,
    // only the labels are shown.
    if (day.GetSize() == 0 && stock.GetDatabase()) stock.PrepareData(dataK, ktypeDay, false);
    if (day.GetSize() == 0) return;
    CCDP cdp;
    cdp.CopyParameters(GetProfile().GetTechSet().m_CDP);
    cdp.SetKData(&day);
    double ah = 0, nh = 0, al = 0, nl = 0;
    // When the calculation fails the labels stay without figures.
    if (!cdp.Calculate(&ah, &nh, &al, &nl, day.GetSize() - 1, false)) return;
    const CStockInfo& info = stock.GetStockInfo();
    const double values[4] = {ah, nh, nl, al};
    const int x = r.left + 2 + int(0.9 * r.Width());
    for (int k = 0; k < 4; ++k)
        c.Text(x, y0 + 2 + 16 * k, QuotedPrice(values[k], info.GetPriceDecimals()),
               UpDownColor(values[k], info.m_fLastClose), f, kAlignRight);
}

// CollectMarketIndexes fills the list and may move start. The page size and first row are then
// written back through rows and first for Page, and either pointer may be null.
void CReportPainter::DrawIndexReport(Canvas& c, const Rect& r, CStock& stock, ReportArray& list, int* selected,
                                     int* rows, int* first) {
    if (r.IsEmpty()) return;
    int start = first ? *first : -1;
    CollectMarketIndexes(list, &start);
    FillAndFrame(c, r);
    DrawColumnCaption(c, stock.GetStockInfo(), r.left, r.top, 50);
    // At least one row, even in a pane shorter than the head. A height of 200 gives 11 rows.
    const int count = std::max(1, (r.Height() - 24) / 16);
    start = ResolveReportFirstRow(start, list.GetSize(), count);
    if (rows) *rows = count;
    if (first) *first = start;
    DrawIndexList(c, list, selected, start, count, r);
}

namespace {

void PanelCaption(Canvas& c, const CStockInfo& info, const Rect& pane, const char* caption) {
    // The column's caption, 23 px lower: a long name stops before the code.
    DrawColumnCaption(c, info, pane.left, pane.top + 23);
    // The page hint follows the caption at 180 pixels from the pane's left.
    c.Text(pane.left + 180, pane.top + 3, std::string(caption) + kPageHint, RoleColor(kColorCode), ListFont(),
           kAlignLeft);
}

// Column k of a whole-pane list: 220 px wide, or what is left of a narrower pane.
Rect PanelColumn(const Rect& pane, int k) {
    // With the pane from 0 to 500, column 2 runs from 440 to 500.
    const int left = pane.left + 220 * k;
    return Rect(left, pane.top + 24, std::min(left + 220, pane.right), pane.bottom);
}

}  // namespace

// Column k starts at first + k × g.rows, and first is resolved against the whole page of g.Page()
// rows. Column 0 is always drawn, with its frame and head even when there are no ticks. Later
// columns are drawn only when they begin with data.
void CReportPainter::DrawTickListPanel(Canvas& c, CStock& stock, const Rect& pane, int first) {
    PanelCaption(c, stock.GetStockInfo(), pane, "每笔成交明细");
    const PanelGrid g = PanelGridOf(pane);
    CArray20& ticks = stock.GetFenbiS();
    const int n = ticks.GetSize();
    first = ResolvePanelFirstRow(first, n, g.Page());
    for (int k = 0; k < g.columns && (k == 0 || first + k * g.rows < n); ++k)
        DrawTickList(c, stock.GetStockInfo(), ticks, first + k * g.rows, g.rows,
                     PanelColumn(pane, k));
}

void CReportPainter::DrawMinuteTickPanel(Canvas& c, CStock& stock, const Rect& pane, int first) {
    PanelCaption(c, stock.GetStockInfo(), pane, "分钟成交明细");
    const PanelGrid g = PanelGridOf(pane);
    const MinuteArray& m = stock.GetMinute();
    const int n = m.GetSize();
    first = ResolvePanelFirstRow(first, n, g.Page());
    for (int k = 0; k < g.columns && (k == 0 || first + k * g.rows < n); ++k)
        DrawMinuteTickList(c, stock.GetStockInfo(), m, first + k * g.rows, g.rows,
                           PanelColumn(pane, k));
}

// Paged like the tick panel, but the caption is only the title text with the page hint, and it has
// no stock caption. The selection is passed by the address of the local copy.
void CReportPainter::DrawIndexListPanel(Canvas& c, const Rect& pane, ReportArray& list, int first, int selected) {
    CollectMarketIndexes(list, &first);
    c.Text(pane.left + 180, pane.top + 3, std::string("大单成交明细") + kPageHint, RoleColor(kColorTitle), ListFont(),
           kAlignLeft);
    const PanelGrid g = PanelGridOf(pane);
    const int n = list.GetSize();
    first = ResolvePanelFirstRow(first, n, g.Page());
    for (int k = 0; k < g.columns && (k == 0 || first + k * g.rows < n); ++k)
        DrawIndexList(c, list, &selected, first + k * g.rows, g.rows,
                      PanelColumn(pane, k));
}

namespace {

// The sectors of a code, cached until the code or the sector lists change: finding them walks
// every member of every sector.
std::vector<std::string> SectorsOf(const char* code) {
    // These statics are shared by every caller on every thread, so they are read and written only
    // under this lock.
    static CriticalSection lock;
    static std::string cachedCode;
    static std::shared_ptr<const CGroupDownloader::GroupList> cachedList;
    static std::vector<std::string> cachedNames;
    CGroupDownloader* groups = GetGroupDownloader();
    if (!groups) return {};
    std::shared_ptr<const CGroupDownloader::GroupList> list;
    // The list is taken before the lock; a new list object, compared by pointer, forces a fresh
    // search.
    groups->GetGroupList(list);
    SingleLock guard(&lock);
    if (cachedCode != code || cachedList != list) {
        cachedNames.clear();
        groups->FindGroupsOfStock(code, cachedNames);
        cachedCode = code;
        cachedList = list;
    }
    // A copy is returned, so the caller is not affected when a later call refills the cache.
    return cachedNames;
}

}  // namespace

// The sectors box hangs under the quote summary, with a 22-pixel head band. Names are 18 pixels
// apart from summary + 26, at most 13 of them, and the box clips them.
void CReportPainter::DrawBlocksReport(Canvas& c, const Rect& r, CStock& stock) {
    if (r.IsEmpty()) return;
    FillAndFrame(c, r);
    const int h = DrawQuoteSummary(c, stock, r.left, r.top, r.Width());
    const Rect box(r.left, r.top + h + 1, r.right, r.bottom);
    if (box.IsEmpty()) return;
    c.FrameRect(box, RoleColor(kColorFrame));
    HLine(c, box.left, box.right, box.top + 22, RoleColor(kColorFrame));
    const Font f(14);
    c.Text(r.left + 4, box.top + 2, "所属板块", RoleColor(kColorCode), f, kAlignLeft);
    const std::vector<std::string> names = SectorsOf(stock.GetStockCode());
    ClipScope clip(c, box);
    for (size_t k = 0; k < names.size() && k < 13; ++k)
        c.Text(r.left + 4, r.top + h + 26 + 18 * int(k), names[k], RoleColor(kColorTitle), f, kAlignLeft);
}

// Prices map to heights on the candle pane's scale: y = top + height × (maximum − price) /
// (maximum − minimum). With the pane from 100 to 300, maximum 11 and minimum 9, price 10.5 falls
// at 150.
void CReportPainter::DrawVolumeByPrice(Canvas& c, const Rect& column, CStock& stock, const Rect& pricePane,
                                       double maximum, double minimum) {
    if (column.IsEmpty()) return;
    FillAndFrame(c, column);
    DrawColumnCaption(c, stock.GetStockInfo(), column.left, column.top);
    const MinuteArray& m = stock.GetMinute();
    // The negated test also rejects a NaN range, along with a zero or tiny one.
    if (m.GetSize() == 0 || !(maximum - minimum > kPriceEpsilon)) return;
    CSPDWordArray prices, volumes;
    DWORD largest = 0;
    if (!m.GetPriceVolumeDistribution(prices, volumes, &largest) || largest < 1) return;
    const Color bar = RoleColor(kColorRise);
    for (int k = 0; k < prices.GetSize(); ++k) {
        const double price = prices[k] * 0.001;
        const double yv = pricePane.top + (pricePane.bottom - pricePane.top) * (maximum - price) / (maximum - minimum);
        // Dropping out-of-range or NaN heights before the int conversion keeps the cast defined.
        // The second test catches heights that truncate onto the edge.
        if (!(yv > column.top && yv < column.bottom)) continue;
        const int y = int(yv);
        if (y <= column.top || y >= column.bottom) continue;
        const int x0 = column.left + 2;
        const int x1 = x0 + int(double(column.Width() - 8) * volumes[k] / largest);
        // A bar is 2 pixels high and is drawn only when it is at least 1 pixel long and ends
        // before the column's right edge.
        if (x0 < x1 && x1 < column.right) c.FillRect(Rect(x0, y, x1, y + 2), bar);
    }
}
