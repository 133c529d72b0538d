/*
 * Tests CStockInfo and the containers around it, starting with resolving market and kind from a
 * code, through an optional lookup hook or a table of code ranges. Further tests cover names cut
 * to their fields, copies, and keeping a day series and latest quote current from incoming quotes.
 * Others check figures derived from the quote and base records, and price decimals. The last ones
 * cover deep copies inside CSPArray and the byte counts that CStockInfo, CStock and
 * CStockContainer report for what they hold.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/timestamp.h"
#include "store/container.h"
#include "store/stock.h"
#include "store/stockinfo.h"

namespace {

// One row of the range table: a code, with or without suffix, and the market and kind number
// expected when no market is given.
struct ResolveCase {
    const char* code;
    DWORD market;
    int kind;
};

class Resolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, CodeRangesGiveMarketAndKind) {
    const ResolveCase& c = GetParam();
    CStockInfo s;
    // kMarketUnknown leaves both market and kind to the resolution from the code.
    s.SetStockCode(kMarketUnknown, c.code);
    EXPECT_EQ(s.GetMarket(), c.market) << c.code;
    EXPECT_EQ(s.GetType(), c.kind) << c.code;
}

// Rows probe range ends: 004600 resolves to nothing while 004601 is Shenzhen kind 33, and 030000
// and 200000 fall just below the ranges that 030001 and 200001 open. Likewise 001000 goes to
// Shanghai kind 19 while 001001 is Shenzhen kind 35.
INSTANTIATE_TEST_SUITE_P(
    Table, Resolve,
    ::testing::Values(
        ResolveCase{"000001_0", kMarketShenZhen, 33}, ResolveCase{"000999", kMarketShenZhen, 33},
        ResolveCase{"000999_0", kMarketUnknown, 0},  // the suffix lies above the bound
        ResolveCase{"002001", kMarketShenZhen, 39}, ResolveCase{"002999", kMarketShenZhen, 39},
        ResolveCase{"200001", kMarketShenZhen, 34}, ResolveCase{"200999", kMarketShenZhen, 34},
        ResolveCase{"600000_1", kMarketShangHai, 17}, ResolveCase{"500001", kMarketShangHai, 17},
        ResolveCase{"900901", kMarketShangHai, 18}, ResolveCase{"001001", kMarketShenZhen, 35},
        ResolveCase{"001199", kMarketShenZhen, 35}, ResolveCase{"001200", kMarketShenZhen, 35},
        ResolveCase{"001899", kMarketShenZhen, 35}, ResolveCase{"001900", kMarketShenZhen, 35},
        ResolveCase{"001999", kMarketShenZhen, 35}, ResolveCase{"030001", kMarketShenZhen, 36},
        ResolveCase{"038999", kMarketShenZhen, 36}, ResolveCase{"003001", kMarketShenZhen, 38},
        ResolveCase{"009999", kMarketShenZhen, 38}, ResolveCase{"005001", kMarketShenZhen, 35},
        ResolveCase{"006999", kMarketShenZhen, 35}, ResolveCase{"004601", kMarketShenZhen, 33},
        ResolveCase{"004699", kMarketShenZhen, 33}, ResolveCase{"004600", kMarketUnknown, 0},
        ResolveCase{"008001", kMarketShenZhen, 38}, ResolveCase{"001000", kMarketShangHai, 19},
        ResolveCase{"110001", kMarketShangHai, 19}, ResolveCase{"120001", kMarketShangHai, 19},
        ResolveCase{"310001", kMarketShangHai, 19}, ResolveCase{"580001", kMarketShangHai, 20},
        ResolveCase{"710001", kMarketShangHai, 22}, ResolveCase{"711001", kMarketShangHai, 22},
        ResolveCase{"730001", kMarketShangHai, 22}, ResolveCase{"737001", kMarketShangHai, 22},
        ResolveCase{"201001", kMarketShangHai, 19}, ResolveCase{"129001", kMarketShangHai, 19},
        ResolveCase{"100001", kMarketShangHai, 19}, ResolveCase{"700001", kMarketShangHai, 22},
        ResolveCase{"701001", kMarketShangHai, 22}, ResolveCase{"720001", kMarketShangHai, 21},
        ResolveCase{"735001", kMarketShangHai, 22}, ResolveCase{"999999", kMarketUnknown, 0},
        ResolveCase{"030000", kMarketUnknown, 0}, ResolveCase{"200000", kMarketUnknown, 0}));

// Lookup hook for the test: a known code fills market and kind and returns true, while an unknown
// one returns false. Kind 0 means known without a kind.
bool FakeList(const char* code, DWORD* market, int* kind) {
    if (std::strcmp(code, "600000_1") == 0) {
        *market = kMarketShangHai;
        *kind = 16;
        return true;
    }
    if (std::strcmp(code, "000002_0") == 0) {  // known, but without a kind
        *market = kMarketShenZhen;
        *kind = 0;
        return true;
    }
    return false;
}

TEST(StockIdentity, ListFirstAndKnownKindsKept) {
    // The hook is global, so it is reset to null at the end and later tests resolve through the
    // table alone.
    SetStockLookup(FakeList);
    CStockInfo s;
    s.SetStockCode(kMarketUnknown, "600000_1");
    EXPECT_EQ(s.GetType(), 16) << "the stock list wins over the table";
    s.SetStockCode(kMarketUnknown, "000002_0");
    EXPECT_EQ(s.GetType(), 33) << "a list entry without a kind falls back to the table";
    SetStockLookup(nullptr);

    CStockInfo b;
    // With code x, setting kind 18 alone yields Shanghai, so the kind can decide the market.
    b.SetStockCode(kMarketUnknown, "x");
    b.SetType(18);
    EXPECT_EQ(b.GetMarket(), kMarketShangHai);
    b.SetStockCode(kMarketUnknown, "600000_1");
    b.SetType(18);
    // Resolving again leaves the set kind 18, although the table gives 600000_1 kind 17.
    b.ResolveMarketAndKind();
    EXPECT_EQ(b.GetType(), 18) << "a kind already set is kept";
    // An empty code resets the market to unknown and the kind to 0.
    b.SetStockCode(kMarketUnknown, "");
    EXPECT_EQ(b.GetMarket(), kMarketUnknown);
    EXPECT_EQ(b.GetType(), 0);
}

TEST(StockIdentity, EqualityAndCodeChanges) {
    CStockInfo s;
    EXPECT_TRUE(s.SetStockCode(kMarketShangHai, "600000_1"));
    s.SetStockName("浦发银行");
    EXPECT_TRUE(s.IsEqualTo(kMarketShangHai, "600000_1"));
    // Unknown, 0 and kMarketChina compare equal to any market; only a different concrete market
    // fails.
    EXPECT_TRUE(s.IsEqualTo(kMarketUnknown, "600000_1"));
    EXPECT_TRUE(s.IsEqualTo(0, "600000_1"));
    EXPECT_TRUE(s.IsEqualTo(kMarketChina, "600000_1"));
    EXPECT_FALSE(s.IsEqualTo(kMarketShenZhen, "600000_1"));
    EXPECT_FALSE(s.IsEqualTo(kMarketShangHai, "600001_1"));
    EXPECT_STREQ(s.GetPlainCode(), "600000");

    // The same stock keeps what it holds; another one starts empty.
    s.m_fClose = 12;
    // The same code with another market is the same stock: the market changes and the held close
    // of 12 stays.
    EXPECT_TRUE(s.SetStockCode(kMarketChina, "600000_1"));
    EXPECT_EQ(s.GetMarket(), kMarketChina);
    EXPECT_EQ(s.m_fClose, 12.f);
    // A code that fails to set still resets the stock: the close and the name are cleared.
    EXPECT_FALSE(s.SetStockCode(kMarketShangHai, "60000"));
    EXPECT_EQ(s.m_fClose, 0.f);
    EXPECT_STREQ(s.GetStockName(), "");
    // A 19-character code is kept to its first 15, with neither market recognised.
    s.SetStockCode(kMarketUnknown, "1234567890123456789");
    EXPECT_EQ(std::strlen(s.GetStockCode()), 15u);
    EXPECT_TRUE(s.IsShangHai() == false && s.IsShenZhen() == false);
}

TEST(StockIdentity, NamesAreCutOnCharacterBoundaries) {
    CStockInfo s;
    s.SetStockName("abc中文中文中文中文");  // 3 + 16 bytes: the 15-byte cut falls inside a character
    EXPECT_EQ(std::string(s.GetStockName()), "abc中文中文中文");
    s.SetStockName("中文中文中文中文中文");
    // Ten two-byte characters are 20 bytes; the cut keeps seven, 14 bytes, rather than splitting
    // the eighth.
    EXPECT_EQ(std::strlen(s.GetStockName()), 14u);
    s.SetStockShortName("abcdefghijklmnopqrstuvwxyz01234中");
    // The short name keeps its 31 ASCII characters and drops the trailing character that would not
    // fit whole.
    EXPECT_EQ(std::string(s.GetStockShortName()), "abcdefghijklmnopqrstuvwxyz01234");
}

TEST(StockIdentity, ClearDefaultsAndCopies) {
    CStockInfo s;
    EXPECT_EQ(s.GetMarket(), kMarketUnknown);
    // A fresh stock starts with these exchange rates and with beta marked as not computed rather
    // than zero.
    EXPECT_FLOAT_EQ(s.m_fRate1, 8.27f);
    EXPECT_FLOAT_EQ(s.m_fRate2, 1.06f);
    EXPECT_EQ(double(s.m_fBeta), kNotComputed);
    EXPECT_EQ(s.m_kdata.GetKType(), ktypeDay);
    double v = -1;
    EXPECT_FALSE(s.GetSharpeIndex(&v)) << "statistics never loaded";

    s.SetStockCode(kMarketShangHai, "600000_1");
    KDATA b;
    std::memset(&b, 0, sizeof b);
    b.date = 20101228;
    b.close = 10;
    s.m_kdata.Add(b);
    CStockInfo t;
    t = s;
    // Self-assignment must leave the stock intact.
    t = t;
    EXPECT_STREQ(t.GetStockCode(), "600000_1");
    ASSERT_EQ(t.m_kdata.GetSize(), 1);
    t.m_kdata[0].close = 99;
    // The bar series is copied, not shared: changing the copy's bar leaves the source at 10.
    EXPECT_EQ(s.m_kdata[0].close, 10.f);
}

int32_t Time(int y, int mo, int d, int h, int mi) { return CTimeStamp(y, mo, d, h, mi, 0).GetTime(); }

REPORT Quote(int32_t time, float close) {
    REPORT q;
    std::memset(&q, 0, sizeof q);
    q.market = kMarketShangHai;
    std::memcpy(q.code, "600000_1", 8);
    std::memcpy(q.name, "浦发银行测试名称", 16);  // filled to the end, no NUL
    q.time = time;
    q.open = q.high = q.low = q.close = close;
    q.volume = 100;
    q.buyVolume[0] = 5;
    return q;
}

TEST(StockSnapshot, QuotesUpdateTheDaySeriesInOrder) {
    CStockInfo s;
    REPORT q = Quote(Time(2010, 12, 28, 10, 0), 10);
    q.prevClose = 9.5f;
    // The first quote sets the code, table kind 17, the last close from prevClose, the order book
    // and the date, and opens one day bar.
    ASSERT_TRUE(UpdateStockInfoByReport(&s, &q));
    EXPECT_STREQ(s.GetStockCode(), "600000_1");
    EXPECT_EQ(s.GetType(), 17);
    // The 16-byte name without a NUL is kept within its field, cut to 14 bytes on a character
    // boundary.
    EXPECT_EQ(std::strlen(s.GetStockName()), 14u);
    EXPECT_EQ(s.m_fLastClose, 9.5f);
    EXPECT_EQ(s.m_fBuyVolume[0], 5.f);
    EXPECT_EQ(s.m_dwDate, 20101228u);
    ASSERT_EQ(s.m_kdata.GetSize(), 1);

    q = Quote(Time(2010, 12, 28, 14, 0), 11);  // same day: replaces; no previous close: kept
    UpdateStockInfoByReport(&s, &q);
    ASSERT_EQ(s.m_kdata.GetSize(), 1);
    EXPECT_EQ(s.m_kdata[0].close, 11.f);
    EXPECT_EQ(s.m_fLastClose, 9.5f);

    q = Quote(Time(2010, 12, 29, 10, 0), 12);
    UpdateStockInfoByReport(&s, &q);
    // A quote on a new day appends a second bar.
    ASSERT_EQ(s.m_kdata.GetSize(), 2);

    q = Quote(Time(2010, 12, 27, 10, 0), 8);  // a stale quote never breaks the date order
    UpdateStockInfoByReport(&s, &q);
    ASSERT_EQ(s.m_kdata.GetSize(), 2);
    EXPECT_EQ(s.m_kdata[0].date, 20101228u);
    EXPECT_EQ(s.m_kdata[1].date, 20101229u);
    // The stale quote still becomes the latest report even though its bar is not inserted.
    EXPECT_EQ(s.GetLatestReport().close, 8.f);

    REPORT sz = Quote(Time(2010, 12, 28, 10, 0), 10);
    sz.market = kMarketShenZhen;
    // A bare six-digit code with market Shenzhen resolves to kind 33.
    std::memcpy(sz.code, "123456\0\0\0", 10);
    CStockInfo t;
    UpdateStockInfoByReport(&t, &sz);
    EXPECT_EQ(t.GetType(), 33);
    // A null quote is refused.
    EXPECT_FALSE(UpdateStockInfoByReport(&t, nullptr));

    // Taking the quote from the bar of the 29th gives close 12, with the last close taken from the
    // 28th bar's close of 11.
    EXPECT_TRUE(s.SetQuoteFromBar(20101229));
    EXPECT_EQ(s.m_fClose, 12.f);
    EXPECT_EQ(s.m_fLastClose, 11.f);
    // −1 is accepted as a date too.
    EXPECT_TRUE(s.SetQuoteFromBar(-1));
    EXPECT_TRUE(s.SetQuoteFromBar(20101228));
    EXPECT_EQ(s.m_fLastClose, 11.f) << "the first bar uses its own open";
    // A date without a bar fails and zeroes the close.
    EXPECT_FALSE(s.SetQuoteFromBar(20101230));
    EXPECT_EQ(s.m_fClose, 0.f);
}

TEST(StockFigures, DerivedFromQuoteAndBaseFigures) {
    CStockInfo s;
    s.SetStockCode(kMarketShangHai, "600000_1");
    BASEDATA r;
    std::memset(&r, 0, sizeof r);
    r.reportDate = 20100630;
    r.reportKind = 2;
    r.figures[baseEarningsPerShare - 1] = 0.25f;
    r.figures[baseTotalShares - 1] = 1000;
    r.figures[baseSharesA - 1] = 400;
    r.figures[baseMainIncome - 1] = 500;
    r.figures[baseNetAssetPerShare - 1] = 4;
    r.yieldAverage = 13;
    r.yieldDeviation = 20;
    BASEDATA older = r;
    older.reportDate = 20091231;
    older.reportKind = 4;
    s.m_basedata.Add(older);
    s.m_basedata.Add(r);
    EXPECT_FALSE(CStockInfo().SetBaseFromRecords(20101231));
    // The latest report on or before the given date wins. So 20101231 picks the June report (kind
    // 2), and 20100101 picks the December one (kind 4).
    ASSERT_TRUE(s.SetBaseFromRecords(20101231));
    EXPECT_EQ(s.m_nReportKind, 2);
    ASSERT_TRUE(s.SetBaseFromRecords(20100101));
    EXPECT_EQ(s.m_nReportKind, 4) << "the latest report not after the date";
    // Back to the June report for the figures below.
    s.SetBaseFromRecords(20101231);

    s.m_fClose = 10;
    double v = 0;
    ASSERT_TRUE(s.GetPE(&v));
    // With close 10 and earnings 0.25 the expected 20 is 10 / (0.25 × 2); the main income ratio
    // below likewise uses 2 × 500. So the expectations double the June report's figures.
    EXPECT_DOUBLE_EQ(v, 20);
    ASSERT_TRUE(s.GetPMainIncome(&v));
    EXPECT_DOUBLE_EQ(v, 10.0 * 1000 / (2 * 500));
    EXPECT_FALSE(s.GetPNetCash(&v)) << "no net cash figure";
    ASSERT_TRUE(s.GetPNetAsset(&v));
    // Price over net asset per share: 10 / 4 = 2.5.
    EXPECT_DOUBLE_EQ(v, 2.5);
    ASSERT_TRUE(s.GetRatioCurrency(&v));
    // A shares over total shares: 400 / 1000 = 40 percent. A volume of 20 then turns over 20 / 400
    // = 5 percent.
    EXPECT_DOUBLE_EQ(v, 40);
    ASSERT_TRUE(s.GetRatioChangeHand(&v, 20));
    EXPECT_DOUBLE_EQ(v, 5);
    ASSERT_TRUE(s.GetMarketValue(&v));
    // Close times total shares: 10 × 1000 = 10000; with no B shares the B value fails.
    EXPECT_DOUBLE_EQ(v, 10000);
    ASSERT_TRUE(s.GetMarketValueA(&v));
    EXPECT_FALSE(s.GetMarketValueB(&v));
    ASSERT_TRUE(s.GetSharpeIndex(&v));
    EXPECT_DOUBLE_EQ(v, 50);

    double diff = 0;
    EXPECT_FALSE(s.GetSellBuyRatio(&v, &diff)) << "an empty book has no ratio";
    s.m_fBuyVolume[0] = 100.7f;
    s.m_fSellVolume[0] = 50.2f;
    ASSERT_TRUE(s.GetSellBuyRatio(&v, &diff));
    // Volumes 100.7 and 50.2 behave as 100 and 50: the difference is exactly 50 and the ratio is
    // (100 − 50) / 150 × 100 = 33.3.
    EXPECT_NEAR(v, 100.0 / 3, 1e-9);
    EXPECT_EQ(diff, 50);

    s.m_fLastClose = 8;
    s.m_fHigh = 10.5f;
    s.m_fLow = 9;
    s.m_dwDate = 20101228;
    ASSERT_TRUE(s.GetDiffPercent(&v, 20101228, 1));
    // Against last close 8: the change is (10 − 8) / 8 = 25 percent, the range (10.5 − 9) / 8 =
    // 18.75 percent, and the difference 2.
    EXPECT_DOUBLE_EQ(v, 25);
    ASSERT_TRUE(s.GetScope(&v, 20101228, 1));
    EXPECT_DOUBLE_EQ(v, 1.5 * 100 / 8);
    ASSERT_TRUE(s.GetDiff(&v, 20101228, 1));
    EXPECT_DOUBLE_EQ(v, 2);

    s.m_fVolume = 10;
    s.m_fAmount = 98;
    s.m_fOpen = 9.5f;
    ASSERT_TRUE(s.GetAveragePrice(&v));
    // Amount over volume: 98 / 10 = 9.8.
    EXPECT_NEAR(v, 9.8, 1e-6);

    s.SetType(kindShIndex);
    // As an index kind, the price and per-share figures are refused.
    EXPECT_FALSE(s.GetAveragePrice(&v));
    EXPECT_FALSE(s.GetPE(&v));
    EXPECT_FALSE(s.GetShareCurrency(&v));
}

// The last quote and the base figures' texts: all zero until written, copied whole and apart,
// gone with a clear, and a copy from a stock without them drops the target's.
TEST(StockSnapshot, LastQuoteAndBaseTextsCopyAndClear) {
    CStockInfo s;
    EXPECT_EQ(s.GetLatestReport().close, 0.f);
    EXPECT_EQ(s.GetLatestReport().code[0], 0);
    // A fresh stock holds no latest quote and no base texts, and reads them as zero and empty.
    EXPECT_STREQ(s.GetTextField(), "");
    EXPECT_STREQ(s.GetBaseText1(), "");

    BASEDATA r;
    std::memset(&r, 0, sizeof r);
    r.reportDate = 20100630;
    std::memset(r.text1, 'a', sizeof r.text1);  // filled to the end: cut to 31 characters
    std::memcpy(r.text2, "second", 6);
    s.m_basedata.Add(r);
    ASSERT_TRUE(s.SetBaseFromRecords(20101231));
    EXPECT_EQ(std::string(s.GetBaseText1()), std::string(31, 'a'));
    EXPECT_STREQ(s.GetBaseText2(), "second");
    REPORT q;
    std::memset(&q, 0, sizeof q);
    q.close = 7;
    s.SetLatestReport(q);

    CStockInfo t;
    t = s;
    q.close = 9;
    t.SetLatestReport(q);
    EXPECT_EQ(s.GetLatestReport().close, 7.f) << "the copy has its own";
    EXPECT_EQ(t.GetLatestReport().close, 9.f);
    EXPECT_STREQ(t.GetBaseText2(), "second");
    CStockInfo copied(t);
    // Copy construction takes the latest quote just as assignment does.
    EXPECT_EQ(copied.GetLatestReport().close, 9.f);

    // Records without texts leave none, and clear the ones a stock had.
    CStockInfo bare;
    std::memset(r.text1, 0, sizeof r.text1);
    std::memset(r.text2, 0, sizeof r.text2);
    bare.m_basedata.Add(r);
    ASSERT_TRUE(bare.SetBaseFromRecords(20101231));
    EXPECT_STREQ(bare.GetBaseText1(), "");
    t.m_basedata.RemoveAll();
    t.m_basedata.Add(r);
    ASSERT_TRUE(t.SetBaseFromRecords(20101231));
    EXPECT_STREQ(t.GetBaseText1(), "");
    EXPECT_STREQ(t.GetBaseText2(), "");
    // Base records touch only the texts; the latest quote remains.
    EXPECT_EQ(t.GetLatestReport().close, 9.f);

    t = bare;
    // Assigning from a stock without a latest quote drops the target's.
    EXPECT_EQ(t.GetLatestReport().close, 0.f);
    s.Clear();
    EXPECT_EQ(s.GetLatestReport().close, 0.f);
    // Clear drops the latest quote and the texts.
    EXPECT_STREQ(s.GetBaseText2(), "");
}

TEST(StockFigures, PriceDecimals) {
    CStockInfo s;
    s.SetStockCode(kMarketShangHai, "600000_1");
    // Two decimals by default. A name beginning with the characters shown, or kinds 18, 20 and 36,
    // give three.
    EXPECT_EQ(s.GetPriceDecimals(), 2);
    s.SetStockName("基金金泰");
    EXPECT_EQ(s.GetPriceDecimals(), 3);
    s.SetStockName("浦发银行");
    for (int kind : {18, 20, 36}) {
        s.SetType(kind);
        EXPECT_EQ(s.GetPriceDecimals(), 3) << kind;
    }
}

}  // namespace

namespace {

TEST(StockArray, StocksCopyDeeplyThroughTheObjectArray) {
    CSPArray<CStockInfo> stocks;
    CStockInfo s;
    s.SetStockCode(kMarketShangHai, "600000_1");
    KDATA b;
    std::memset(&b, 0, sizeof b);
    b.date = 20101228;
    s.m_kdata.Add(b);
    for (int i = 0; i < 20; ++i) stocks.Add(s);  // grows several times, moving the stocks
    stocks.InsertAt(3, stocks[0], 2);
    stocks.RemoveAt(0, 5);
    // 20 added, 2 inserted at index 3, and 5 removed from the front leave 17.
    ASSERT_EQ(stocks.GetSize(), 17);
    stocks[0].m_kdata[0].date = 1;
    // Each slot holds its own copy of the series, even after the moves of growth.
    EXPECT_EQ(stocks[1].m_kdata[0].date, 20101228u);
    EXPECT_STREQ(stocks[16].GetStockCode(), "600000_1");
    CSPArray<CStockInfo> copy(stocks);
    stocks.RemoveAll();
    // The copied array keeps its stocks after the source is emptied.
    EXPECT_EQ(copy[5].m_kdata.GetSize(), 1);
}

}  // namespace

namespace {

// What a stock, an entry and the code table hold is counted by records present, never by the room
// an array keeps for growth, and a last quote counts once it came.
TEST(HeldBytes, RecordsPresentAreCountedNotSpareRoom) {
    KDATA bar;
    std::memset(&bar, 0, sizeof bar);
    MINUTE minute;
    std::memset(&minute, 0, sizeof minute);

    CStockInfo info;
    info.SetStockCode(kMarketShangHai, "600000");
    const size_t bare = info.GetHeldBytes();
    // A stock with no records counts only its own size.
    EXPECT_EQ(bare, sizeof(CStockInfo));
    info.m_kdata.SetSize(0, 500);  // room for 500 bars, none held
    for (int i = 0; i < 3; ++i) info.m_kdata.Add(bar);
    ASSERT_GT(info.m_kdata.GetCapacity(), 3);
    info.m_minute.Add(minute);
    // The three bars and one minute count; the 500-bar reserve does not.
    EXPECT_EQ(info.GetHeldBytes(), bare + 3 * sizeof(KDATA) + sizeof(MINUTE));
    REPORT quote;
    std::memset(&quote, 0, sizeof quote);
    info.SetLatestReport(quote);
    // A latest quote adds at least its record size.
    EXPECT_GE(info.GetHeldBytes(), bare + 3 * sizeof(KDATA) + sizeof(MINUTE) + sizeof(REPORT));

    CStock stock;
    const size_t empty = stock.GetHeldBytes();
    stock.GetKDataDay().SetSize(0, 1000);
    for (int i = 0; i < 7; ++i) stock.GetKDataDay().Add(bar);
    stock.GetKDataWeek().Add(bar);
    stock.GetMinute().Add(minute);
    stock.GetMinute().Add(minute);
    stock.GetReport().Add(quote);
    ASSERT_TRUE(stock.AllocBaseText(99));
    // Seven day bars and one week bar make 8 bars, and base text asked for at 99 counts 100 bytes.
    EXPECT_EQ(stock.GetHeldBytes(), empty + 8 * sizeof(KDATA) + 2 * sizeof(MINUTE) + sizeof(REPORT) + 100);
    stock.Clear();
    // Clear returns the count to the empty stock's.
    EXPECT_EQ(stock.GetHeldBytes(), empty);

    CStockContainer table;
    // An empty table holds nothing; a filled one counts the sum of each entry's held bytes.
    EXPECT_EQ(table.GetHeldBytes(), 0u);
    CStockInfo plain;
    plain.SetStockCode(kMarketShenZhen, "000001");
    table.Add(plain);
    table.Add(info);
    EXPECT_EQ(table.GetHeldBytes(), plain.GetHeldBytes() + info.GetHeldBytes());
}

}  // namespace
