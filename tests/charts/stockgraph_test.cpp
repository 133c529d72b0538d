// The K-line chart over real day files, drawn on a recording canvas: loading, the price range,
// candles, panes kept inside their rectangles, gaps for values that are not numbers, legends that
// do not fit, keys and the mouse.
#include "charts/stockgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "analysis/catalog.h"
#include "analysis/stprofile.h"
#include "charts/chart_world.h"
#include "charts/reportpainter.h"
#include "store/store_files.h"

using namespace charts;
using chart_test::Bar;
using chart_test::ChartWorld;
using chart_test::RecordingHost;

namespace {

// The profile's lists and MA parameters as the tests found them, put back afterwards.
class ProfileGuard {
public:
    ProfileGuard()
        : m_shown(GetProfile().GetShownIndicators()), m_second(GetProfile().GetSecondIndicatorList()) {
        m_ma.CopyParameters(GetProfile().GetTechSet().m_MA);
    }
    ~ProfileGuard() {
        GetProfile().SetShownIndicators(m_shown);
        GetProfile().SetSecondIndicatorList(m_second);
        GetProfile().GetTechSet().m_MA.CopyParameters(m_ma);
    }
    static void Set(std::initializer_list<int> panes, std::initializer_list<int> overlays) {
        CSPDWordArray a, b;
        for (int id : panes) a.Add(DWORD(id));
        for (int id : overlays) b.Add(DWORD(id));
        GetProfile().SetShownIndicators(a);
        GetProfile().SetSecondIndicatorList(b);
    }

private:
    CSPDWordArray m_shown, m_second;
    CMA m_ma;
};

class Chart : public ::testing::Test {
protected:
    void SetUp() override {
        ProfileGuard::Set({12, 9}, {1});
        m_graph.SetHost(&m_host);
    }
    void Load(const std::vector<Bar>& bars, const Rect& r = Rect(0, 0, 1000, 600)) {
        ASSERT_EQ(m_graph.SetStock(m_world.WriteDays("600001", bars)), 1);
        ASSERT_EQ(m_graph.LoadData(1), 1);
        m_graph.Layout(r);
    }
    // Makes a loaded bar's prices not numbers, as a series can hold where no stored file may
    // (the store reads a file with such a bar as no file).
    void PoisonBar(int index) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        for (CKData* series : {&m_graph.GetSeries(), &m_graph.GetAdjustedStock().GetKData(ktypeDay)}) {
            KDATA& bar = (*series)[index];
            bar.open = bar.high = bar.low = bar.close = nan;
        }
    }
    std::vector<const RecordingCanvas::Op*> OpsWith(const RecordingCanvas& c, RecordingCanvas::Kind kind, Color color) {
        std::vector<const RecordingCanvas::Op*> out;
        for (const auto* op : c.OfKind(kind))
            if (op->color == color) out.push_back(op);
        return out;
    }

    ProfileGuard m_guard;
    ChartWorld m_world;
    RecordingHost m_host;
    CStockGraph m_graph;
    ChartPalette m_palette = ChartPalette::FromProfile();
};

}  // namespace

namespace {
class RequestKeeper : public IReportPainter {
public:
    std::vector<ReportRequest> seen;
    void DrawReport(Canvas&, const ReportRequest& r) override { seen.push_back(r); }
};
}  // namespace

// A window too narrow for the price pane still shows the report column: the price range it is
// handed is the shown share's, or none, never the range of the last share that had candles.
TEST_F(Chart, TheColumnOfANarrowWindowGetsNoOtherSharesPriceRange) {
    ProfileGuard::Set({9}, {});
    RequestKeeper keeper;
    m_graph.SetReportPainter(&keeper);
    m_graph.SetReportKind(1);
    std::vector<Bar> a(100, Bar{10, 10.5f, 9.5f, 10, 1000});
    Load(a);
    RecordingCanvas wide;
    m_graph.Draw(wide);
    ASSERT_FALSE(keeper.seen.empty());
    const double aMax = keeper.seen.back().priceMax;
    EXPECT_GT(aMax, 10.0);
    // Narrowed to 260 pixels: no price pane, but the 200-pixel column; then another share.
    RecordingCanvas narrow;
    m_graph.Resize(narrow, Rect(0, 0, 260, 600));
    std::vector<Bar> b(100, Bar{50, 52, 48, 50, 1000});
    ASSERT_EQ(m_graph.SetStock(m_world.WriteDays("600002", b)), 1);
    ASSERT_EQ(m_graph.LoadData(1), 1);
    keeper.seen.clear();
    RecordingCanvas c;
    m_graph.Draw(c);
    ASSERT_FALSE(m_graph.GetLayout().valid);
    ASSERT_EQ(keeper.seen.size(), 1u) << "the column is drawn in the narrow window";
    const ReportRequest& q = keeper.seen.back();
    EXPECT_STREQ(q.stock->GetStockCode(), m_graph.GetStock().GetStockCode());
    EXPECT_FALSE(q.priceMax == aMax && q.priceMin < 10.0)
        << "share B's column is handed share A's price range " << q.priceMin << ".." << q.priceMax;
}

// The ticks feed only the column's tick list and book: a share shown with another column reads no
// tick file, and a load then drops what an earlier one read, so a later switch reads them afresh.
TEST_F(Chart, ReadsTheTicksOnlyWhileTheColumnListsThem) {
    const int32_t morning = CTimeStamp(2020, 1, 2, 10, 0, 0).GetTime();
    const std::string ticks = JoinStorePath(m_world.Folder(), "hqdata\\sh\\fenbi\\600001_1.fbs");
    store_test::WriteBytes(ticks, store_test::TickFile(morning, 3));
    const CArray20& read = m_graph.GetStock().GetFenbiS();
    Load(chart_test::Walk(300));
    ASSERT_EQ(m_graph.GetReportKind(), reportBlocks);
    EXPECT_EQ(read.GetSize(), 0);
    m_graph.SetReportKind(reportTicks);
    EXPECT_EQ(read.GetSize(), 3);
    // Listed, a reload reads the trades landed since.
    store_test::WriteBytes(ticks, store_test::TickFile(morning, 4));
    ASSERT_EQ(m_graph.LoadData(1), 1);
    EXPECT_EQ(read.GetSize(), 4);
    // Another column: the reload drops them, and the book reads the file as it is now.
    m_graph.SetReportKind(reportCost);
    store_test::WriteBytes(ticks, store_test::TickFile(morning, 5));
    ASSERT_EQ(m_graph.LoadData(1), 1);
    EXPECT_EQ(read.GetSize(), 0);
    m_graph.SetReportKind(reportBook);
    EXPECT_EQ(read.GetSize(), 5);
}

TEST_F(Chart, LoadsKeepsTheSameStockAndResetsTheRangeWhenTheBarCountChanges) {
    Load(chart_test::Walk(300));
    EXPECT_EQ(m_graph.GetSeries().GetSize(), 300);
    m_graph.SetVisibleRange(200, 299, 250);
    // The same stock again keeps the range; a reload from memory keeps the series.
    EXPECT_EQ(m_graph.SetStock(m_world.WriteDays("600001", chart_test::Walk(301))), 1);
    EXPECT_EQ(m_graph.LoadData(0), 1);
    EXPECT_EQ(m_graph.GetSeries().GetSize(), 300);
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, 250);
    // Read again: one bar more, and the range starts over at the end.
    EXPECT_EQ(m_graph.LoadData(1), 1);
    EXPECT_EQ(m_graph.GetSeries().GetSize(), 301);
    EXPECT_EQ(m_graph.GetVisibleRange().first, -1);
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, -1);
    // The adjusted copy holds the same bars (no ex-rights records here).
    EXPECT_EQ(m_graph.GetAdjustedStock().GetKDataDay().GetSize(), 301);
    CStockGraph empty;
    EXPECT_EQ(empty.LoadData(1), 0);
    EXPECT_EQ(empty.SetStockCode(""), 0);
    EXPECT_EQ(empty.SetStockCode("999999_1"), 0);
}

// The quote comes from the stored minute file (the code list has none): a reload from memory,
// as a minute download or a resize asks for, keeps it.
TEST_F(Chart, TheMinuteFilesQuoteOutlivesAReloadFromMemory) {
    CStockInfo info = m_world.WriteDays("600001", chart_test::Walk(300));
    store_test::WriteBytes(JoinStorePath(m_world.Folder(), "hqdata\\sh\\min\\600001_1.min"),
                           store_test::MinuteFile(CTimeStamp(2020, 10, 29, 10, 30, 0).GetTime(), 20.0f));
    // The code list's entry, as the program has it, with no figures of the day.
    GetStockContainer().Clear();
    GetStockContainer().Add(info);
    GetStockContainer().RebuildCodeMap();
    struct Cleared {
        ~Cleared() { GetStockContainer().Clear(); }
    } cleared;
    ASSERT_EQ(m_graph.SetStock(info), 1);
    for (int reload : {1, 0}) {
        SCOPED_TRACE(reload);
        ASSERT_EQ(m_graph.LoadData(reload), 1);
        const CStockInfo& shown = m_graph.GetStock().GetStockInfo();
        EXPECT_FLOAT_EQ(shown.m_fClose, 22.4f);
        EXPECT_FLOAT_EQ(shown.m_fLastClose, 19.0f);
        EXPECT_FLOAT_EQ(shown.m_fBuyPrice[0], 19.99f);
    }
}

// The view fills its background before the chart draws: told so, the chart fills no pane's
// background again (each pixel once a paint); told nothing, or another colour, it fills them all.
TEST_F(Chart, PanesLeaveOutTheirBackgroundOnlyWhereTheHostFilledTheSameColour) {
    Load(chart_test::Walk(400));
    const Color back = m_palette[kColorBackground];
    const Rect chart(0, 0, 1000, 600);
    auto backgroundFills = [&](Color filled) {
        RecordingCanvas c(chart);
        m_graph.Draw(c, filled);
        std::vector<Rect> fills;
        for (const auto* op : OpsWith(c, RecordingCanvas::kFill, back)) fills.push_back(op->rect);
        return fills;
    };
    const std::vector<Rect> all = backgroundFills(CStockGraph::kNotFilled);
    const KLineLayout& l = m_graph.GetLayout();
    ASSERT_EQ(l.subPanes.size(), 2u);
    // The panes, the scale strips beside the sub-panes and the date axis: what the host's fill
    // already gave. What is cleared over drawing (a title line) is cleared either way.
    std::vector<Rect> rest = all;
    for (const Rect& r : {l.pricePane, l.subPanes[0], Rect(chart.left, l.subPanes[0].top, l.subPanes[0].left - 1, l.subPanes[0].bottom),
                          l.subPanes[1], Rect(chart.left, l.subPanes[1].top, l.subPanes[1].left - 1, l.subPanes[1].bottom),
                          Rect(l.chartArea.left, chart.bottom - kDateAxisHeight + 1, l.chartArea.right, l.chartArea.bottom)}) {
        auto at = std::find(rest.begin(), rest.end(), r);
        ASSERT_NE(at, rest.end()) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        rest.erase(at);
    }
    EXPECT_EQ(backgroundFills(back), rest);
    EXPECT_EQ(backgroundFills(back ^ 0x010101u), all);
    // A paint told nothing after one told the colour fills again.
    EXPECT_EQ(backgroundFills(CStockGraph::kNotFilled), all);
}

TEST_F(Chart, CandlesTakeTheSchemesColoursAndEveryPaneStaysInItsRectangle) {
    std::vector<Bar> bars = chart_test::Walk(400);
    bars[398] = {20, 21, 19.5f, 20.8f, 5000};  // rising
    bars[399] = {20.8f, 21, 19, 19.2f, 6000};  // falling
    Load(bars);
    RecordingCanvas c(Rect(0, 0, 1000, 600));
    m_graph.Draw(c);
    const KLineLayout& l = m_graph.GetLayout();
    ASSERT_EQ(l.subPanes.size(), 2u);
    ASSERT_EQ(m_graph.GetVisibleRange().last, 399);
    BarSlot up, down;
    ASSERT_TRUE(m_graph.GetSlotRect(398, &up));
    ASSERT_TRUE(m_graph.GetSlotRect(399, &down));
    auto bodyAt = [&](RecordingCanvas::Kind kind, Color color, const BarSlot& s) {
        for (const auto* op : OpsWith(c, kind, color))
            if (op->rect.left == s.bodyLeft && op->rect.right == s.bodyRight && op->clip.Contains(op->rect) &&
                l.pricePane.Contains(op->rect))
                return true;
        return false;
    };
    EXPECT_TRUE(bodyAt(RecordingCanvas::kFrame, m_palette[kColorRise], up));     // hollow, rising colour
    EXPECT_TRUE(bodyAt(RecordingCanvas::kFill, m_palette[kColorFallBar], down));  // filled, falling colour
    // Every operation is clipped to a pane (with its scale strip), the date axis, the info box
    // or the chart area (or a cell inside one): nothing of a pane reaches its neighbours.
    for (const auto& op : c.Ops()) {
        const Rect& clip = op.clip;
        bool known = Rect(0, l.pricePane.top, l.pricePane.right, l.pricePane.bottom).Contains(clip) ||
                     l.chartArea.Contains(clip);
        for (const Rect& p : l.subPanes) known = known || Rect(0, p.top, p.right, p.bottom).Contains(clip);
        known = known || clip.top >= 600 - 18;  // the date axis band
        EXPECT_TRUE(known) << "op " << op.kind << " clip " << clip.left << "," << clip.top << "," << clip.right << ","
                           << clip.bottom;
    }
    // The volume pane's bars: hollow rising, filled falling.
    const Rect& vol = l.subPanes[0];
    bool hollow = false, filled = false;
    for (const auto* op : OpsWith(c, RecordingCanvas::kFrame, m_palette[kColorRise]))
        hollow = hollow || (op->rect.left == up.bodyLeft && op->rect.bottom == vol.bottom - 1);
    for (const auto* op : OpsWith(c, RecordingCanvas::kFill, m_palette[kColorFallBar]))
        filled = filled || (op->rect.left == down.bodyLeft && op->rect.bottom == vol.bottom - 1);
    EXPECT_TRUE(hollow);
    EXPECT_TRUE(filled);
}

TEST_F(Chart, MacdSticksAndLinesStayInTheirPane) {
    // A price that jumps tenfold at the end: sticks far longer than the bars before.
    std::vector<Bar> bars = chart_test::Walk(300);
    for (int i = 290; i < 300; ++i) bars[i] = {200, 205, 195, 200, 9000};
    Load(bars);
    m_graph.Draw(*std::make_unique<RecordingCanvas>());  // a first paint sets the visible range
    const Rect pane(72, 500, 799, 540);  // a low pane: 23 pixels under its title strip
    RecordingCanvas c(Rect(0, 0, 1000, 600));
    m_graph.DrawTechPane(c, 9, pane, 0);
    m_graph.DrawTechPane(c, 9, pane, 1);
    const Rect paneWithScale(0, pane.top, pane.right, pane.bottom);
    auto sticks = c.OfKind(RecordingCanvas::kLine);
    ASSERT_GT(sticks.size(), 100u);
    for (const auto& op : c.Ops()) EXPECT_TRUE(paneWithScale.Contains(op.clip)) << op.kind;
    EXPECT_TRUE(c.AllDrawnInside(paneWithScale));
    // Both lines are drawn, and each point lies inside the pane below its title strip.
    auto lines = c.OfKind(RecordingCanvas::kPolyline);
    ASSERT_GE(lines.size(), 2u);
    for (const auto* op : lines)
        for (const Point& p : op->points) EXPECT_TRUE(p.y >= pane.top + 17 && p.y <= pane.bottom) << p.y;
}

TEST_F(Chart, AValueThatIsNotANumberDrawsNoSegment) {
    Load(chart_test::Walk(200));
    PoisonBar(150);
    RecordingCanvas c(Rect(0, 0, 1000, 600));
    m_graph.Draw(c);
    BarSlot gap;
    ASSERT_TRUE(m_graph.GetSlotRect(150, &gap));
    // The moving averages that include bar 150 have no point there (so no segment to or from
    // it), and nothing is drawn at a clamped far-off coordinate.
    const Rect& pp = m_graph.GetLayout().pricePane;
    int maLines = 0;
    for (const auto* op : c.OfKind(RecordingCanvas::kPolyline)) {
        for (const Point& p : op->points) EXPECT_LT(std::abs(p.y), 10000);
        if (!pp.Contains(op->rect)) continue;
        ++maLines;
        for (const Point& p : op->points) EXPECT_NE(p.x, gap.centre);
    }
    EXPECT_GE(maLines, 3);  // the three averages up to the gap
    // No candle for the bar either.
    for (const auto* op : c.OfKind(RecordingCanvas::kFrame))
        EXPECT_FALSE(op->rect.left == gap.bodyLeft && m_graph.GetLayout().pricePane.Contains(op->rect) &&
                     op->rect.Width() == gap.bodyRight - gap.bodyLeft);
}

// A bad bar first in the range, or one with an infinite high, is left out of the price range: the
// other bars keep their scale, and one bar's NaN or +inf never blanks the pane.
TEST_F(Chart, ABadBarLeavesThePriceRangeToTheOthers) {
    Load(chart_test::Walk(200));
    double lo = 0, hi = 0;
    ASSERT_TRUE(m_graph.GetPriceRange(151, 199, &lo, &hi, nullptr, nullptr));
    PoisonBar(150);
    for (CKData* series : {&m_graph.GetSeries(), &m_graph.GetAdjustedStock().GetKData(ktypeDay)})
        (*series)[160].high = std::numeric_limits<float>::infinity();
    double badLo = 0, badHi = 0;
    int loBar = -1, hiBar = -1;
    ASSERT_TRUE(m_graph.GetPriceRange(150, 199, &badLo, &badHi, &loBar, &hiBar));
    EXPECT_TRUE(std::isfinite(badLo) && std::isfinite(badHi));
    EXPECT_NE(loBar, 150);
    EXPECT_NE(hiBar, 160);
    EXPECT_LE(badLo, lo);
    EXPECT_GE(badHi, hi * 0.9);
}

// The marks at the range's lowest low and highest high write the price as the quote block does:
// a fund's third decimal is no rounding away, a share keeps two.
TEST_F(Chart, TheLowAndHighMarksWriteTheSharesOwnDecimals) {
    std::vector<Bar> bars;
    for (int i = 0; i < 40; ++i) bars.push_back({1.2f, 1.25f, 1.15f, 1.21f, 1000});
    bars[10].low = 1.103f;   // left of the right edge: "<-" then the price
    bars[38].high = 1.297f;  // by the right edge: the price then "->"
    struct Case {
        const char* code;
        const char* name;
        const char* low;
        const char* high;
    } cases[] = {{"600001", "测试股票", "←1.10", "1.30→"}, {"500001", "基金测试", "←1.103", "1.297→"}};
    for (const Case& k : cases) {
        ASSERT_EQ(m_graph.SetStock(m_world.WriteDays(k.code, bars, k.name)), 1);
        ASSERT_EQ(m_graph.LoadData(1), 1);
        m_graph.Layout(Rect(0, 0, 1000, 600));
        RecordingCanvas c;
        m_graph.Draw(c);
        std::vector<std::string> marks;
        for (const auto& op : c.Ops())
            if (op.text.find("←") != std::string::npos || op.text.find("→") != std::string::npos)
                marks.push_back(op.text);
        EXPECT_EQ(marks, (std::vector<std::string>{k.low, k.high})) << k.name;
    }
}

TEST_F(Chart, LegendsThatDoNotFitAreLeftOut) {
    Load(chart_test::Walk(300), Rect(0, 0, 700, 600));
    RecordingCanvas c(Rect(0, 0, 700, 600));
    m_graph.Draw(c);
    // The price pane ends at 499: the MA legends start 210 pixels in and stop at the first that
    // does not fit (5 and 10 fit, 20 does not).
    EXPECT_EQ(c.WithText("5MA ").size(), 1u);
    EXPECT_EQ(c.WithText("10MA ").size(), 1u);
    EXPECT_EQ(c.WithText("20MA ").size(), 0u);
    // A MACD pane shows its legends from 300 pixels wide on; at 290 only its title.
    for (int width : {290, 300}) {
        RecordingCanvas m;
        const Rect pane(72, 400, 72 + width, 500);
        m_graph.DrawTechPane(m, 9, pane, 1);
        EXPECT_EQ(m.WithText("MACD").size(), 1u) << width;
        EXPECT_EQ(m.WithText("EMA(12) EMA(26) DIF").size(), width >= 300 ? 1u : 0u) << width;
        EXPECT_EQ(m.WithText("DEA(9)").size(), width >= 300 ? 1u : 0u) << width;
    }
}

// A large index: prices in thousands, volumes above ten billion. Every label of the left scales is
// drawn whole (a volume of ten digits was cut at the column's edge into another number), and no
// two texts of a pane's title line overlap (the averages of such volumes ran into each other).
TEST_F(Chart, ALargeIndexsLabelsAreWholeAndItsTitleValuesApart) {
    ProfileGuard::Set({12, 9}, {1});
    std::vector<Bar> bars = chart_test::Walk(300);
    for (Bar& b : bars) {
        for (float* v : {&b.open, &b.high, &b.low, &b.close}) *v *= 150;
        b.volume = 1.2e11f + b.volume * 3e6f;
    }
    ASSERT_EQ(m_graph.SetStock(m_world.WriteDays("000001", bars, "上证指数", true)), 1);
    ASSERT_EQ(m_graph.LoadData(1), 1);
    m_graph.Layout(Rect(0, 0, 1000, 600));
    RecordingCanvas c(Rect(0, 0, 1000, 600));
    m_graph.Draw(c);
    const KLineLayout& l = m_graph.GetLayout();
    ASSERT_EQ(l.subPanes.size(), 2u);
    std::vector<Rect> panes = {l.pricePane};
    panes.insert(panes.end(), l.subPanes.begin(), l.subPanes.end());
    int labels = 0;
    for (const auto* t : c.OfKind(RecordingCanvas::kText)) {
        if (t->rect.right != l.pricePane.left - 1) continue;  // the left scales
        ++labels;
        EXPECT_EQ(t->rect.Intersect(t->clip), t->rect) << t->text << ": drawn whole";
    }
    EXPECT_GE(labels, 10);
    EXPECT_FALSE(c.WithText("亿").empty()) << "the volumes' scale in the client's units";
    for (const Rect& pane : panes) {
        std::vector<const RecordingCanvas::Op*> line;
        for (const auto* t : c.OfKind(RecordingCanvas::kText))
            if (t->rect.left >= pane.left && t->points[0].y >= pane.top && t->points[0].y < pane.top + kTitleHeight)
                line.push_back(t);
        EXPECT_GE(line.size(), 2u) << "a name and a value at " << pane.top;
        for (size_t i = 0; i < line.size(); ++i)
            for (size_t j = i + 1; j < line.size(); ++j) {
                const Rect a = line[i]->rect.Intersect(line[i]->clip), b = line[j]->rect.Intersect(line[j]->clip);
                EXPECT_TRUE(a.Intersect(b).IsEmpty()) << "\"" << line[i]->text << "\" over \"" << line[j]->text << "\"";
            }
    }
    // The volume averages, too long as plain figures for their places, are written in 亿.
    EXPECT_FALSE(c.WithText("5MV ").empty());
    for (const auto* t : c.WithText("MV "))
        EXPECT_NE(t->text.find("亿"), std::string::npos) << t->text << ": the line's values in one unit";

    // The cursor's box: every figure whole inside it (the day's amount is written shorter or left out).
    const VisibleRange r = m_graph.GetVisibleRange();
    m_graph.SetVisibleRange(r.first, r.last, r.last);
    RecordingCanvas boxed(Rect(0, 0, 1000, 600));
    m_graph.Draw(boxed);
    int figures = 0;
    for (const auto* t : boxed.OfKind(RecordingCanvas::kText)) {
        if (!l.infoBox.Contains(t->points[0].x, t->points[0].y)) continue;
        ++figures;
        EXPECT_TRUE(l.infoBox.Contains(t->rect)) << t->text << ": inside the box";
    }
    EXPECT_GE(figures, 14);
    EXPECT_FALSE(boxed.WithText("亿").empty()) << "the day's volume";
}

TEST_F(Chart, ThePriceRangeTakesTheUsersOverlayParameters) {
    // A steady rise: a long average lies far below the last bars.
    std::vector<Bar> bars;
    for (int i = 0; i < 300; ++i) {
        float p = 10 + i * 0.1f;
        bars.push_back({p, p + 0.05f, p - 0.05f, p + 0.02f, 1000});
    }
    Load(bars);
    double lo, hi;
    int loBar, hiBar;
    ASSERT_TRUE(m_graph.GetPriceRange(280, 299, &lo, &hi, &loBar, &hiBar));
    EXPECT_EQ(loBar, 280);
    EXPECT_EQ(hiBar, 299);
    GetProfile().GetTechSet().m_MA.m_days.RemoveAll();
    GetProfile().GetTechSet().m_MA.m_days.Add(120);
    double lo120, hi120;
    ASSERT_TRUE(m_graph.GetPriceRange(280, 299, &lo120, &hi120, nullptr, nullptr));
    double ma120 = 0;
    for (int i = 161; i <= 280; ++i) ma120 += bars[size_t(i)].close;
    ma120 /= 120;
    EXPECT_LE(lo120, ma120);
    EXPECT_LT(lo120, lo - 4);
}

// A fall of 70 % within the band's 20 bars (a large bonus issue, unadjusted) takes the lower band
// below 0: the price scale stops at 0, never showing a negative price.
TEST_F(Chart, ABandBelowZeroStopsThePriceScaleAtZero) {
    ProfileGuard::Set({12, 9}, {3});
    std::vector<Bar> bars;
    for (int i = 0; i < 110; ++i) {
        const float p = i < 100 ? 35.0f : 10.0f;
        bars.push_back({p, p + 0.05f, p - 0.05f, p, 1000});
    }
    Load(bars);
    double lo = -1, hi = 0;
    ASSERT_TRUE(m_graph.GetPriceRange(100, 109, &lo, &hi, nullptr, nullptr));
    EXPECT_EQ(lo, 0.0);
    EXPECT_GE(hi, 35.0);
}

TEST_F(Chart, KeysStepPageAndCycleIndicators) {
    Load(chart_test::Walk(500));
    RecordingCanvas c;
    m_graph.Draw(c);
    const VisibleRange r0 = m_graph.GetVisibleRange();
    ASSERT_EQ(r0.last, 499);
    // The ladder's ends change nothing and ask for no paint.
    m_graph.SetBarStep(15);
    m_host.invalidations = 0;
    m_graph.StepUp();
    EXPECT_EQ(m_host.invalidations, 0);
    m_graph.SetBarStep(1);
    m_graph.StepDown();
    EXPECT_EQ(m_host.invalidations, 0);
    m_graph.StepUp();
    EXPECT_EQ(m_graph.GetBarStep(), 2);
    EXPECT_EQ(m_host.invalidations, 1);
    m_graph.SetBarStep(6);
    m_graph.Draw(c);

    m_graph.MoveCursorRight();
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, m_graph.GetVisibleRange().first);
    m_graph.PageRight();
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, r0.first + (r0.last - r0.first - 5));
    m_graph.NextIndicator(true);  // Shift+End with a cursor: the last visible bar
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, 499);
    m_graph.MoveCursorRight();
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, 499);

    // End without Shift changes the last sub-pane's indicator: MACD (9) becomes PSY (10 is MIKE).
    m_graph.NextIndicator(false);
    CSPDWordArray shown = GetProfile().GetShownIndicators();
    ASSERT_EQ(shown.GetSize(), 2);
    EXPECT_EQ(shown[1], 10u);
    m_graph.PrevIndicator(false);
    EXPECT_EQ(GetProfile().GetShownIndicators()[1], 9u);
    // With one sub-pane the first End adds a second one.
    ProfileGuard::Set({12}, {1});
    m_graph.NextIndicator(false);
    EXPECT_EQ(GetProfile().GetShownIndicators().GetSize(), 2);
    m_graph.Draw(c);
    EXPECT_EQ(m_graph.GetLayout().subPanes.size(), 2u);
}

TEST_F(Chart, MouseClicksZoomsAndDragsBoundaries) {
    Load(chart_test::Walk(500));
    RecordingCanvas c;
    m_graph.Draw(c);
    const KLineLayout& l = m_graph.GetLayout();
    BarSlot s;
    ASSERT_TRUE(m_graph.GetSlotRect(450, &s));
    const int y = l.barArea.top + 50;
    m_graph.OnLButtonDown(0, s.bodyLeft, y);
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, 450);
    EXPECT_TRUE(m_host.captured);  // a rubber band starts
    // The band follows the mouse with XOR outlines drawn and erased in pairs.
    BarSlot s2;
    ASSERT_TRUE(m_graph.GetSlotRect(460, &s2));
    m_host.transient.Clear();
    m_graph.OnMouseMove(0, s2.bodyLeft, y + 40);
    // The point drawn at the press is erased (one line), the band drawn (four sides).
    EXPECT_EQ(m_host.transient.OfKind(RecordingCanvas::kXorLine).size(), 5u);
    m_graph.OnLButtonUp(0, s2.bodyLeft, y + 40);
    EXPECT_FALSE(m_host.captured);
    EXPECT_GT(m_graph.GetBarStep(), 6);  // zoomed in
    EXPECT_GE(m_graph.GetVisibleRange().first, 0);
    EXPECT_LE(m_graph.GetVisibleRange().last, 499);
    m_graph.Draw(c);
    // A click between slots (past the last bar's body) clears the cursor.
    m_graph.OnLButtonDown(0, l.pricePane.right - 3, y);
    m_graph.OnLButtonUp(0, l.pricePane.right - 3, y);
    EXPECT_EQ(m_graph.GetVisibleRange().cursor, -1);

    // The boundary under the price pane: hover, press, drag, release.
    const int b0 = l.pricePane.bottom;
    m_graph.OnMouseMove(0, 300, b0 + 2);
    EXPECT_TRUE(m_graph.IsSplitterHover());
    EXPECT_EQ(m_host.cursor, IChartHost::kCursorSplitter);
    m_host.transient.Clear();
    m_graph.OnLButtonDown(0, 300, b0 + 2);
    EXPECT_TRUE(m_host.captured);
    m_graph.OnMouseMove(0, 300, b0 + 30);
    m_graph.OnLButtonUp(0, 300, b0 + 30);
    // Drawn at the press, moved (erase and draw), erased at the release: an even count.
    EXPECT_EQ(m_host.transient.OfKind(RecordingCanvas::kXorLine).size(), 4u);
    EXPECT_EQ(m_graph.GetLayout().pricePane.bottom, b0 + 30);
    EXPECT_EQ(m_graph.GetLayout().subPanes[0].top, b0 + 30);
    EXPECT_FALSE(m_host.captured);
}

// The window repaints while a rubber band is dragged (the click's new cursor, a reload): the
// band's outlines on the screen stay those the next XOR erases, so none is left behind, during the
// drag or after a release that zooms nothing.
TEST_F(Chart, ARepaintDuringTheRubberBandLeavesNoStrayOutline) {
    Load(chart_test::Walk(60));  // bars on the left part of the pane, room right of the last one
    const Color band = m_palette[kColorLine1 + 1];
    using Segment = std::array<int, 4>;
    std::set<Segment> screen;  // the band's outlines on the window, XOR upon XOR
    auto xor_ = [&](const RecordingCanvas& c) {
        for (const auto* op : c.OfKind(RecordingCanvas::kXorLine)) {
            if (op->color != band) continue;
            const Segment s{op->points[0].x, op->points[0].y, op->points[1].x, op->points[1].y};
            if (!screen.erase(s)) screen.insert(s);
        }
        m_host.transient.Clear();
    };
    auto paint = [&] {
        RecordingCanvas c;
        m_graph.Draw(c);
        screen.clear();  // the picture replaces the window's pixels
        xor_(c);
    };
    auto outline = [](int x1, int y1, int x2, int y2) {
        return std::set<Segment>{{x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    };
    paint();
    BarSlot from, to;
    ASSERT_TRUE(m_graph.GetSlotRect(40, &from));
    ASSERT_TRUE(m_graph.GetSlotRect(50, &to));
    const int y = m_graph.GetLayout().barArea.top + 50;
    const int x1 = from.bodyLeft, x2 = to.bodyLeft, xOff = m_graph.GetLayout().barArea.right - 20;
    ASSERT_GT(xOff, to.slot.right + 60);  // right of the last bar: a corner on no bar

    m_graph.OnLButtonDown(0, x1, y);
    xor_(m_host.transient);
    ASSERT_TRUE(m_host.captured);
    paint();  // the click moved the cursor
    m_graph.OnMouseMove(0, x2, y + 40);
    xor_(m_host.transient);
    EXPECT_EQ(screen, outline(x1, y, x2, y + 40)) << "after the click's repaint";
    paint();  // a reload during the drag
    m_graph.OnMouseMove(0, xOff, y + 60);
    xor_(m_host.transient);
    EXPECT_EQ(screen, outline(x1, y, xOff, y + 60)) << "after a repaint during the drag";
    const int invalidations = m_host.invalidations;
    m_graph.OnLButtonUp(0, xOff, y + 60);
    xor_(m_host.transient);
    EXPECT_EQ(m_host.invalidations, invalidations);  // a corner on no bar: nothing zoomed, no repaint
    EXPECT_TRUE(screen.empty()) << "an outline is left after the release";

    // Another window takes the mouse during a drag (a message box, a switch of program): the band
    // ends with it, and no later paint or release draws it again.
    m_graph.OnLButtonDown(0, x1, y);
    m_graph.OnMouseMove(0, x2, y + 40);
    xor_(m_host.transient);
    m_host.captured = false;
    paint();
    EXPECT_TRUE(screen.empty()) << "a paint after the capture was lost";
    paint();
    m_graph.OnLButtonUp(0, x2, y + 40);
    xor_(m_host.transient);
    EXPECT_TRUE(screen.empty()) << "a release after the capture was lost";
}

// The same for a pane boundary being dragged: after a repaint (a reload) the line on the screen
// is the one at the mouse, none is left where it was.
TEST_F(Chart, ARepaintDuringABoundaryDragLeavesNoStrayLine) {
    Load(chart_test::Walk(500));
    RecordingCanvas first;
    m_graph.Draw(first);
    const Color frame = m_palette[kColorFrame];
    std::set<std::array<int, 4>> screen;  // the splitter lines on the window, XOR upon XOR
    auto xor_ = [&](const RecordingCanvas& c) {
        for (const auto* op : c.OfKind(RecordingCanvas::kXorLine)) {
            if (op->color != frame) continue;
            const std::array<int, 4> s{op->points[0].x, op->points[0].y, op->points[1].x, op->points[1].y};
            if (!screen.erase(s)) screen.insert(s);
        }
        m_host.transient.Clear();
    };
    const Rect pp = m_graph.GetLayout().pricePane;
    const int b0 = pp.bottom;
    m_graph.OnMouseMove(0, 300, b0 + 2);
    ASSERT_TRUE(m_graph.IsSplitterHover());
    m_graph.OnLButtonDown(0, 300, b0 + 2);
    m_graph.OnMouseMove(0, 300, b0 + 20);
    xor_(m_host.transient);
    RecordingCanvas reload;
    m_graph.Draw(reload);
    screen.clear();  // the picture replaces the window's pixels
    xor_(reload);
    m_graph.OnMouseMove(0, 300, b0 + 30);
    xor_(m_host.transient);
    EXPECT_EQ(screen, (std::set<std::array<int, 4>>{{pp.left - 5, b0 + 30, pp.right + 5, b0 + 30}}));
    m_graph.OnLButtonUp(0, 300, b0 + 30);
    EXPECT_EQ(m_graph.GetLayout().pricePane.bottom, b0 + 30);
}

TEST_F(Chart, APluginIdWithoutItsLibraryDrawsOnlyTheBackground) {
    Load(chart_test::Walk(100));
    RecordingCanvas c;
    m_graph.Draw(c);
    // No library at all natively; under Wine the test library may lie beside the program: an id
    // past its indicators then.
    const int id = kTechUserIdBase + TechUserGetCount() + 4;
    RecordingCanvas pane;
    m_graph.DrawTechPane(pane, id, Rect(72, 400, 799, 500), 0);
    m_graph.DrawTechPane(pane, id, Rect(72, 400, 799, 500), 1);
    EXPECT_TRUE(pane.OfKind(RecordingCanvas::kText).empty());
    EXPECT_TRUE(pane.OfKind(RecordingCanvas::kPolyline).empty());
    EXPECT_EQ(pane.Ops().size(), 3u);  // the pane, its scale strip and its frame
}

// A pane whose values are all equal wrote its scale "0 0 0 0 0": each text is written once.
TEST_F(Chart, AFlatPaneWritesEachScaleTextOnce) {
    struct Case {
        const char* name;
        int id;
        Bar bar;
    } cases[] = {
        {"a volume of 0 throughout", 12, Bar{10, 10, 10, 10, 0}},
        {"AD of a flat price", 25, Bar{10, 10, 10, 10, 1000}},
        {"ROC of a flat price", 33, Bar{10, 10, 10, 10, 1000}},
        {"VROC of a flat volume", 16, Bar{10, 10, 10, 10, 1000}},
    };
    for (const Case& k : cases) {
        ProfileGuard::Set({k.id}, {});
        Load(std::vector<Bar>(150, k.bar));
        RecordingCanvas whole, c;
        m_graph.Draw(whole);
        m_graph.DrawTechPane(c, k.id, Rect(72, 400, 799, 500), 0);
        std::vector<std::string> labels;
        for (const auto* op : OpsWith(c, RecordingCanvas::kText, m_palette[kColorScale])) labels.push_back(op->text);
        EXPECT_EQ(labels, std::vector<std::string>{"0"}) << k.name;
    }
}

TEST_F(Chart, AnEmptySeriesShowsTheDownloadText) {
    Load({});
    RecordingCanvas c;
    m_graph.Draw(c);
    EXPECT_EQ(c.WithText("测试股票(600001)日线数据下载...").size(), 1u);
}

TEST(DateLabels, OnePerMonthAndNeverOverlapping) {
    ChartWorld world;
    CStockGraph g;
    ASSERT_EQ(g.SetStock(world.WriteDays("600002", chart_test::Walk(400))), 1);
    ASSERT_EQ(g.LoadData(1), 1);
    g.Layout(Rect(0, 0, 1000, 600));
    g.SetBarStep(1);
    RecordingCanvas c;
    g.Draw(c);
    auto width = [](const std::string&) { return 10; };
    std::vector<DateLabel> labels = ChooseDateLabels(g.GetSeries(), 5, g.GetVisibleRange(), 1, g.GetLayout(), width);
    ASSERT_GE(labels.size(), 12u);  // 400 calendar days: one label a month
    for (size_t i = 1; i < labels.size(); ++i) EXPECT_GT(labels[i].x, labels[i - 1].x + 10);
    EXPECT_EQ(labels[0].text, "02");  // February 2020
    // Wide labels: some months are left out rather than drawn over each other.
    auto wide = [](const std::string&) { return 45; };
    std::vector<DateLabel> fewer = ChooseDateLabels(g.GetSeries(), 5, g.GetVisibleRange(), 1, g.GetLayout(), wide);
    EXPECT_LT(fewer.size(), labels.size());
    for (size_t i = 1; i < fewer.size(); ++i) EXPECT_GT(fewer[i].x, fewer[i - 1].x + 45);
    // Week bars label the year.
    std::vector<DateLabel> years = ChooseDateLabels(g.GetSeries(), 6, g.GetVisibleRange(), 1, g.GetLayout(), width);
    ASSERT_EQ(years.size(), 1u);
    EXPECT_EQ(years[0].text, "21");
}

// The axis keeps where the months change between paints of the same chart; a new series of the
// same length, another range or another period draws what the labels of that state are.
TEST_F(Chart, TheDateAxisFollowsTheSeriesTheRangeAndThePeriod) {
    Load(chart_test::Walk(1200));
    m_graph.SetBarStep(1);
    using Labels = std::vector<std::pair<int, std::string>>;
    auto drawn = [&] {
        RecordingCanvas c;
        m_graph.Draw(c);
        Labels out;
        for (const auto* op : c.OfKind(RecordingCanvas::kText))
            if (op->points[0].y == 600 - kDateAxisHeight + 2 && op->color == m_palette[kColorAxis])
                out.emplace_back(op->points[0].x, op->text);
        return out;
    };
    auto expected = [&] {
        Labels out;
        auto width = [](const std::string& s) { return int(s.size()) * 6; };  // the recording canvas's rule
        for (const DateLabel& l : ChooseDateLabels(m_graph.GetSeries(), m_graph.GetKType(), m_graph.GetVisibleRange(),
                                                   m_graph.GetBarStep(), m_graph.GetLayout(), width))
            out.emplace_back(l.x, l.text);
        return out;
    };
    const Labels first = drawn();
    ASSERT_GE(first.size(), 9u);
    EXPECT_EQ(first, expected());
    EXPECT_EQ(drawn(), first);  // painted again

    struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"the same length of bars from another day",
         [&] {
             m_world.SetFirstDay(2021, 6, 15);
             m_world.WriteDays("600001", chart_test::Walk(1200));
             ASSERT_EQ(m_graph.LoadData(1), 1);
         }},
        {"a wider step", [&] { m_graph.StepUp(); }},
        {"another range", [&] {
             const VisibleRange r = m_graph.GetVisibleRange();
             m_graph.SetVisibleRange(r.first - 40, r.last - 40, -1);
         }},
        {"week bars", [&] { m_graph.SetPeriod(ktypeWeek); }},
    };
    Labels before = first;
    for (const Step& step : steps) {
        step.change();
        const Labels now = drawn();
        EXPECT_NE(now, before) << step.name;
        EXPECT_EQ(now, expected()) << step.name;
        before = now;
    }
}

// The box goes to the host's window when the host has one, and into the picture otherwise; the
// host hears of it on every paint, shown only while the cursor names a bar.
TEST_F(Chart, TheInformationBoxGoesToTheHostsWindowWhenItHasOne) {
    Load(chart_test::Walk(300));
    auto labels = [](const RecordingCanvas& c) {
        int n = 0;
        for (const auto* op : c.OfKind(RecordingCanvas::kText)) n += op->text == "开盘" || op->text == "收盘";
        return n;
    };
    struct Case {
        bool ownWindow;
        int cursor;
        bool shown;
        int labelsDrawn;
    } cases[] = {{false, 250, true, 2}, {false, -1, false, 0}, {true, 250, true, 0}, {true, -1, false, 0}};
    for (const Case& k : cases) {
        m_host.ownInfoWindow = k.ownWindow;
        m_host.infoRequests.clear();
        m_graph.SetCursorIndex(k.cursor);
        RecordingCanvas c(Rect(0, 0, 1000, 600));
        m_graph.Draw(c);
        ASSERT_EQ(m_host.infoRequests.size(), 1u) << k.ownWindow << " " << k.cursor;
        EXPECT_EQ(m_host.infoRequests[0].first, m_graph.GetLayout().infoBox);
        EXPECT_EQ(m_host.infoRequests[0].second, k.shown);
        EXPECT_EQ(labels(c), k.labelsDrawn) << k.ownWindow << " " << k.cursor;
    }
}

// A host's information window shown for a bar is hidden by the first paint that draws no bars:
// another share or period without any yet, or a window too narrow for candles. Left standing, it
// would keep the last bar's figures over a chart that no longer shows them.
TEST_F(Chart, TheHostsInformationWindowLeavesWithTheBars) {
    struct Case {
        const char* what;
        std::function<void()> lose;
    } cases[] = {
        {"a share without bars",
         [&] {
             ASSERT_EQ(m_graph.SetStock(m_world.WriteDays("600002", {})), 1);
             ASSERT_EQ(m_graph.LoadData(1), 1);
         }},
        {"a period without bars", [&] { m_graph.SetPeriod(ktypeMin5); }},
        {"a window too narrow for candles",
         [&] {
             RecordingCanvas narrow;
             m_graph.Resize(narrow, Rect(0, 0, 260, 600));
         }},
    };
    m_host.ownInfoWindow = true;
    for (const Case& k : cases) {
        m_graph.SetPeriod(ktypeDay);
        Load(chart_test::Walk(100));
        RecordingCanvas shown;
        m_graph.Draw(shown);
        m_graph.MoveCursorLeft();
        m_host.infoRequests.clear();
        m_graph.Draw(shown);
        ASSERT_FALSE(m_host.infoRequests.empty()) << k.what;
        ASSERT_TRUE(m_host.infoRequests.back().second) << k.what;
        k.lose();
        RecordingCanvas c;
        m_graph.Draw(c);
        ASSERT_FALSE(m_host.infoRequests.empty()) << k.what;
        EXPECT_FALSE(m_host.infoRequests.back().second) << k.what << ": the window stays with the last bar's figures";
    }
}

TEST(InfoBox, FiguresAndColoursOfTheCursorBar) {
    CKData k;
    KDATA a = {}, b = {};
    a.date = 20240102;
    a.open = 10, a.high = 11, a.low = 9, a.close = 10.5f, a.volume = 1000, a.amount = 1050000;
    b.date = 20240103;
    b.open = 10.5f, b.high = 12, b.low = 10.2f, b.close = 10.4f, b.volume = 0.5f, b.amount = 5;
    k.Add(a);
    k.Add(b);
    CStockInfo stock;
    stock.SetStockCode(kMarketShangHai, "600000_1");
    std::vector<InfoBoxLine> lines = InfoBoxLines(k, 1, 5, stock);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].value, "24-01-03");
    EXPECT_EQ(lines[1].valueRole, kColorScale);  // open equals the previous close
    EXPECT_EQ(lines[2].valueRole, kColorRise);
    EXPECT_EQ(lines[3].valueRole, kColorFall);
    EXPECT_EQ(lines[7].value, "_");  // a volume below 1 has no average price
    EXPECT_EQ(InfoBoxLines(k, 0, 5, stock)[4].valueRole, kColorRise);  // the first bar against its open
    CStockInfo index;
    index.SetStockCode(kMarketShangHai, "1A0001_1");
    index.SetType(kindShIndex);
    EXPECT_EQ(InfoBoxLines(k, 0, 5, index)[7].value, "_");
    EXPECT_TRUE(InfoBoxLines(k, 2, 5, stock).empty());
}

// The info box of a share's day bar after one other day.
static std::vector<InfoBoxLine> SecondBarInfo(KDATA before, KDATA bar) {
    before.date = 20240102;
    bar.date = 20240103;
    CKData series;
    series.Add(before);
    series.Add(bar);
    CStockInfo stock;
    stock.SetStockCode(kMarketShangHai, "600000_1");
    return InfoBoxLines(series, 1, 5, stock);
}

// A price is coloured as the intraday view colours it: a difference below the price's precision is
// no rise or fall, and without a previous close nothing rose or fell.
TEST(InfoBox, PriceColoursFollowTheUpDownRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float previous, open;
        int role;
    } cases[] = {
        {10, 10.0002f, kColorRise}, {10, 10.00005f, kColorScale}, {10, 10, kColorScale},
        {10, 9.99995f, kColorScale}, {10, 9.9998f, kColorFall},   {10, nan, kColorScale},
        {0, 10, kColorScale},       {nan, 10, kColorScale},
    };
    for (const Case& c : cases) {
        KDATA before = {}, bar = {};
        before.open = before.high = before.low = 10, before.close = c.previous;
        bar.open = c.open, bar.high = 11, bar.low = 9, bar.close = 10;
        const std::vector<InfoBoxLine> lines = SecondBarInfo(before, bar);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[1].valueRole, c.role) << c.previous << " then " << c.open;
    }
}

// A bad bar's figures (not numbers, or infinite) and an average from a bar whose amount is
// missing are shown as missing: never "nan", "inf" or a price of 0.
TEST(InfoBox, FiguresABarDoesNotHoldAreShownAsMissing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float open, high, low, close, volume, amount;
        // Open, high, low, close, volume, amount, average; "" for a figure the case does not check.
        const char* expected[7];
    } cases[] = {
        {"every price not a number", nan, nan, nan, nan, 1000, 1050000, {"-", "-", "-", "-", "", "", "_"}},
        {"an infinite high", 10, inf, 9.5f, 10.2f, 1000, 1020000, {"10.00", "-", "9.50", "10.20", "", "", ""}},
        {"no volume or amount", 10, 11, 9, 10.5f, nan, nan, {"", "", "", "", "-", "-", "_"}},
        {"an infinite amount", 10, 11, 9, 10.5f, 1000, inf, {"", "", "", "", "", "-", "_"}},
        {"a volume without its amount", 10, 11, 9, 10.5f, 1000, 0, {"", "", "", "", "", "", "_"}},
        {"a whole bar", 10, 11, 9, 10.5f, 1000, 1050000, {"10.00", "11.00", "9.00", "10.50", "1000", "105.00万",
                                                            "10.50"}},
    };
    for (const Case& k : cases) {
        KDATA before = {}, bar = {};
        before.open = before.high = before.low = before.close = 10, before.volume = 1000, before.amount = 1000000;
        bar.open = k.open, bar.high = k.high, bar.low = k.low, bar.close = k.close;
        bar.volume = k.volume, bar.amount = k.amount;
        const std::vector<InfoBoxLine> lines = SecondBarInfo(before, bar);
        ASSERT_EQ(lines.size(), 8u) << k.what;
        for (int i = 0; i < 7; ++i) {
            if (*k.expected[i]) {
                EXPECT_EQ(lines[size_t(i) + 1].value, k.expected[i]) << k.what << ", line " << i + 1;
            }
            std::string lower = lines[size_t(i) + 1].value;
            for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(lower.find("nan"), std::string::npos) << k.what << ": " << lower;
            EXPECT_EQ(lower.find("inf"), std::string::npos) << k.what << ": " << lower;
        }
    }
}

TEST_F(Chart, EveryPaneAndOverlayDrawsInsideItsRectangle) {
    Load(chart_test::Walk(400));
    RecordingCanvas first;
    m_graph.Draw(first);
    const Rect pane(72, 300, 799, 420);
    const Rect withScale(0, pane.top, pane.right, pane.bottom);
    for (int id = 9; id <= 58; ++id) {
        RecordingCanvas c(Rect(0, 0, 1000, 600));
        m_graph.DrawTechPane(c, id, pane, 0);
        m_graph.DrawTechPane(c, id, pane, 1);
        EXPECT_GE(c.Ops().size(), 3u) << id;  // at least the background
        EXPECT_TRUE(c.AllDrawnInside(withScale)) << id;
        for (const auto& op : c.Ops()) EXPECT_TRUE(withScale.Contains(op.clip)) << id;
    }
    // The panes of the computed indicators have lines.
    for (int id : {9, 11, 12}) {
        RecordingCanvas c;
        m_graph.DrawTechPane(c, id, pane, 0);
        EXPECT_FALSE(c.OfKind(RecordingCanvas::kPolyline).empty()) << id;
    }
    // MIKE 150 by 60 pixels: 18-pixel rows and 35-pixel columns, from one cell in.
    RecordingCanvas mike;
    m_graph.DrawTechPane(mike, 10, Rect(100, 0, 250, 60), 1);
    auto cells = mike.OfKind(RecordingCanvas::kFrame);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells[0]->rect, Rect(135, 18, 171, 37));
    EXPECT_EQ(mike.WithText("压力").size(), 1u);

    // Each overlay alone, then all of them: the price pane keeps everything.
    const KLineLayout& l = m_graph.GetLayout();
    const Rect priceClip(0, l.pricePane.top, l.pricePane.right, l.pricePane.bottom);
    for (int id = 1; id <= 9; ++id) {
        if (id <= 8) ProfileGuard::Set({12, 9}, {id});
        else ProfileGuard::Set({12, 9}, {3, 1, 2, 4, 5, 6, 7, 8});
        RecordingCanvas c(Rect(0, 0, 1000, 600));
        m_graph.Draw(c);
        for (const auto& op : c.Ops()) {
            if (op.clip.top == l.pricePane.top && op.clip.bottom == l.pricePane.bottom) {
                EXPECT_EQ(op.clip, priceClip) << id;
            }
        }
        EXPECT_TRUE(c.AllDrawnInside(Rect(0, 0, 1000, 600))) << id;
    }
    // With several overlays only the first one's title and legends appear: BOLL's, not MA's.
    RecordingCanvas c;
    m_graph.Draw(c);
    EXPECT_EQ(c.WithText("UP ").size(), 1u);
    EXPECT_TRUE(c.WithText("5MA ").empty());
}

TEST_F(Chart, BarStylesAndTheBuyAndSellMarks) {
    std::vector<Bar> bars = chart_test::Walk(120);
    Load(bars);
    // A buy at bar 100 and a sell at bar 110, keyed by the bars' times.
    const int32_t t0 = CTimeStamp(2020, 1, 2, 15, 0, 0).GetTime();
    std::string sgn;
    for (std::array<int32_t, 2> rec : {std::array<int32_t, 2>{t0 + 100 * 86400, 1}, std::array<int32_t, 2>{t0 + 110 * 86400, 2}})
        sgn.append(reinterpret_cast<const char*>(rec.data()), 8);
    std::ofstream(JoinStorePath(m_world.Folder(), "hqdata\\sh\\signal\\600001_1.sgn"), std::ios::binary) << sgn;
    ASSERT_EQ(m_graph.LoadData(1), 1);
    struct Case { int mode; size_t buys, sells; } cases[] = {{0, 0, 0}, {2, 1, 1}};
    for (const Case& k : cases) {
        SetSignalDownloadMode(k.mode);
        RecordingCanvas c;
        m_graph.Draw(c);
        EXPECT_EQ(c.WithText("买").size(), k.buys) << k.mode;
        EXPECT_EQ(c.WithText("卖").size(), k.sells) << k.mode;
    }
    SetSignalDownloadMode(0);
    // Candles frame or fill their bodies; OHLC bars are lines only; tower bars have no wicks.
    size_t bodies[4] = {0, 0, 0, 0}, lines[4] = {0, 0, 0, 0};
    const Rect candles = CandleRect(m_graph.GetLayout().pricePane);
    for (int style = 1; style <= 3; ++style) {
        m_graph.SetBarStyle(style);
        RecordingCanvas c;
        m_graph.Draw(c);
        for (const auto& op : c.Ops()) {
            if (!candles.Contains(op.rect) || op.clip.top != m_graph.GetLayout().pricePane.top) continue;
            if (op.kind == RecordingCanvas::kFrame || op.kind == RecordingCanvas::kFill) ++bodies[style];
            if (op.kind == RecordingCanvas::kLine) ++lines[style];
        }
    }
    EXPECT_GE(bodies[1], 100u);
    EXPECT_EQ(bodies[2], 0u);
    EXPECT_GE(lines[2], 200u);  // a vertical and a tick per bar
    EXPECT_GE(bodies[3], 100u);
    EXPECT_LT(lines[3], lines[1]);
}

// After a run-up to five times the price and a steep fall back, MIKE's lower supports lie below 0: their
// cells stay blank, never showing a negative price.
TEST_F(Chart, MikesLevelsBelowZeroAreLeftBlank) {
    std::vector<Bar> bars;
    for (int i = 0; i < 110; ++i) {
        const float p = i < 60 ? 10.0f : i < 100 ? 10.0f + float(i - 59) : 50.0f - 4.0f * float(i - 99);
        bars.push_back({p, p * 1.02f, p * 0.98f, p, 1000});
    }
    Load(bars);
    const Rect pane(72, 300, 799, 460);
    RecordingCanvas table;
    m_graph.DrawTechPane(table, 10, pane, 1);
    int figures = 0, blank = 0;
    for (const auto* op : table.OfKind(RecordingCanvas::kTextInRect)) {
        EXPECT_EQ(op->text.find('-'), std::string::npos) << op->text;
        figures += op->text.find('.') != std::string::npos;
        blank += op->text.empty();
    }
    EXPECT_EQ(figures + blank, 6);
    EXPECT_GT(blank, 0) << "the series reaches no level below 0: the case shows nothing";
}

// Every built-in sub-pane indicator computes over a long series, so every pane draws its lines or
// bars, not only its background, frame and grid.
TEST_F(Chart, EverySubPaneIndicatorDrawsItsLinesOrBars) {
    Load(chart_test::Walk(1500, 11));
    RecordingCanvas first;
    m_graph.Draw(first);
    const Rect pane(72, 300, 799, 460);
    const Color plain[] = {m_palette[kColorBackground], m_palette[kColorFrame]};
    for (int id = 9; id <= 58; ++id) {
        RecordingCanvas c(Rect(0, 0, 1000, 600));
        m_graph.DrawTechPane(c, id, pane, 0);
        if (id == 10) {
            // MIKE's pane is its table of levels, drawn in the title pass: a figure in every cell.
            RecordingCanvas table;
            m_graph.DrawTechPane(table, id, pane, 1);
            int figures = 0;
            for (const auto* op : table.OfKind(RecordingCanvas::kTextInRect)) figures += op->text.find('.') != std::string::npos;
            EXPECT_GE(figures, 6) << id;
            continue;
        }
        int content = 0;
        for (const auto& op : c.Ops()) {
            if (op.kind == RecordingCanvas::kText || op.kind == RecordingCanvas::kTextInRect) continue;
            if (op.kind == RecordingCanvas::kPolyline) {
                content += op.points.size() >= 2;
                continue;
            }
            // Fills, frames and lines that are not the pane's background, frame or dotted grid.
            if (op.style != kPenSolid || std::find(std::begin(plain), std::end(plain), op.color) != std::end(plain))
                continue;
            content += op.rect.top >= pane.top + kTitleHeight && pane.Contains(op.rect);
        }
        EXPECT_GT(content, 0) << "indicator " << id << " (" << GetTechnicalShortName(id) << ") drew no line or bar";
    }
}

// The chip distribution over the price pane: width-3 bars in the cost colour from the pane's right
// edge, all inside the pane below its title strip, none for prices the scale does not show; a
// series without volume has no distribution and draws no bar.
// The index's bars are scaled by the index over the dates shown. A share listed in the middle of a
// week or a month has its first week or month dated later than the index's, which is no date of
// the index: its range still starts there, and is not opened to the index's first bar years
// before, which squeezed the bars shown into a band of the pane.
TEST_F(Chart, TheIndexOverlayIsScaledByTheDatesShown) {
    ProfileGuard::Set({12}, {6});
    struct Case {
        const char* code;
        int period;
        int listed[3];  // the share's first day
    } cases[] = {
        {"600011", ktypeWeek, {2020, 3, 2}},   // a Monday, as the index's week
        {"600012", ktypeWeek, {2020, 3, 4}},   // a Wednesday
        {"600013", ktypeMonth, {2020, 3, 1}},  // the first of a month
        {"600014", ktypeMonth, {2020, 3, 17}},
    };
    for (const Case& k : cases) {
        m_world.SetFirstDay(2018, 6, 4);
        m_world.WriteDays("1A0001", chart_test::Walk(1000, 11), "上证指数", true);
        m_world.SetFirstDay(k.listed[0], k.listed[1], k.listed[2]);
        ASSERT_EQ(m_graph.SetStock(m_world.WriteDays(k.code, chart_test::Walk(300))), 1);
        m_graph.SetPeriod(k.period);
        ASSERT_EQ(m_graph.LoadData(1), 1);
        m_graph.Layout(Rect(0, 0, 1000, 600));
        RecordingCanvas c;
        m_graph.Draw(c);
        const Rect R = CandleRect(m_graph.GetLayout().pricePane);
        ASSERT_EQ(m_graph.GetVisibleRange().first, 0) << k.code;
        // The index's bars are thin lines in the scale colour.
        int top = R.bottom, bottom = R.top, lines = 0;
        for (const auto* op : OpsWith(c, RecordingCanvas::kLine, m_palette[kColorScale])) {
            if (!R.Contains(op->rect)) continue;
            ++lines;
            top = std::min(top, op->rect.top);
            bottom = std::max(bottom, op->rect.bottom);
        }
        ASSERT_GE(lines, 10) << k.code;
        EXPECT_GT(bottom - top, R.Height() * 3 / 4)
            << k.code << ": the index's bars fill " << top << ".." << bottom << " of " << R.top << ".." << R.bottom;
    }
    m_graph.SetPeriod(ktypeDay);
}

// A reload brings the index's new bars to the index overlay as it brings the share's: the bar of a
// day that both files gained is drawn in its slot while the same share stays shown.
TEST_F(Chart, TheIndexOverlayFollowsAReload) {
    ProfileGuard::Set({12}, {6});
    m_world.SetFirstDay(2020, 1, 2);
    m_world.WriteDays("1A0001", chart_test::Walk(99, 11), "上证指数", true);
    ASSERT_EQ(m_graph.SetStock(m_world.WriteDays("600021", chart_test::Walk(99))), 1);
    ASSERT_EQ(m_graph.LoadData(1), 1);
    m_graph.Layout(Rect(0, 0, 1000, 600));
    auto indexBarAt = [&](int bar) {
        RecordingCanvas c;
        m_graph.Draw(c);
        BarSlot s;
        EXPECT_TRUE(m_graph.GetSlotRect(bar, &s));
        int lines = 0;
        for (const auto* op : OpsWith(c, RecordingCanvas::kLine, m_palette[kColorScale]))
            lines += op->rect.left >= s.slot.left && op->rect.right <= s.slot.right &&
                     CandleRect(m_graph.GetLayout().pricePane).Contains(op->rect);
        return lines > 0;
    };
    EXPECT_TRUE(indexBarAt(98));
    // The next day's files: one more bar for the index and the share, then the reload a download
    // asks for.
    m_world.WriteDays("1A0001", chart_test::Walk(100, 11), "上证指数", true);
    m_world.WriteDays("600021", chart_test::Walk(100));
    ASSERT_EQ(m_graph.LoadData(1), 1);
    ASSERT_EQ(m_graph.GetSeries().GetSize(), 100);
    EXPECT_TRUE(indexBarAt(99)) << "the index's new day is left out";
}

TEST_F(Chart, TheCostOverlayDrawsItsBarsInsideThePricePane) {
    ProfileGuard::Set({12}, {7});
    // A long walk: most of its history lies outside the prices the last screen shows.
    Load(chart_test::Walk(1200, 5));
    RecordingCanvas c(Rect(0, 0, 1000, 600));
    m_graph.Draw(c);
    const Rect pp = m_graph.GetLayout().pricePane;
    const Rect inside(pp.left, pp.top + kTitleHeight, pp.right, pp.bottom - 18);
    std::vector<const RecordingCanvas::Op*> bars;
    for (const auto* op : c.OfKind(RecordingCanvas::kLine))
        if (op->color == m_palette[kColorCost] && op->width == 3) bars.push_back(op);
    ASSERT_GT(bars.size(), 10u);
    int longest = 0;
    for (const auto* op : bars) {
        ASSERT_EQ(op->points.size(), 2u);
        EXPECT_EQ(op->points[0].y, op->points[1].y);
        EXPECT_EQ(op->points[1].x, pp.right - 1);  // from the right edge
        EXPECT_GT(op->points[0].y, inside.top + 1);
        EXPECT_LT(op->points[0].y, inside.bottom - 2);
        EXPECT_GE(op->points[0].x, pp.left + 1);
        EXPECT_TRUE(pp.Contains(op->clip)) << op->clip.left << "," << op->clip.top;
        longest = std::max(longest, op->points[1].x - op->points[0].x);
    }
    // The largest level reaches a third of the pane's width (when it lies on screen).
    EXPECT_LE(longest, pp.Width() / 3 + 1);
    EXPECT_GE(longest, pp.Width() / 12);
    for (const auto* op : bars) EXPECT_TRUE(inside.Contains(op->rect.Intersect(op->clip)));

    std::vector<Bar> still = chart_test::Walk(300, 5);
    for (Bar& b : still) b.volume = 0;
    ASSERT_EQ(m_graph.SetStock(m_world.WriteDays("600009", still)), 1);
    ASSERT_EQ(m_graph.LoadData(1), 1);
    RecordingCanvas none(Rect(0, 0, 1000, 600));
    m_graph.Draw(none);
    ASSERT_FALSE(none.OfKind(RecordingCanvas::kFrame).empty());  // the candles are there
    for (const auto* op : none.OfKind(RecordingCanvas::kLine)) EXPECT_FALSE(op->color == m_palette[kColorCost] && op->width == 3);
}

// Zoomed out to 1 pixel a bar, the candles and columns go to the canvas in a batch per colour,
// not a call per bar, and the batches hold what the single calls drew: each bar in its rising or
// falling colour, a bar of zero height as a one-pixel body, no bar where the prices are not
// numbers; the moving averages still break at that bar.
TEST_F(Chart, ZoomedOutBarsGoInABatchPerColour) {
    std::vector<Bar> bars = chart_test::Walk(1200);
    const int gap = 1000, flat = 1100;
    bars[flat] = {20, 20, 20, 20, 5000};
    Load(bars, Rect(0, 0, 1285, 700));
    PoisonBar(gap);
    m_graph.SetBarStep(1);
    RecordingCanvas c(Rect(0, 0, 1285, 700));
    c.KeepBatches(true);
    m_graph.Draw(c);
    const KLineLayout& l = m_graph.GetLayout();
    const VisibleRange& r = m_graph.GetVisibleRange();
    ASSERT_EQ(r.last - r.first + 1, 1000);
    const Rect candles = CandleRect(l.pricePane);
    // The batches of each pane, by colour: the price pane's break only for the two price labels.
    auto inPane = [](const RecordingCanvas::Op& op, const Rect& pane) { return op.clip.top == pane.top; };
    std::map<Color, int> priceCalls, volumeCalls;
    std::vector<const RecordingCanvas::Op*> price;
    for (const auto* op : c.OfKind(RecordingCanvas::kShapes)) {
        if (inPane(*op, l.pricePane)) {
            ++priceCalls[op->color];
            price.push_back(op);
        }
        if (inPane(*op, l.subPanes[0])) ++volumeCalls[op->color];
    }
    for (Color col : {m_palette[kColorRise], m_palette[kColorFallBar]}) {
        EXPECT_GE(priceCalls[col], 1);
        EXPECT_LE(priceCalls[col], 3);
        EXPECT_EQ(volumeCalls[col], 1);
    }
    EXPECT_LT(c.Ops().size(), 200u);
    // Every bar's body lies in its colour's batch, once.
    auto bodiesAt = [&](int x, Color col, bool filled) {
        std::vector<Rect> out;
        for (const auto* op : price) {
            if (op->color != col) continue;
            for (const Rect& b : filled ? op->shapes.fills : op->shapes.frames)
                if (b.left == x && candles.Contains(b)) out.push_back(b);
        }
        return out;
    };
    for (int i = r.first; i <= r.last; ++i) {
        BarSlot s;
        ASSERT_TRUE(m_graph.GetSlotRect(i, &s));
        const Bar& b = bars[size_t(i)];
        const size_t rising = bodiesAt(s.bodyLeft, m_palette[kColorRise], false).size();
        const size_t falling = bodiesAt(s.bodyLeft, m_palette[kColorFallBar], true).size();
        if (i == gap) {
            EXPECT_EQ(rising + falling, 0u);
            continue;
        }
        EXPECT_EQ(rising, b.close >= b.open ? 1u : 0u) << i;
        EXPECT_EQ(falling, b.close >= b.open ? 0u : 1u) << i;
    }
    BarSlot f, g;
    ASSERT_TRUE(m_graph.GetSlotRect(flat, &f));
    ASSERT_TRUE(m_graph.GetSlotRect(gap, &g));
    const std::vector<Rect> flatBody = bodiesAt(f.bodyLeft, m_palette[kColorRise], false);
    ASSERT_EQ(flatBody.size(), 1u);
    EXPECT_EQ(flatBody[0].Height(), 1);
    EXPECT_EQ(flatBody[0].Width(), 1);
    // No wick crosses the gap's column; the averages have runs on both sides of it and no point in it.
    for (const auto* op : price) {
        for (size_t k = 0; k + 1 < op->shapes.lines.size(); k += 2) EXPECT_NE(op->shapes.lines[k].x, g.centre);
    }
    bool before = false, after = false;
    for (const auto* op : c.OfKind(RecordingCanvas::kPolyline)) {
        if (!inPane(*op, l.pricePane)) continue;
        for (const Point& p : op->points) EXPECT_NE(p.x, g.centre);
        before = before || (op->rect.right <= g.centre && op->rect.right > g.centre - 5);
        after = after || (op->rect.left > g.centre && op->rect.left < g.centre + 30);
    }
    EXPECT_TRUE(before);
    EXPECT_TRUE(after);
}

// At a pixel a bar a candle is one upright line of its colour from its high to its low: framed
// when rising, filled when falling, with no wick drawn apart from it. A high below the body (a
// damaged bar) draws nothing above the body, as a wider candle draws no wick there.
TEST_F(Chart, AtOnePixelABarACandleIsOneUprightLine) {
    std::vector<Bar> bars = chart_test::Walk(1200);
    const int odd = 1150;
    const Bar& before = bars[size_t(odd - 1)];
    bars[size_t(odd)] = {before.close * 1.01f, before.close * 1.005f, before.close * 0.99f, before.close * 1.008f, 3000};
    Load(bars, Rect(0, 0, 1285, 700));
    m_graph.SetBarStep(1);
    RecordingCanvas c(Rect(0, 0, 1285, 700));
    c.KeepBatches(true);
    m_graph.Draw(c);
    const KLineLayout& l = m_graph.GetLayout();
    const VisibleRange& r = m_graph.GetVisibleRange();
    ASSERT_EQ(r.last - r.first + 1, 1000);
    const Rect R = CandleRect(l.pricePane);
    double lo = 0, hi = 0;
    int loBar = -1, hiBar = -1;
    ASSERT_TRUE(m_graph.GetPriceRange(r.first, r.last, &lo, &hi, &loBar, &hiBar));
    std::map<int, std::vector<std::pair<Rect, bool>>> rects;  // by x: (rectangle, framed)
    std::map<int, int> lines;
    for (const auto* op : c.OfKind(RecordingCanvas::kShapes)) {
        if (op->clip.top != l.pricePane.top) continue;
        for (const Rect& b : op->shapes.fills) rects[b.left].push_back({b, false});
        for (const Rect& b : op->shapes.frames) rects[b.left].push_back({b, true});
        for (size_t k = 0; k + 1 < op->shapes.lines.size(); k += 2)
            if (op->shapes.lines[k].x == op->shapes.lines[k + 1].x) ++lines[op->shapes.lines[k].x];
    }
    int checked = 0;
    for (int i = r.first; i <= r.last; ++i) {
        const Bar& b = bars[size_t(i)];
        // The lowest low and the highest high carry their labels: drawn as a wider bar is.
        if (i == loBar || i == hiBar) continue;
        BarSlot s;
        ASSERT_TRUE(m_graph.GetSlotRect(i, &s));
        int yOpen, yClose, yHigh, yLow;
        ASSERT_TRUE(ValueToY(b.open, lo, hi, R.bottom, R.Height(), &yOpen));
        ASSERT_TRUE(ValueToY(b.close, lo, hi, R.bottom, R.Height(), &yClose));
        ASSERT_TRUE(ValueToY(b.high, lo, hi, R.bottom, R.Height(), &yHigh));
        ASSERT_TRUE(ValueToY(b.low, lo, hi, R.bottom, R.Height(), &yLow));
        const int top = std::min(yOpen, yClose), bottom = std::max(yOpen, yClose);
        ASSERT_EQ(rects[s.centre].size(), 1u) << i;
        EXPECT_EQ(lines[s.centre], 0) << i;
        EXPECT_EQ(rects[s.centre][0].first, Rect(s.centre, std::min(yHigh, top), s.centre + 1, std::max(yLow, bottom) + 1)) << i;
        EXPECT_EQ(rects[s.centre][0].second, b.close >= b.open) << i;
        if (i == odd) {
            EXPECT_EQ(rects[s.centre][0].first.top, top);
        }
        ++checked;
    }
    EXPECT_GE(checked, 990);
}

namespace {
// Everything a recording shows, in order, as text: two drawings are the same when these are.
std::string Drawing(const RecordingCanvas& c) {
    std::string out;
    char buf[96];
    auto rect = [&](const Rect& r) {
        std::snprintf(buf, sizeof buf, "[%d %d %d %d]", r.left, r.top, r.right, r.bottom);
        out += buf;
    };
    auto points = [&](const std::vector<Point>& p) {
        for (const Point& q : p) {
            std::snprintf(buf, sizeof buf, "(%d %d)", q.x, q.y);
            out += buf;
        }
    };
    for (const RecordingCanvas::Op& op : c.Ops()) {
        std::snprintf(buf, sizeof buf, "\n%d %08x %d %d ", int(op.kind), unsigned(op.color), op.width, int(op.style));
        out += buf + op.text;
        rect(op.rect);
        rect(op.clip);
        points(op.points);
        for (const Rect& r : op.shapes.fills) rect(r);
        out += "|";
        for (const Rect& r : op.shapes.frames) rect(r);
        out += "|";
        points(op.shapes.lines);
    }
    return out;
}
}  // namespace

// A hand-edited profile keeps parameters out of range as they are; every computation takes an
// indicator's defaults for them, and so do its title and legends: "MA(0,10,20)" stood over the
// lines of 5, 10 and 20 days, without the 5-day legend.
TEST_F(Chart, ParametersOutOfRangeDrawAsTheDefaults) {
    ProfileGuard::Set({12, 11, 9}, {1, 3});
    Load(chart_test::Walk(300), Rect(0, 0, 1000, 700));
    CTechSet& user = GetProfile().GetTechSet();
    CTechSet kept;
    for (int i = 0; i < CTechSet::kMembers; ++i) kept.GetMember(i)->CopyParameters(*user.GetMember(i));
    auto drawn = [this] {
        RecordingCanvas c(Rect(0, 0, 1000, 700));
        m_graph.Draw(c);
        return Drawing(c);
    };
    const std::string defaults = drawn();
    ASSERT_NE(defaults.find("MA(5,10,20)"), std::string::npos);
    ASSERT_NE(defaults.find("5MA "), std::string::npos);
    auto days = [](CSPDWordArray& a, std::initializer_list<DWORD> v) {
        a.RemoveAll();
        for (DWORD d : v) a.Add(d);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"an average of 0 days", [&] { days(user.m_MA.m_days, {0, 10, 20}); }},
        {"an average longer than any", [&] { days(user.m_MA.m_days, {5, 10, 5000}); }},
        {"no averages", [&] { days(user.m_MA.m_days, {}); }},
        {"a volume average of 2^31-1 days", [&] { days(user.m_VOLUME.m_days, {5, 0x7FFFFFFF}); }},
        {"PSY of 0 days", [&] { user.m_PSY.m_ints[0] = 0; }},
        {"MACD of -1 days", [&] { user.m_MACD.m_ints[CMACD::kShort] = -1; }},
        {"a band of no width", [&] { user.m_BOLL.m_doubles[CBOLL::kUpWidth] = 0; }},
    };
    for (const auto& edit : edits) {
        edit.second();
        // And again: the second paint of the same settings is the same.
        for (int paint = 1; paint <= 2; ++paint) EXPECT_TRUE(drawn() == defaults) << edit.first << ", paint " << paint;
        for (int i = 0; i < CTechSet::kMembers; ++i) user.GetMember(i)->CopyParameters(*kept.GetMember(i));
    }
}

// A chart drawn again, after its lines' values, its range, its step or its place changed, draws
// what a new chart of that state draws: nothing of an earlier paint is drawn in their stead. (The
// lines here are plain averages, whose values do not depend on what was computed before.)
TEST_F(Chart, APaintAgainDrawsWhatANewChartOfTheSameStateDraws) {
    for (int overlay : {1, 3}) {
        ProfileGuard::Set({12}, {overlay});
        Load(chart_test::Walk(1200), Rect(0, 0, 1285, 700));
        m_graph.SetBarStep(6);
        auto drawn = [](CStockGraph& g) {
            RecordingCanvas c(Rect(0, 0, 1285, 700));
            c.KeepBatches(true);
            g.Draw(c);
            return Drawing(c);
        };
        auto fresh = [&] {
            CStockGraph g;
            EXPECT_EQ(g.SetStock(m_graph.GetStock().GetStockInfo()), 1);
            EXPECT_EQ(g.LoadData(1), 1);
            g.Layout(m_graph.GetLayout().chart);
            g.SetBarStep(m_graph.GetBarStep());
            const VisibleRange& r = m_graph.GetVisibleRange();
            g.SetVisibleRange(r.first, r.last, r.cursor);
            return drawn(g);
        };
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            {"first paint", [] {}},
            {"same again", [] {}},
            {"zoomed out", [&] { m_graph.SetBarStep(1); }},
            {"same again zoomed out", [] {}},
            {"a step wider", [&] { m_graph.SetBarStep(2); }},
            {"other averages", [] {
                 CMA& ma = GetProfile().GetTechSet().m_MA;
                 ma.m_days.RemoveAll();
                 ma.m_days.Add(7);
                 ma.m_days.Add(30);
             }},
            {"the range moved", [&] { m_graph.MoveCursorTo(m_graph.GetVisibleRange().first - 40); }},
            {"the chart moved right", [&] { m_graph.Layout(Rect(40, 0, 1325, 700)); }},
            {"the panes moved", [&] { m_graph.Layout(Rect(0, 0, 1285, 640)); }},
        };
        for (const auto& change : changes) {
            change.second();
            const std::string ours = drawn(m_graph);
            EXPECT_EQ(ours, fresh()) << overlay << ": " << change.first;
            EXPECT_NE(ours.find("\n" + std::to_string(int(RecordingCanvas::kPolyline))), std::string::npos)
                << overlay << ": " << change.first;
        }
    }
}
