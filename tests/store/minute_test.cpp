/*
 * Exercises the minute and quote arrays: cleaning up a day's minutes, turning cumulative minute
 * records into five-minute, fifteen-minute and day bars, and deriving volume direction, price
 * changes and price-volume rows from them. It also covers the quote array's own clean-up and order
 * book statistics, and bars built from a single quote. The helpers above the tests build zeroed
 * records for one Shanghai code, so each test sets only what it checks. Minute volumes and amounts
 * are running totals for the day, so most expected volumes are differences between neighbouring
 * minutes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "base/timestamp.h"
#include "store/kdata.h"
#include "store/recarrays.h"

namespace {

// Seconds default to zero; the result is the same time number the records' time fields are
// assigned, so expectations compare it directly.
int32_t Time(int y, int mo, int d, int h, int mi, int s = 0) { return CTimeStamp(y, mo, d, h, mi, s).GetTime(); }

DWORD Stamp(int y, int mo, int d, int h, int mi) {
    // Packs a minute the way minute bars are dated here: years since 1990, then month, day, hour
    // and minute at two digits each. So 2010-12-28 09:35 gives 20·10^8 + 12·10^6 + 28·10^4 + 9·100
    // + 35 = 2012280935. Day bars use yyyymmdd instead, as the day bar test shows.
    return DWORD(y - 1990) * 100000000u + DWORD(mo) * 1000000u + DWORD(d) * 10000u + DWORD(h) * 100u + DWORD(mi);
}

MINUTE Minute(int32_t time, float price, float volume, float amount = 0, DWORD period = 1) {
    MINUTE m;
    // Zeroing first leaves every field not set below at 0, so no stray bytes reach the checks.
    std::memset(&m, 0, sizeof m);
    m.period = period;
    m.market = kMarketShangHai;
    std::strcpy(m.code, "600000_1");
    m.time = time;
    m.price = price;
    m.volume = volume;
    m.amount = amount;
    // High and low equal the price, so a minute has no range unless a test widens it. Period 1
    // marks a plain one-minute record, while a larger period marks a record that already is a bar.
    m.high = price;
    m.low = price;
    return m;
}

REPORT Quote(int32_t time, float close, float volume) {
    REPORT q;
    std::memset(&q, 0, sizeof q);
    // Open, high, low and the order book stay zero unless a test sets them.
    q.market = kMarketShangHai;
    std::strcpy(q.code, "600000_1");
    q.time = time;
    q.close = close;
    q.volume = volume;
    return q;
}

// Of the ten records only three survive. The second 09:31, the day before, the zero price, the
// zero volume, the noon break, 15:02 past the margin and the record at time 0 are all dropped.
TEST(MinuteCleanUp, KeepsUsableMinutesOfTheLastDay) {
    // 2010-12-28 is a Tuesday.
    MinuteArray a;
    a.Add(Minute(Time(2010, 12, 28, 9, 31), 10, 100));
    a.Add(Minute(Time(2010, 12, 28, 9, 31), 11, 100));        // same time: the earlier one stays
    a.Add(Minute(Time(2010, 12, 27, 10, 0), 10, 100));        // the day before
    a.Add(Minute(Time(2010, 12, 28, 10, 0), 0, 100));         // no price
    a.Add(Minute(Time(2010, 12, 28, 10, 1), 10, 0));          // no volume
    a.Add(Minute(Time(2010, 12, 28, 12, 0), 10, 100));        // midday break
    a.Add(Minute(Time(2010, 12, 28, 10, 2), 10, 200));
    a.Add(Minute(Time(2010, 12, 28, 15, 0, 59), 10, 300));    // inside the 60 s margin
    a.Add(Minute(Time(2010, 12, 28, 15, 2), 10, 300));        // after it
    a.Add(Minute(0, 10, 100));
    a.Sort();
    a.CleanUp();
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0].time, Time(2010, 12, 28, 9, 31));
    EXPECT_EQ(a[0].price, 10.f);
    EXPECT_EQ(a[1].time, Time(2010, 12, 28, 10, 2));
    EXPECT_EQ(a[2].time, Time(2010, 12, 28, 15, 0, 59));
    // GetData reads past the size into the buffer, showing that the freed slots hold zeros, not
    // the old records.
    EXPECT_EQ(a.GetData()[3].time, 0) << "removed slots are cleared";
}

TEST(MinuteBars, FiveMinuteBarsFromCumulativeFigures) {
    MinuteArray a;
    for (int k = 0; k <= 11; ++k) {
        // Cumulative: the opening minute carries the auction, every later minute adds 100 and 1000.
        MINUTE m = Minute(Time(2010, 12, 28, 9, 30 + k), 10.0f + 0.1f * k, 1000.0f + 100 * k, 10000.0f + 1000 * k);
        // Only the opening minute gets a range wider than its price, and the first bar's high and
        // low must carry it.
        if (k == 0) {
            m.high = 10.5f;
            m.low = 9.5f;
        }
        a.Add(m);
    }
    CKData k;
    // Four bars: 09:30 alone, 09:31–09:35, 09:36–09:40, and 09:41 by itself. The 09:35 bar's
    // volume is 1500 − 1000 = 500 and its amount 15000 − 10000 = 5000. Its open is the 09:31 price
    // 10.1 and its close the 09:35 price 10.5.
    ASSERT_EQ(a.BuildKData(k), 4);
    EXPECT_EQ(k.GetKType(), ktypeMin5);
    EXPECT_EQ(k[0].date, Stamp(2010, 12, 28, 9, 30)) << "the opening minute forms its own bar";
    EXPECT_EQ(k[0].high, 10.5f);
    EXPECT_EQ(k[0].low, 9.5f);
    // The opening bar's volume is the first running total itself, 1000, since nothing precedes it.
    EXPECT_EQ(k[0].volume, 1000.f);
    EXPECT_EQ(k[1].date, Stamp(2010, 12, 28, 9, 35));
    EXPECT_FLOAT_EQ(k[1].open, 10.1f);
    EXPECT_FLOAT_EQ(k[1].close, 10.5f);
    EXPECT_FLOAT_EQ(k[1].low, 10.1f);
    EXPECT_EQ(k[1].volume, 500.f);
    EXPECT_EQ(k[1].amount, 5000.f);
    EXPECT_EQ(k[2].date, Stamp(2010, 12, 28, 9, 40));
    EXPECT_EQ(k[2].volume, 500.f);
    // 09:41 is still running: shown as the bar that closes at 09:45.
    EXPECT_EQ(k[3].date, Stamp(2010, 12, 28, 9, 45));
    EXPECT_EQ(k[3].time, Time(2010, 12, 28, 9, 45));
    EXPECT_EQ(k[3].volume, 100.f);

    // Records that already are bars become one bar each.
    MinuteArray bars;
    // Period 15 makes the record a finished fifteen-minute bar, so the result type follows the
    // period instead of five minutes.
    MINUTE m = Minute(Time(2010, 12, 28, 10, 0), 12, 500, 6000, 15);
    m.high = 13;
    m.low = 8;
    bars.Add(m);
    ASSERT_EQ(bars.BuildKData(k), 1);
    EXPECT_EQ(k.GetKType(), ktypeMin15);
    EXPECT_EQ(k[0].date, Stamp(2010, 12, 28, 10, 0));
    EXPECT_EQ(k[0].open, 11.f);
    EXPECT_EQ(k[0].volume, 500.f);

    MinuteArray none;
    // k still held the fifteen-minute bar; an empty array yields 0 and leaves k empty.
    EXPECT_EQ(none.BuildKData(k), 0);
    EXPECT_EQ(k.GetSize(), 0);
}

TEST(MinuteBars, TodaysDayBar) {
    ReportArray quotes;
    REPORT q = Quote(Time(2010, 12, 28, 9, 25), 10, 50);
    q.open = 10;
    q.high = 10.2f;
    q.low = 9.9f;
    q.prevClose = 9.8f;
    quotes.Add(q);
    MinuteArray a;
    a.Add(Minute(Time(2010, 12, 28, 9, 30), 10.3f, 1000, 10000));
    CKData k;
    // The bar joins the pre-open quote and the minute. Open 10 and low 9.9 come from the quote,
    // and high is the larger of 10.2 and 10.3. Close and volume come from the last minute's price
    // and running total.
    ASSERT_EQ(a.BuildDayBar(k, quotes), 1);
    EXPECT_EQ(k.GetKType(), ktypeDay);
    EXPECT_EQ(k[0].date, 20101228u);
    EXPECT_EQ(k[0].open, 10.f);
    EXPECT_EQ(k[0].high, 10.3f);
    EXPECT_EQ(k[0].low, 9.9f);
    EXPECT_EQ(k[0].close, 10.3f);
    EXPECT_EQ(k[0].volume, 1000.f);

    // A quote from before the open has no prices: the first minute gives them, so that the bar
    // is never dropped by a merge for a zero low.
    a.Add(Minute(Time(2010, 12, 28, 9, 31), 9.7f, 1100, 11000));
    // With the quote's open, high and low zeroed, the minutes supply them: open 10.3 from the
    // first, low 9.7 and high 10.3 across both.
    quotes[0].open = quotes[0].high = quotes[0].low = 0;
    CKData k2;
    ASSERT_EQ(a.BuildDayBar(k2, quotes), 1);
    EXPECT_EQ(k2[0].open, 10.3f);
    EXPECT_EQ(k2[0].low, 9.7f);
    EXPECT_EQ(k2[0].high, 10.3f);
    CKData day;
    day.Add(k[0]);
    day[0].date = 20101227;
    // The bar dated the 27th goes in first, so the built bar, dated the 28th, follows it in date
    // order when merged.
    EXPECT_EQ(day.Merge(&k2), 1);

    ReportArray noQuote;
    CKData k3;
    // Without quotes the minutes alone give the bar: open from the first, close from the last.
    ASSERT_EQ(a.BuildDayBar(k3, noQuote), 1);
    EXPECT_EQ(k3[0].open, 10.3f);
    EXPECT_EQ(k3[0].close, 9.7f);
    MinuteArray none;
    // Quotes alone are not enough: an array with no minutes builds nothing.
    EXPECT_EQ(none.BuildDayBar(k3, quotes), 0) << "no minutes: no bar";
}

TEST(MinuteFigures, VolumesChangesAndDistribution) {
    MinuteArray a;
    const float prices[] = {10, 10.1f, 10.1f, 10, 10};
    const float volumes[] = {100, 150, 170, 200, 260};
    for (int i = 0; i < 5; ++i) a.Add(Minute(Time(2010, 12, 28, 10, i), prices[i], volumes[i]));
    double last = 0, outer = 0, inner = 0;
    // Running totals 100, 150, 170, 200, 260 give minute volumes 50, 20, 30, 60 after the first.
    // 10→10.1 is a rise (50 outer), the unchanged 10.1 stays outer (20), 10.1→10 is a fall (30
    // inner) and the unchanged 10 stays inner (60). The first minute's 100 goes to neither.
    EXPECT_TRUE(a.GetOuterInnerVolume(&last, &outer, &inner));
    EXPECT_EQ(last, 260);
    EXPECT_EQ(outer, 50 + 20);  // an unchanged price keeps the last direction
    EXPECT_EQ(inner, 30 + 60);

    double sum = 0;
    // The expectations fit a window counted from the first minute: over four minutes
    // 10→10.1→10.1→10 cancels to 0, while over two it rises by 0.1.
    EXPECT_TRUE(a.SumPriceChanges(&sum, 4));
    EXPECT_NEAR(sum, 0, 1e-6);
    EXPECT_TRUE(a.SumPriceChanges(&sum, 2));
    EXPECT_NEAR(sum, 0.1, 1e-6);

    CSPDWordArray p, v;
    DWORD most = 0;
    // Prices become keys at a thousand per unit, 10 → 10000 and 10.1 → 10100. The 10.00 row takes
    // the first minute's 100 plus 30 and 60, and the 10.10 row takes 50 and 20. The largest row,
    // 190, is reported as the most.
    EXPECT_TRUE(a.GetPriceVolumeDistribution(p, v, &most));
    ASSERT_EQ(p.GetSize(), 2);
    EXPECT_EQ(p[0], 10000u);
    EXPECT_EQ(p[1], 10100u);
    EXPECT_EQ(v[0], 100u + 30 + 60);
    EXPECT_EQ(v[1], 50u + 20);
    EXPECT_EQ(most, 190u);

    double lo = -1, hi = -1;
    // A count of 0 is refused; an empty array gives the fixed range 0 to 1.
    EXPECT_FALSE(a.GetVolumeRatioStatistic(0, &lo, &hi));
    MinuteArray none;
    EXPECT_TRUE(none.GetVolumeRatioStatistic(100, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1);
    EXPECT_TRUE(a.GetVolumeRatioStatistic(100, &lo, &hi));
    EXPECT_GT(hi, lo);
}

// A total the service corrected downwards (a trade cancelled) is no negative volume: the minute
// traded none, and no price's volume wraps round to billions.
TEST(MinuteFigures, ACorrectedTotalTradesNothingInItsMinute) {
    MinuteArray a;
    const float prices[] = {10, 10.1f, 10.2f, 10.1f, 10};
    const float totals[] = {100, 300, 600, 1000, 700};
    for (int i = 0; i < 5; ++i) a.Add(Minute(Time(2010, 12, 28, 10, i), prices[i], totals[i]));
    const double own[] = {100, 200, 300, 400, 0};
    // Minute volumes are differences of totals, but the drop from 1000 to 700 counts as 0, not
    // −300.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.OwnVolume(i), own[i]) << i;
    CSPDWordArray p, v;
    DWORD most = 0;
    ASSERT_TRUE(a.GetPriceVolumeDistribution(p, v, &most));
    ASSERT_EQ(p.GetSize(), 3);
    EXPECT_EQ(v[0], 100u);      // 10.00: the first minute and the corrected one
    EXPECT_EQ(v[1], 200u + 400);  // 10.10
    EXPECT_EQ(v[2], 300u);      // 10.20
    EXPECT_EQ(most, 600u);
}

// A fund's prices have three decimals: each keeps its own row at the price it traded at.
TEST(MinuteFigures, ThreeDecimalPricesKeepTheirOwnRows) {
    MinuteArray a;
    const float prices[] = {1.001f, 1.002f, 1.005f, 1.010f, 0.105f};
    for (int i = 0; i < 5; ++i) a.Add(Minute(Time(2010, 12, 28, 10, i), prices[i], float(100 * (i + 1))));
    CSPDWordArray p, v;
    DWORD most = 0;
    ASSERT_TRUE(a.GetPriceVolumeDistribution(p, v, &most));
    // Keys are prices times a thousand, so three decimals stay distinct: 1.001 → 1001 and 0.105 →
    // 105, with rows in ascending key order. Totals 100 to 500 give each minute 100.
    const DWORD keys[] = {105, 1001, 1002, 1005, 1010};
    ASSERT_EQ(p.GetSize(), 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p[k], keys[k]) << k;
        EXPECT_EQ(v[k], 100u) << k;
    }
}

TEST(MinuteFigures, FiveMinuteChange) {
    MinuteArray a;
    a.Add(Minute(Time(2010, 12, 28, 10, 0), 10, 100));
    a.Add(Minute(Time(2010, 12, 28, 10, 2), 11, 100));
    double out = -1;
    // 10:00 to 10:02 is 120 seconds. Once 10:05 arrives the span reaches 300 s and the change is
    // (11 − 10) / 10 = 10 percent.
    EXPECT_FALSE(a.GetDiffPercentMin5(&out)) << "120 s is too short";
    a.Add(Minute(Time(2010, 12, 28, 10, 5), 11, 100));
    EXPECT_TRUE(a.GetDiffPercentMin5(&out));
    EXPECT_NEAR(out, 10, 1e-4);
}

TEST(QuoteOperations, CleanUpStatisticsAndBars) {
    ReportArray a;
    a.Add(Quote(Time(2010, 12, 28, 10, 0), 10, 100));
    a.Add(Quote(Time(2010, 12, 28, 10, 1), 10, 100));  // volume did not grow
    a.Add(Quote(Time(2010, 12, 28, 10, 2), 10, 150));
    a.Add(Quote(Time(2010, 12, 28, 12, 0), 10, 200));  // midday break
    a.Add(Quote(Time(2010, 12, 28, 14, 0), 0, 300));   // no price
    // Two quotes survive, 10:00 and 10:02. The 10:01 one adds no volume, 12:00 falls in the break
    // and 14:00 has no price.
    a.CleanUp();
    ASSERT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1].volume, 150.f);

    double lo = -1, hi = -1;
    ReportArray empty;
    // An empty array still succeeds, with the range 0 to 500.
    EXPECT_TRUE(empty.GetBuySellStatistics(&lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 500);
    a[0].buyVolume[0] = 200;
    a[0].sellVolume[4] = 100;
    a[1].buyVolume[2] = 300;
    EXPECT_TRUE(a.GetBuySellStatistics(&lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 500) << "the maximum is never below 500";
    a[1].sellVolume[0] = 900;
    // Once a volume of 900 exceeds the 500 floor, the maximum follows it.
    EXPECT_TRUE(a.GetBuySellStatistics(&lo, &hi));
    EXPECT_EQ(lo, 100);
    EXPECT_EQ(hi, 900);
    double buy, sell, diff;
    // For quote 0 the difference is buy 200 minus sell 100; index 2 is past the two quotes and
    // fails.
    EXPECT_TRUE(a.GetBuySellVolume(0, &buy, &sell, &diff));
    EXPECT_EQ(diff, 100);
    EXPECT_FALSE(a.GetBuySellVolume(2, &buy, &sell, &diff));

    KDATA bar;
    EXPECT_FALSE(BuildKDataFromReport(bar, nullptr));
    REPORT q = Quote(Time(2010, 12, 28, 23, 30), 10, 100);  // late evening Beijing time
    q.open = 9;
    ASSERT_TRUE(BuildKDataFromReport(bar, &q));
    // 23:30 still carries the 28th, so the date follows the quote's day and is written yyyymmdd.
    EXPECT_EQ(bar.date, 20101228u);
    EXPECT_EQ(bar.open, 9.f);
    EXPECT_STREQ(bar.code, "600000_1");
    // A time of −1 makes the bar take the current time. That is why it is checked against a clock
    // reading taken just before, and why the date must match that time's date.
    q.time = -1;
    int32_t before = int32_t(std::time(nullptr));
    ASSERT_TRUE(BuildKDataFromReport(bar, &q));
    EXPECT_GE(bar.time, before);
    EXPECT_EQ(int(bar.date), CTimeStamp(bar.time).GetDateNumber());
}

}  // namespace
