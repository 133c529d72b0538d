// The volume indicators against plain loops written from their formulas, and their edge cases.
#include "reference.h"

namespace {

using namespace ref;

// The bar's volume, as the reference loops add it.
double V(const CKData& k, int i) { return k[i].volume; }
bool In(const CKData& k, int i) { return i >= 0 && i < k.GetSize(); }

// Reference for NVI (negative) and PVI: the index a starts at 100 and is multiplied by the price
// ratio only on bars where volume falls (NVI) or rises (PVI) and both prices exceed 0.0001. The
// average e starts at 100 and weighs a by 2/(n+1) on every bar, so with n = 25 each step is e =
// (24e + 2a) / 26; at bar 0 both lines are 100.
bool RefVolumeIndex(const CKData& k, int i, double* o, bool negative, int n) {
    if (!In(k, i)) return false;
    double a = 100, e = 100;
    for (int t = 1; t <= i; ++t) {
        const bool move = negative ? V(k, t - 1) > V(k, t) : V(k, t - 1) < V(k, t);
        if (move && P(k, t) > 0.0001 && P(k, t - 1) > 0.0001) a = a * P(k, t) / P(k, t - 1);
        e = ((n - 1) * e + 2 * a) / (n + 1);
    }
    o[0] = a, o[1] = e;
    return true;
}

// OBV from bar 0's volume: add the volume when P rises, subtract it when P falls, keep the total
// on equal prices. Falling bars of volume 1000, 1001, 1002 give 1000 - 1001 - 1002 = -1003.
double RefObv(const CKData& k, int i) {
    double s = V(k, 0);
    for (int t = 1; t <= i; ++t) {
        if (P(k, t) > P(k, t - 1)) s += V(k, t);
        if (P(k, t) < P(k, t - 1)) s -= V(k, t);
    }
    return s;
}

// Start of the warm-up found in steps of 4 bars, then 1.
int RefStartBy4(int i, std::vector<double> factors) {
    // True once every factor raised to d is below 0.001, that is, once a bar d back weighs under a
    // thousandth in each average.
    auto decayed = [&](int d) {
        for (double f : factors)
            if (std::pow(f, d) >= 0.001) return false;
        return true;
    };
    // d grows by 4 while more than 3 bars are left, then by 1, and stops at i. For i = 200 with
    // the VMACD factors, 25/27 decays slowest: its power is still at least 0.001 at d = 88, so d
    // steps to 92 and the run starts at bar 108. For i = 25, d reaches 24 by fours, then 25, and
    // the run starts at 0.
    int d = 0;
    while (d < i && !decayed(d)) d += i - d > 3 ? 4 : 1;
    return i - std::min(d, i);
}

// MACD lines over x(t) from bar `from` to i.
template <class X>
void RefMacdRun(X x, int from, int i, int ns, int nl, int ng, double* o) {
    // Both averages start at x(from), so the first step leaves them there, and DEA starts at 0;
    // each step weighs the new value by 2/(n+1). The outputs are the short average, the long
    // average, their difference and DEA.
    double es = x(from), el = es, dea = 0;
    for (int t = from; t <= i; ++t) {
        es = (2 * x(t) + (ns - 1) * es) / (ns + 1);
        el = (2 * x(t) + (nl - 1) * el) / (nl + 1);
        dea = ((ng - 1) * dea + 2 * (es - el)) / (ng + 1);
    }
    o[0] = es, o[1] = el, o[2] = es - el, o[3] = dea;
}

// VR over 12 bars: the window reads the bar before its first, so i must be at least 12. Prices are
// compared as floats, so doubles that differ only past float precision count as equal. Half the
// total volume S goes to both sides, so equal prices give (0 + S/2) * 100 / (0 + S/2) = 100.
bool RefVR(const CKData& k, int i, double* o) {
    const int n = 12;
    if (!In(k, i) || i < n) return false;
    double up = 0, down = 0, all = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        if (float(P(k, t)) > float(P(k, t - 1))) up += V(k, t);
        if (float(P(k, t)) < float(P(k, t - 1))) down += V(k, t);
        all += V(k, t);
    }
    // Only a window with volume of about zero gives no value.
    if (down + all / 2 < 0.0001) return false;
    *o = (up + all / 2) * 100 / (down + all / 2);
    return true;
}

// VROC is the percent change from the volume 10 bars back. Both volumes must be positive; written
// as !(x > 0), a NaN volume fails too.
bool RefVROC(const CKData& k, int i, double* o) {
    if (!In(k, i) || i < 10 || !(V(k, i) > 0) || !(V(k, i - 10) > 0)) return false;
    *o = (V(k, i) - V(k, i - 10)) * 100 / V(k, i - 10);
    return true;
}

// MFI over 10 bars of typical price (high + low + close) / 3: flow goes to the positive side on a
// rise, to the negative on a fall, to neither when equal, and the value is the positive share in
// percent.
bool RefMFI(const CKData& k, int i, double* o) {
    const int n = 10;
    if (!In(k, i) || i < n) return false;
    auto tp = [&k](int t) { return (double(k[t].high) + k[t].low + k[t].close) / 3; };
    double pos = 0, neg = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        if (tp(t) > tp(t - 1)) pos += tp(t) * V(k, t);
        if (tp(t) < tp(t - 1)) neg += tp(t) * V(k, t);
    }
    // A window with no rise or fall leaves both sums at 0 and gives no value.
    if (std::fabs(pos + neg) < 0.0001) return false;
    *o = pos * 100 / (pos + neg);
    return true;
}

// WVAD sums the 24 bars ending at i and needs no bar before them, so bar 23 is the first with a
// value; a bar without range adds nothing.
bool RefWVAD(const CKData& k, int i, double* o) {
    const int n = 24;
    if (!In(k, i) || i + 1 < n) return false;
    double s = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        const double r = double(k[t].high) - k[t].low;
        if (r > 0.0001) s += (double(k[t].close) - k[t].open) * V(k, t) / r;
    }
    *o = s;
    return true;
}

// EMV line: the mean over 14 bars of range times the midpoint's move, times scale, over volume;
// the cases use 1e5 for a stock and 1e8 for an index.
bool RefEMVLine(const CKData& k, int i, double* o, double scale) {
    const int n = 14;
    if (!In(k, i) || i < n) return false;
    double s = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        // One bar of volume 0 in the window voids the whole value rather than being skipped.
        if (V(k, t) <= 0) return false;
        const double mid = (double(k[t].high) + k[t].low) / 2, before = (double(k[t - 1].high) + k[t - 1].low) / 2;
        s += (double(k[t].high) - k[t].low) * (mid - before) * scale / V(k, t);
    }
    *o = s / n;
    return true;
}

// VRSI over 10 bars: a bar whose price did not fall counts as up, so flat bars add to the up side,
// and each side's volume is averaged over its own bar count.
bool RefVRSI(const CKData& k, int i, double* o) {
    const int n = 10;
    if (!In(k, i) || i < n) return false;
    double up = 0, down = 0;
    int nu = 0, nd = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        if (float(P(k, t - 1)) <= float(P(k, t)))
            up += V(k, t), ++nu;
        else
            down += V(k, t), ++nd;
    }
    // With no falling bar ad is 0 and the value is 100; with only falling bars au is 0 and 100 -
    // 100 / (0 + 1) = 0.
    const double au = nu ? up / nu : 0, ad = nd ? down / nd : 0;
    *o = ad < 0.0001 ? 100 : 100 - 100 / (au / ad + 1);
    return true;
}

// NVRSI is the percent of the window's volume on bars whose volume rose; a zero total gives 50.
bool RefNVRSI(const CKData& k, int i, double* o) {
    const int n = 10;
    if (!In(k, i) || i < n) return false;
    double up = 0, all = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        if (V(k, t) > V(k, t - 1)) up += V(k, t);
        all += V(k, t);
    }
    *o = all < 0.0001 ? 50 : up * 100 / all;
    return true;
}

// AD sums, over the 8 bars ending at i (bar 7 is the first with a value), each bar's volume
// weighted by where the close sits in its range, from -1 at the low to +1 at the high; bars
// without range add nothing.
bool RefAD(const CKData& k, int i, double* o) {
    const int n = 8;
    if (!In(k, i) || i + 1 < n) return false;
    double s = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        const double h = k[t].high, l = k[t].low, c = k[t].close;
        if (h - l > 0.0001) s += ((c - l) - (h - c)) * V(k, t) / (h - l);
    }
    *o = s;
    return true;
}

// CI of one bar is body over range times volume: open 10, high 12, low 9, close 11.5 and volume
// 500 give 1.5 / 3 * 500 = 250.
bool RefCI(const CKData& k, int i, double* o) {
    if (!In(k, i)) return false;
    const double r = double(k[i].high) - k[i].low;
    // A bar whose high equals its low gives no value.
    if (r < 0.0001) return false;
    *o = (double(k[i].close) - k[i].open) / r * V(k, i);
    return true;
}

TEST(VolumeIndicators, AgainstPlainLoops) {
    const Case cases[] = {
        {"NVI", 2, Make<CNVI>(), Lines(2),
         [](const CKData& k, int i, double* o) { return RefVolumeIndex(k, i, o, true, 25); }, nullptr, 1e-9},
        {"PVI", 2, Make<CPVI>(), Lines(2),
         [](const CKData& k, int i, double* o) { return RefVolumeIndex(k, i, o, false, 25); }, nullptr, 1e-9},
        {"VR", 1, Make<CVR>(), Lines(1), RefVR, nullptr, 1e-9},
        {"VROC", 2, Make<CVROC>(), Lines(2), Averaged(RefVROC, 10), nullptr, 1e-9},
        {"OBV", 1, Make<COBV>(), Lines(1),
         [](const CKData& k, int i, double* o) {
             if (!In(k, i)) return false;
             *o = RefObv(k, i);
             return true;
         },
         nullptr, 1e-9},
        {"MOBV", 3, Make<CMOBV>(), Lines(3),
         [](const CKData& k, int i, double* o) {
             // MOBV needs 26 bars, so bar 25 is the first with a value.
             if (!In(k, i) || i + 1 < 26) return false;
             o[0] = RefObv(k, i);
             double a = 0, b = 0;
             // The 12 newest OBV values go to a and the 14 before them to b, so o[1] averages 12
             // bars and o[2] all 26.
             for (int t = i; t > i - 26; --t) (t > i - 12 ? a : b) += RefObv(k, t);
             o[1] = a / 12, o[2] = (a + b) / 26;
             return true;
         },
         nullptr, 1e-9},
        {"MFI", 1, Make<CMFI>(), Lines(1), RefMFI, nullptr, 1e-9},
        {"VMACD", 4, Make<CVMACD>(), Lines(4),
         [](const CKData& k, int i, double* o) {
             // Bar 25 is the first bar that fills the long average's 26 bars.
             if (!In(k, i) || i < 25) return false;
             // The factors are (n - 1) / (n + 1) for the 12-, 26- and 9-bar averages; the run
             // starts where all three have decayed.
             const int from = RefStartBy4(i, {11.0 / 13, 25.0 / 27, 8.0 / 10});
             RefMacdRun([&k](int t) { return V(k, t); }, from, i, 12, 26, 9, o);
             return true;
         },
         [](const CKData& k, int i, double* o) {
             if (!In(k, i) || i < 25) return false;
             // The same lines run from bar 0, with no cut for the warm-up.
             RefMacdRun([&k](int t) { return V(k, t); }, 0, i, 12, 26, 9, o);
             return true;
         },
         1e-9},
        {"WVAD", 1, Make<CWVAD>(), Lines(1), RefWVAD, nullptr, 1e-9},
        {"EMV", 2, Make<CEMV>(), Lines(2),
         Averaged([](const CKData& k, int i, double* o) { return RefEMVLine(k, i, o, 1e5); }, 9), nullptr, 1e-9},
        {"EMV of an index", 2,
         Make<CEMV>([](CEMV& t) { t.m_stockinfo.SetType(kindShIndex); }), Lines(2),
         Averaged([](const CKData& k, int i, double* o) { return RefEMVLine(k, i, o, 1e8); }, 9), nullptr, 1e-9},
        {"VRSI", 1, Make<CVRSI>(), Lines(1), RefVRSI, nullptr, 1e-9},
        {"NVRSI", 1, Make<CNVRSI>(), Lines(1), RefNVRSI, nullptr, 1e-9},
        {"AD", 1, Make<CAD>(), Lines(1), RefAD, nullptr, 1e-9},
        {"CI", 1, Make<CCI>(), Lines(1), RefCI, nullptr, 1e-9},
    };
    for (const Case& c : cases) {
        Check(c);
        // A fatal failure in one case stops the rest.
        if (HasFatalFailure()) return;
    }
}

// Hand-made series with known values.
TEST(VolumeIndicators, EdgeCases) {
    // A row holds the bars, a calculation that reports whether it gave a value, whether one is
    // expected, and that value.
    struct Row {
        const char* what;
        std::vector<KDATA> bars;
        std::function<bool(CKData&, double*)> calc;
        bool has;
        double want;
    };
    // Each bar is one higher than the last, with a fixed volume; rising(15, 0) gives volume 0
    // throughout.
    auto rising = [](int n, float volume) {
        std::vector<KDATA> b;
        for (int i = 0; i < n; ++i) b.push_back(MakeBar(10.f + i, 10.5f + i, 9.5f + i, 10.f + i, volume));
        return b;
    };
    // Each bar is one lower, with volume 1000, 1001, ..., so every bar's volume rises.
    auto falling = [](int n) {
        std::vector<KDATA> b;
        for (int i = 0; i < n; ++i) b.push_back(MakeBar(50.f - i, 50.5f - i, 49.5f - i, 50.f - i, 1000.f + i));
        return b;
    };
    auto one = [](float o, float h, float l, float c) { return std::vector<KDATA>{MakeBar(o, h, l, c, 500)}; };
    auto on = [](CTechnique& t, CKData& k) { t.SetKData(&k); };
    const Row rows[] = {
        {"NVI starts at 100", one(3, 4, 2, 3.5f),
         [&](CKData& k, double* v) { CNVI t; on(t, k); double e; return t.Calculate(v, &e, 0, false) && e == 100; },
         true, 100},
        {"PVI starts at 100", falling(3),
         [&](CKData& k, double* v) { CPVI t; on(t, k); double e; return t.Calculate(v, &e, 0, false) && e == 100; },
         true, 100},
        {"VR of equal prices", std::vector<KDATA>(20, MakeBar(5, 5, 5, 5, 700)),
         [&](CKData& k, double* v) { CVR t; on(t, k); return t.Calculate(v, 19, false); }, true, 100},
        {"VRSI without a falling bar", rising(15, 800),
         [&](CKData& k, double* v) { CVRSI t; on(t, k); return t.Calculate(v, 14, false); }, true, 100},
        {"VRSI when all bars fall", falling(15),
         [&](CKData& k, double* v) { CVRSI t; on(t, k); return t.Calculate(v, 14, false); }, true, 0},
        {"VRSI on bar 9 (needs 10)", rising(15, 800),
         [&](CKData& k, double* v) { CVRSI t; on(t, k); return t.Calculate(v, 9, false); }, false, 0},
        {"NVRSI over zero volumes", rising(15, 0),
         [&](CKData& k, double* v) { CNVRSI t; on(t, k); return t.Calculate(v, 14, false); }, true, 50},
        {"CI with high equal to low", one(3, 3, 3, 3),
         [&](CKData& k, double* v) { CCI t; on(t, k); return t.Calculate(v, 0, false); }, false, 0},
        {"CI of one bar", one(10, 12, 9, 11.5f),
         [&](CKData& k, double* v) { CCI t; on(t, k); return t.Calculate(v, 0, false); }, true, 1.5 / 3 * 500},
        {"OBV starts at bar 0's volume", falling(3),
         [&](CKData& k, double* v) { COBV t; on(t, k); return t.Calculate(v, 0, false); }, true, 1000},
        {"OBV of falling bars", falling(3),
         [&](CKData& k, double* v) { COBV t; on(t, k); return t.Calculate(v, 2, false); }, true, 1000 - 1001 - 1002},
        {"EMV with a bar of volume 0", rising(20, 0),
         [&](CKData& k, double* v) { CEMV t; on(t, k); return t.Calculate(v, nullptr, 19, false); }, false, 0},
        {"VROC with volume 0 then", rising(12, 0),
         [&](CKData& k, double* v) { CVROC t; on(t, k); return t.Calculate(v, 11, false); }, false, 0},
    };
    for (const Row& r : rows) {
        CKData k;
        // Each bar gets its own rising date number.
        for (size_t i = 0; i < r.bars.size(); ++i) {
            KDATA b = r.bars[i];
            b.date = 20100101 + int(i);
            k.Add(b);
        }
        // The output starts at kSentinel, so a calculation that fails must leave it untouched.
        double v = kSentinel;
        ASSERT_EQ(r.calc(k, &v), r.has) << r.what;
        if (r.has)
            EXPECT_NEAR(v, r.want, 1e-9) << r.what;
        else
            EXPECT_EQ(v, kSentinel) << r.what;
    }
    // An empty day list is invalid and gets 5, 10.
    CVOLUME vol;
    vol.m_days.RemoveAll();
    CKData k;
    MakeWalk(k, 20);
    vol.SetKData(&k);
    double a;
    ASSERT_TRUE(vol.Calculate(&a, 10, 5, false));
    EXPECT_EQ(vol.m_days.GetSize(), 2);
}

// Cumulative lines over a long series: bar by bar with useLast, as the chart asks, each bar costs
// one step (a walk from bar 0 per bar would take minutes here under the sanitizers).
TEST(VolumeIndicators, CumulativeLinesContinueInOnePass) {
    CKData k;
    MakeWalk(k, 20000, 3);
    COBV obv;
    CNVI nvi;
    CMOBV mobv;
    obv.SetKData(&k);
    nvi.SetKData(&k);
    mobv.SetKData(&k);
    double o = 0, a[2] = {0, 0}, m[3] = {0, 0, 0}, sum = k[0].volume;
    for (int i = 0; i < k.GetSize(); ++i) {
        // The expected OBV, kept step by step beside the indicator.
        if (i > 0) sum += P(k, i) > P(k, i - 1) ? V(k, i) : P(k, i) < P(k, i - 1) ? -V(k, i) : 0;
        // useLast from bar 1 on, so each bar continues from the one before, and the totals must
        // match exactly.
        ASSERT_TRUE(obv.Calculate(&o, i, i > 0));
        ASSERT_EQ(o, sum) << i;
        ASSERT_TRUE(nvi.Calculate(&a[0], &a[1], i, i > 0));
        if (i >= 25) {
            // MOBV's first value is at bar 25, so useLast starts at 26.
            ASSERT_TRUE(mobv.Calculate(&m[0], &m[1], &m[2], i, i > 25));
        }
    }
    // A value a caller passes in does not steer a cumulative line.
    CKData s;
    MakeWalk(s, 50, 4);
    COBV fresh, steered;
    fresh.SetKData(&s);
    steered.SetKData(&s);
    double want, got = 1e9;
    ASSERT_TRUE(fresh.Calculate(&want, 40, false));
    // With useLast the 1e9 in got is passed in, yet the result must equal the fresh one.
    ASSERT_TRUE(steered.Calculate(&got, 40, true));
    EXPECT_EQ(got, want);
}

// Lines filled over a long series a block at a time, two bars a store: every bar must get the
// one-bar path's values, each block's last included, a bad one too, whichever of a pair the blocks
// start on (AD's window of 8 or 9 bars, MOBV's longer one of 26 or 27; OBV's blocks start at
// bar 1).
TEST(VolumeIndicators, LongSeriesFillGivesTheOneBarLines) {
    // A walk of 2,000 bars over and over: a longer one drifts down to bars without a range.
    CKData walk, k;
    // The bars repeat the 2000-bar walk, and their dates are renumbered so they keep rising.
    MakeWalk(walk, 2000, 5);
    const int bars = 80001;
    for (int i = 0; i < bars; ++i) {
        k.Add(walk[i % 2000]);
        k[i].date = 20000101 + i;
    }
    // Bad bars that end a block of 256 bars in AD's fill of 8 days, OBV's and MOBV's of 27.
    for (int bar : {7 + 256 * 301 - 1, 1 + 256 * 301 - 1, 27 + 256 * 301 - 1})
        k[bar].close = std::numeric_limits<float>::quiet_NaN();
    struct Long {
        const char* name;
        std::function<std::unique_ptr<CTechnique>()> make;
        int lines;
    };
    auto ad = [](int days) { return Make<CAD>([days](CAD& t) { t.m_ints[CAD::kDays] = days; }); };
    auto mobv = [](int days) { return Make<CMOBV>([days](CMOBV& t) { t.m_ints[CMOBV::kDays2] = days; }); };
    const Long cases[] = {{"AD 8", ad(8), 1},         {"AD 9", ad(9), 1},          {"OBV", Make<COBV>(), 1},
                          {"MOBV 12/26", mobv(26), 3}, {"MOBV 12/27", mobv(27), 3}};
    for (const Long& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTechnique> filled = c.make(), one = c.make();
        filled->SetKData(&k);
        one->SetKData(&k);
        // The filled object's values come only from this fill; the other computes each bar on its
        // own.
        ASSERT_TRUE(filled->PrepareCache(0, -1, false));
        int compared = 0;
        for (int i = 0; i < k.GetSize(); ++i) {
            double want[5] = {0, 0, 0, 0, 0};
            // The one-bar path tells whether a bar has a value at all, and the cache must agree on
            // that as well as on the values.
            const bool has = Lines(c.lines)(*one, want, i, i > 0);
            for (int l = 0; l < c.lines; ++l) {
                double got = 0;
                ASSERT_EQ(filled->GetCached(l + 1, i, &got), has) << "line " << l + 1 << ", bar " << i;
                if (has) {
                    // The tolerance is 1e-9 relative to the value, but never less than 1e-9.
                    ASSERT_NEAR(got, want[l], 1e-9 * std::max(1.0, std::fabs(want[l]))) << "line " << l + 1 << ", bar " << i;
                }
            }
            compared += has;
        }
        // Fewer than 100 bars may lack a value, so the test cannot pass on bars that both paths
        // leave empty.
        EXPECT_GT(compared, bars - 100);
    }
}

// An index that would overflow: each move multiplies it by 3e38, and the volume falls (NVI) or
// rises (PVI) only on those moves. The one-bar step keeps the last finite index; the fill over the
// columns (or over the records) must do the same at every bar, not carry the infinity.
TEST(VolumeIndicators, AnOverflowingIndexStaysAtItsLastFiniteValueOnEveryPath) {
    // Bit 0 picks NVI or PVI, and bit 1 the column layout or the records.
    for (int c = 0; c < 4; ++c) {
        const bool negative = c & 1, columns = c & 2;
        CKData k;
        for (int i = 0; i < 40; ++i) {
            // Each up move multiplies the index by 3e38: from 100, seven moves stay finite (about
            // 2.2e270), while the eighth, about 6.6e308, would pass the double's maximum of about
            // 1.8e308.
            const float price = i % 2 ? 3e38f : 1.0f;
            // Up moves (1 -> 3e38) on odd bars: the volume falls there for NVI, rises for PVI.
            const float volume = (i % 2 == 1) == negative ? 1000.f : 2000.f;
            KDATA b = MakeBar(price, price, price, price, volume);
            b.date = 20200101 + i;
            k.Add(b);
        }
        // Reading the close column through a const reference leaves the series with its columns
        // built, so the fill takes that path.
        if (columns) static_cast<const CKData&>(k).GetColumn(CKData::fieldClose);  // as a chart's panes leave it
        std::unique_ptr<CTechnique> filled, one;
        if (negative) filled.reset(new CNVI), one.reset(new CNVI);
        else filled.reset(new CPVI), one.reset(new CPVI);
        filled->SetKData(&k);
        one->SetKData(&k);
        ASSERT_TRUE(filled->PrepareCache(0, -1, false));
        for (int i = 1; i < k.GetSize(); ++i) {
            double want[2], got;
            // Bar 1 starts afresh and later bars continue with useLast; the one-bar index must
            // stay finite.
            ASSERT_TRUE(one->Calculate(&want[0], &want[1], i, i > 1)) << i;
            ASSERT_TRUE(std::isfinite(want[0])) << i;
            for (int l = 0; l < 2; ++l) {
                ASSERT_TRUE(filled->GetCached(l + 1, i, &got)) << (negative ? "NVI" : "PVI") << " bar " << i;
                // Exact equality: the fill must give the same bits on both lines.
                ASSERT_EQ(got, want[l]) << (negative ? "NVI" : "PVI") << (columns ? ", columns" : ", records") << ", line "
                                        << l + 1 << ", bar " << i;
            }
        }
    }
}

// Volumes so large that the totals' window sums round when stepped: the fill must then add those
// windows afresh, as the one-bar path does, and give the same bits.
TEST(VolumeIndicators, MobvFillAddsRoundingWindowsAfresh) {
    CKData k;
    MakeWalk(k, 3000, 6);
    // Volumes of 1e17 on a pair, a single bar and a run of three, among the walk's ordinary
    // volumes.
    for (int bar : {400, 401, 900, 1700, 1701, 1702}) k[bar].volume = 1e17f;
    CMOBV filled, one;
    filled.SetKData(&k);
    one.SetKData(&k);
    ASSERT_TRUE(filled.PrepareCache(0, -1, false));
    // MOBV's first value is at bar 25, and each later bar continues with useLast.
    for (int i = 25; i < k.GetSize(); ++i) {
        double want[3], got;
        ASSERT_TRUE(one.Calculate(&want[0], &want[1], &want[2], i, i > 25));
        for (int l = 0; l < 3; ++l) {
            ASSERT_TRUE(filled.GetCached(l + 1, i, &got));
            ASSERT_EQ(got, want[l]) << "line " << l + 1 << ", bar " << i;
        }
    }
}

}  // namespace
