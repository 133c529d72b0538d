// The range, channel, volatility and price oscillators against plain loops written from their
// formulas, and their edge cases.
#include "reference.h"

#include <limits>

#include "analysis/techs_price.h"

namespace {

using namespace ref;

// Bounds check that every reference runs before it reads bar i, so no reference reads past either
// end of the series.
bool In(const CKData& k, int i) { return i >= 0 && i < k.GetSize(); }
double H(const CKData& k, int i) { return k[i].high; }
double L(const CKData& k, int i) { return k[i].low; }
double C(const CKData& k, int i) { return k[i].close; }
double O(const CKData& k, int i) { return k[i].open; }

// Over the last 8 bars, sums the two-bar changes of high and low, and counts a bar's changes in
// the numerator only when neither the up nor the down pattern holds. It then divides by the sum of
// the absolute changes. The pattern reads back to b - 8, and b starts at i - 7, so bar i - 15 must
// exist; hence i >= n + 7.
bool RefREI(const CKData& k, int i, double* o) {
    const int n = 8;
    if (!In(k, i) || i < n + 7) return false;
    double s = 0, t = 0;
    for (int b = i - n + 1; b <= i; ++b) {
        const double dh = H(k, b) - H(k, b - 2), dl = L(k, b) - L(k, b - 2);
        const bool up = C(k, b - 7) > H(k, b - 2) && C(k, b - 8) > H(k, b - 2) && L(k, b - 5) > H(k, b) &&
                        L(k, b - 6) > H(k, b);
        const bool down = C(k, b - 7) < L(k, b - 2) && C(k, b - 8) < L(k, b - 2) && H(k, b - 5) < L(k, b) &&
                          H(k, b - 6) < L(k, b);
        s += (up || down ? 0 : 1) * (dh + dl);
        t += std::fabs(dh) + std::fabs(dl);
    }
    // When highs and lows never move, every dh and dl is 0, so t is 0 and no value is given, as
    // the edge case on the still series expects.
    if (std::fabs(t) < 0.0001) return false;
    *o = s / t;
    return true;
}

// Sums, over 13 bars, the rises of the high and the falls of the low against the previous bar. The
// ratio lies in [0, 1]. b - 1 reaches i - 13, hence i >= n. On rising bars d is 0, so the value is
// 1.
bool RefDMKI(const CKData& k, int i, double* o) {
    const int n = 13;
    if (!In(k, i) || i < n) return false;
    double u = 0, d = 0;
    for (int b = i - n + 1; b <= i; ++b) u += std::max(H(k, b) - H(k, b - 1), 0.0), d += std::max(L(k, b - 1) - L(k, b), 0.0);
    // A window where neither the high rose nor the low fell has no value.
    if (std::fabs(u + d) < 0.0001) return false;
    *o = u / (u + d);
    return true;
}

// Percent change of P from bar i - 1 to bar i. Both values must be positive, which also rejects
// NaN, since a comparison with NaN is false.
bool RefPCNT(const CKData& k, int i, double* o) {
    if (!In(k, i) || i < 1 || !(P(k, i) > 0) || !(P(k, i - 1) > 0)) return false;
    *o = (P(k, i) - P(k, i - 1)) * 100 / P(k, i - 1);
    return true;
}

// Mean over the last 12 bars of (high + low + 2 x close) / 4. i + 1 >= 12 means at least 12 bars
// up to i.
bool RefHLC(const CKData& k, int i, double* o) {
    if (!In(k, i) || i + 1 < 12) return false;
    double s = 0;
    for (int b = i - 11; b <= i; ++b) s += (H(k, b) + L(k, b) + 2 * C(k, b)) / 4;
    *o = s / 12;
    return true;
}

// The swing index as this program defines it (the formula is the implementer's choice).
bool RefSwing(const CKData& k, int t, double* si) {
    // a, b and c are this bar's reach from the previous close and the previous low. d is the
    // previous bar's body and e this bar's body.
    const double a = std::fabs(H(k, t) - C(k, t - 1)), b = std::fabs(L(k, t) - C(k, t - 1));
    const double c = std::fabs(H(k, t) - L(k, t - 1)), d = std::fabs(C(k, t - 1) - O(k, t - 1));
    const double e = C(k, t) - O(k, t);
    // A bar where a, b, d or the body e is near zero has no swing, and RefASI skips it rather than
    // counting it.
    if (a < 0.0001 || b < 0.0001 || d < 0.0001 || std::fabs(e) < 0.0001) return false;
    // r follows the largest of a, b and c, with ties going to a and then to b. Example: a = 2, b =
    // 1, c = 1.5, d = 0.4 gives r = 2 + 0.5 + 0.1 = 2.6.
    const double r = a >= b && a >= c ? a + b / 2 + d / 4 : b >= a && b >= c ? b + a / 2 + d / 4 : c + d / 4;
    *si = 50 * ((C(k, t) - C(k, t - 1)) + e / 2 + (C(k, t - 1) - O(k, t - 1))) / (3 * r);
    return true;
}

// Sums the swings of the 6 most recent bars that have one. It walks back at most 5 x 6 = 30 bars
// and never below bar 1. Finding fewer than 6 gives no value, so a long run of skipped bars ends
// the search instead of reaching further back.
bool RefASI(const CKData& k, int i, double* o) {
    const int n = 6;
    if (!In(k, i) || i < n) return false;
    double s = 0;
    int got = 0;
    for (int t = i; t >= 1 && t > i - 5 * n && got < n; --t) {
        double si;
        if (RefSwing(k, t, &si)) s += si, ++got;
    }
    if (got < n) return false;
    *o = s;
    return true;
}

// Mean true range over 14 bars: the larger of the bar's range and its distances from the previous
// close. b - 1 reaches i - 14, hence i >= n. A flat series gives 0.
bool RefATR(const CKData& k, int i, double* o) {
    const int n = 14;
    if (!In(k, i) || i < n) return false;
    double s = 0;
    for (int b = i - n + 1; b <= i; ++b)
        s += std::max(H(k, b) - L(k, b), std::max(std::fabs(H(k, b) - C(k, b - 1)), std::fabs(L(k, b) - C(k, b - 1))));
    *o = s / n;
    return true;
}

// Percent change between the 10-bar mean range ending at i and the one ending at i - 9. The latter
// reads back to i - 18, and i + 2 >= 20 gives exactly i >= 18.
bool RefCV(const CKData& k, int i, double* o) {
    const int n = 10, m = 10;
    if (!In(k, i) || i + 2 < n + m) return false;
    auto a = [&k](int t) {
        double s = 0;
        for (int b = t - 9; b <= t; ++b) s += H(k, b) - L(k, b);
        return s / 10;
    };
    const double then = a(i - m + 1);
    // A mean range of 0, as when high equals low on every bar, has no value.
    if (std::fabs(then) < 0.0001) return false;
    *o = (a(i) - then) * 100 / then;
    return true;
}

// o[0] is the sum of high - open over the sum of open - low. o[1] is the upward reach from the
// previous close over the downward reach, both x 100, over 26 bars.
bool RefARBR(const CKData& k, int i, double* o) {
    const int n = 26;
    if (!In(k, i) || i < n) return false;
    double ho = 0, ol = 0, hc = 0, cl = 0;
    for (int b = i - n + 1; b <= i; ++b) {
        ho += H(k, b) - O(k, b), ol += O(k, b) - L(k, b);
        hc += std::max(H(k, b) - C(k, b - 1), 0.0), cl += std::max(C(k, b - 1) - L(k, b), 0.0);
    }
    // Either denominator near zero gives no value. When every open equals the low, ol is 0.
    if (ol < 0.0001 || cl < 0.0001) return false;
    o[0] = ho * 100 / ol, o[1] = hc * 100 / cl;
    return true;
}

// Has no In check, so it relies on RefCR having checked i. mid is the previous bar's mean of high,
// low, open and close. The value is the sum of highs above mid over the sum of lows below mid, x
// 100.
bool RefCRValue(const CKData& k, int i, double* o) {
    const int n = 26;
    if (i < n) return false;
    double u = 0, d = 0;
    for (int b = i - n + 1; b <= i; ++b) {
        const double mid = (H(k, b - 1) + L(k, b - 1) + O(k, b - 1) + C(k, b - 1)) / 4;
        u += std::max(H(k, b) - mid, 0.0), d += std::max(mid - L(k, b), 0.0);
    }
    if (d < 0.0001) return false;
    *o = u * 100 / d;
    return true;
}

// o[0] is the value at bar i. The loop then collects the 62 most recent values, bar i's first,
// searching back at most 4 x 62 bars and not below bar 26, and skipping bars without one. o[1..4]
// average the newest 10, 20, 40 and 62 of them.
bool RefCR(const CKData& k, int i, double* o) {
    const int m[4] = {10, 20, 40, 62};
    // Returns early when bar i has no value of its own, so values[0] is always bar i's value.
    if (!In(k, i) || i + 1 < 26 + 62 || !RefCRValue(k, i, &o[0])) return false;
    std::vector<double> values;
    for (int t = i; t >= 26 && t > i - 4 * 62 && values.size() < 62; --t) {
        double x;
        if (RefCRValue(k, t, &x)) values.push_back(x);
    }
    if (values.size() < 62) return false;
    for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int t = 0; t < m[j]; ++t) s += values[size_t(t)];
        o[1 + j] = s / m[j];
    }
    return true;
}

// P at i divided by the Sma over n bars ending at i. A flat price gives exactly 1.
bool RefOSC(const CKData& k, int i, int n, double* o) {
    if (!In(k, i) || i + 1 < n || Sma(k, i, n) < 0.0001) return false;
    *o = P(k, i) / Sma(k, i, n);
    return true;
}

// Weighted mean of the percent changes over each day count, with weights 1, 2, 3 and so on. For
// {9, 12, 18, 24} the weights sum to 10. A single count gives the plain change, which the edge
// case checks against CROC.
bool RefKST(const CKData& k, int i, const std::vector<int>& days, double* o) {
    if (!In(k, i)) return false;
    double s = 0, w = 0;
    for (size_t j = 0; j < days.size(); ++j) {
        // Any count longer than the history, or a non-positive P at either end, gives no value for
        // the whole bar.
        if (i < days[j] || !(P(k, i) > 0) || !(P(k, i - days[j]) > 0)) return false;
        s += (j + 1) * (P(k, i) - P(k, i - days[j])) * 100 / P(k, i - days[j]);
        w += j + 1;
    }
    *o = s / w;
    return true;
}

// Each Case row gives a name, the number of lines, a factory, the line list, a reference that
// fills the lines for one bar, nullptr for the second reference, and a tolerance.
TEST(RangeIndicators, AgainstPlainLoops) {
    const Case cases[] = {
        {"REI", 1, Make<CREI>(), Lines(1), RefREI, nullptr, 1e-9},
        {"DMKI", 1, Make<CDMKI>(), Lines(1), RefDMKI, nullptr, 1e-9},
        {"PCNT", 2, Make<CPCNT>(), Lines(2), Averaged(RefPCNT, 6), nullptr, 1e-9},
        {"HLC", 2, Make<CHLC>(), Lines(2), Averaged(RefHLC, 6), nullptr, 1e-9},
        {"CDP", 4, Make<CCDP>(), Lines(4),
         [](const CKData& k, int i, double* o) {
             // The levels come from the previous bar only, so bar 0 has none.
             if (!In(k, i) || i < 1) return false;
             const double h = H(k, i - 1), l = L(k, i - 1), c = C(k, i - 1), cdp = (h + l + 2 * c) / 4;
             o[0] = cdp + h - l, o[1] = 2 * cdp - l, o[2] = cdp - (h - l), o[3] = 2 * cdp - h;
             return true;
         },
         nullptr, 1e-12},
        {"ASI", 1, Make<CASI>(), Lines(1), RefASI, nullptr, 1e-9},
        {"ATR", 1, Make<CATR>(), Lines(1), RefATR, nullptr, 1e-9},
    };
    // Stopping at the first fatal failure keeps one broken indicator from flooding the output with
    // failures from the rows after it.
    for (const Case& c : cases) {
        Check(c);
        if (HasFatalFailure()) return;
    }
}

TEST(PriceOscillators, AgainstPlainLoops) {
    const std::vector<int> kst = {9, 12, 18, 24};
    const Case cases[] = {
        {"CV", 1, Make<CCV>(), Lines(1), RefCV, nullptr, 1e-9},
        {"ARBR", 2, Make<CARBR>(), Lines(2), RefARBR, nullptr, 1e-9},
        {"CR", 5, Make<CCR>(), Lines(5), RefCR, nullptr, 1e-9},
        {"OSC", 2, Make<COSC>(), Lines(2),
         Averaged([](const CKData& k, int i, double* o) { return RefOSC(k, i, 10, o); }, 6), nullptr, 1e-9},
        {"UOS", 2, Make<CUOS>(), Lines(2),
         Averaged(
             [](const CKData& k, int i, double* o) {
                 // UOS here is the mean of three OSC ratios over 7, 14 and 28 bars. It needs all
                 // three, so it has no value before bar 27.
                 double a, b, c;
                 if (!RefOSC(k, i, 7, &a) || !RefOSC(k, i, 14, &b) || !RefOSC(k, i, 28, &c)) return false;
                 *o = (a + b + c) / 3;
                 return true;
             },
             6),
         nullptr, 1e-9},
        {"MAOSC", 2, Make<CMAOSC>(), Lines(2),
         Averaged(
             [](const CKData& k, int i, double* o) {
                 // Difference of the 6- and 12-bar Sma. A flat price gives 0.
                 if (!In(k, i) || i + 1 < 12) return false;
                 *o = Sma(k, i, 6) - Sma(k, i, 12);
                 return true;
             },
             6),
         nullptr, 1e-9},
        {"36BIAS", 1, Make<C36BIAS>(), Lines(1),
         [](const CKData& k, int i, double* o) {
             // The 6-bar Sma needs bars 0 to 5, so bar 4 has no value.
             if (!In(k, i) || i < 5) return false;
             *o = Sma(k, i, 3) - Sma(k, i, 6);
             return true;
         },
         nullptr, 1e-9},
        {"DPO", 2, Make<CDPO>(), Lines(2),
         Averaged(
             [](const CKData& k, int i, double* o) {
                 // The 20-bar Sma ends at i - 9 and reaches back to i - 28, so the first value is
                 // at bar 28.
                 if (!In(k, i) || i < 28) return false;
                 *o = P(k, i) - Sma(k, i - 9, 20);
                 return true;
             },
             6),
         nullptr, 1e-9},
        {"KST", 2, Make<CKST>(), Lines(2),
         Averaged([kst](const CKData& k, int i, double* o) { return RefKST(k, i, kst, o); }, 6), nullptr, 1e-9},
    };
    for (const Case& c : cases) {
        Check(c);
        if (HasFatalFailure()) return;
    }
}

// Hand-made series with known values or no value.
TEST(RangeIndicators, EdgeCases) {
    // Builds n bars from f and gives them consecutive date numbers.
    auto bars = [](int n, std::function<KDATA(int)> f) {
        CKData k;
        for (int i = 0; i < n; ++i) {
            KDATA b = f(i);
            b.date = 20100101 + i;
            k.Add(b);
        }
        return k;
    };
    CKData flat = bars(60, [](int) { return MakeBar(10, 10, 10, 10); });
    CKData still = bars(60, [](int) { return MakeBar(10, 11, 9, 10); });  // highs and lows never move
    CKData rising = bars(60, [](int i) { return MakeBar(10.f + i, 10.5f + i, 9.5f + i, 10.2f + i); });
    // Every open equals its low, so the open-to-low sum in ARBR is 0.
    CKData openLow = bars(60, [](int i) { return MakeBar(9.f + (i % 3), 11.f + (i % 3), 9.f + (i % 3), 10.f); });
    // Bar i's low, 10 + 2i, is above the previous bar's mid, 8.375 + 2i, so the CR down sum is 0.
    CKData above = bars(120, [](int i) { return MakeBar(10.f + 2 * i, 11.f + 2 * i, 10.f + 2 * i, 10.5f + 2 * i); });
    struct Row {
        const char* what;
        std::function<bool(double*)> calc;
        bool has;
        double want;
    };
    // Captures the indicator and series by reference, so each row reads the locals declared here.
    // It sets the series only when the row runs.
    auto one = [](CTechnique& t, CKData& k, int i) {
        return [&t, &k, i](double* v) {
            t.SetKData(&k);
            return t.Calculate(v, i, false);
        };
    };
    CREI rei;
    CDMKI dmki;
    CPCNT pcnt;
    CATR atr, atr0;
    // With days 0, the row expects the default of 14: bar 13 has no ATR, and the check after the
    // loop sees 14 stored back.
    atr0.m_ints[CATR::kDays] = 0;
    CCV cv, cv2;
    CARBR arbr;
    COSC osc;
    CUOS uos;
    CMAOSC maosc;
    C36BIAS bias, bias2;
    CDPO dpo, dpo2;
    CCR cr;
    const Row rows[] = {
        {"REI where highs and lows never move", one(rei, still, 40), false, 0},
        {"DMKI on rising highs and lows", one(dmki, rising, 40), true, 1},
        {"PCNT on bar 0", one(pcnt, rising, 0), false, 0},
        {"ATR on a flat series", one(atr, flat, 40), true, 0},
        {"ATR with N 0 takes the default 14", one(atr0, still, 13), false, 0},
        {"CV where high - low never changes", one(cv, still, 40), true, 0},
        {"CV where high equals low", one(cv2, flat, 40), false, 0},
        {"ARBR with every open at the low",
         [&](double* v) { arbr.SetKData(&openLow); return arbr.Calculate(v, nullptr, 40, false); }, false, 0},
        {"OSC of a flat price", one(osc, flat, 40), true, 1},
        {"UOS of a flat price", one(uos, flat, 40), true, 1},
        {"MAOSC of a flat price", one(maosc, flat, 40), true, 0},
        {"36BIAS on bar 4", one(bias, rising, 4), false, 0},
        {"36BIAS of a flat price", one(bias2, flat, 5), true, 0},
        {"DPO (10) on bar 27", one(dpo, rising, 27), false, 0},
        {"DPO (10) on bar 28", one(dpo2, flat, 28), true, 0},
        {"CR with every low above the previous mid",
         [&](double* v) { cr.SetKData(&above); return cr.Calculate(v, nullptr, nullptr, nullptr, nullptr, 100, false); },
         false, 0},
    };
    for (const Row& r : rows) {
        // The sentinel shows that a failed Calculate leaves the output untouched.
        double v = kSentinel;
        ASSERT_EQ(r.calc(&v), r.has) << r.what;
        if (r.has)
            EXPECT_NEAR(v, r.want, 1e-12) << r.what;
        else
            EXPECT_EQ(v, kSentinel) << r.what;
    }
    EXPECT_EQ(atr0.m_ints[CATR::kDays], 14);

    // CDP on bar 0 has no value; on bar 1 after H 11, L 9, C 10 it gives AH 12, NH 11, AL 8, NL 9.
    CKData two = bars(2, [](int) { return MakeBar(10, 11, 9, 10); });
    CCDP cdp;
    cdp.SetKData(&two);
    double o[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    EXPECT_FALSE(cdp.Calculate(&o[0], &o[1], &o[2], &o[3], 0, false));
    ASSERT_TRUE(cdp.Calculate(&o[0], &o[1], &o[2], &o[3], 1, false));
    EXPECT_EQ(o[0], 12);
    EXPECT_EQ(o[1], 11);
    EXPECT_EQ(o[2], 8);
    EXPECT_EQ(o[3], 9);

    // DPO (10) has its first value at bar 28; KST with one day count is that ROC.
    CKData walk;
    MakeWalk(walk, 80, 8);
    CDPO first;
    first.SetKData(&walk);
    double v;
    EXPECT_FALSE(first.Calculate(&v, 27, false));
    EXPECT_TRUE(first.Calculate(&v, 28, false));
    CKST kst1;
    // Replaces KST's day counts with the single count 12, so its value can match a 12-day ROC bar
    // by bar.
    kst1.m_days.RemoveAll();
    kst1.m_days.Add(12);
    kst1.SetKData(&walk);
    CROC roc;
    roc.m_ints[CROC::kDays] = 12;
    roc.SetKData(&walk);
    for (int i = 12; i < 80; ++i) {
        double a, b;
        ASSERT_TRUE(kst1.Calculate(&a, i, false));
        ASSERT_TRUE(roc.Calculate(&b, i, false));
        EXPECT_NEAR(a, b, 1e-12) << i;
    }

    // ASI: a suspension longer than its walk gives no value rather than a walk back to bar 0.
    CKData gap;
    MakeWalk(gap, 200, 2);
    // Bars 60 to 139 are suspended. Bar 59 lies before the gap, bar 120 is 60 bars into it and
    // beyond the 30-bar search, and bar 160 has 20 fresh bars behind it.
    for (int i = 60; i < 140; ++i) gap[i] = Suspended(gap[i - 1]);
    CASI asi;
    asi.SetKData(&gap);
    EXPECT_TRUE(asi.Calculate(&v, 59, false));
    EXPECT_FALSE(asi.Calculate(&v, 120, false));
    EXPECT_TRUE(asi.Calculate(&v, 160, false));
}

// A long series with a broken bar: the cache fill's lines must be the lines of a general pass (a
// fill of a shorter start, or the one-bar path), the broken bar's neighbours included.
TEST(PriceOscillators, LongSeriesFillGivesTheOneBarLines) {
    // A walk of 2,000 bars over and over: a longer one drifts too far for the ratios' levels.
    CKData walk, k;
    MakeWalk(walk, 2000);
    // Ten copies of the walk plus one bar. Each bar gets its own date so the copies stay distinct
    // bars.
    const int bars = 20001;
    for (int i = 0; i < bars; ++i) {
        k.Add(walk[i % 2000]);
        k[i].date = 20000101 + i;
    }
    const int broken = bars / 2 + 1;
    // The middle bar gets a NaN close and high, so every window that reads it must give no value.
    k[broken].close = k[broken].high = std::numeric_limits<float>::quiet_NaN();
    struct Long {
        const char* name;
        std::function<std::unique_ptr<CTechnique>()> make;
        int lines;
    };
    const Long cases[] = {{"36BIAS", Make<C36BIAS>(), 1}, {"MAOSC", Make<CMAOSC>(), 2}, {"OSC", Make<COSC>(), 2},
                          {"UOS", Make<CUOS>(), 2},       {"DPO", Make<CDPO>(), 2},     {"KST", Make<CKST>(), 2},
                          {"CYO", Make<CCYO>(), 2},       {"DCYO", Make<CDCYO>(), 2},   {"CV", Make<CCV>(), 1}};
    for (const Long& c : cases) {
        // One instance fills its cache over the whole series; the other answers each bar through
        // Calculate, as a reference.
        std::unique_ptr<CTechnique> filled = c.make(), one = c.make();
        filled->SetKData(&k);
        one->SetKData(&k);
        ASSERT_TRUE(filled->PrepareCache(0, -1, false)) << c.name;
        int compared = 0;
        for (int i = 0; i < k.GetSize(); ++i) {
            double v[2], w[2];
            // One- and two-line indicators use different Calculate overloads.
            const bool has = c.lines == 1 ? one->Calculate(&v[0], i, false) : one->Calculate(&v[0], &v[1], i, false);
            for (int l = 0; l < c.lines; ++l) {
                const bool cached = filled->GetCached(l + 1, i, &w[l]);
                // The first bar of a window's line may be cached without its average.
                if (l == 0 && cached && !has) continue;
                ASSERT_EQ(cached, has) << c.name << ", bar " << i << ", line " << l + 1;
                if (has) {
                    // The tolerance grows with the value's size, so large values are held to a
                    // relative error.
                    ASSERT_NEAR(w[l], v[l], 1e-12 * std::max(1.0, std::fabs(v[l]))) << c.name << ", bar " << i;
                }
            }
            compared += has;
        }
        // Nearly every bar must have been compared. Fewer than 100 may be missing, for the
        // starting windows and those around the broken bar.
        EXPECT_GT(compared, bars - 100) << c.name;
        // Bars around the broken one: none has a value that reads it, the later ones have theirs.
        double x;
        EXPECT_FALSE(filled->GetCached(1, broken, &x)) << c.name;
        EXPECT_TRUE(filled->GetCached(1, broken + 40, &x)) << c.name;
    }
}

}  // namespace
