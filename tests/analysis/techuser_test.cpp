/*
 * Checks the binding of plug-in indicators: fixed-size text fields are read only within their
 * length, a library's figures are screened like any outside input, and plug-in ids start at 10000.
 * A CTechUser is given a series and a TechUserFunctions table, either its own through SetFunctions
 * or else the library bound beside the program, and then an id through SetTechUserID. Calculate,
 * GetMinMaxInfo and GetSignal then go through the table's entries. With VELMORA_TEST_PLUGINS
 * undefined only the no-library case runs; with it defined the tests check the test libraries'
 * known figures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/catalog.h"
#include "analysis/techuser.h"
#include "series.h"

namespace {

// An eight-byte field with no zero byte gives all eight characters; a zero at index 3 cuts the
// text to the three characters before it.
TEST(TechUser, BoundedTexts) {
    char field[8];
    std::memcpy(field, "ABCDEFGH", 8);
    EXPECT_EQ(TechUserText(field, 8), "ABCDEFGH");
    field[3] = 0;
    EXPECT_EQ(TechUserText(field, 8), "ABC");
}

// A library's own figures are input like any reply: a line value that is not a number is no value
// (not shown, not cached, no pane range of NaN or inf), a count beyond any id is bounded, and an
// average over a day count no indicator takes is left out.
int VELMORA_STDCALL WildCount() { return 2147483647; }
// Plug-in 0 averages over 3 days and every other one over 2147483647 days, a count no series can
// fill, so those get no average line.
int VELMORA_STDCALL WildInfo(uint32_t number, TECHUSER_INFO* info) {
    std::strcpy(info->m_szName, "wild");
    info->m_nLineCount = 1;
    info->m_bAutoMA = 1;
    info->m_nMADays = number == 0 ? 3 : 2147483647;
    info->m_itsGoldenFork = 1;
    return 1;
}
// Each bar's value is its own index, except bars 10, 11 and 12, which give NaN, +inf and -inf.
int VELMORA_STDCALL WildCalculate(uint32_t, TECHUSER_CALCULATE_INFO* calc) {
    const double inf = std::numeric_limits<double>::infinity();
    const int i = calc->m_nIndex;
    const double v = i == 10 ? std::nan("") : i == 11 ? inf : i == 12 ? -inf : double(i);
    std::memcpy(&calc->m_dValue1, &v, sizeof v);  // the block is packed
    return 1;
}

TEST(TechUser, ALibrarysFiguresAreCheckedLikeAnyInput) {
    // The last two entries are left null.
    TechUserFunctions wild = {&WildCount, &WildInfo, &WildCalculate, nullptr, nullptr};
    CKData k;
    MakeWalk(k, 200);
    CTechUser t(&k);
    t.SetFunctions(&wild);
    // The library claims 2147483647 indicators, yet the accepted ids stop at 10000 +
    // kMaxTechUserCount - 1.
    EXPECT_TRUE(t.SetTechUserID(10000 + kMaxTechUserCount - 1));
    EXPECT_FALSE(t.SetTechUserID(10000 + kMaxTechUserCount));
    ASSERT_TRUE(t.SetTechUserID(10000));
    double v = 5;
    // Each bad bar is asked twice, so a non-number must neither count as a value on the first call
    // nor come back from the cache on the second.
    for (int bar : {10, 11, 12}) {
        EXPECT_FALSE(t.Calculate(&v, bar, false)) << bar;
        EXPECT_FALSE(t.Calculate(&v, bar, false)) << bar << ", asked again (from the cache)";
    }
    // Failed calls leave the output as the caller set it.
    EXPECT_EQ(v, 5);
    ASSERT_TRUE(t.Calculate(&v, 13, false));
    EXPECT_EQ(v, 13);
    double lo = 0, hi = 0;
    // The span covers bars 10 to 12, so the range must leave out their NaN and infinities.
    ASSERT_TRUE(t.GetMinMaxInfo(10, 60, &lo, &hi));
    EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi)) << lo << " " << hi;
    double ma = 0;
    // Plug-in 0 averages its line over 3 bars: at bar 16 that is (14 + 15 + 16) / 3 = 15.
    ASSERT_TRUE(t.Calculate(&v, &ma, 16, false));
    EXPECT_EQ(ma, 15);

    CTechUser longMA(&k);
    longMA.SetFunctions(&wild);
    ASSERT_TRUE(longMA.SetTechUserID(10001));
    // With its average left out, the indicator keeps its single line.
    EXPECT_EQ(longMA.GetLineCount(), 1);
    int reason = 0;
    EXPECT_EQ(longMA.GetSignal(150, &reason), 0);
}

#ifndef VELMORA_TEST_PLUGINS

// Without the test plug-ins no indicator exists: names are empty, both ids are refused, a
// calculation leaves the value untouched and the signal is 0 with reasonNone, and binding a named
// library fails.
TEST(TechUser, NoLibraryNoPlugins) {
    EXPECT_EQ(TechUserGetCount(), 0);
    EXPECT_EQ(TechUserGetName(10000), "");
    EXPECT_EQ(TechUserGetShortName(10000), "");
    CTechUser t;
    EXPECT_FALSE(t.SetTechUserID(10000));
    EXPECT_FALSE(t.SetTechUserID(9999));
    CKData k;
    MakeWalk(k, 10);
    t.SetKData(&k);
    double v = 5;
    EXPECT_FALSE(t.Calculate(&v, 5, false));
    EXPECT_EQ(v, 5);
    int r = 0;
    EXPECT_EQ(t.GetSignal(5, &r), 0);
    EXPECT_EQ(r, reasonNone);
    TechUserFunctions f;
    EXPECT_FALSE(TechUserBindLibrary("RerEdoz.dll", &f));
}

#else

// The test library has 3 indicators, so 10003 is past the end and has no name.
TEST(TechUser, BindsTheLibraryBesideTheProgram) {
    const TechUserFunctions& f = TechUserLibrary();
    ASSERT_NE(f.module, nullptr);
    EXPECT_NE(f.getSignal, nullptr);
    EXPECT_EQ(TechUserGetCount(), 3);
    EXPECT_EQ(TechUserGetName(10000), "One line with its average");
    EXPECT_EQ(GetTechnicalShortName(10000), "ONE");
    EXPECT_EQ(GetTechnicalShortName(10001), "SIXTEENCHARSNAME");  // read within its 16 bytes
    EXPECT_EQ(TechUserGetName(10003), "");
    CTechUser t;
    EXPECT_FALSE(t.SetTechUserID(10003));
    EXPECT_FALSE(t.SetTechUserID(9999));
}

TEST(TechUser, LinesAndCalculation) {
    CKData k;
    MakeWalk(k, 200);
    CTechUser one(&k);
    ASSERT_TRUE(one.SetTechUserID(10000));
    // The second of the two lines is the average, named MA; a line number past the count has an
    // empty name.
    EXPECT_EQ(one.GetLineCount(), 2);
    EXPECT_EQ(one.GetLineName(1), "ABCDEFGH");
    EXPECT_EQ(one.GetLineName(2), "MA");
    EXPECT_EQ(one.GetLineName(6), "");
    double v, ma;
    EXPECT_FALSE(one.Calculate(&v, 0, false));  // the library refuses bar 0
    ASSERT_TRUE(one.Calculate(&v, 10, false));
    EXPECT_EQ(v, k[10].close * 2.0);
    // The second line is the 3-bar average of line 1, through the 2-line slot.
    ASSERT_TRUE(one.Calculate(&v, &ma, 10, false));
    EXPECT_NEAR(ma, (k[8].close + k[9].close + k[10].close) * 2.0 / 3, 1e-9);
    EXPECT_FALSE(one.Calculate(&v, &ma, 2, false));  // bars 0 fails: only two values
    double a, b, c, d;
    // A two-line indicator asked through the three-line slot fails: the slot must match the
    // indicator's line count.
    EXPECT_FALSE(one.Calculate(&a, &b, &c, 10, false));

    CTechUser four(&k);
    ASSERT_TRUE(four.SetTechUserID(10001));
    EXPECT_EQ(four.GetLineCount(), 4);
    EXPECT_EQ(four.GetLineName(3), "C");
    ASSERT_TRUE(four.Calculate(&a, &b, &c, &d, 20, false));
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, k[20].close);
    EXPECT_EQ(d, k[20].high);
    // The values given with use-last reach the library.
    a = 100;
    ASSERT_TRUE(four.Calculate(&a, &b, &c, &d, 21, true));
    EXPECT_EQ(a, 101);
    EXPECT_FALSE(four.Calculate(&a, &b, &c, 22, false));  // a 4-line indicator through the 3-line slot
    double mn, mx;
    EXPECT_TRUE(four.GetMinMaxInfo(1, 50, &mn, &mx));

    CTechUser three(&k);
    ASSERT_TRUE(three.SetTechUserID(10002));
    // Plug-in 10002 fails through the four-line slot and works through the three-line one.
    EXPECT_FALSE(three.Calculate(&a, &b, &c, &d, 20, false));
    EXPECT_TRUE(three.Calculate(&a, &b, &c, 20, false));
}

TEST(TechUser, Signals) {
    CKData k;
    MakeWalk(k, 60);
    CTechUser four(&k);
    ASSERT_TRUE(four.SetTechUserID(10001));
    struct Case { int bar, signal, reason; };
    for (const Case& c : {Case{30, 5, 6}, Case{31, -5, 7}, Case{32, 0, 1}}) {
        int r = 0;
        EXPECT_EQ(four.GetSignal(c.bar, &r), c.signal) << c.bar;
        EXPECT_EQ(r, c.reason);
    }
    // A library with plain names only binds the other three; no signal entry gives 0.
    TechUserFunctions plain;
    ASSERT_TRUE(TechUserBindLibrary("RerEdozPlain.dll", &plain));
    EXPECT_NE(plain.getCount, nullptr);
    EXPECT_NE(plain.getInfo, nullptr);
    EXPECT_NE(plain.calculate, nullptr);
    EXPECT_EQ(plain.getSignal, nullptr);
    CTechUser p(&k);
    p.SetFunctions(&plain);
    ASSERT_TRUE(p.SetTechUserID(10001));
    double a, b, c, d;
    ASSERT_TRUE(p.Calculate(&a, &b, &c, &d, 20, false));
    EXPECT_EQ(b, k[20].close);
    int r = 0;
    EXPECT_EQ(p.GetSignal(30, &r), 0);
    EXPECT_EQ(r, reasonNone);
}

#endif

}  // namespace
