// The report painter: the quote block's figures and heights, the lists' colours and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/stprofile.h"
#include "base/fsutil.h"
#include "captured_log.h"
#include "charts/chart_world.h"
#include "charts/chartdraw.h"
#include "charts/reportcommon.h"
#include "charts/reportkline.h"
#include "charts/reportpainter.h"
#include "intraday_data.h"
#include "store/store_files.h"
#include "store/storeenv.h"
#include "store/tskfile.h"

using namespace charts;
using namespace chart_test;

namespace {

Color C(int role) { return Color(GetProfile().GetColor(role)); }

void SetQuote(CStock& s, double last, double prev, double high, double low, double volume, double amount) {
    CStockInfo& i = s.GetStockInfo();
    i.m_fClose = float(last);
    i.m_fLastClose = float(prev);
    i.m_fHigh = float(high);
    i.m_fLow = float(low);
    i.m_fOpen = float(prev);
    i.m_fVolume = float(volume);
    i.m_fAmount = float(amount);
}

void AddDay(CKData& day, DWORD date, double volume) {
    KDATA b;
    std::memset(&b, 0, sizeof b);
    b.date = date;
    b.close = 10;
    b.volume = float(volume);
    day.Add(b);
}

const RecordingCanvas::Op* TextAt(const RecordingCanvas& rc, int x, int y) {
    for (const auto* op : rc.OfKind(RecordingCanvas::kText))
        if (op->points[0].x == x && op->points[0].y == y) return op;
    return nullptr;
}

}  // namespace

TEST(QuoteFigures, ChangePercentAmplitudeAverageAndLimits) {
    struct Case {
        double last, prev, high, low, volume, amount;
        double change, percent, amplitude, average;
        bool hasAverage;
    } cases[] = {
        {11, 10, 11.5, 9.5, 1000, 1050000, 1, 10, 20, 10.5, true},
        {9, 10, 10, 8.8, 500, 450000, -1, -10, 12, 9, true},
        {0, 10, 0, 0, 0, 0, 0, 0, 0, 0, false},          // no trade yet: no change, no average
        {10.5, 0, 10.8, 10.2, 10, 10500, 0, 0, 0, 10.5, true},  // no previous close: no change, not inf
        // A quote may carry its volume without the amount (left empty): no average of 0.00.
        {10.5, 10, 10.8, 10.2, 1000, 0, 0.5, 5, 6, 0, false},
    };
    for (const Case& c : cases) {
        CStock s;
        SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", c.prev);
        SetQuote(s, c.last, c.prev, c.high, c.low, c.volume, c.amount);
        QuoteFigures q = ComputeQuoteFigures(s, At(16, 0), 5);
        EXPECT_EQ(q.hasChange, c.last > 0 && c.prev > 0) << c.last;
        EXPECT_NEAR(q.change, c.change, 1e-5) << c.last;
        EXPECT_NEAR(q.percent, c.percent, 1e-4) << c.last;
        EXPECT_NEAR(q.amplitude, c.amplitude, 1e-4) << c.last;
        EXPECT_TRUE(std::isfinite(q.amplitude));
        EXPECT_EQ(q.hasAverage, c.hasAverage);
        if (c.hasAverage) {
            EXPECT_NEAR(q.average, c.average, 1e-4);
        }
        EXPECT_NEAR(q.limitUp, c.prev * 1.1, 1e-5);
        EXPECT_NEAR(q.limitDown, c.prev * 0.9, 1e-5);
    }
}

// 涨停 and 跌停 are the prices the exchange allows: a tenth either way of the previous close,
// rounded half up to the share's last decimal, whatever float the close is held in.
TEST(QuoteBlock, LimitPricesAreRoundedHalfUpToTheTick) {
    struct Case {
        double prev;
        int kind;
        const char *up, *down;
    } cases[] = {
        {10, kindShA, "11.00", "9.00"},    {9.95, kindShA, "10.95", "8.96"}, {8.15, kindShA, "8.97", "7.34"},
        {10.05, kindShA, "11.06", "9.05"}, {12.35, kindShA, "13.59", "11.12"}, {1.005, kindShFund, "1.106", "0.905"},
        {1.235, kindShFund, "1.359", "1.112"},
    };
    CReportPainter p;
    const int top = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prev);
        CStock s;
        SetIdentity(s, kMarketShangHai, c.kind == kindShFund ? "510050_1" : "600000_1", c.kind, "X", c.prev);
        SetQuote(s, c.prev, c.prev, c.prev, c.prev, 100, 100 * c.prev * 100);
        RecordingCanvas rc;
        p.DrawQuoteSummary(rc, s, 0, top, 200);
        const auto* up = TextAt(rc, 99, top + 289);
        const auto* down = TextAt(rc, 199, top + 289);
        ASSERT_NE(up, nullptr);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(up->text, c.up);
        EXPECT_EQ(down->text, c.down);
    }
}

// 指数震幅 measures the day's range: a quote whose high or low the service left empty (0) has none,
// not a range from 0 of about 100%.
TEST(QuoteBlock, AnIndexRangeWithAnEmptyEndShowsNoAmplitude) {
    struct Case {
        double high, low;
        const char* amplitude;  // "" for a blank cell
    } cases[] = {{3050, 2990, "2.00%"}, {3050, 0, ""}, {0, 2990, ""}, {3020, 3020, "0.00%"}};
    CReportPainter p;
    const int top = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.high) + " " + std::to_string(c.low));
        CStock index;
        SetIdentity(index, kMarketShangHai, "1A0001_1", kindShIndex, "上证指数", 3000);
        SetQuote(index, 3020, 3000, c.high, c.low, 1e8, 1e11);
        RecordingCanvas rc;
        p.DrawQuoteSummary(rc, index, 0, top, 200);
        const auto* cell = TextAt(rc, 195, top + 10 + 24 * 5);
        EXPECT_EQ(cell ? cell->text : std::string(), c.amplitude);
    }
}

TEST(QuoteFigures, VolumeRatioIsDividedByTheShareOfTheDayGone) {
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    s.GetStockInfo().m_dwDate = 20240304;
    CKData& day = s.GetKDataDay();
    for (int k = 0; k < 5; ++k) AddDay(day, 20240226 + k, 1000);
    AddDay(day, 20240304, 3000);
    SetQuote(s, 10, 10, 10, 10, 3000, 3000000);  // the day's quote, as its bar
    struct Case {
        int32_t now;
        double ratio;
    } cases[] = {
        {At(10, 30), 3.0 * 14400 / CTimeStamp(At(10, 30)).GetTradeSecond()},
        {At(15, 30), 3.0 * 14400 / 14460},
        {At(9, 0), 3.0},                                   // before the open: the whole day
        {CTimeStamp(2024, 3, 5, 10, 30, 0).GetTime(), 3.0},  // another day
    };
    for (const Case& c : cases) {
        QuoteFigures q = ComputeQuoteFigures(s, c.now, 5);
        ASSERT_TRUE(q.hasVolumeRatio);
        EXPECT_NEAR(q.volumeRatio, c.ratio, 1e-9);
    }
    // Too short a history: no ratio, and the block shows "-".
    day.SetSize(3);
    EXPECT_FALSE(ComputeQuoteFigures(s, At(10, 30), 5).hasVolumeRatio);
    RecordingCanvas rc;
    CReportPainter p;
    p.DrawQuoteSummary(rc, s, 0, 40, 200);
    const auto* ratio = TextAt(rc, 199, 40 + 251);
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->text, "-");
}

TEST(QuoteBlock, HeightsLevelsAndColours) {
    CReportPainter p;
    CStock stock, index;
    SetIdentity(stock, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    SetQuote(stock, 10, 10, 10.2, 9.9, 100, 100000);
    SetIdentity(index, kMarketShangHai, "1A0001_1", kindShIndex, "上证指数", 0);
    SetQuote(index, 3000, 0, 3010, 2990, 1e8, 1e10);
    CStockInfo& info = stock.GetStockInfo();
    for (int k = 0; k < 5; ++k) {
        info.m_fBuyPrice[k] = float(9.99 - 0.01 * k);
        info.m_fBuyVolume[k] = float(k == 2 ? 0 : 100);
        info.m_fSellPrice[k] = float(10.01 + 0.01 * k);
        info.m_fSellVolume[k] = 200;
    }
    RecordingCanvas rc;
    EXPECT_EQ(p.DrawQuoteSummary(rc, index, 0, 40, 200), 274);
    // Without a previous close the index has no change and no amplitude: blank, never inf or nan,
    // and never its price written as its change.
    for (int row : {3, 4, 5}) EXPECT_EQ(TextAt(rc, 195, 40 + 10 + 24 * row), nullptr) << row;
    EXPECT_EQ(p.DrawQuoteSummaryWide(rc, index, 0, 40, 200), 274);
    rc.Clear();
    EXPECT_EQ(p.DrawQuoteSummary(rc, stock, 0, 40, 200), 305);
    // A last price equal to the previous close is neutral, not falling.
    const auto* last = TextAt(rc, 99, 40 + 187);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text, "10.00");
    EXPECT_EQ(last->color, C(20));
    // 买③ has no volume: its label stands alone on its row.
    const int row = 40 + 104 + 16 * 2;
    EXPECT_NE(TextAt(rc, 2, row), nullptr);
    EXPECT_EQ(TextAt(rc, 99, row), nullptr);
    const auto* ask1 = TextAt(rc, 99, 40 + 85);
    ASSERT_NE(ask1, nullptr);
    EXPECT_EQ(ask1->text, "10.01");
    EXPECT_EQ(ask1->color, C(17));
    const auto* limitUp = TextAt(rc, 99, 40 + 289);
    ASSERT_NE(limitUp, nullptr);
    EXPECT_EQ(limitUp->text, "11.00");
    EXPECT_EQ(limitUp->color, C(17));
    // The caption sits above the block.
    EXPECT_FALSE(rc.WithText("SH.600000").empty());
    rc.Clear();
    EXPECT_EQ(p.DrawQuoteSummaryWide(rc, stock, 0, 40, 200), 400);
    EXPECT_FALSE(rc.WithText("卖⑧").empty());
}

// A quote without a previous close (a new listing's header without one, no day file) has nothing
// to rise or fall from: no price, level or volume of the quote block, the lists, the price table,
// the value panel or the market list is drawn in the rising or the falling colour.
TEST(QuoteBlock, WithoutAPreviousCloseNothingReadsAsARiseOrFall) {
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "新股", 10);
    MakeDay(s, 10);
    CStockInfo& info = s.GetStockInfo();
    info.m_fLastClose = 0;
    for (int k = 0; k < 5; ++k) {
        info.m_fBuyPrice[k] = float(10.3 - 0.01 * k);
        info.m_fSellPrice[k] = float(10.31 + 0.01 * k);
        info.m_fBuyVolume[k] = info.m_fSellVolume[k] = 100;
    }
    for (int k = 0; k < 3; ++k) AddDay(s.GetKDataDay(), DWORD(20240228 + k), 1000);
    for (int k = 0; k < s.GetKDataDay().GetSize(); ++k) {
        KDATA& b = s.GetKDataDay()[k];
        b.open = b.low = 9.8f, b.high = 10.6f;
    }
    ReportArray list;
    list.SetSize(1);
    std::memset(&list[0], 0, sizeof(REPORT));
    std::strcpy(list[0].name, "指数");
    list[0].time = At(10, 0);
    list[0].close = 3000, list[0].volume = 100;
    CReportPainter p;
    const Rect column(0, 30, 200, 700);
    const std::function<void(RecordingCanvas&)> panels[] = {
        [&](RecordingCanvas& rc) { p.DrawQuoteSummary(rc, s, 0, 40, 200); },
        [&](RecordingCanvas& rc) { p.DrawQuoteSummaryWide(rc, s, 0, 40, 200); },
        [&](RecordingCanvas& rc) { p.DrawMinuteTickList(rc, info, s.GetMinute(), 0, 30, column); },
        [&](RecordingCanvas& rc) { p.DrawPriceTable(rc, column, s); },
        [&](RecordingCanvas& rc) { p.DrawValuePanel(rc, column, s); },
        [&](RecordingCanvas& rc) { p.DrawIndexList(rc, list, nullptr, 0, 10, column); },
    };
    for (size_t k = 0; k < sizeof panels / sizeof panels[0]; ++k) {
        RecordingCanvas rc;
        panels[k](rc);
        size_t figures = 0;
        for (const auto* t : rc.OfKind(RecordingCanvas::kText)) {
            figures += std::isdigit(static_cast<unsigned char>(t->text[0])) ? 1 : 0;
            EXPECT_TRUE(t->color != C(17) && t->color != C(18)) << "panel " << k << ": " << t->text;
        }
        EXPECT_GT(figures, 0u) << "panel " << k << " drew its figures";
    }
}

// A share that has not traded today (suspended, or before the open) shows no price it never had:
// 现价, 涨跌, 幅度, 开盘, 最高 and 最低 are blank (not 0.00 in the falling colour), and its 量比 is
// missing ("-") however an earlier bar reads. Without a previous close the limits are blank too; the
// index block leaves the same figures blank.
// A share at its limit up has no one selling: the wide book's empty levels stay blank, never a
// price of 0.00 or a volume of 0; a change of a cent on a price of 1700 is 0.00%, never -0.00%.
TEST(QuoteBlock, EmptyLevelsAndSmallChangesShowNoFalseFigures) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 1700);
    SetQuote(s, 1699.99, 1700, 1700.5, 1699, 1000, 1.7e8);
    CStockInfo& info = s.GetStockInfo();
    for (int k = 0; k < 5; ++k) {
        info.m_fBuyPrice[k] = float(1699.99 - 0.01 * k);
        info.m_fBuyVolume[k] = 100;
        info.m_fSellPrice[k] = 0;
        info.m_fSellVolume[k] = 0;
    }
    RecordingCanvas rc;
    p.DrawQuoteSummaryWide(rc, s, 0, 40, 200);
    std::map<std::string, int> drawn;
    for (const auto* t : rc.OfKind(RecordingCanvas::kText)) {
        ++drawn[t->text];
        EXPECT_EQ(t->text.find("-0.00"), std::string::npos) << t->text;
    }
    EXPECT_EQ(drawn["0.00"], 0);
    EXPECT_EQ(drawn["0"], 2);           // the outer and inner volumes: no volume is a figure
    EXPECT_EQ(drawn["0.00%"], 1);       // the change
    EXPECT_EQ(drawn["1699.99"], 2);     // the price and the best bid
    EXPECT_EQ(drawn["100"], 5);         // the five bids' volumes, and no volume on the ask side
}

TEST(QuoteBlock, ADayWithoutTradesShowsNoPrices) {
    CReportPainter p;
    for (double prev : {10.0, 0.0}) {
        SCOPED_TRACE(prev);
        CStock s;
        SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", prev);
        s.GetStockInfo().m_dwDate = 20240304;
        for (int k = 0; k < 5; ++k) AddDay(s.GetKDataDay(), 20240226 + k, 1000);
        AddDay(s.GetKDataDay(), 20240304, 1160);  // a bar of the day, from an earlier download
        SetQuote(s, 0, prev, 0, 0, 0, 0);
        s.GetStockInfo().m_fOpen = 0;
        EXPECT_FALSE(ComputeQuoteFigures(s, At(10, 30), 5).hasVolumeRatio);
        RecordingCanvas rc;
        p.DrawQuoteSummary(rc, s, 0, 40, 200);
        const int top = 40;
        struct Cell {
            int x, y;
            const char* what;
        } blank[] = {{99, top + 187, "现价"}, {99, top + 203, "涨跌"}, {99, top + 219, "幅度"},
                     {199, top + 203, "开盘"}, {199, top + 219, "最高"}, {199, top + 235, "最低"}};
        for (const Cell& cell : blank) EXPECT_EQ(TextAt(rc, cell.x, cell.y), nullptr) << cell.what;
        const auto* ratio = TextAt(rc, 199, top + 251);
        ASSERT_NE(ratio, nullptr);
        EXPECT_EQ(ratio->text, "-");
        const auto* volume = TextAt(rc, 99, top + 235);
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->text, "0") << "no volume is a figure";
        EXPECT_EQ(TextAt(rc, 99, top + 289) == nullptr, prev == 0) << "涨停";
        for (const auto* t : rc.OfKind(RecordingCanvas::kText)) EXPECT_NE(t->text, "0.00") << "at " << t->points[0].y;

        CStock index;
        SetIdentity(index, kMarketShangHai, "1A0001_1", kindShIndex, "上证指数", prev * 300);
        SetQuote(index, 0, prev * 300, 0, 0, 0, 0);
        index.GetStockInfo().m_fOpen = 0;
        rc.Clear();
        p.DrawQuoteSummary(rc, index, 0, 40, 200);
        for (int row : {0, 1, 3, 4, 7, 8}) EXPECT_EQ(TextAt(rc, 195, top + 10 + 24 * row), nullptr) << "row " << row;
        EXPECT_EQ(TextAt(rc, 195, top + 10 + 24 * 2) == nullptr, prev == 0) << "昨日收盘";
    }
}

// 委比 and 委差 weigh the bids against the asks: a book without an order on either side (a
// suspended share, one not yet quoted) has nothing to weigh, and its cells stay blank, never 0.00%.
TEST(QuoteBlock, TheOrderRatioNeedsAnOrderInTheBook) {
    CReportPainter p;
    struct Case {
        float bid, ask;
        const char* ratio;  // null: blank
        const char* difference;
    } cases[] = {{0, 0, nullptr, nullptr}, {300, 0, "100.00%", "300"}, {0, 100, "-100.00%", "-100"},
                 {300, 100, "50.00%", "200"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.bid) + " " + std::to_string(k.ask));
        CStock s;
        SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
        SetQuote(s, 10, 10, 10, 10, 1000, 1e6);
        CStockInfo& info = s.GetStockInfo();
        info.m_fBuyPrice[0] = 9.99f;
        info.m_fBuyVolume[0] = k.bid;
        info.m_fSellPrice[0] = 10.01f;
        info.m_fSellVolume[0] = k.ask;
        for (bool wide : {false, true}) {
            RecordingCanvas rc;
            if (wide) p.DrawQuoteSummaryWide(rc, s, 0, 40, 200);
            else p.DrawQuoteSummary(rc, s, 0, 40, 200);
            const auto* ratio = TextAt(rc, 99, 42);
            const auto* difference = TextAt(rc, 199, 42);
            EXPECT_EQ(ratio ? ratio->text : std::string("(blank)"), k.ratio ? k.ratio : "(blank)") << wide;
            EXPECT_EQ(difference ? difference->text : std::string("(blank)"), k.difference ? k.difference : "(blank)")
                << wide;
        }
    }
}

TEST(QuoteBlock, EightLevelsReachBeyondTheFifthFromEarlierQuotes) {
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    ReportArray& quotes = s.GetReport();
    quotes.SetSize(2);
    for (int i = 0; i < 2; ++i) {
        std::memset(&quotes[i], 0, sizeof(REPORT));
        for (int k = 0; k < 5; ++k) {
            quotes[i].sellPrice[k] = float(10.01 + 0.01 * k + 0.03 * (1 - i));  // the earlier quote sat higher
            quotes[i].sellVolume[k] = float(10 + k + i);
            quotes[i].buyPrice[k] = float(9.99 - 0.01 * k);
            quotes[i].buyVolume[k] = 5;
        }
    }
    UpdateStockInfoByReport(&s.GetStockInfo(), &quotes[1]);
    BookSide asks, bids;
    BuildEightLevelBook(s, &asks, &bids);
    EXPECT_NEAR(asks.price[0], 10.01, 1e-5);
    EXPECT_NEAR(asks.price[4], 10.05, 1e-5);
    EXPECT_NEAR(asks.price[5], 10.06, 1e-5);
    EXPECT_NEAR(asks.price[7], 10.08, 1e-5);
    EXPECT_EQ(bids.price[5], 0);  // no bid below the fifth was ever seen
}

TEST(ReportLists, TradeVolumesArrowsAndRows) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    CArray20& ticks = s.GetFenbiS();
    ticks.SetSize(3);
    ticks[0] = Tick(At(9, 31), 10.0f, 499, 1);
    ticks[1] = Tick(At(9, 32), 10.1f, 500, 2);
    ticks[2] = Tick(At(9, 33), 10.1f, 12345, 0);
    RecordingCanvas rc;
    p.DrawTickList(rc, s.GetStockInfo(), ticks, 0, 10, Rect(0, 0, 200, 100));
    const int volumeX = 2 + int(0.6 * 200) + 2;
    struct Case {
        int row;
        const char* text;
        int role;
    } rows[] = {{0, "499", 31}, {1, "500", 30}, {2, "1.23万", 30}};
    for (const Case& c : rows) {
        const auto* op = TextAt(rc, volumeX, 24 + 16 * c.row);
        ASSERT_NE(op, nullptr) << c.row;
        EXPECT_EQ(op->text, c.text);
        EXPECT_EQ(op->color, C(c.role));
    }
    EXPECT_EQ(rc.WithText("买").size(), 1u);
    EXPECT_EQ(rc.WithText("卖").size(), 1u);

    // An index quote priced at the middle of its best bid and ask: "-" in the neutral colour.
    ReportArray list;
    list.SetSize(2);
    for (int i = 0; i < 2; ++i) {
        std::memset(&list[i], 0, sizeof(REPORT));
        std::strcpy(list[i].name, "指数");
        list[i].prevClose = 10;
        list[i].buyPrice[0] = 9.9f;
        list[i].sellPrice[0] = 10.1f;
        list[i].close = i == 0 ? 10.0f : 10.05f;
        list[i].volume = 100;
    }
    rc.Clear();
    int selected = 1;
    p.DrawIndexList(rc, list, &selected, 0, 10, Rect(0, 0, 200, 100));
    auto flat = rc.WithText("100-");
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0]->color, C(20));
    EXPECT_EQ(rc.WithText("100↑").size(), 1u);
    bool underline = false;
    for (const auto* op : rc.OfKind(RecordingCanvas::kLine)) underline |= op->width == 2 && op->points[0].y == 39 + 16;
    EXPECT_TRUE(underline);
    // Before the open an index's quote has its previous close alone: its name, no price or volume.
    list[1].close = 0, list[1].volume = 0;
    rc.Clear();
    p.DrawIndexList(rc, list, &selected, 0, 10, Rect(0, 0, 200, 100));
    EXPECT_EQ(rc.WithText("指数").size(), 2u);
    for (const auto* t : rc.OfKind(RecordingCanvas::kText))
        EXPECT_TRUE(t->text != "0.00" && t->text != "0↓") << t->text;

    // An empty list draws its frame and head only.
    rc.Clear();
    CArray20 none;
    p.DrawTickList(rc, s.GetStockInfo(), none, -1, 10, Rect(0, 0, 200, 100));
    EXPECT_EQ(rc.WithText(":").size(), 0u);
    EXPECT_EQ(rc.WithText("时间").size(), 1u);
}

// Each trade's price takes the colour of its change from the previous close, as the whole-pane
// trade list and the minute list colour theirs: a trade at the previous close is neutral.
TEST(ReportLists, TradePricesAreColouredAgainstThePreviousClose) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    struct Case {
        float price;
        const char* text;
        int role;
    } cases[] = {{10.0f, "10.00", 20}, {10.01f, "10.01", 17}, {9.76f, "9.76", 18}};
    CArray20& ticks = s.GetFenbiS();
    ticks.SetSize(3);
    for (int i = 0; i < 3; ++i) ticks[i] = Tick(At(9, 31 + i), cases[i].price, 100, 1);
    RecordingCanvas rc;
    p.DrawTickList(rc, s.GetStockInfo(), ticks, 0, 10, Rect(0, 0, 200, 100));
    const int priceX = 2 + int(0.3 * 200);
    for (int i = 0; i < 3; ++i) {
        const auto* op = TextAt(rc, priceX, 24 + 16 * i);
        ASSERT_NE(op, nullptr) << i;
        EXPECT_EQ(op->text, cases[i].text);
        EXPECT_EQ(op->color, C(cases[i].role)) << cases[i].text;
    }
}

// The service may correct a day total downwards (a cancelled trade): that minute traded nothing, and
// no figure of the quote block, the minute list or the chart's information line reads below 0.
TEST(ReportLists, ACorrectedDayTotalShowsNoNegativeVolume) {
    CRealTime pane;
    RecordingCanvas rc(Rect(0, 0, 1200, 600));
    CanvasOwner owner(rc);
    pane.SetOwnerField(&owner);
    CStock& s = pane.GetStock();
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    std::vector<int32_t> all = MinuteTimes(), times(all.begin(), all.begin() + 5);
    // Rising for two minutes, then falling; the last minute's total 500 below the one before.
    SetMinutes(s, times, {10, 10.1, 10.2, 10.1, 10.0}, {100, 200, 300, 400, 100});
    MinuteArray& m = s.GetMinute();
    m[4].volume = m[3].volume - 500;
    m[4].amount = m[3].amount - 500000;
    SetQuoteFromMinutes(s, times.back());

    const QuoteFigures q = ComputeQuoteFigures(s, At(16, 0), 5);
    EXPECT_EQ(q.lastMinuteVolume, 0);
    EXPECT_EQ(q.outer, 200 + 300);
    EXPECT_EQ(q.inner, 400);

    auto negatives = [&]() {
        std::vector<std::string> out;
        for (const auto* op : rc.OfKind(RecordingCanvas::kText))
            if (op->text.size() > 1 && op->text[0] == '-') out.push_back(op->text);
        return out;
    };
    const struct {
        const char* what;
        std::function<void()> draw;
    } views[] = {
        {"the minute list",
         [&] { CReportPainter().DrawMinuteTickList(rc, s.GetStockInfo(), m, 0, 10, Rect(0, 0, 200, 200)); }},
        {"the quote block", [&] { CReportPainter().DrawQuoteSummary(rc, s, 0, 40, 200); }},
        {"the information line", [&] {
             pane.Draw(&rc, Rect(0, 0, 1200, 600));
             pane.CursorLast(false);
         }},
    };
    for (const auto& v : views) {
        rc.Clear();
        v.draw();
        EXPECT_EQ(negatives(), std::vector<std::string>()) << v.what;
    }
    EXPECT_EQ(pane.GetCursorIndex(), 4);
}

// A quote block file whose one stock is the market list's code, holding the given quotes.
static void WriteMarketFile(const std::string& path, const std::vector<REPORT_FILE_RECORD>& quotes) {
    store_test::MakeBlockFile(path, 4, 16);
    CTSKFile f;
    ASSERT_TRUE(f.Open(path.c_str()));
    ASSERT_EQ(f.WriteRecords(quotes[0].market, "000000_0", quotes.data(), 142, int(quotes.size()), false),
              int(quotes.size()));
    f.Close();
}

// The market list joins both markets' files. A file its producer stopped writing holds an earlier
// day's quotes, which under their times alone would read as today's: only the newest day's stay.
// A damaged quote stamped after the clock's day never decides its file's day.
TEST(ReportLists, MarketListKeepsTheNewestDayOfBothFiles) {
    const int32_t thursday = CTimeStamp(2026, 12, 10, 0, 0, 0).GetTime();
    const int32_t friday = thursday - 6 * 86400;
    struct Case {
        const char* what;
        int32_t shanghaiDay, shenzhenDay;
        int32_t compositeDay;  // the day of 上证指数's quote, in the Shanghai file
        DWORD late;            // the market whose file also holds a quote of the clock's tomorrow (0: none)
        const char* names;     // the list's names in order
    } cases[] = {
        {"both of the same day", thursday, thursday, thursday, 0, "上证指数,深证成指,上证180,"},
        {"Shenzhen's of the week before", thursday, friday, thursday, 0, "上证指数,上证180,"},
        {"Shanghai's of the week before", friday, thursday, friday, 0, "深证成指,"},
        // An index with no quote yet today keeps its last one beside the rest of its file.
        {"an index of today's file not yet quoted today", thursday, thursday, thursday - 86400, 0,
         "上证指数,深证成指,上证180,"},
        {"a quote of tomorrow in Shenzhen's file", thursday, thursday, thursday, kMarketShenZhen,
         "上证指数,深证成指,上证180,"},
        {"a quote of tomorrow in Shanghai's file", thursday, thursday, thursday, kMarketShangHai,
         "上证指数,深证成指,上证180,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store_test::TempRoot root;
        GetDatabase().SetStore(nullptr);
        ASSERT_TRUE(GetDatabase().Open(root.Folder().c_str(), 2));
        auto quote = [](DWORD market, const char* name, int32_t time, float volume) {
            REPORT_FILE_RECORD r;
            std::memset(&r, 0, sizeof r);
            r.market = market;
            std::strcpy(r.code, "000000_0");
            std::strcpy(r.name, name);
            r.time = time;
            r.prevClose = r.open = r.high = r.low = r.close = 3000;
            r.volume = volume;
            r.amount = volume * 10;
            return r;
        };
        const int32_t ten = 10 * 3600;
        std::vector<REPORT_FILE_RECORD> shanghai = {
            quote(kMarketShangHai, "上证指数", c.compositeDay + ten, 100),
            quote(kMarketShangHai, "上证180", c.shanghaiDay + ten + 120, 300)};
        std::vector<REPORT_FILE_RECORD> shenzhen = {
            quote(kMarketShenZhen, "深证成指", c.shenzhenDay + ten + 60, 200)};
        if (c.late) {
            const int64_t tomorrow = BeijingDayOf(StoreClockNow()) + 1;
            const int32_t time = int32_t(tomorrow * 86400 - CTimeStamp::kBeijingOffset + ten);
            (c.late == kMarketShangHai ? shanghai : shenzhen).push_back(quote(c.late, "坏行情", time, 1000));
        }
        WriteMarketFile(root.Path("hqdata\\shse.rpt"), shanghai);
        WriteMarketFile(root.Path("hqdata\\szse.rpt"), shenzhen);
        ReportArray list;
        int selected = 0;
        CollectMarketIndexes(list, &selected);
        std::string names;
        for (int i = 0; i < list.GetSize(); ++i) names += std::string(list[i].name) + ",";
        EXPECT_EQ(names, c.names);
        GetDatabase().SetStore(nullptr);
    }
}

// A row of the whole-pane market list picked with the mouse in a pane narrower than a list's 220 px
// is underlined within the pane, as its list is drawn, not across the next pane.
TEST(ReportLists, ARowPickedInANarrowMarketListIsUnderlinedInsideThePane) {
    store_test::TempRoot root;
    GetDatabase().SetStore(nullptr);
    ASSERT_TRUE(GetDatabase().Open(root.Folder().c_str(), 2));
    std::vector<REPORT_FILE_RECORD> quotes;
    for (const char* name : {"上证指数", "上证50", "上证180"}) {
        REPORT_FILE_RECORD r;
        std::memset(&r, 0, sizeof r);
        r.market = kMarketShangHai;
        std::strcpy(r.code, "000000_0");
        std::strcpy(r.name, name);
        r.time = At(10, 0) + 60 * int(quotes.size());
        r.prevClose = r.open = r.high = r.low = r.close = 3000;
        r.volume = 100.0f * float(quotes.size() + 1), r.amount = r.volume * 10;
        quotes.push_back(r);
    }
    WriteMarketFile(root.Path("hqdata\\shse.rpt"), quotes);
    for (int width : {160, 400}) {
        SCOPED_TRACE(width);
        RecordingCanvas rc(Rect(0, 0, 1200, 600));
        CanvasOwner owner(rc);
        CRealTime pane;
        pane.SetOwnerField(&owner);
        pane.SetDrawMode(rtIndexList, 0, reportTicks);
        const Rect r(0, 0, width, 400);
        ASSERT_EQ(pane.Draw(&rc, r), 1);
        ASSERT_EQ(rc.WithText("3000.00").size(), 3u) << "the list is drawn";
        rc.Clear();
        pane.OnLButtonDown(0, 50, r.top + 48 + 16 + 4, false, false);
        int underlines = 0;
        for (const auto* op : rc.OfKind(RecordingCanvas::kLine)) {
            if (op->width != 2) continue;
            ++underlines;
            EXPECT_LE(std::max(op->points[0].x, op->points[1].x), r.right - 5);
        }
        EXPECT_GT(underlines, 0) << "the picked row is underlined";
    }
    GetDatabase().SetStore(nullptr);
}

TEST(ReportLists, ReportColumnWritesRowsAndFirstRowBack) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    MakeTicks(s, 23, 10);
    RecordingCanvas rc;
    // Room for 10 rows under the 305 px block.
    const Rect r(0, 30, 200, 30 + 305 + 1 + 24 + 160);
    int rows = -1, first = -1;
    p.DrawTicksReport(rc, r, s, &rows, &first);
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(first, 13);
    int drawn = 0;
    for (const auto* op : rc.OfKind(RecordingCanvas::kText)) drawn += op->points[0].x == 2 && op->points[0].y >= 336 + 24;
    EXPECT_EQ(drawn, 10);
    // An empty rectangle draws nothing.
    rc.Clear();
    p.DrawTicksReport(rc, Rect(), s, &rows, &first);
    EXPECT_TRUE(rc.Ops().empty());
}

TEST(ReportLists, VolumeByPriceLinesUpWithTheChartsScale) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    SetMinutes(s, {At(9, 30), At(9, 31), At(9, 32)}, {10.0, 10.5, 10.0}, {100, 50, 100});
    RecordingCanvas rc;
    const Rect column(800, 26, 1000, 500), price(60, 19, 700, 319);
    p.DrawVolumeByPrice(rc, column, s, price, 11.0, 9.0);
    std::vector<const RecordingCanvas::Op*> bars;
    for (const auto* op : rc.OfKind(RecordingCanvas::kFill))
        if (op->color == C(17)) bars.push_back(op);
    ASSERT_EQ(bars.size(), 2u);
    // 10.00 is the middle of 9..11 on the chart: y = 19 + 150.
    EXPECT_EQ(bars[0]->rect.top, 169);
    EXPECT_EQ(bars[0]->rect.right - bars[0]->rect.left, column.Width() - 8);  // the largest volume
    EXPECT_EQ(bars[1]->rect.top, 19 + 75);
    // A flat scale draws the frame and caption only.
    rc.Clear();
    p.DrawVolumeByPrice(rc, column, s, price, 10.0, 10.0);
    for (const auto* op : rc.OfKind(RecordingCanvas::kFill)) EXPECT_NE(op->color, C(17));
}

namespace {

// Forty day bars about 10, each 1 wide, with the given volume.
void MakeDays(CStock& s, double volume) {
    CKData& day = s.GetKDataDay();
    day.SetSize(0);
    for (int k = 0; k < 40; ++k) {
        KDATA b;
        std::memset(&b, 0, sizeof b);
        b.date = DWORD(20240101 + k);
        b.time = At(15, 0) - (40 - k) * 86400;
        b.open = float(10 + 0.05 * (k % 5));
        b.close = float(10 + 0.05 * ((k + 2) % 5));
        b.high = b.open + 0.5f;
        b.low = b.open - 0.5f;
        b.volume = float(volume);
        b.amount = float(volume * 1000);
        day.Add(b);
    }
}

std::vector<const RecordingCanvas::Op*> LevelLines(const RecordingCanvas& rc, const Rect& column) {
    std::vector<const RecordingCanvas::Op*> out;
    for (const auto* op : rc.OfKind(RecordingCanvas::kLine))
        if (op->points[0].y == op->points[1].y && column.Contains(op->rect) && op->color != C(16)) out.push_back(op);
    return out;
}

}  // namespace

TEST(CostPanels, DistributionLinesUpWithTheCandlesAndSurvivesNoVolume) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    MakeDays(s, 50000);
    RecordingCanvas rc;
    const Rect column(800, 26, 1000, 600);
    // The candles span 9.5 to 10.7 over 19..319, as the K-line chart would draw them.
    const int top = 19, bottom = 319;
    p.DrawCostDistribution(rc, s, column, ktypeDay, -1, top, bottom, 10.7, 9.5);
    auto lines = LevelLines(rc, column);
    ASSERT_GT(lines.size(), 10u);
    int yHigh = 0, yLow = 0;
    ASSERT_TRUE(ValueToY(10.7, 9.5, 10.7, bottom, bottom - top, &yHigh));
    ASSERT_TRUE(ValueToY(9.5, 9.5, 10.7, bottom, bottom - top, &yLow));
    for (const auto* op : lines) {
        EXPECT_GE(op->points[0].y, yHigh);
        EXPECT_LE(op->points[0].y, yLow);
        EXPECT_LE(op->points[1].x, column.right - 1);
        EXPECT_EQ(op->points[0].x, column.left + 1);
    }
    EXPECT_EQ(rc.WithText("获利比例").size(), 1u);
    EXPECT_FALSE(rc.WithText(CTimeStamp(s.GetKDataDay()[39].time).Format("%Y-%m-%d")).empty());

    // A window without volume: no lines, the figures still stand.
    MakeDays(s, 0);
    rc.Clear();
    p.DrawCostDistribution(rc, s, column, ktypeDay, -1, top, bottom, 10.7, 9.5);
    EXPECT_TRUE(LevelLines(rc, column).empty());
    EXPECT_EQ(rc.WithText("获利比例").size(), 1u);
}

namespace {

// The numbers in a text, signs left out ("9.7-10.4" is two prices).
std::vector<double> NumbersIn(const std::string& text) {
    std::vector<double> out;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        char* end = nullptr;
        out.push_back(std::strtod(text.c_str() + i, &end));
        i = size_t(end - text.c_str());
    }
    return out;
}

}  // namespace

// The figures under the levels are costs of the holding: within the window's prices when shares
// were traded, shown as missing (never as a price of 0) when none were.
TEST(CostPanels, FiguresAreCostsOfTheHoldingOrMissing) {
    const struct {
        const char* name;
        double volume;
        bool held;
    } cases[] = {
        {"traded", 50000, true},
        {"no volume", 0, false},
        {"too little to fill a level", 1, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        CReportPainter p;
        CStock s;
        SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
        MakeDays(s, t.volume);
        RecordingCanvas rc;
        const Rect column(800, 26, 1000, 600);
        p.DrawCostDistribution(rc, s, column, ktypeDay, -1, 19, 319, 10.7, 9.5);
        const auto* profit = TextAt(rc, column.left + 102, column.bottom - 80);
        const auto* average = TextAt(rc, column.left + 2, column.bottom - 64);
        const auto* band90 = TextAt(rc, column.left + 2, column.bottom - 48);
        const auto* band70 = TextAt(rc, column.left + 2, column.bottom - 32);
        ASSERT_TRUE(profit && average && band90 && band70);
        if (!t.held) {
            EXPECT_EQ(profit->text, "-");
            EXPECT_EQ(average->text, "平均成本： -");
            EXPECT_EQ(band90->text, "90%成本 -");
            EXPECT_EQ(band70->text, "70%成本 -");
            continue;
        }
        // The bars of the window run from 9.5 to 10.7.
        const std::vector<double> ratio = NumbersIn(profit->text), cost = NumbersIn(average->text);
        ASSERT_EQ(ratio.size(), 1u);
        EXPECT_TRUE(ratio[0] >= 0 && ratio[0] <= 100) << profit->text;
        ASSERT_EQ(cost.size(), 1u);
        EXPECT_TRUE(cost[0] >= 9.5 && cost[0] <= 10.7) << average->text;
        for (const auto* band : {band90, band70}) {
            const std::vector<double> v = NumbersIn(band->text);  // share, low, high, concentration
            ASSERT_EQ(v.size(), 4u) << band->text;
            EXPECT_TRUE(9.5 <= v[1] && v[1] <= v[2] && v[2] <= 10.7) << band->text;
            EXPECT_TRUE(v[3] >= 0 && v[3] <= 100) << band->text;
        }
    }
}

// A column shorter than the text block under the levels keeps the rows that fit below its top edge;
// nothing runs up over the caption above the column.
TEST(CostPanels, ShortColumnKeepsItsTextInside) {
    const int costRows[] = {100, 80, 64, 48, 32}, trendRows[] = {105, 89, 73, 57, 41, 20};  // up from the bottom
    for (int height : {400, 101, 90, 40, 10}) {
        for (int kind : {1, 2}) {
            SCOPED_TRACE("height " + std::to_string(height) + ", kind " + std::to_string(kind));
            CReportPainter p;
            CStock s;
            SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
            MakeDays(s, 50000);
            RecordingCanvas rc;
            const Rect column(800, 26, 1000, 26 + height);
            if (kind == 1) p.DrawCostDistribution(rc, s, column, ktypeDay, -1, 19, 319, 10.7, 9.5);
            else p.DrawTrendReport(rc, column, s, ktypeDay, -1, Rect(60, 19, 700, 319), 10.7, 9.5);
            std::set<int> rows;
            for (const auto& op : rc.Ops()) {
                if (op.kind != RecordingCanvas::kText && op.kind != RecordingCanvas::kFill &&
                    op.kind != RecordingCanvas::kFrame)
                    continue;
                const bool whole = op.rect.left == column.left && op.rect.top == column.top &&
                                   op.rect.right == column.right && op.rect.bottom == column.bottom;
                if (whole || (op.kind == RecordingCanvas::kText && op.points[0].y == column.top - 20)) continue;
                EXPECT_GT(op.rect.top, column.top) << op.text;
                if (op.kind == RecordingCanvas::kText) rows.insert(column.bottom - op.rect.top);
            }
            // Every row that fits is there (a legend's text sits 2 px into its box).
            std::set<int> want;
            for (int up : kind == 1 ? std::vector<int>(std::begin(costRows), std::end(costRows))
                                    : std::vector<int>(std::begin(trendRows), std::end(trendRows)))
                if (column.bottom - up > column.top) want.insert(kind == 2 && up > 20 ? up - 2 : up);
            EXPECT_EQ(rows, want);
        }
    }
}

TEST(CostPanels, HoldingPeriodsScaleByTheWholeHolding) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    MakeDays(s, 50000);
    RecordingCanvas rc;
    const Rect report(800, 26, 1000, 600), candles(60, 19, 700, 319);
    p.DrawTrendReport(rc, report, s, ktypeDay, -1, candles, 10.7, 9.5);
    auto lines = LevelLines(rc, report);
    ASSERT_FALSE(lines.empty());
    // Scaled by the total, most levels stay well short of the column's edge.
    int reachingEdge = 0;
    for (const auto* op : lines) reachingEdge += op->points[1].x >= report.right - 1;
    EXPECT_LT(reachingEdge * 4, int(lines.size()));
    EXPECT_EQ(rc.WithText("日前成本").size(), 5u);
    // Forty bars: the holding of 60 days before is none to give.
    const auto shares = rc.WithText("日前成本");
    ASSERT_EQ(shares.size(), 5u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(shares[i]->text.back(), '%') << i;
    EXPECT_EQ(shares[4]->text, "60日前成本-");
    // A flat price range: the five legend boxes only, with no share where nothing was computed.
    rc.Clear();
    p.DrawTrendReport(rc, report, s, ktypeDay, -1, candles, 10.0, 10.0);
    EXPECT_TRUE(LevelLines(rc, report).empty());
    const char* const legends[] = {"5日前成本-", "10日前成本-", "20日前成本-", "30日前成本-", "60日前成本-"};
    ASSERT_EQ(rc.WithText("日前成本").size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rc.WithText("日前成本")[i]->text, legends[i]);
}

TEST(HistoryPanel, FiguresAtTheCursorBarOrAPlaceholder) {
    CReportPainter p;
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    MakeDays(s, 50000);
    RecordingCanvas rc;
    const Rect r(800, 26, 1000, 600);
    p.DrawHistoryInfo(rc, s, r, ktypeDay, 20);
    const auto* when = TextAt(rc, r.right - 2, r.top + 5);
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(when->text, CTimeStamp(s.GetKDataDay()[20].time).Format("%Y-%m-%d"));
    const auto* ratio5 = TextAt(rc, r.right - 2, r.top + 230);
    ASSERT_NE(ratio5, nullptr);
    EXPECT_EQ(ratio5->text, "1.00");  // every day traded alike
    const auto* pe = TextAt(rc, r.right - 2, r.top + 480);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->text, "-   ");  // no earnings known
}

TEST(KLineReport, KindsReachThePainterOnTheCandlesAxis) {
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    MakeDays(s, 50000);
    MakeTicks(s, 60, 10);
    CKLineReportPainter painter;
    ReportRequest q;
    q.stock = &s;
    q.rect = Rect(800, 26, 1000, 600);
    q.period = ktypeDay;
    q.candleRect = Rect(60, 36, 740, 300);  // the candles, not the whole price pane
    q.priceMax = 10.7;
    q.priceMin = 9.5;
    RecordingCanvas rc;
    q.kind = 1;
    painter.DrawReport(rc, q);
    int yHigh = 0, yLow = 0;
    ValueToY(10.7, 9.5, 10.7, 300, 300 - 36, &yHigh);
    ValueToY(9.5, 9.5, 10.7, 300, 300 - 36, &yLow);
    auto lines = LevelLines(rc, q.rect);
    ASSERT_FALSE(lines.empty());
    for (const auto* op : lines) {
        EXPECT_GE(op->points[0].y, yHigh);
        EXPECT_LE(op->points[0].y, yLow);
    }
    q.kind = 11;
    painter.DrawReport(rc, q);
    EXPECT_GT(painter.GetRows(), 1);
    EXPECT_EQ(painter.GetFirstRow(), 60 - painter.GetRows());
    rc.Clear();
    q.kind = 5;
    painter.DrawReport(rc, q);
    EXPECT_TRUE(rc.Ops().empty());
}

// The column is drawn again only when what it shows changes: a second paint with nothing changed
// puts the saved picture back, and a change of share, price, tab or size draws it again.
TEST(KLineReport, TheColumnIsDrawnAgainOnlyWhenItsDrawingChanges) {
    CStock a, b;
    SetIdentity(a, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    SetIdentity(b, kMarketShangHai, "600036_1", kindShA, "招商银行", 20);
    for (CStock* s : {&a, &b}) {
        MakeDays(*s, 50000);
        MakeTicks(*s, 60, 10);
    }
    CKLineReportPainter painter;
    ReportRequest q;
    q.kind = reportBlocks;
    q.stock = &a;
    q.rect = Rect(800, 26, 1000, 600);
    q.chartRect = Rect(0, 0, 1000, 620);
    q.period = ktypeDay;
    RecordingCanvas rc;
    rc.KeepPictures(true);
    // Paints twice: the first draws the column, the second puts it back as it was.
    auto paintTwice = [&](const char* what) {
        rc.Clear();
        painter.DrawReport(rc, q);
        EXPECT_TRUE(painter.LastPaintDrew()) << what;
        EXPECT_FALSE(rc.OfKind(RecordingCanvas::kText).empty()) << what;
        EXPECT_TRUE(rc.OfKind(RecordingCanvas::kPicture).empty()) << what;
        rc.Clear();
        painter.DrawReport(rc, q);
        EXPECT_FALSE(painter.LastPaintDrew()) << what;
        ASSERT_EQ(rc.Ops().size(), 1u) << what;
        EXPECT_EQ(rc.Ops()[0].kind, RecordingCanvas::kPicture) << what;
        EXPECT_EQ(rc.Ops()[0].rect, Rect(q.rect.left, 0, q.rect.right, q.rect.bottom)) << what;
    };
    paintTwice("the first paint");
    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"another share", [&] { q.stock = &b; }},
        {"a new price", [&] { b.GetStockInfo().m_fClose += 0.01f; }},
        {"another tab", [&] { q.kind = reportHistory; }},
        {"a narrower column", [&] { q.rect.left += 10; }},
        {"back to the sectors tab", [&] { q.kind = reportBlocks; }},
    };
    for (const Change& k : changes) {
        k.make();
        paintTwice(k.what);
    }
    // Invalidated (its background changed), it is drawn again.
    painter.Invalidate();
    paintTwice("after Invalidate");
    // A kind the column does not know leaves it alone, picture or not.
    rc.Clear();
    q.kind = 5;
    painter.DrawReport(rc, q);
    EXPECT_TRUE(rc.Ops().empty());
}

namespace {

// Whether two drawn text boxes (each cut to its clip) share a pixel.
bool Overlap(const Rect& a, const Rect& b) { return !a.Intersect(b).IsEmpty(); }

}  // namespace

// Figures far too long for their cells (a damaged quote: prices in the millions, volumes of
// 1e14) are cut to their cells: no figure covers a label or another figure, and none leaves the
// block's column, in every form of the block.
TEST(QuoteBlock, FiguresTooLongForTheirCellsAreCut) {
    CStock stock, index;
    SetIdentity(stock, kMarketShenZhen, "002766_0", kindSzA, "索菱股份", 7337288.0);
    SetIdentity(index, kMarketShangHai, "1A0001_1", kindShIndex, "上证指数", 1.0);
    for (CStock* s : {&stock, &index}) SetQuote(*s, 7337288.0, 0.5, 9.9e6, 0.5, 3.0e14, 9.0e14);
    CStockInfo& info = stock.GetStockInfo();
    for (float* level : {info.m_fBuyPrice, info.m_fSellPrice}) std::fill(level, level + 5, 7337288.0f);
    for (float* level : {info.m_fBuyVolume, info.m_fSellVolume}) std::fill(level, level + 5, 3.0e14f);
    CReportPainter p;
    const int left = 0, top = 40, width = 200;
    struct Form {
        const char* what;
        CStock* stock;
        bool wide;
    } forms[] = {{"stock", &stock, false}, {"stock wide", &stock, true}, {"index", &index, false}};
    for (const Form& form : forms) {
        RecordingCanvas rc;
        if (form.wide) p.DrawQuoteSummaryWide(rc, *form.stock, left, top, width);
        else p.DrawQuoteSummary(rc, *form.stock, left, top, width);
        std::vector<std::pair<Rect, std::string>> drawn;
        for (const auto* op : rc.OfKind(RecordingCanvas::kText)) {
            if (op->rect.top < top) continue;  // the caption above the block
            const Rect r = op->rect.Intersect(op->clip);
            if (r.IsEmpty()) continue;
            EXPECT_TRUE(Rect(left, top, left + width, top + 400).Contains(r)) << form.what << " " << op->text;
            drawn.emplace_back(r, op->text);
        }
        ASSERT_GT(drawn.size(), 20u) << form.what;
        for (size_t i = 0; i < drawn.size(); ++i)
            for (size_t j = i + 1; j < drawn.size(); ++j)
                EXPECT_FALSE(Overlap(drawn[i].first, drawn[j].first))
                    << form.what << ": \"" << drawn[i].second << "\" over \"" << drawn[j].second << "\"";
        // The figures are still drawn, ending where they always end.
        EXPECT_FALSE(rc.WithText("7337288").empty()) << form.what;
    }
}

// A share name too long for the caption stops before the code, cut at a whole character; a name
// that fits is drawn whole. Both the usual and the wider name offset.
TEST(QuoteBlock, LongNamesStopBeforeTheCode) {
    const char* names[] = {"浦发银行", "*ST长城电子科技股份", "A VERY LONG ENGLISH NAME", "中A国B银C行D工E商F", ""};
    for (int nameX : {30, 50}) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(nameX));
            CStock s;
            SetIdentity(s, kMarketShangHai, "600000_1", kindShA, name, 10);
            RecordingCanvas rc;
            DrawColumnCaption(rc, s.GetStockInfo(), 0, 40, nameX);
            const RecordingCanvas::Op* nameOp = TextAt(rc, nameX, 20);
            const RecordingCanvas::Op* codeOp = TextAt(rc, 100, 20);
            ASSERT_NE(codeOp, nullptr);
            ASSERT_NE(nameOp, nullptr);
            const std::string drawn = nameOp->text, full = name;
            EXPECT_EQ(full.compare(0, drawn.size(), drawn), 0) << "the head of the name";
            EXPECT_LT(nameX + rc.TextWidth(drawn, nameOp->font), 100) << "ends before the code";
            // No lead byte left without its second byte.
            for (size_t i = 0; i < drawn.size(); ++i) {
                const unsigned char b = static_cast<unsigned char>(drawn[i]);
                if (b >= 0x81 && b <= 0xFE) {
                    ASSERT_LT(++i, drawn.size()) << "half a character";
                }
            }
            if (rc.TextWidth(full, nameOp->font) < 100 - nameX - 4) {
                EXPECT_EQ(drawn, full);
            } else {
                EXPECT_LT(drawn.size(), full.size());
            }
        }
    }
}

// The market list's rows in the column's 200 px and a whole pane's 220 px: indexes of five digits
// and volumes of tens of millions are written whole, no text of a row covers another, and a name
// without room gives way, cut at a whole character.
TEST(ReportLists, MarketListRowsKeepTheirFiguresApart) {
    struct Row {
        const char* name;
        float close, volume;
        const char *price, *amount;
    } rows[] = {
        {"深证成指", 10512.34f, 2.5e8f, "10512.34", "2.50亿"}, {"上证50", 2600.1f, 5.0e7f, "2600.10", "5000.00万"},
        {"上证指数12", 3012.5f, 1.2e8f, "3012.50", "1.20亿"},  {"创业板指", 2100, 8.0e7f, "2100.00", "8000.00万"},
        {"上证指数", 3200, 9.5e5f, "3200.00", "95.00万"},
    };
    const int n = int(sizeof rows / sizeof rows[0]);
    ReportArray list;
    list.SetSize(n);
    for (int i = 0; i < n; ++i) {
        std::memset(&list[i], 0, sizeof(REPORT));
        std::strcpy(list[i].name, rows[i].name);
        list[i].time = At(10, 0);
        list[i].prevClose = rows[i].close - 10;
        list[i].close = rows[i].close;
        list[i].volume = rows[i].volume;
    }
    CReportPainter p;
    for (const Rect& r : {Rect(0, 0, 200, 200), Rect(0, 24, 220, 400)}) {
        RecordingCanvas rc;
        p.DrawIndexList(rc, list, nullptr, 0, 10, r);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(std::to_string(r.Width()) + " px, row " + std::to_string(i));
            std::vector<const RecordingCanvas::Op*> row;
            for (const auto* op : rc.OfKind(RecordingCanvas::kText))
                if (op->points[0].y == r.top + 24 + 16 * i) row.push_back(op);
            ASSERT_EQ(row.size(), 4u) << "time, name, price, volume";
            std::set<std::string> texts;
            for (size_t a = 0; a < row.size(); ++a) {
                texts.insert(row[a]->text);
                EXPECT_GE(row[a]->rect.left, r.left + 1) << row[a]->text;
                EXPECT_LE(row[a]->rect.right, r.right - 1) << row[a]->text;
                for (size_t b = a + 1; b < row.size(); ++b)
                    EXPECT_FALSE(Overlap(row[a]->rect, row[b]->rect)) << row[a]->text << " over " << row[b]->text;
            }
            EXPECT_EQ(texts.count(rows[i].price), 1u);
            EXPECT_EQ(texts.count(std::string(rows[i].amount) + "↑"), 1u);
            const auto name = std::find_if(row.begin(), row.end(), [](const auto* op) { return op->color == C(24); });
            ASSERT_NE(name, row.end());
            const std::string full = rows[i].name, drawn = (*name)->text;
            EXPECT_FALSE(drawn.empty());
            EXPECT_EQ(full.compare(0, drawn.size(), drawn), 0) << drawn;
        }
    }
}

// A whole pane narrower than a list's 220 px (several panes in a small window) keeps its list inside:
// every head and row, the volumes and directions included, within the pane.
TEST(ReportLists, WholePaneListsNarrowerThanAColumnStayInside) {
    CStock s;
    SetIdentity(s, kMarketShangHai, "600000_1", kindShA, "浦发银行", 10);
    MakeDay(s, 10);
    MakeTicks(s, 60, 10);
    ReportArray list;
    CReportPainter p;
    for (int width : {160, 200, 300}) {
        const Rect pane(0, 0, width, 300);
        for (int mode : {2, 3, 4}) {
            SCOPED_TRACE(std::to_string(width) + " px, mode " + std::to_string(mode));
            RecordingCanvas rc;
            if (mode == 2) p.DrawTickListPanel(rc, s, pane, -1);
            if (mode == 3) p.DrawMinuteTickPanel(rc, s, pane, -1);
            if (mode == 4) p.DrawIndexListPanel(rc, pane, list, -1, -1);
            int rows = 0;
            for (const auto* op : rc.OfKind(RecordingCanvas::kText)) {
                if (op->points[0].y < pane.top + 24) continue;  // the caption runs on past a narrow pane
                rows += op->points[0].y >= pane.top + 48 ? 1 : 0;
                EXPECT_LE(op->rect.right, pane.right) << op->text;
            }
            if (mode != 4) {
                EXPECT_GT(rows, 0);  // the market list reads the store's files: none here
            }
            for (const auto* op : rc.OfKind(RecordingCanvas::kFrame)) EXPECT_LE(op->rect.right, pane.right);
        }
    }
}

// The whole-pane trade and minute lists head their page with the name and the code as the column
// does: a long name stops before the code instead of running over it.
TEST(ReportLists, WholePaneCaptionKeepsTheNameBeforeTheCode) {
    CReportPainter p;
    const Rect pane(0, 0, 900, 400);
    for (const char* name : {"浦发银行", "*ST长城电子科技股份", "A VERY LONG ENGLISH NAME"}) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(std::string(name) + (mode == 2 ? " trades" : " minutes"));
            CStock s;
            SetIdentity(s, kMarketShangHai, "600000_1", kindShA, name, 10);
            MakeDay(s, 10, 30);
            MakeTicks(s, 30, 10);
            RecordingCanvas rc;
            if (mode == 2) p.DrawTickListPanel(rc, s, pane, -1);
            else p.DrawMinuteTickPanel(rc, s, pane, -1);
            const RecordingCanvas::Op* nameOp = TextAt(rc, 30, 3);
            ASSERT_NE(TextAt(rc, 100, 3), nullptr);
            ASSERT_NE(nameOp, nullptr);
            const std::string drawn = nameOp->text, full = s.GetStockInfo().GetStockName();
            EXPECT_EQ(full.compare(0, drawn.size(), drawn), 0) << "the head of the name";
            EXPECT_FALSE(drawn.empty());
            EXPECT_LT(nameOp->rect.right, 100) << "ends before the code";
        }
    }
}

// A new listing's first day (no price limit): low 10, high 40, close 12. The next day's levels
// from it: CDP 18.5, AH 48.5, NH 27, NL -3, AL -11.5. A level below 0 is no price a share trades
// at: the value panel leaves it blank, as the MIKE pane does.
TEST(ValuePanel, ALevelBelowZeroIsNotWrittenAsAPrice) {
    CStock s;
    SetIdentity(s, kMarketShangHai, "688001_1", kindShA, "新股", 10);
    CKData& day = s.GetKDataDay();
    const float bars[2][4] = {{10, 40, 10, 12}, {12, 13, 11, 12}};
    for (int k = 0; k < 2; ++k) {
        KDATA b;
        std::memset(&b, 0, sizeof b);
        b.date = DWORD(20240304 + k);
        b.time = At(15, 0) + 86400 * k;
        b.open = bars[k][0], b.high = bars[k][1], b.low = bars[k][2], b.close = bars[k][3];
        b.volume = 1000, b.amount = 1000 * 12 * 100;
        day.Add(b);
    }
    CReportPainter painter;
    RecordingCanvas rc;
    painter.DrawValuePanel(rc, Rect(800, 26, 1000, 600), s);
    int levels = 0;
    for (const auto* op : rc.OfKind(RecordingCanvas::kText)) {
        if (op->points[0].x != 800 + 2 + int(0.9 * 200)) continue;
        ++levels;
        EXPECT_EQ(op->text.find('-'), std::string::npos) << "a level drawn as the price " << op->text;
    }
    EXPECT_GE(levels, 2) << "the panel drew its levels";
}

// The index list, the market column and the value column read stored files as they paint, and so
// does the K-line chart's index overlay: a damaged one is said in the log once, not at every paint,
// and once more when it is damaged anew. The reads leave it byte for byte as it was, and a reply
// that comes later keeps it aside.
TEST(ReportLists, ADamagedFileReadAtEveryPaintIsSaidOnce) {
    chart_test::ChartWorld world;
    const CStockInfo share = world.WriteDays("600001", chart_test::Walk(40));
    world.WriteDays("1A0001", chart_test::Walk(40, 11), "上证指数", true);
    const std::string shanghai = JoinStorePath(world.Folder(), "hqdata\\shse.rpt");
    const std::string shareDay = JoinStorePath(world.Folder(), "hqdata\\sh\\day\\SH600001_1.day");
    const std::string indexDay = JoinStorePath(world.Folder(), "hqdata\\sh\\day\\SH1A0001_1.day");
    const std::string goodDays = store_test::ReadBytes(shareDay);
    const CSPDWordArray overlays = GetProfile().GetSecondIndicatorList(), shown = GetProfile().GetShownIndicators();
    struct Case {
        const char* what;
        std::string path;
        std::function<void(RecordingCanvas&)> paint;
    };
    CRealTime pane;
    CStockGraph graph;
    chart_test::RecordingHost host;
    graph.SetHost(&host);
    auto intraday = [&](int mode, int kind) {
        return [&pane, &share, mode, kind](RecordingCanvas& rc) {
            CanvasOwner owner(rc);
            pane.SetOwnerField(&owner);
            pane.SetDrawMode(mode, 0, kind);
            pane.Draw(&rc, Rect(0, 0, 1000, 600));
            pane.SetOwnerField(nullptr);
        };
    };
    const Case cases[] = {
        {"the whole-pane index list", shanghai, intraday(rtIndexList, reportTicks)},
        {"the market column", shanghai, intraday(rtChart, reportIndexList)},
        {"the value column", shareDay, intraday(rtChart, reportValue)},
        {"the K-line chart's index overlay", indexDay, [&](RecordingCanvas& rc) { graph.Draw(rc); }},
    };
    ASSERT_EQ(pane.SetStockIfChanged(share), 1);
    CSPDWordArray dj, volume;
    dj.Add(6);
    volume.Add(12);
    GetProfile().SetSecondIndicatorList(dj);
    GetProfile().SetShownIndicators(volume);
    ASSERT_EQ(graph.SetStock(share), 1);
    ASSERT_EQ(graph.LoadData(1), 1);
    graph.Layout(Rect(0, 0, 1000, 600));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string good = store_test::ReadBytes(c.path);
        for (const std::string& damage : {std::string(5, '\x7f'), std::string(9, '\x7f')}) {
            const std::string damaged = (good.empty() ? std::string(100, '\x7f') : good) + damage;
            store_test::WriteBytes(c.path, damaged);
            velmora_test::CapturedLog log;
            // The share's reload reads its day file too: said there, and no more at the paints.
            if (c.path == shareDay) {
                ASSERT_EQ(pane.LoadData(1), 1);
            }
            for (int paint = 0; paint < 6; ++paint) {
                RecordingCanvas rc(Rect(0, 0, 1000, 600));
                c.paint(rc);
            }
            int said = 0;
            for (const std::string& line : log.Lines()) said += line.find(c.path) != std::string::npos;
            EXPECT_EQ(said, 1) << "lines naming the file, of " << log.Lines().size();
            EXPECT_EQ(store_test::ReadBytes(c.path), damaged) << "a read changed the file";
        }
        if (good.empty()) velmora::RemoveFile(c.path.c_str());
        else store_test::WriteBytes(c.path, good);
    }
    // The reply that comes keeps the damaged file aside and takes its place.
    const std::string damaged = goodDays + std::string(3, '\x7f');
    store_test::WriteBytes(shareDay, damaged);
    EXPECT_EQ(GetDatabase().StoreDataFile(dataFileDay, shareDay.c_str(), goodDays.data(), int(goodDays.size())),
              int(goodDays.size()));
    EXPECT_EQ(store_test::ReadBytes(shareDay), goodDays);
    EXPECT_EQ(store_test::ReadBytes(shareDay + ".bad"), damaged);
    GetProfile().SetSecondIndicatorList(overlays);
    GetProfile().SetShownIndicators(shown);
    GetDatabase().SetStore(nullptr);
}

