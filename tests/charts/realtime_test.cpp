// The intraday pane's rules, and its drawing on a recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "analysis/stprofile.h"
#include "charts/realtime.h"
#include "charts/realtimerules.h"
#include "intraday_data.h"
#include "charts/chart_world.h"
#include "store/store_files.h"

using namespace charts;
using namespace chart_test;

namespace {

int32_t g_now = 0;
int32_t TestClock() { return g_now; }

// Every test in this file runs on the session's clock of its own choosing.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = At(16, 0);
        SetChartClock(&TestClock);
    }
    void TearDown() override { SetChartClock(nullptr); }
};

Color C(int role) { return Color(GetProfile().GetColor(role)); }

std::vector<const RecordingCanvas::Op*> Polylines(const RecordingCanvas& rc, Color colour) {
    std::vector<const RecordingCanvas::Op*> out;
    for (const auto* op : rc.OfKind(RecordingCanvas::kPolyline))
        if (op->color == colour) out.push_back(op);
    return out;
}

}  // namespace

TEST(RealTimeClock, TradeSecondsLandOnTheAxis) {
    // A chart 1446 px wide: one pixel per ten trade seconds.
    struct Case {
        int h, m, s, x;
    } cases[] = {
        {9, 0, 0, 60},       // before the open: the left edge
        {9, 30, 0, 65},      // the first minute counts to its end, second 59
        {11, 30, 0, 785},    // the morning's last minute ...
        {13, 0, 0, 785},     // ... and the afternoon's start share the middle
        {14, 0, 0, 1145},
        {15, 0, 0, 1505},
        {15, 1, 0, 1506},    // after the close: the right edge
    };
    for (const Case& c : cases) {
        int t = CTimeStamp(At(c.h, c.m, c.s)).GetTradeSecond();
        EXPECT_EQ(TradeSecondToX(t, 60, 60 + 1446), c.x) << c.h << ":" << c.m;
    }
}

TEST(RealTimeLayout, AreasFollowTheOptionAndTheReportColumn) {
    RtLayout l;
    ASSERT_TRUE(LayoutRealTime(Rect(0, 0, 1000, 399), rtChart, 0, 9, &l));
    EXPECT_EQ(l.price, Rect(60, 19, 1000 - 200 - 45, 252));
    EXPECT_EQ(l.volume, Rect(60, 254, 755, 380));
    EXPECT_EQ(l.report, Rect(800, 26, 1000, 380));
    EXPECT_TRUE(l.ratioPane.IsEmpty());
    // No report column: the chart reaches right - 45.
    for (int mode : {rtChart, rtTickList}) {
        ASSERT_TRUE(LayoutRealTime(Rect(0, 0, 1000, 399), mode, 0, mode == rtChart ? 10 : 9, &l));
        EXPECT_EQ(l.price.right, 955);
        EXPECT_TRUE(l.report.IsEmpty());
    }
    ASSERT_TRUE(LayoutRealTime(Rect(0, 0, 1000, 399), rtChart, rtOptionVolumeRatio, 9, &l));
    EXPECT_EQ(l.price.bottom, 180);
    EXPECT_EQ(l.volume, Rect(60, 182, 755, 281));
    EXPECT_EQ(l.ratioPane, Rect(60, 282, 755, 380));
    EXPECT_TRUE(l.strengthPane.IsEmpty());
    RtLayout untouched = l;
    EXPECT_FALSE(LayoutRealTime(Rect(0, 0, 0, 0), rtChart, 0, 9, &l));
    EXPECT_EQ(l.price, untouched.price);
}

TEST(RealTimeScale, RangeIsSymmetricAboutThePreviousClose) {
    std::vector<MINUTE> m(3);
    double prices[] = {10.10, 10.30, 9.95}, cum[] = {5, 30, 32};
    for (int k = 0; k < 3; ++k) {
        m[size_t(k)].price = float(prices[k]);
        m[size_t(k)].volume = float(cum[k]);
    }
    double centre = 10, lo, hi, vmax;
    GetRealTimePriceRange(m.data(), 3, RtQuoteRange(), &centre, &lo, &hi, &vmax, true);
    EXPECT_NEAR(hi, 10.30, 1e-5);
    EXPECT_NEAR(lo, 9.70, 1e-5);
    EXPECT_DOUBLE_EQ(vmax, 25);
    // The quote's high and low win over the minutes when all three prices are there.
    RtQuoteRange q;
    q.valid = true;
    q.last = 10.1, q.high = 10.5, q.low = 9.9;
    GetRealTimePriceRange(m.data(), 3, q, &centre, &lo, &hi, &vmax, true);
    EXPECT_NEAR(hi - 10, 0.5, 1e-5);
    EXPECT_NEAR(10 - lo, 0.5, 1e-5);
    // A flat day is never a flat scale; a day without volume still scales volumes to 10.
    for (auto& r : m) r.price = 10, r.volume = 0;
    GetRealTimePriceRange(m.data(), 3, RtQuoteRange(), &centre, &lo, &hi, &vmax, true);
    EXPECT_NEAR(hi - lo, 2 * 10 * 0.001, 1e-9);
    EXPECT_DOUBLE_EQ(vmax, 10);

    // The half range: the first of n, 2n, 3n ticks above the distance, else the distance.
    struct Case {
        double c;
        int n;
        double half;
    } ladder[] = {{0.30, 8, 0.30}, {0.30, 12, 0.36}, {0.30, 16, 0.32}, {0.30, 40, 0.40}, {0.0, 8, 0.08}};
    for (const Case& c : ladder) EXPECT_NEAR(ScaleHalfRange(c.c, c.n, 2), c.half, 1e-9) << c.n;
    EXPECT_EQ(ScaleIntervals(233), 8);
    EXPECT_EQ(ScaleIntervals(55), 0);
}

TEST(RealTimeScale, RunningAverageIsTheMeanOfThePrices) {
    double avg = 10;  // the centre before the first minute
    double prices[] = {11, 13, 9, 11};
    double sum = 0;
    for (int j = 0; j < 4; ++j) {
        avg = NextAverage(avg, j, prices[j]);
        sum += prices[j];
        EXPECT_DOUBLE_EQ(avg, sum / (j + 1));
    }
}

TEST(RealTimeLists, RowsPagesAndFirstRowsBothWays) {
    // The report column: 23 trades, room for 10 rows, the last rows shown and written back.
    EXPECT_EQ(ReportListRows(100, 100 + 24 + 160 + 15), 10);
    EXPECT_EQ(ReportListRows(100, 110), 1);
    EXPECT_EQ(ResolveReportFirstRow(-1, 23, 10), 13);
    EXPECT_EQ(ResolveReportFirstRow(-1, 5, 10), 0);
    EXPECT_EQ(ResolveReportFirstRow(23, 23, 10), 0);
    EXPECT_EQ(ResolveReportFirstRow(-7, 23, 10), 0);

    struct Case {
        int first, n, p, up, down;
    } cases[] = {
        {0, 25, 10, 0, 10},     // page up from the first page stays
        {-1, 25, 10, 10, -1},   // the last page starts at 20; up goes to 10
        {10, 25, 10, 0, 20},
        {20, 25, 10, 10, -1},   // down past the end: the last page
        {13, 23, 10, 3, -1},    // as the report column writes it back ...
        {3, 23, 10, 0, 13},     // ... and up again reaches the first rows
        {-1, 5, 10, -1, -1},    // one page only
        {-1, 25, -1, -1, -1},   // no page size yet: nothing moves
        {7, 25, 0, 7, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageUpRow(c.first, c.n, c.p), c.up) << c.first << "/" << c.n << "/" << c.p;
        EXPECT_EQ(PageDownRow(c.first, c.n, c.p), c.down) << c.first << "/" << c.n << "/" << c.p;
    }
    // A whole pane 900 by 400: 4 columns of 22 rows; 200 trades start the last page at 176.
    PanelGrid g = PanelGridOf(Rect(0, 0, 900, 400));
    EXPECT_EQ(g.columns, 4);
    EXPECT_EQ(g.rows, 22);
    EXPECT_EQ(ResolvePanelFirstRow(-1, 200, g.Page()), 176);
    EXPECT_EQ(ResolvePanelFirstRow(-1, 0, g.Page()), 0);
    EXPECT_EQ(ResolvePanelFirstRow(500, 200, g.Page()), 0);
    EXPECT_EQ(PanelGridOf(Rect(0, 0, 100, 20)).Page(), 1);
}

TEST(RealTimeMouse, BandsPickTheNearerRecord) {
    std::vector<int> t = {59, 119, 179, 1019};
    const int left = 0, right = 1446;  // x = t / 10
    EXPECT_EQ(HitTestMinuteBand(t, 8, left, right), 0);
    EXPECT_EQ(HitTestMinuteBand(t, 10, left, right), 1);  // between 5.9 and 11.9: nearer 11.9
    EXPECT_EQ(HitTestMinuteBand(t, 55, left, right), 2);
    EXPECT_EQ(HitTestMinuteBand(t, 70, left, right), 3);
    EXPECT_EQ(HitTestMinuteBand(t, 1, left, right), 0);   // the first band reaches half way to t - 100
    EXPECT_EQ(HitTestMinuteBand(t, 0, left, right), -1);
    EXPECT_EQ(HitTestMinuteBand(t, 120, left, right), -1);
}

TEST(RealTimeColour, UpDownAroundTheReference) {
    struct Case {
        double v;
        int role;
    } cases[] = {{10.0002, 17}, {10.0001, 20}, {10.0, 20}, {9.9999, 20}, {9.9998, 18}};
    for (const Case& c : cases) EXPECT_EQ(UpDownRole(c.v, 10.0), c.role) << c.v;
}

class RealTimeDraw : public ClockTest {
protected:
    RecordingCanvas rc{Rect(0, 0, 1200, 600)};
    CanvasOwner owner{rc};
    CRealTime pane;
    void SetUp() override {
        ClockTest::SetUp();
        pane.SetOwnerField(&owner);
    }
    void Draw() {
        rc.Clear();
        ASSERT_EQ(pane.Draw(&rc, Rect(0, 0, 1200, 600)), 1);
    }
};

TEST_F(RealTimeDraw, LabelsRunSymmetricallyWithUnsignedPercentages) {
    SetIdentity(pane.GetStock(), kMarketShangHai, "600000_1", kindShA, "浦发银行", 10.00);
    MakeDay(pane.GetStock(), 10.00);
    Draw();
    const double hi = pane.GetScaleMax(), lo = pane.GetScaleMin();
    EXPECT_NEAR(hi + lo, 20.0, 1e-6);
    const Rect price = pane.GetLayoutAreas().price;
    // The price labels left of the chart, top to bottom, and the percentages right of it.
    std::vector<const RecordingCanvas::Op*> left, right;
    for (const auto* op : rc.OfKind(RecordingCanvas::kText)) {
        if (op->points[0].y < price.top - 8 || op->points[0].y >= price.bottom) continue;
        if (op->points[0].x == price.left - 1) left.push_back(op);
        if (op->points[0].x == price.right + 3) right.push_back(op);
    }
    ASSERT_GE(left.size(), 3u);
    ASSERT_EQ(left.size(), right.size());
    const size_t n = left.size();
    for (size_t k = 0; k < n; ++k) {
        // Labels mirror about the middle: the same percentage, colours swapped.
        EXPECT_EQ(right[k]->text, right[n - 1 - k]->text);
        EXPECT_EQ(right[k]->text.find('-'), std::string::npos);
        double v = std::atof(left[k]->text.c_str());
        EXPECT_EQ(left[k]->color, C(v > 10.00001 ? 17 : v < 9.99999 ? 18 : 20)) << left[k]->text;
    }
    EXPECT_EQ(left[n / 2]->text, "10.00");
    EXPECT_EQ(right[n / 2]->text, "0.00%");
}

TEST_F(RealTimeDraw, CurvesVolumesAndTheFlatContinuationUpToNow) {
    CStock& s = pane.GetStock();
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10.00);
    // 61 minutes up to 10:30, the first one after 09:31 (so its bar is 0); the clock at 11:00.
    std::vector<int32_t> times;
    std::vector<double> prices, volumes;
    for (int k = 0; k < 61; ++k) {
        times.push_back(At(9, 32) + 60 * k);
        prices.push_back(k == 5 ? 0 : 10 + 0.01 * (k % 9));
        volumes.push_back(500 + k);
    }
    SetMinutes(s, times, prices, volumes);
    SetQuoteFromMinutes(s, times.back());
    s.GetMinute()[5].price = 0;  // a minute without a price is drawn at the previous close
    g_now = At(11, 0);
    Draw();
    const Rect price = pane.GetLayoutAreas().price, volume = pane.GetLayoutAreas().volume;
    auto priceLines = Polylines(rc, C(26));
    ASSERT_EQ(priceLines.size(), 1u);
    const auto& pts = priceLines[0]->points;
    // Starts at the left edge at the first price, ends flat at 11:00.
    EXPECT_EQ(pts.front().x, price.left);
    const int now = CTimeStamp(At(11, 0)).GetTradeSecond();
    EXPECT_EQ(pts.back().x, TradeSecondToX(now / 60 * 60, price.left, price.right));
    EXPECT_EQ(pts.back().y, pts[pts.size() - 2].y);
    const int mid = price.top + price.Height() / 2;
    bool sawCentre = false;
    for (const Point& p : pts) sawCentre |= (p.x == TradeSecondToX(CTimeStamp(times[5]).GetTradeSecond(), price.left, price.right) && std::abs(p.y - mid) <= 1);
    EXPECT_TRUE(sawCentre);
    // The average curve: one run, ending with the mean of the drawn prices.
    auto avg = Polylines(rc, C(27));
    ASSERT_EQ(avg.size(), 1u);
    // Volume bars: one per minute but the first (after 09:31), from the volume bottom up.
    int bars = 0;
    for (const auto* op : rc.OfKind(RecordingCanvas::kLine))
        if (op->color == C(27) && op->points[0].y == volume.bottom - 1) ++bars;
    EXPECT_EQ(bars, 60);
    // Nothing of the pane is drawn outside it.
    EXPECT_TRUE(rc.AllDrawnInside(Rect(0, 0, 1200, 600)));
}

TEST_F(RealTimeDraw, VolumeRatioCurveKeepsItsHighestPointAndStopsWithoutAStatistic) {
    CStock& s = pane.GetStock();
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10.00);
    MakeDay(s, 10.00, 120);
    // Five earlier sessions of 100000 each give the average the curve divides by.
    CKData& day = s.GetKDataDay();
    for (int k = 0; k < 5; ++k) {
        KDATA b;
        std::memset(&b, 0, sizeof b);
        b.date = 20240226 + k;
        b.close = 10;
        b.volume = 100000;
        day.Add(b);
    }
    pane.SetDrawMode(rtChart, rtOptionVolumeRatio, 9);
    g_now = At(11, 45);
    Draw();
    const Rect ratio = pane.GetLayoutAreas().ratioPane;
    std::vector<const RecordingCanvas::Op*> curve;
    for (const auto* op : Polylines(rc, C(26)))
        if (ratio.Contains(op->rect)) curve.push_back(op);
    ASSERT_EQ(curve.size(), 1u);
    // The highest point of the day sits on the scale's top line: it was not dropped.
    int top = 1 << 30;
    for (const Point& p : curve[0]->points) top = std::min(top, p.y);
    EXPECT_EQ(top, ratio.top + 17);
    EXPECT_FALSE(rc.WithText("量比（多空）").empty());

    // Without earlier sessions there is no average volume: the caption stands alone.
    day.SetSize(0);
    Draw();
    int inPane = 0;
    for (const auto& op : rc.Ops())
        if (op.kind != RecordingCanvas::kFill && op.kind != RecordingCanvas::kFrame && ratio.Contains(op.rect)) ++inPane;
    EXPECT_EQ(inPane, 1);
}

TEST_F(RealTimeDraw, CursorMovesAndSelectionsFrameTheirXorLines) {
    SetIdentity(pane.GetStock(), kMarketShangHai, "600000_1", kindShA, "浦发银行", 10.00);
    MakeDay(pane.GetStock(), 10.00, 30);
    Draw();
    rc.Clear();
    pane.CursorLast(false);
    EXPECT_EQ(pane.GetCursorIndex(), 29);
    pane.CursorNext(false);
    EXPECT_EQ(pane.GetCursorIndex(), 29);
    pane.CursorFirst(false);
    pane.CursorPrev(false);
    EXPECT_EQ(pane.GetCursorIndex(), 0);
    // Each move erases the old line and draws the new one: an even count of XOR lines overall
    // leaves exactly the current cursor's line standing once the first draw is counted.
    EXPECT_EQ(rc.OfKind(RecordingCanvas::kXorLine).size() % 2, 1u);
    pane.MoveCursor(4, true, false);
    EXPECT_EQ(pane.GetSelection().size(), 5u);  // 0 to 4
    // A click on the time axis clears the cursor and the selection.
    pane.OnLButtonDown(0, 300, 600 - 5, false, false);
    EXPECT_EQ(pane.GetCursorIndex(), -1);
    EXPECT_TRUE(pane.GetSelection().empty());
    // The information line names the minute under the cursor.
    pane.OnLButtonDown(0, TradeSecondToX(60 * 3 + 59, pane.GetLayoutAreas().price.left, pane.GetLayoutAreas().price.right),
                       200, false, false);
    EXPECT_EQ(pane.GetCursorIndex(), 3);
    EXPECT_FALSE(rc.WithText("09:33").empty());
}

TEST_F(RealTimeDraw, ReportPagingWaitsForAPageSize) {
    CStock& s = pane.GetStock();
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10.00);
    MakeDay(s, 10.00, 30);
    MakeTicks(s, 100, 10.0);
    pane.SetDrawMode(rtChart, 0, 11);
    pane.ReportPageUp();  // before any painting: the page size is unknown
    EXPECT_EQ(pane.GetReportRow(), -1);
    Draw();
    const int rows = pane.GetReportRows();
    ASSERT_GT(rows, 1);
    EXPECT_EQ(pane.GetReportRow(), 100 - rows);
    while (pane.GetReportRow() > 0) pane.ReportPageUp();
    EXPECT_EQ(pane.GetReportRow(), 0);
    pane.ReportPageDown();
    EXPECT_EQ(pane.GetReportRow(), rows);
}

TEST_F(RealTimeDraw, IndexDiagnosisAndBars) {
    SetIdentity(pane.GetStock(), kMarketShangHai, "1A0001_1", kindShIndex, "上证指数", 3000);
    MakeDay(pane.GetStock(), 3000);
    std::string text;
    pane.GetDiagnosis(text);
    EXPECT_EQ(text, "不能对指数进行诊断。");
    Draw();
    // Red bars above the previous-close line in the morning's rise, green below in the fall.
    const Rect price = pane.GetLayoutAreas().price;
    const int mid = price.top + price.Height() / 2;
    int up = 0, down = 0;
    for (const auto* op : rc.OfKind(RecordingCanvas::kLine)) {
        if (op->points[0].y != mid || op->points[0].x != op->points[1].x) continue;
        if (op->color == C(17) && op->points[1].y < mid) ++up;
        if (op->color == C(18) && op->points[1].y > mid) ++down;
    }
    EXPECT_GT(up, 50);
    EXPECT_GT(down, 50);
}

// The pattern verdict judges the day's bar from its open to the last minute's price. A quote of
// the opening call may carry its price and volume but no open, high or low yet: a bar from 0 would
// read as a rise of 100% (the strongest verdict of all). The verdict takes the first quote that
// carries them, and with none the text stays as it was.
TEST_F(RealTimeDraw, ThePatternVerdictNeedsAQuoteThatTraded) {
    CStock& s = pane.GetStock();
    auto verdict = [&](const std::vector<REPORT>& quotes) {
        SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10.00);
        MakeDay(s, 10.00, 60);
        s.GetReport().SetSize(0);
        for (const REPORT& q : quotes) s.GetReport().Add(q);
        s.GetReport().CleanUp();  // as a load leaves them
        EXPECT_EQ(s.GetReport().GetSize(), int(quotes.size())) << "every quote is one a load keeps";
        std::string text = "unclear";
        EXPECT_EQ(pane.GetDiagnosis(text), 1);
        return text;
    };
    // The call's quote has its price and volume (a load keeps it) but no open, high or low.
    REPORT call = {}, traded = {};
    call.time = At(9, 25);
    call.prevClose = 10;
    call.close = 10.01f;
    call.volume = 500;
    traded = call;
    traded.time = At(9, 31);
    traded.open = 10.02f, traded.high = 10.05f, traded.low = 9.98f, traded.close = 10.03f, traded.volume = 900;
    const std::string fromTheOpen = verdict({traded});
    ASSERT_NE(fromTheOpen, "unclear");
    EXPECT_EQ(verdict({call, traded}), fromTheOpen) << "the opening call's quote is passed over";
    EXPECT_EQ(verdict({call}), "unclear") << "no quote traded";
}

// Whether the day's bar stands in a rising or a falling stretch is read against the previous close.
// A share with none (its first day, or a damaged file) has no stretch: a close of 0 would put
// every bar in a rising one. A bar that never moved off its open (open, high, low and last price
// all one) is judged by the stretch alone.
TEST_F(RealTimeDraw, ThePatternVerdictNeedsAPreviousClose) {
    CStock& s = pane.GetStock();
    struct Case {
        const char* what;
        double prevClose;
        const char* start;  // of the verdict added to the text, or "" for none
    } cases[] = {{"above the previous close", 9.50, "行情极度看涨"},
                 {"below the previous close", 10.50, "行情极度看跌"},
                 {"no previous close", 0, ""}};
    for (const Case& k : cases) {
        SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", k.prevClose);
        const std::vector<int32_t> times = MinuteTimes();
        SetMinutes(s, {times[0], times[1]}, {10.00, 10.00}, {500, 700});
        SetQuoteFromMinutes(s, times[1]);
        std::string text = "unclear";
        EXPECT_EQ(pane.GetDiagnosis(text), 1);
        if (*k.start)
            EXPECT_EQ(text.rfind(std::string("unclear") + k.start, 0), 0u) << k.what << ": " << text;
        else
            EXPECT_EQ(text, "unclear") << k.what;
    }
}

// A share without minutes (suspended, or before the open) draws no price that never traded: no
// price line, no average, no volume bars or volume labels, and price labels about the previous
// close. With no previous close either (nothing stored) no label at all: no scale pretends prices
// about 0.
TEST_F(RealTimeDraw, ADayWithoutTradesDrawsNoPricesThatNeverTraded) {
    CStock& s = pane.GetStock();
    g_now = At(10, 30);
    struct Case {
        const char* what;
        double prevClose;
        int minutes;  // records without a price, as before the first trade
    } cases[] = {{"a previous close, no minutes", 10.00, 0}, {"minutes without a price", 10.00, 20},
                 {"nothing stored", 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", k.prevClose);
        if (k.minutes > 0) {
            std::vector<int32_t> all = MinuteTimes(), times(all.begin(), all.begin() + k.minutes);
            SetMinutes(s, times, std::vector<double>(size_t(k.minutes), 0.0), std::vector<double>(size_t(k.minutes), 0.0));
        }
        Draw();
        const Rect price = pane.GetLayoutAreas().price, volume = pane.GetLayoutAreas().volume;
        EXPECT_TRUE(Polylines(rc, C(26)).empty()) << "no price line";
        EXPECT_TRUE(Polylines(rc, C(27)).empty()) << "no average";
        for (const auto* op : rc.OfKind(RecordingCanvas::kLine))
            EXPECT_FALSE(op->color == C(27) && volume.Contains(op->rect)) << "no volume bar";
        std::vector<std::string> priceLabels, volumeLabels, percentages;
        for (const auto* op : rc.OfKind(RecordingCanvas::kText)) {
            const Point& at = op->points[0];
            if (at.x == price.left - 1 && at.y >= price.top - 8 && at.y < price.bottom) priceLabels.push_back(op->text);
            if (at.x == price.right + 3 && at.y >= price.top - 8 && at.y < price.bottom) percentages.push_back(op->text);
            if (at.x == volume.left - 1 && at.y >= volume.top && at.y < volume.bottom) volumeLabels.push_back(op->text);
        }
        EXPECT_TRUE(volumeLabels.empty()) << volumeLabels.size() << " volume labels, the first " << volumeLabels[0];
        // The frames are there either way.
        bool framed = false;
        for (const auto* op : rc.OfKind(RecordingCanvas::kFrame)) framed |= op->rect == price;
        EXPECT_TRUE(framed);
        if (k.prevClose > 0) {
            ASSERT_GE(priceLabels.size(), 3u);
            EXPECT_EQ(priceLabels[priceLabels.size() / 2], "10.00");
            EXPECT_EQ(percentages.size(), priceLabels.size());
            EXPECT_NEAR(pane.GetScaleMax() + pane.GetScaleMin(), 20.0, 1e-6) << "the scale about the previous close";
        } else {
            EXPECT_TRUE(priceLabels.empty()) << priceLabels.size() << " price labels, the first " << priceLabels[0];
            EXPECT_TRUE(percentages.empty());
            EXPECT_EQ(pane.GetScaleMax(), 0.0);
            EXPECT_EQ(pane.GetScaleMin(), 0.0);
        }
    }
}

// A new listing may more than double on its first day: the scale stays symmetric about the previous
// close, and its levels below 0 are left without a price or a percentage.
TEST_F(RealTimeDraw, ALevelBelowZeroIsNotWrittenAsAPrice) {
    CStock& s = pane.GetStock();
    const double days[] = {30.0, 21.5, 12.0};  // the day's price against a previous close of 10
    for (double price : days) {
        SCOPED_TRACE(price);
        SetIdentity(s, kMarketShenZhen, "301001_0", kindSzA, "新股", 10.00);
        std::vector<int32_t> all = MinuteTimes(), times(all.begin(), all.begin() + 60);
        std::vector<double> prices, volumes;
        for (int k = 0; k < 60; ++k) {
            prices.push_back(price + 0.1 * (k % 7));
            volumes.push_back(100);
        }
        SetMinutes(s, times, prices, volumes);
        SetQuoteFromMinutes(s, times.back());
        Draw();
        const Rect p = pane.GetLayoutAreas().price;
        const double lo = pane.GetScaleMin(), hi = pane.GetScaleMax();
        EXPECT_NEAR(lo + hi, 20.0, 1e-6) << "symmetric about the previous close";
        std::vector<std::string> labels, percentages;
        for (const auto* op : rc.OfKind(RecordingCanvas::kText)) {
            if (op->points[0].y < p.top - 8 || op->points[0].y >= p.bottom) continue;
            if (op->points[0].x == p.left - 1) labels.push_back(op->text);
            if (op->points[0].x == p.right + 3) percentages.push_back(op->text);
        }
        // One label for every level at or above 0, none for those below.
        const int n = ScaleIntervals(p.Height());
        int levels = 0;
        for (int k = 0; k <= n; ++k) levels += lo + (hi - lo) * k / n > -0.005;
        EXPECT_EQ(int(labels.size()), levels);
        EXPECT_EQ(percentages.size(), labels.size());
        for (const std::string& t : labels) EXPECT_GE(std::atof(t.c_str()), 0.0) << t;
        if (!labels.empty()) {
            EXPECT_NEAR(std::atof(labels.back().c_str()), hi, 0.006);
        }
    }
}

TEST(RealTimeScale, WhatADayShows) {
    std::vector<MINUTE> m(2);
    std::memset(m.data(), 0, sizeof(MINUTE) * m.size());
    struct Case {
        float first, second;
        double prevClose;
        bool curves, priceLabels, volumeLabels;
    } cases[] = {
        {0, 0, 10, false, true, false},  {0, 0, 0, false, false, false}, {0, 10.1f, 10, true, true, true},
        {10.1f, 0, 0, true, true, true},
    };
    for (const Case& k : cases) {
        m[0].price = k.first;
        m[1].price = k.second;
        const RtDayShown s = RealTimeDayShown(m.data(), 2, k.prevClose);
        EXPECT_EQ(s.curves, k.curves) << k.first << "/" << k.second << "/" << k.prevClose;
        EXPECT_EQ(s.priceLabels, k.priceLabels) << k.first << "/" << k.second << "/" << k.prevClose;
        EXPECT_EQ(s.volumeLabels, k.volumeLabels) << k.first << "/" << k.second << "/" << k.prevClose;
    }
    EXPECT_FALSE(RealTimeDayShown(nullptr, 0, 0).priceLabels);
    EXPECT_TRUE(RealTimeDayShown(nullptr, 0, 10).priceLabels);
}

// The ticks feed only the tick lists (the whole-pane list, the column's list and book): a load with
// none shown reads no tick file and drops what an earlier one read, so a later list reads them
// afresh.
TEST(RealTimeTicks, ReadOnlyWhileAListShowsThem) {
    chart_test::ChartWorld world;
    const CStockInfo info = world.WriteDays("600001", chart_test::Walk(30));
    const int32_t morning = CTimeStamp(2020, 1, 2, 10, 0, 0).GetTime();
    const std::string ticks = JoinStorePath(world.Folder(), "hqdata\\sh\\fenbi\\600001_1.fbs");
    store_test::WriteBytes(ticks, store_test::TickFile(morning, 3));
    CRealTime pane;
    ASSERT_EQ(pane.SetStockIfChanged(info), 1);
    const CArray20& read = pane.GetStock().GetFenbiS();
    struct Step {
        int mode, kind;
        int written;  // trades in the file before the step, 0: unchanged
        bool load;    // a reload after the mode is set
        int held;
    };
    const Step steps[] = {
        {rtChart, reportBlocks, 0, true, 0},  // the column's default
        {rtChart, reportTicks, 0, false, 3},  // the column's list: read when chosen
        {rtChart, reportTicks, 4, true, 4},   // a reload reads the trades landed since
        {rtChart, reportCost, 5, true, 0},    // another column: dropped at the reload
        {rtChart, reportBook, 0, false, 5},   // the book reads the file as it is now
        {rtChart, reportNone, 6, true, 0},
        {rtTickList, reportNone, 0, false, 6},  // the whole-pane list
    };
    for (const Step& step : steps) {
        if (step.written) store_test::WriteBytes(ticks, store_test::TickFile(morning, step.written));
        pane.SetDrawMode(step.mode, 0, step.kind);
        if (step.load) {
            ASSERT_EQ(pane.LoadData(1), 1);
        }
        EXPECT_EQ(read.GetSize(), step.held) << "mode " << step.mode << ", column " << step.kind;
    }
}

// The column's list of trades follows the newest ones: a refresh shows the trades landed since, a
// list the user paged back stays where it is, and another share opens at its own latest trades.
TEST(RealTimeTicks, TheColumnsListFollowsTheNewestTrades) {
    chart_test::ChartWorld world;
    const CStockInfo first = world.WriteDays("600001", chart_test::Walk(30));
    const CStockInfo second = world.WriteDays("600002", chart_test::Walk(30));
    const int32_t morning = CTimeStamp(2020, 1, 2, 10, 0, 0).GetTime();
    auto write = [&](const char* code, int trades) {
        const std::string file = std::string("hqdata\\sh\\fenbi\\") + code + "_1.fbs";
        store_test::WriteBytes(JoinStorePath(world.Folder(), file.c_str()), store_test::TickFile(morning, trades));
    };
    RecordingCanvas rc(Rect(0, 0, 1200, 600));
    CanvasOwner owner(rc);
    CRealTime pane;
    pane.SetOwnerField(&owner);
    pane.SetDrawMode(rtChart, 0, reportTicks);
    ASSERT_EQ(pane.SetStockIfChanged(first), 1);
    write("600001", 100);
    pane.LoadData(1);
    ASSERT_EQ(pane.Draw(&rc, Rect(0, 0, 1200, 600)), 1);
    const int rows = pane.GetReportRows();
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, 40);
    EXPECT_EQ(pane.GetReportRow(), 100 - rows);
    struct Step {
        const char* what;
        const CStockInfo* share;
        const char* code;
        int trades;   // in the share's file before its load
        bool pageUp;  // before the load
        int firstRow;
    };
    const Step steps[] = {
        {"trades landed since", &first, "600001", 130, false, 130 - rows},
        {"paged back, more trades", &first, "600001", 150, true, 130 - 2 * rows},
        {"paged down to the end", &first, "600001", 170, false, -1},
        {"another share", &second, "600002", 40, false, 40 - rows},
    };
    for (const Step& s : steps) {
        // -1: paged down to the last trade before the load, then shown at the newest.
        for (int k = 0; s.firstRow == -1 && pane.GetReportRow() + rows < pane.GetStock().GetFenbiS().GetSize(); ++k) {
            ASSERT_LT(k, 10);
            pane.ReportPageDown();
            ASSERT_EQ(pane.Draw(&rc, Rect(0, 0, 1200, 600)), 1);
        }
        if (s.pageUp) pane.ReportPageUp();
        write(s.code, s.trades);
        ASSERT_EQ(pane.SetStockIfChanged(*s.share), 1);
        pane.LoadData(1);
        ASSERT_EQ(pane.Draw(&rc, Rect(0, 0, 1200, 600)), 1);
        EXPECT_EQ(pane.GetReportRow(), s.firstRow == -1 ? s.trades - rows : s.firstRow) << s.what;
    }
    // The whole-pane list paged back to its first trades opens another share at its last page.
    pane.SetDrawMode(rtTickList, 0, reportNone);
    write("600002", 600);  // pages of 5 columns of 34 trades
    pane.LoadData(1);
    for (int k = 0; k < 10 && pane.GetListFirstRow() != 0; ++k) pane.ListPageUp();
    ASSERT_EQ(pane.GetListFirstRow(), 0);
    ASSERT_EQ(pane.SetStockIfChanged(first), 1);
    EXPECT_EQ(pane.GetListFirstRow(), -1);
}
