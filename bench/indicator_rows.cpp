/*
 * Collects the benchmark's table of built-in indicators, one row for each member id, pairing its
 * class's whole-series pass with a loop written straight over a column copy of the same series.
 * Series builds a shared random-walk series on first use, SeriesCopy and SeriesColumns give that
 * series as columns, and Table builds the rows once and hands every caller the same vector. A
 * row's byClass factory makes a fresh object on each call and returns a run that binds it to a
 * series and fills its cache; byLoop writes its lines into an Out that LoopRun resets before each
 * run. ReadsColumns probes once per id whether a class's pass reads the series' columns, and
 * DropColumns and ReadColumns put a series' columns back to stale or read before a pass.
 */
#include "indicator_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "plain_lines.h"
#include "walk.h"

namespace indicator_rows {

const CKData& Series() {
    // A function-local static, built by the lambda on the first call only (the language runs that
    // initialization once, even with several threads), so every benchmark reads the same kBars-bar
    // walk.
    static CKData k = [] {
        CKData s;
        FillWalk(s, kBars, 7);
        return s;
    }();
    return k;
}

// Made on the first call from the records of Series(), reached through its const reference; since
// it calls Series(), the series is built first if nothing has asked for it yet.
const velmora_bench::ColumnCopy& SeriesCopy() {
    static const velmora_bench::ColumnCopy columns(Series().GetData(), kBars);
    return columns;
}

// The column view inside that one static copy, returned by reference, so it lives as long as the
// copy.
const Columns& SeriesColumns() { return SeriesCopy().view; }

namespace {

// The simple average of the last m values of a line (m at most 16), bars without a value skipped:
// a running sum over a ring of the last m values, on the stack (nothing allocated while timed).
struct Average {
    // Sixteen slots whatever m is; Push uses only the first m, which is why the constructor
    // refuses more.
    double ring[16] = {};
    // perValue is 1/m, so each average is a multiply; sum holds the total of the values now in the
    // ring.
    double sum = 0, perValue;
    int count = 0, pos = 0, m;
    explicit Average(int days) : perValue(1.0 / days), m(days) {
        if (days < 1 || days > 16) std::abort();
    }
    // Gives the average of the last m pushed values once m have been pushed; until then it returns
    // false and leaves *ma alone. Example with m = 3: pushing 1 and 2 returns false, pushing 3
    // gives 6/3 = 2, and pushing 4 gives a sum of 6 + 4 − 1 = 9 and an average of 3.
    bool Push(double x, double* ma) {
        // The slot at pos holds the value pushed m pushes back (zero while the ring fills), so
        // adding x and taking that value out keeps sum over exactly the last m values.
        sum += x - ring[pos];
        ring[pos] = x;
        if (++pos == m) pos = 0;
        // count stops growing at m: once count equals m, the && skips the increment, so every
        // later push returns the average.
        if (count < m && ++count < m) return false;
        *ma = sum * perValue;
        return true;
    }
};

// The price the close-based loops use, so each reads bar i's close the same way.
inline double P(const Columns& b, int i) { return b[i].close; }

// Bind, then compute and cache every bar; the object (and its cache buffers) lives as long as the
// benchmark, as a chart's does.
template <class T>
ClassRun Cached() {
    // Each call of the returned ClassRun makes a new T. Its run binds the given series and asks
    // for the whole-series pass, and DoNotOptimize keeps the result so the pass is not dropped.
    // The shared_ptr is held by the Bound as well as by the lambda.
    return [] {
        std::shared_ptr<T> t(new T);
        return Bound{[t](CKData& k) {
                         t->SetKData(&k);
                         benchmark::DoNotOptimize(t->PrepareCache(0, -1, false));
                     },
                     t};
    };
}

// Passed to PlainMACD for VMACD so that its EMAs run over each bar's volume.
struct VolumeOf {
    double operator()(const ColumnBar& k) const { return k.volume; }
};

// MACD lines of the close with 5/nl/9 and the stop line 0.95 low, one pass.
void SelfMacdLoop(const Columns& b, int nl, bool stop, Out& o) {
    // Each EMA weight pair is 2/(n+1) and (n−1)/(n+1): n = 5 gives 2/6 and 4/6, n = 9 gives 2/10
    // and 8/10, and nl = 62 gives 2/63 and 61/63. Each step is new = weight × price + rest × old.
    const double n0 = 2.0 / 6, o0 = 4.0 / 6, n1 = 2.0 / (nl + 1), o1 = (nl - 1.0) / (nl + 1), n2 = 2.0 / 10, o2 = 8.0 / 10;
    double* l0 = o[0];
    double* l1 = o[1];
    double* l2 = o[2];
    double* l3 = o[3];
    double* l4 = o[4];
    // The EMAs run from bar 0, but bars are written only from the larger of nl and 9, minus one:
    // nl = 62 gives bar 61 and nl = 22 gives bar 21. Earlier bars are not written.
    const int first = std::max(nl, 9) - 1;
    // Both price EMAs start at the first close and DEA starts at zero, so bar 0's update moves
    // neither EMA off that close.
    double es = b[0].close, el = es, dea = 0;
    for (int i = 0; i < kBars; ++i) {
        const double p = b[i].close;
        es = n0 * p + o0 * es;
        el = n1 * p + o1 * el;
        dea = o2 * dea + n2 * (es - el);
        if (i < first) continue;
        l0[i] = es, l1[i] = el, l2[i] = es - el, l3[i] = dea;
        if (stop) l4[i] = b[i].low * 0.95;
    }
}

// K and D start at 50 and are smoothed from the first full window (bar n − 1) on: K moves 1/m1 of
// the way to the RSV, D moves 1/m2 of the way to K, and J is 3K − 2D. The window's extremes are
// rescanned on each bar, and a range under 0.0001 gives an RSV of 100. With n = 9 the first row is
// bar 8, over bars 0..8.
void KdjLoop(const Columns& b, int n, int m1, int m2, Out& o) {
    double k = 50, d = 50;
    for (int i = n - 1; i < kBars; ++i) {
        double h = b[i].high, l = b[i].low;
        for (int t = i - n + 1; t < i; ++t) h = std::max(h, double(b[t].high)), l = std::min(l, double(b[t].low));
        const double rsv = h - l < 0.0001 ? 100 : (b[i].close - l) * 100 / (h - l);
        k = ((m1 - 1) * k + rsv) / m1;
        d = ((m2 - 1) * d + k) / m2;
        o.Set(i, k, d, 3 * k - 2 * d);
    }
}

// A line with running window sums of price, and its average.
template <class Line>
void WithAverage(Line line, int m, Out& o) {
    // line returns false for a bar without a value, and such bars are not pushed, so the average
    // spans the last m bars that had one. A bar is written only once m values have been gathered,
    // so the first m − 1 line values get no row.
    Average a(m);
    for (int i = 0; i < kBars; ++i) {
        double x, ma;
        if (!line(i, &x)) continue;
        if (a.Push(x, &ma)) o.Set(i, x, ma);
    }
}

// Rows in ascending id order (there is none for 6), each with the id, the short name, what the
// loop computes, the class run and the loop. The loops index bars 0..kBars−1 of the column view
// directly.
std::vector<Row> Rows() {
    std::vector<Row> r;
    // MA keeps no lines: its whole-series pass gives the range of its three lines.
    r.push_back({1, "MA", "three running sums of 5, 10 and 20 closes in one pass, the min and max of the three lines",
                 Cached<CMA>(), [](const Columns& b, Out& o) {
                     // MA's lows and highs over its three lines go to o.lo and o.hi; BOLL's and
                     // MACD's range outputs are dropped.
                     velmora_bench::PlainMA<false, true>(b, kBars, 5, 10, 20, o, &o.lo, &o.hi);
                 }});
    r.push_back({2, "BBI", "running sums of 3, 6, 12 and 24 closes", Cached<CBBI>(), [](const Columns& b, Out& o) {
                     // Each of the four sums adds this close and, once it holds d[l] closes, drops
                     // the close d[l] bars back. The row starts at bar 23, the first bar at which
                     // the longest sum holds all 24 closes, and it is the mean of the four means.
                     const int d[4] = {3, 6, 12, 24};
                     double s[4] = {0, 0, 0, 0};
                     for (int i = 0; i < kBars; ++i) {
                         double sum = 0;
                         for (int l = 0; l < 4; ++l) {
                             s[l] += P(b, i);
                             if (i >= d[l]) s[l] -= P(b, i - d[l]);
                             sum += s[l] / d[l];
                         }
                         if (i >= 23) o.Set(i, sum / 4);
                     }
                 }});
    r.push_back({3, "BOLL", "running sums of 20 closes' distance from the first close and of its square", Cached<CBOLL>(),
                 [](const Columns& b, Out& o) {
                     // The BOLL loop's range outputs go into locals and are not used.
                     double lo, hi;
                     velmora_bench::PlainBOLL<false>(b, kBars, 20, 2.0, o, &lo, &hi);
                 }});
    r.push_back({4, "PV", "amount over volume scaled into the bar", Cached<CPV>(), [](const Columns& b, Out& o) {
                     for (int i = 0; i < kBars; ++i) {
                         // The amount per unit of volume is moved into the bar's low..high range
                         // by factors of ten. The up loop takes at most 10 steps and the down loop
                         // stops at 20 steps in all, so after a full 10 up-steps only 10 are left
                         // for going down. Example: 0.2 with low 19 and high 21 becomes 2 and then
                         // 20, in two steps.
                         double p = double(b[i].amount) / b[i].volume;
                         int steps = 0;
                         while (p < b[i].low && steps < 10) p *= 10, ++steps;
                         while (p > b[i].high && steps < 20) p /= 10, ++steps;
                         // If it is still below the low after the steps, the bar's four-price mean
                         // is used instead; a value left above the high is written as it is.
                         if (p < b[i].low) p = (double(b[i].open) + b[i].high + b[i].low + b[i].close) / 4;
                         o.Set(i, p);
                     }
                 }});
    r.push_back({5, "SAR", "the SAR step rule bar after bar", Cached<CSAR>(), [](const Columns& b, Out& o) {
                     // have is false until the first setup; pending marks that this bar broke the
                     // SAR, so the next bar sets up again in the other direction.
                     bool have = false, rising = true, pending = false;
                     double a = 0.02, hh = 0, ll = 0, sar = 0;
                     // Starts at bar 3 so that the setup's four-bar lookback t−3..t stays inside
                     // the series.
                     for (int t = 3; t < kBars; ++t) {
                         // A normal step moves the SAR a fraction a of the way toward the previous
                         // bar's high (when rising) or low (when falling); each new extreme raises
                         // a by 0.02, up to 0.2.
                         if (have && !pending) {
                             const double h = b[t - 1].high, l = b[t - 1].low;
                             if (rising) {
                                 sar += a * (h - sar);
                                 if (h > hh) hh = h, a = std::min(a + 0.02, 0.2);
                                 // A low under the new SAR sets pending. The SAR written for this
                                 // bar is still the moved one, and the next bar takes the setup
                                 // branch.
                                 pending = b[t].low < sar;
                             } else {
                                 sar -= (sar - l) * a;
                                 if (l < ll) ll = l, a = std::min(a + 0.02, 0.2);
                                 pending = b[t].high > sar;
                             }
                         } else {
                             // Setup takes the extremes of bars t−3..t, puts the SAR at the low
                             // when rising and at the high when falling, and sets a back to 0.02.
                             hh = b[t].high, ll = b[t].low;
                             for (int j = t - 3; j <= t; ++j) hh = std::max(hh, double(b[j].high)), ll = std::min(ll, double(b[j].low));
                             // The first setup (have false) is always rising; a later one, reached
                             // only through pending, flips the direction.
                             rising = have && pending ? !rising : true;
                             pending = false, a = 0.02, sar = rising ? ll : hh, have = true;
                         }
                         o.Set(t, sar);
                     }
                 }});
    r.push_back({7, "CW", "each bar's triangle added to the 0.01 buckets of its range",
                 [] {
                     // The Bound's second member is nullptr here, so the lambda's capture alone
                     // keeps the CW object alive.
                     std::shared_ptr<CCW> cw(new CCW);
                     return Bound{[cw](CKData& k) {
                                      cw->SetKData(&k);
                                      CSPDWordArray prices, volumes;
                                      double mn, mx, total, cover;
                                      // Takes the distribution over the whole series in 0.01 steps
                                      // with a default CStockInfo. Only the call is timed, and its
                                      // outputs are dropped.
                                      benchmark::DoNotOptimize(cw->GetDistribution(0, kBars - 1, CStockInfo(), 0.01, prices,
                                                                                   volumes, &mn, &mx, &total, &cover));
                                  },
                                  nullptr};
                 },
                 [](const Columns& b, Out&) {
                     double lo = b[0].low, hi = b[0].high;
                     for (int i = 1; i < kBars; ++i) lo = std::min(lo, double(b[i].low)), hi = std::max(hi, double(b[i].high));
                     // The bucket step is at least 0.01 and wide enough that the series' low..high
                     // range needs at most CCW::kMaxBuckets steps; the vector has one slot more
                     // than the steps so that the high still falls inside it.
                     const double step = std::max(0.01, (hi - lo) / CCW::kMaxBuckets);
                     std::vector<double> v(size_t(std::ceil((hi - lo) / step)) + 1, 0.0);
                     for (int i = 0; i < kBars; ++i) {
                         const double h = b[i].high, l = b[i].low, r = h - l;
                         // A bar with (nearly) no range adds nothing.
                         if (r <= 0.0001) continue;
                         // Starting from the bucket that holds the low, only buckets strictly
                         // inside (low, high) get volume; the loop breaks at the first price at or
                         // above the high.
                         for (int j = std::max(0, int((l - lo) / step)); j < int(v.size()); ++j) {
                             const double p = lo + j * step;
                             if (p >= h) break;
                             if (p <= l) continue;
                             // Spreads the volume as a triangle peaking at the bar's middle.
                             // min(h−p, p−l)·4/r is 0 at the ends and 2 at the middle, scaled by
                             // step·volume/r when the step is narrower than the range. Example
                             // with lo = 10, step 0.01, low 10.005 and high 10.035: the buckets at
                             // 10.01, 10.02 and 10.03 get about 0.67, 2 and 0.67 times that scale,
                             // and 10.04 ends the loop.
                             v[size_t(j)] += (step < r ? step * b[i].volume / r : b[i].volume) * std::min(h - p, p - l) * 4 / r;
                         }
                     }
                     // The loop writes nothing to Out; the buckets are only kept from being
                     // optimized away.
                     benchmark::DoNotOptimize(v.data());
                 }});
    // FXKP is the 5/62/9 EMAs plus the stop line.
    r.push_back({8, "FXKP", "EMAs 5/62/9 from bar 0 and the stop line in one pass", Cached<CSelfTechnique1>(),
                 [](const Columns& b, Out& o) { SelfMacdLoop(b, 62, true, o); }});
    r.push_back({9, "MACD", "EMAs 12/26/9 from bar 0 with precomputed weights", Cached<CMACD>(), [](const Columns& b, Out& o) {
                     double lo, hi;
                     // MACD 12/26/9 on the close; the lo and hi outputs are dropped.
                     velmora_bench::PlainMACD<false>(b, kBars, 12, 26, 9, o, &lo, &hi);
                 }});
    r.push_back({10, "MIKE", "typical price and the 12/24-bar extremes",
                 [] {
                     // Its six lines are kept by the class itself, not in the cache the check reads.
                     std::shared_ptr<CMIKE> t(new CMIKE);
                     // The Bound's second member is nullptr, so the lambda's copy of t is what
                     // keeps the object alive.
                     return Bound{[t](CKData& k) {
                                      t->SetKData(&k);
                                      benchmark::DoNotOptimize(t->PrepareCache(0, -1, false));
                                  },
                                  nullptr};
                 },
                 [](const Columns& b, Out&) {
                     double x[6];
                     // Starts at bar 23, the first bar with a full 24-bar lookback i−23..i.
                     for (int i = 23; i < kBars; ++i) {
                         double typ = (b[i].high + b[i].low + b[i].close) / 3, ln = b[i].low, hn = b[i].high, l2 = ln, h2 = hn;
                         for (int t = i - 23; t <= i; ++t) {
                             // The test t > i − 12 limits ln and hn to the last 12 bars, i−11..i,
                             // while l2 and h2 take all 24.
                             if (t > i - 12) ln = std::min(ln, b[t].low), hn = std::max(hn, b[t].high);
                             l2 = std::min(l2, b[t].low), h2 = std::max(h2, b[t].high);
                         }
                         // The six levels, built from the typical price and those extremes, are
                         // kept from being optimized away and are not written to Out.
                         x[0] = typ + (typ - ln), x[1] = typ + (hn - ln), x[2] = typ + (h2 - ln);
                         x[3] = typ - (hn - typ), x[4] = typ - (hn - ln), x[5] = typ - (hn - l2);
                         benchmark::DoNotOptimize(x);
                     }
                 }});
    r.push_back({11, "PSY", "a running count of the rising bars among the last 12", Cached<CPSY>(), [](const Columns& b, Out& o) {
                     int up = 0;
                     for (int i = 1; i < kBars; ++i) {
                         // up counts the rising closes among the last 12 changes: bar i's change
                         // enters, and from bar 13 on the change ending at bar i−12 leaves. At bar
                         // 12 the window is changes 1..12, the first row. Example: 9 rises give
                         // 75.
                         up += P(b, i) > P(b, i - 1);
                         if (i > 12) up -= P(b, i - 12) > P(b, i - 13);
                         if (i >= 12) o.Set(i, up * (100.0 / 12));
                     }
                 }});
    r.push_back({12, "VOLUME", "two running sums of 5 and 10 volumes in one pass", Cached<CVOLUME>(), [](const Columns& b, Out& o) {
                     double top;
                     velmora_bench::PlainVolume<false>(b, kBars, 5, 10, o, &top);
                 }});
    // neg = 1 runs first, so NVI (13) goes in before PVI (14). neg is captured by value because
    // the row's loop runs after this for loop has ended.
    for (int neg = 1; neg >= 0; --neg)
        r.push_back({neg ? 13 : 14, neg ? "NVI" : "PVI", "the index and its EMA from bar 0",
                     neg ? Cached<CNVI>() : Cached<CPVI>(), [neg](const Columns& b, Out& o) {
                         // The index and its EMA both start at 100 on bar 0.
                         double a = 100, e = 100;
                         o.Set(0, a, e);
                         for (int i = 1; i < kBars; ++i) {
                             const double p = P(b, i), q = P(b, i - 1);
                             const bool fell = b[i - 1].volume > b[i].volume, rose = b[i - 1].volume < b[i].volume;
                             // Moves follow no pattern: the factor picked by index, not branched to.
                             const bool move = (neg ? fell : rose) & (p > 0.0001) & (q > 0.0001);
                             const double factor[2] = {1.0, p / q};
                             a *= factor[move];
                             // The EMA's weights are 2/26 and 24/26, those of a 25-period EMA.
                             e = e * (24.0 / 26) + a * (2.0 / 26);
                             o.Set(i, a, e);
                         }
                     }});
    r.push_back({15, "VR", "running sums of up, down and all volumes over 12", Cached<CVR>(), [](const Columns& b, Out& o) {
                     double s[3] = {0, 0, 0};
                     auto term = [b](int t, double* x) {
                         // Each change's terms: its volume counts as up if the close rose, as down
                         // if it fell, and in the total either way; a flat close counts only in
                         // the total.
                         const double p = b[t].close, q = b[t - 1].close;
                         x[0] = p > q ? b[t].volume : 0, x[1] = p < q ? b[t].volume : 0, x[2] = b[t].volume;
                     };
                     for (int i = 1; i < kBars; ++i) {
                         double x[3];
                         term(i, x);
                         for (int j = 0; j < 3; ++j) s[j] += x[j];
                         // From bar 13 on, the change ending at bar i−12 leaves, so the sums hold
                         // the last 12 changes; bar 12 is the first bar to have all 12.
                         if (i > 12) {
                             term(i - 12, x);
                             for (int j = 0; j < 3; ++j) s[j] -= x[j];
                         }
                         // VR = (up + half the total) × 100 / (down + half the total), skipped
                         // when that denominator is under 0.0001. Example: up 6000, down 2000 and
                         // total 10000 give 11000 × 100 / 7000 ≈ 157.1.
                         if (i >= 12 && s[1] + s[2] / 2 >= 0.0001) o.Set(i, (s[0] + s[2] / 2) * 100 / (s[1] + s[2] / 2));
                     }
                 }});
    r.push_back({16, "VROC", "volume change over 10 bars and a running 10-value sum", Cached<CVROC>(), [](const Columns& b, Out& o) {
                     WithAverage([b](int i, double* x) {
                         // Both volumes must be above zero. The test is written as !(v > 0) so
                         // that a NaN volume is rejected too. Example: 1500 against 1000 ten bars
                         // back gives 50.
                         if (i < 10 || !(b[i].volume > 0) || !(b[i - 10].volume > 0)) return false;
                         *x = (double(b[i].volume) - b[i - 10].volume) * 100 / b[i - 10].volume;
                         return true;
                     }, 10, o);
                 }});
    r.push_back({17, "OBV", "the signed volume sum from bar 0, the sign picked without a branch", Cached<COBV>(),
                 [](const Columns& b, Out& o) {
                     // The sum starts at bar 0's volume and adds each later volume with the sign
                     // of the close's move; a flat close adds nothing.
                     double s = b[0].volume, before = P(b, 0);
                     o.Set(0, s);
                     for (int i = 1; i < kBars; ++i) {
                         const double p = P(b, i), v = b[i].volume;
                         // Rises and falls follow no pattern: the sign as a number, not a branch.
                         s += v * ((p > before) - (p < before));
                         before = p;
                         o.Set(i, s);
                     }
                 }});
    r.push_back({18, "MOBV", "OBV and running sums of its last 12 and 26 values", Cached<CMOBV>(), [](const Columns& b, Out& o) {
                     double* const obv = o[3];  // each bar's OBV, for the values leaving the sums
                     // a and c collect the last 12 and 26 OBV values. At bar 0 the close equals
                     // before, so step(0) only records bar 0's OBV.
                     double s = b[0].volume, before = P(b, 0), a = 0, c = 0;
                     auto step = [&](int i) {
                         const double p = P(b, i), v = b[i].volume;
                         s += v * ((p > before) - (p < before));
                         before = p;
                         obv[i] = s;
                         a += s, c += s;
                     };
                     // Warm-up: a drops obv[i − 12] from bar 12 on, so at bar 25 it holds bars
                     // 14..25 while c holds bars 0..25; bar 25 is the first at which both are
                     // full.
                     for (int i = 0; i < 26; ++i) {
                         step(i);
                         if (i >= 12) a -= obv[i - 12];
                     }
                     o.Set(25, s, a / 12, c / 26);
                     for (int i = 26; i < kBars; ++i) {
                         step(i);
                         a -= obv[i - 12], c -= obv[i - 26];
                         o.Set(i, s, a / 12, c / 26);
                     }
                 }});
    r.push_back({19, "MFI", "each bar's money flow once, running sums of the last 10 over a ring", Cached<CMFI>(),
                 [](const Columns& b, Out& o) {
                     double up[10] = {}, down[10] = {};  // the window's flows, the oldest at k
                     // before is the previous bar's typical price; pos and neg are the ring's up
                     // and down flow sums.
                     double pos = 0, neg = 0, before = (double(b[0].high) + b[0].low + b[0].close) / 3;
                     int k = 0;
                     for (int i = 1; i < kBars; ++i) {
                         const double tp = (double(b[i].high) + b[i].low + b[i].close) / 3, flow = tp * b[i].volume;
                         // A flow counts as up or down by the move of the typical price; a flat
                         // one adds zero to both sums.
                         const double u = tp > before ? flow : 0.0, d = tp < before ? flow : 0.0;
                         before = tp;
                         // Slot k holds the flow from 10 bars ago, which is taken out of the sums
                         // before this bar's flow replaces it.
                         pos += u - up[k], neg += d - down[k];
                         up[k] = u, down[k] = d;
                         if (++k == 10) k = 0;
                         // From bar 10 the ring holds bars 1..10. The ratio is skipped when the
                         // two flow sums add up to less than 0.0001 in size.
                         if (i >= 10 && std::fabs(pos + neg) >= 0.0001) o.Set(i, pos * 100 / (pos + neg));
                     }
                 }});
    r.push_back({20, "VMACD", "EMAs 12/26/9 of the volume from bar 0 with precomputed weights", Cached<CVMACD>(),
                 [](const Columns& b, Out& o) {
                     double lo, hi;
                     // The same 12/26/9 loop, run over volume through VolumeOf.
                     velmora_bench::PlainMACD<false>(b, kBars, 12, 26, 9, o, &lo, &hi, VolumeOf());
                 }});
    r.push_back({21, "WVAD", "each bar's weighted volume once, each 24-bar window added", Cached<CWVAD>(),
                 [](const Columns& b, Out& o) {
                     std::vector<double>& x = o.v[1];
                     for (int i = 0; i < kBars; ++i) {
                         const double range = double(b[i].high) - b[i].low;
                         // Body times volume over range, or zero for a bar with (nearly) no range.
                         // Example: open 20, close 20.5, range 1 and volume 1000 give 500.
                         x[size_t(i)] = range > 0.0001 ? (double(b[i].close) - b[i].open) * b[i].volume / range : 0;
                         if (i < 23) continue;
                         double s = 0;
                         for (int t = i - 23; t <= i; ++t) s += x[size_t(t)];
                         o.Set(i, s);
                     }
                 }});
    r.push_back({22, "EMV", "each bar's ease of movement once, each 14-bar window added, its 9-bar average", Cached<CEMV>(),
                 [](const Columns& b, Out& o) {
                     double* const e = o[2];  // each bar's ease of movement
                     int dry = 0;             // the last bar without volume
                     WithAverage([b, e, &dry](int i, double* x) {
                         if (i < 1) return false;
                         // A bar whose volume is not above zero (NaN included) moves dry up to
                         // that bar. Its e divides by that volume, so no window that holds it is
                         // used.
                         if (!(b[i].volume > 0)) dry = i;
                         const double mid = (double(b[i].high) + b[i].low) / 2, before = (double(b[i - 1].high) + b[i - 1].low) / 2;
                         e[i] = (double(b[i].high) - b[i].low) * (mid - before) * 100000.0 / b[i].volume;
                         // A window i−13..i is used only when dry lies before it, that is, dry ≤ i
                         // − 14. Example: a zero volume at bar 100 skips bars 100..113, and bar
                         // 114 is the first one used again. Bars before 14 have no full window.
                         if (i < 14 || dry > i - 14) return false;
                         double s = 0;
                         for (int t = i - 13; t <= i; ++t) s += e[t];
                         *x = s / 14;
                         return true;
                     }, 9, o);
                 }});
    r.push_back({23, "VRSI", "running up and down volume sums and counts over 10", Cached<CVRSI>(), [](const Columns& b, Out& o) {
                     double s[4] = {0, 0, 0, 0};
                     auto term = [b](int t, double* x) {
                         // A flat close counts as up. The four sums are up volume, down volume, up
                         // count and down count over the last 10 changes.
                         const bool up = b[t - 1].close <= b[t].close;
                         x[0] = up ? b[t].volume : 0, x[1] = up ? 0 : b[t].volume, x[2] = up, x[3] = !up;
                     };
                     for (int i = 1; i < kBars; ++i) {
                         double x[4];
                         term(i, x);
                         for (int j = 0; j < 4; ++j) s[j] += x[j];
                         if (i > 10) {
                             term(i - 10, x);
                             for (int j = 0; j < 4; ++j) s[j] -= x[j];
                         }
                         if (i < 10) continue;
                         // The average volume per up change and per down change, each 0 when there
                         // was no such change.
                         const double up = s[2] > 0 ? s[0] / s[2] : 0, down = s[3] > 0 ? s[1] / s[3] : 0;
                         // 100 − 100/(up/down + 1) equals up × 100 / (up + down), and the result
                         // is 100 when down is under 0.0001. Example: averages of 3000 and 1000
                         // give 75.
                         o.Set(i, down < 0.0001 ? 100 : 100 - 100 / (up / down + 1));
                     }
                 }});
    r.push_back({24, "NVRSI", "running rising and all volume sums over 10", Cached<CNVRSI>(), [](const Columns& b, Out& o) {
                     double up = 0, all = 0;
                     for (int i = 1; i < kBars; ++i) {
                         // up adds a bar's volume when it is above the previous bar's; all adds
                         // every volume.
                         up += b[i].volume > b[i - 1].volume ? b[i].volume : 0, all += b[i].volume;
                         // From bar 11 on, bar i−10 leaves both sums, so each holds bars i−9..i. A
                         // total under 0.0001 gives 50.
                         if (i > 10) up -= b[i - 10].volume > b[i - 11].volume ? b[i - 10].volume : 0, all -= b[i - 10].volume;
                         if (i >= 10) o.Set(i, all < 0.0001 ? 50 : up * 100 / all);
                     }
                 }});
    r.push_back({25, "AD", "a running sum of 8 bars' accumulation", Cached<CAD>(), [](const Columns& b, Out& o) {
                     double ring[8] = {0, 0, 0, 0, 0, 0, 0, 0}, s = 0;
                     double* line = o[0];
                     for (int i = 0; i < kBars; ++i) {
                         const double h = b[i].high, l = b[i].low, c = b[i].close;
                         // Each bar's accumulation runs from −volume (close at the low) to +volume
                         // (close at the high), and is zero for a bar with (nearly) no range.
                         const double x = h - l > 0.0001 ? ((c - l) - (h - c)) * b[i].volume / (h - l) : 0;
                         // i & 7 is i mod 8, so the slot holds bar i − 8's term, which is taken
                         // out as bar i's goes in. From bar 7 on, the sum holds 8 terms.
                         s += x - ring[i & 7];
                         ring[i & 7] = x;
                         if (i >= 7) line[i] = s;
                     }
                 }});
    r.push_back({26, "CI", "each bar's body over its range times its volume", Cached<CCI>(), [](const Columns& b, Out& o) {
                     for (int i = 0; i < kBars; ++i) {
                         const double range = double(b[i].high) - b[i].low;
                         // A bar with (nearly) no range gets no value. Example: a body of 0.5 over
                         // a range of 1 with volume 1000 gives 500.
                         if (range >= 0.0001) o.Set(i, (double(b[i].close) - b[i].open) / range * b[i].volume);
                     }
                 }});
    // KDJ with a 9-bar window and 3, 3 smoothing.
    r.push_back({27, "KDJ", "9-bar extremes and the K, D smoothing from bar 0", Cached<CKDJ>(),
                 [](const Columns& b, Out& o) { KdjLoop(b, 9, 3, 3, o); }});
    r.push_back({28, "R", "20-bar extremes", Cached<CR>(), [](const Columns& b, Out& o) {
                     // Each bar rescans its 20-bar window. The value is how far the close sits
                     // below the window's high: 0 at the high, 100 at the low, and 100 for a flat
                     // window.
                     for (int i = 19; i < kBars; ++i) {
                         double h = b[i].high, l = b[i].low;
                         for (int t = i - 19; t < i; ++t) h = std::max(h, double(b[t].high)), l = std::min(l, double(b[t].low));
                         o.Set(i, h - l < 0.0001 ? 100 : (h - b[i].close) * 100 / (h - l));
                     }
                 }});
    r.push_back({29, "RSI", "running rise and fall sums over 10 and 20 in one pass", Cached<CRSI>(), [](const Columns& b, Out& o) {
                     // Both windows in one pass over a ring of the last 32 changes' rises and falls
                     // (bar t at t & 31, none before bar 1).
                     double rise[32] = {}, fall[32] = {}, u10 = 0, f10 = 0, u20 = 0, f20 = 0;
                     double* const l10 = o[0];
                     double* const l20 = o[1];
                     for (int i = 1; i < kBars; ++i) {
                         // x and y are the rise and fall parts of the change from the previous
                         // close.
                         const double c = P(b, i) - P(b, i - 1), x = AtLeastZero(c), y = AtLeastZero(-c);
                         rise[i & 31] = x, fall[i & 31] = y;
                         // For i < 20, the index (i − 20) & 31 (in two's complement) lands on a
                         // slot this bar has not yet written, so it still holds zero and nothing
                         // is taken out. For example, bar 3 reads slot 15 for its 20-window, and
                         // slot 15 is first written at bar 15.
                         u10 += x - rise[(i - 10) & 31], f10 += y - fall[(i - 10) & 31];
                         u20 += x - rise[(i - 20) & 31], f20 += y - fall[(i - 20) & 31];
                         // 100 when the window has (nearly) no moves, otherwise the rises' share
                         // of all moves, in percent.
                         if (i >= 10) l10[i] = u10 + f10 < 0.0001 ? 100 : u10 * 100 / (u10 + f10);
                         if (i >= 20) l20[i] = u20 + f20 < 0.0001 ? 100 : u20 * 100 / (u20 + f20);
                     }
                 }});
    r.push_back({30, "BIAS", "a running sum of 10 closes", Cached<CBIAS>(), [](const Columns& b, Out& o) {
                     double s = 0;
                     for (int i = 0; i < kBars; ++i) {
                         s += P(b, i);
                         if (i >= 10) s -= P(b, i - 10);
                         // The close's distance from the mean of the last 10 closes, in percent,
                         // from bar 9, when the sum first holds 10 closes.
                         if (i >= 9) o.Set(i, (P(b, i) - s / 10) * 100 / (s / 10));
                     }
                 }});
    r.push_back({31, "MTM", "close over the close 10 bars back and a running 10-value sum", Cached<CMTM>(),
                 [](const Columns& b, Out& o) {
                     WithAverage([b](int i, double* x) {
                         // Skipped unless the close 10 bars back is above zero (a NaN fails this
                         // too). Example: 22 over 20 gives 110.
                         if (i < 10 || !(P(b, i - 10) > 0)) return false;
                         *x = P(b, i) * 100 / P(b, i - 10);
                         return true;
                     }, 10, o);
                 }});
    r.push_back({32, "DMI", "running DM and TR sums over 7 and the ADX from bar 0", Cached<CDMI>(), [](const Columns& b, Out& o) {
                     // n = 7 serves as the DM/TR window, the ADX smoothing (6/7 old, 1/7 new) and
                     // the ADXR lag.
                     const int n = 7;
                     double s[3] = {0, 0, 0}, adx = 0;
                     // A ring of n + 1 ADX values: slot (i − n) % (n + 1) equals (i + 1) % (n + 1)
                     // and was last written at bar i − n, so it holds the ADX from 7 bars back.
                     std::vector<double> past(size_t(n + 1), 0.0);
                     auto term = [b](int t, double* x) {
                         const double h = b[t].high, l = b[t].low, c = b[t - 1].close;
                         // The up and down moves, each passed through AtLeastZero, and the true
                         // range against the previous close.
                         x[0] = AtLeastZero(h - b[t - 1].high), x[1] = AtLeastZero(double(b[t - 1].low) - l);
                         x[2] = std::max(h - l, std::max(std::fabs(h - c), std::fabs(l - c)));
                     };
                     for (int i = 1; i < kBars; ++i) {
                         double x[3];
                         term(i, x);
                         for (int j = 0; j < 3; ++j) s[j] += x[j];
                         // From bar 8 on, the term of bar i − 7 leaves, so the sums hold the last
                         // 7 terms.
                         if (i > n) {
                             term(i - n, x);
                             for (int j = 0; j < 3; ++j) s[j] -= x[j];
                         }
                         double p = 0, m = 0;
                         // The DIs and the ADX step need the full 7-term window, a nonzero
                         // true-range sum and nonzero moves. Otherwise the ADX is left unchanged,
                         // and that unchanged value still goes into the ring.
                         const bool has = i >= n && std::fabs(s[2]) >= 0.0001 && std::fabs(s[0] + s[1]) >= 0.0001;
                         if (has) {
                             // DX from the sums (the true range divides out), the ADX by weights.
                             p = s[0] * 100 / s[2], m = s[1] * 100 / s[2];
                             adx = adx * (6.0 / 7) + std::fabs(s[0] - s[1]) * 100 / (s[0] + s[1]) * (1.0 / 7);
                         }
                         past[size_t(i % (n + 1))] = adx;
                         // Rows start at bar 14 so that the ring already holds an ADX from bar 7
                         // on; the fourth value averages the ADX with that older one.
                         if (has && i >= 2 * n) o.Set(i, p, m, adx, (adx + past[size_t((i - n) % (n + 1))]) / 2);
                     }
                 }});
    r.push_back({33, "ROC", "change over 10 bars and a running 10-value sum", Cached<CROC>(), [](const Columns& b, Out& o) {
                     WithAverage([b](int i, double* x) {
                         // The change over 10 bars in percent, skipped unless both closes are
                         // above zero, and averaged over 10 values.
                         if (i < 10 || !(P(b, i) > 0) || !(P(b, i - 10) > 0)) return false;
                         *x = (P(b, i) - P(b, i - 10)) * 100 / P(b, i - 10);
                         return true;
                     }, 10, o);
                 }});
    r.push_back({34, "CCI", "a running typical-price sum, each window's mean deviation, a 10-bar average",
                 Cached<CCCI>(), [](const Columns& b, Out& o) {
                     double s = 0;
                     // A typical price weighted as (high + low + 2·close)/4.
                     auto tp = [b](int t) { return (double(b[t].high) + b[t].low + 2.0 * b[t].close) / 4; };
                     WithAverage([&](int i, double* x) {
                         // s is captured by reference and updated before the early return, so it
                         // sees every bar. WithAverage calls the lambda for bars 0..kBars−1 in
                         // order, which this running sum relies on.
                         s += tp(i);
                         if (i >= 14) s -= tp(i - 14);
                         if (i < 13) return false;
                         const double a = s / 14;
                         double md = 0;
                         // The mean deviation is recomputed over the 14 bars each time; a
                         // near-flat window (under 0.0001) gives no value.
                         for (int t = i - 13; t <= i; ++t) md += std::fabs(tp(t) - a);
                         md /= 14;
                         if (md < 0.0001) return false;
                         *x = (tp(i) - a) / (0.015 * md);
                         return true;
                     }, 10, o);
                 }});
    r.push_back({35, "CV", "a running sum of 10 ranges", Cached<CCV>(), [](const Columns& b, Out& o) {
                     std::vector<double>& a = o.v[1];
                     double s = 0;
                     for (int i = 0; i < kBars; ++i) {
                         s += double(b[i].high) - b[i].low;
                         if (i >= 10) s -= double(b[i - 10].high) - b[i - 10].low;
                         a[size_t(i)] = s / 10;
                         // Starts at bar 18 so that a[i − 9] is a full 10-bar mean (bar 9 is the
                         // first). Gives the change in percent, skipped when the old mean is near
                         // zero.
                         if (i >= 18 && std::fabs(a[size_t(i - 9)]) >= 0.0001)
                             o.Set(i, (a[size_t(i)] - a[size_t(i - 9)]) * 100 / a[size_t(i - 9)]);
                     }
                 }});
    r.push_back({36, "ARBR", "running sums of the four AR and BR terms over 26", Cached<CARBR>(), [](const Columns& b, Out& o) {
                     double s[4] = {0, 0, 0, 0};
                     auto term = [b](int t, double* x) {
                         const double h = b[t].high, l = b[t].low, op = b[t].open, c = b[t - 1].close;
                         // AR's terms come from the open; BR's come from the previous close, each
                         // passed through AtLeastZero.
                         x[0] = h - op, x[1] = op - l, x[2] = AtLeastZero(h - c), x[3] = AtLeastZero(c - l);
                     };
                     for (int i = 1; i < kBars; ++i) {
                         double x[4];
                         term(i, x);
                         for (int j = 0; j < 4; ++j) s[j] += x[j];
                         // From bar 27 on, the term of bar i − 26 leaves, so both ratios cover 26
                         // terms; a ratio is skipped when either denominator is under 0.0001.
                         if (i > 26) {
                             term(i - 26, x);
                             for (int j = 0; j < 4; ++j) s[j] -= x[j];
                         }
                         if (i >= 26 && s[1] >= 0.0001 && s[3] >= 0.0001) o.Set(i, s[0] * 100 / s[1], s[2] * 100 / s[3]);
                     }
                 }});
    r.push_back({37, "CR", "running CR sums over 26 and running sums of its last 10/20/40/62 values", Cached<CCR>(),
                 [](const Columns& b, Out& o) {
                     double s[2] = {0, 0};
                     // The CR line is written here by index and later re-read for the values
                     // leaving the averages.
                     std::vector<double>& cr = o.v[0];
                     auto term = [b](int t, double* x) {
                         // The previous bar's four-price mean. Each bar adds how far its high is
                         // above it and how far its low is below it.
                         const double mid = (double(b[t - 1].high) + b[t - 1].low + b[t - 1].open + b[t - 1].close) / 4;
                         x[0] = AtLeastZero(b[t].high - mid), x[1] = AtLeastZero(mid - b[t].low);
                     };
                     // Running sums of the last 10, 20, 40 and 62 CR values (every bar of the walk from
                     // 26 on has one), the values leaving read back from the line.
                     const int m[4] = {10, 20, 40, 62};
                     double a[4] = {0, 0, 0, 0};
                     for (int i = 1; i < kBars; ++i) {
                         double x[2];
                         term(i, x);
                         s[0] += x[0], s[1] += x[1];
                         if (i > 26) term(i - 26, x), s[0] -= x[0], s[1] -= x[1];
                         // Bars before 26, or with a near-zero fall sum, get no CR value and no
                         // update of the averages.
                         if (i < 26 || s[1] < 0.0001) continue;
                         const double v = s[0] * 100 / s[1];
                         cr[size_t(i)] = v;
                         // A value leaves a sum only when it is a CR bar (26 or later). The
                         // 62-value sum first drops one at bar 88, so at bar 87 it holds bars
                         // 26..87, the first row where all four sums are full.
                         for (int j = 0; j < 4; ++j) a[j] += v - (i - m[j] >= 26 ? cr[size_t(i - m[j])] : 0.0);
                         if (i >= 87) o.Set(i, v, a[0] / 10, a[1] / 20, a[2] / 40, a[3] / 62);
                     }
                 }});
    r.push_back({38, "OSC", "a running sum of 10 closes and a 6-bar average", Cached<COSC>(), [](const Columns& b, Out& o) {
                     double s = 0;
                     // s is captured by reference and updated before the early return, so the
                     // 10-close sum sees every bar. The value is the close over its 10-close mean,
                     // from bar 9.
                     WithAverage([&](int i, double* x) {
                         s += P(b, i);
                         if (i >= 10) s -= P(b, i - 10);
                         if (i < 9) return false;
                         *x = P(b, i) / (s / 10);
                         return true;
                     }, 6, o);
                 }});
    r.push_back({39, "UOS", "running sums of 7, 14 and 28 closes and a 6-bar average", Cached<CUOS>(), [](const Columns& b, Out& o) {
                     double s[3] = {0, 0, 0};
                     const int d[3] = {7, 14, 28};
                     // All three sums update on every bar, even before bar 27 when the result is
                     // thrown away. The value is the mean of the close's ratios to its 7-, 14- and
                     // 28-close means, first kept at bar 27.
                     WithAverage([&](int i, double* x) {
                         double u = 0;
                         for (int j = 0; j < 3; ++j) {
                             s[j] += P(b, i);
                             if (i >= d[j]) s[j] -= P(b, i - d[j]);
                             u += P(b, i) / (s[j] / d[j]);
                         }
                         if (i < 27) return false;
                         *x = u / 3;
                         return true;
                     }, 6, o);
                 }});
    r.push_back({40, "MAOSC", "running sums of 6 and 12 closes and a 6-bar average", Cached<CMAOSC>(), [](const Columns& b, Out& o) {
                     double s6 = 0, s12 = 0;
                     WithAverage([&](int i, double* x) {
                         const double p = P(b, i);
                         // Each sum drops the close leaving its window once the window is full;
                         // the difference between the 6- and 12-close means is kept from bar 11.
                         s6 += p - (i >= 6 ? P(b, i - 6) : 0.0);
                         s12 += p - (i >= 12 ? P(b, i - 12) : 0.0);
                         if (i < 11) return false;
                         *x = s6 * (1.0 / 6) - s12 * (1.0 / 12);
                         return true;
                     }, 6, o);
                 }});
    r.push_back({41, "36BIAS", "the last 3 and 6 closes", Cached<C36BIAS>(), [](const Columns& b, Out& o) {
                     for (int i = 5; i < kBars; ++i) {
                         const double three = P(b, i) + P(b, i - 1) + P(b, i - 2);
                         // The mean of the last 3 closes minus the mean of the last 6, from bar 5.
                         o.Set(i, three / 3 - (three + P(b, i - 3) + P(b, i - 4) + P(b, i - 5)) / 6);
                     }
                 }});
    r.push_back({42, "DPO", "a running sum of 20 closes ending 9 bars back and a 6-bar average", Cached<CDPO>(),
                 [](const Columns& b, Out& o) {
                     double s = 0;
                     WithAverage([&](int i, double* x) {
                         if (i < 9) return false;
                         // The sum runs 9 bars behind: it adds close i − 9 and, once 20 closes are
                         // in, drops close i − 29. At bar 28 it holds closes 0..19, the first full
                         // window, and the value is this close minus that mean.
                         s += P(b, i - 9);
                         if (i - 9 >= 20) s -= P(b, i - 29);
                         if (i < 28) return false;
                         *x = P(b, i) - s / 20;
                         return true;
                     }, 6, o);
                 }});
    r.push_back({43, "KST", "four weighted changes and a 6-bar average", Cached<CKST>(), [](const Columns& b, Out& o) {
                     const int d[4] = {9, 12, 18, 24};
                     WithAverage([b, &d](int i, double* x) {
                         if (i < 24) return false;
                         double s = 0;
                         // Changes over 9, 12, 18 and 24 bars, weighted 1 to 4; the weights sum to
                         // 10, hence the division. Starts at bar 24, the longest lookback.
                         for (int j = 0; j < 4; ++j) s += (j + 1) * ((P(b, i) - P(b, i - d[j])) * 100 / P(b, i - d[j]));
                         *x = s / 10;
                         return true;
                     }, 6, o);
                 }});
    r.push_back({44, "REI", "running REI sums over 8", Cached<CREI>(), [](const Columns& b, Out& o) {
                     double s[2] = {0, 0};
                     auto term = [b](int t, double* x) {
                         // Two-bar moves of the high and the low. A bar that meets either four-way
                         // condition adds 0 to the first sum but still adds its full moves to the
                         // second.
                         const double dh = double(b[t].high) - b[t - 2].high, dl = double(b[t].low) - b[t - 2].low;
                         const bool up = b[t - 7].close > b[t - 2].high && b[t - 8].close > b[t - 2].high &&
                                         b[t - 5].low > b[t].high && b[t - 6].low > b[t].high;
                         const bool down = b[t - 7].close < b[t - 2].low && b[t - 8].close < b[t - 2].low &&
                                           b[t - 5].high < b[t].low && b[t - 6].high < b[t].low;
                         x[0] = up || down ? 0 : dh + dl, x[1] = std::fabs(dh) + std::fabs(dl);
                     };
                     // Starts at bar 8 because of the term's lookback. The term of bar i − 8
                     // leaves from bar 16 on, so at bar 15 the sums first hold 8 terms (bars
                     // 8..15).
                     for (int i = 8; i < kBars; ++i) {
                         double x[2];
                         term(i, x);
                         s[0] += x[0], s[1] += x[1];
                         if (i >= 16) term(i - 8, x), s[0] -= x[0], s[1] -= x[1];
                         if (i >= 15 && std::fabs(s[1]) >= 0.0001) o.Set(i, s[0] / s[1]);
                     }
                 }});
    r.push_back({45, "DMKI", "running up and down sums over 13", Cached<CDMKI>(), [](const Columns& b, Out& o) {
                     double u = 0, d = 0;
                     for (int i = 1; i < kBars; ++i) {
                         // Up moves of the high and down moves of the low over the last 13
                         // changes; from bar 14 on, the change ending at bar i − 13 leaves.
                         u += AtLeastZero(double(b[i].high) - b[i - 1].high), d += AtLeastZero(double(b[i - 1].low) - b[i].low);
                         if (i > 13)
                             u -= AtLeastZero(double(b[i - 13].high) - b[i - 14].high),
                                 d -= AtLeastZero(double(b[i - 14].low) - b[i - 13].low);
                         // u/(u + d), skipped when both are near zero.
                         if (i >= 13 && std::fabs(u + d) >= 0.0001) o.Set(i, u / (u + d));
                     }
                 }});
    r.push_back({46, "PCNT", "one-bar change and a 6-bar average", Cached<CPCNT>(), [](const Columns& b, Out& o) {
                     WithAverage([b](int i, double* x) {
                         // The one-bar change in percent, averaged over 6.
                         if (i < 1) return false;
                         *x = (P(b, i) - P(b, i - 1)) * 100 / P(b, i - 1);
                         return true;
                     }, 6, o);
                 }});
    r.push_back({47, "HLC", "a running sum of 12 weighted prices and a 6-bar average", Cached<CHLC>(), [](const Columns& b, Out& o) {
                     double s = 0;
                     // A weighted price of (high + low + 2·close)/4. s runs over the last 12 and
                     // is updated before the early return.
                     auto w = [b](int t) { return (double(b[t].high) + b[t].low + 2.0 * b[t].close) / 4; };
                     WithAverage([&](int i, double* x) {
                         s += w(i);
                         if (i >= 12) s -= w(i - 12);
                         if (i < 11) return false;
                         *x = s / 12;
                         return true;
                     }, 6, o);
                 }});
    r.push_back({48, "CDP", "the previous bar's four levels", Cached<CCDP>(), [](const Columns& b, Out& o) {
                     for (int i = 1; i < kBars; ++i) {
                         // Uses the previous bar only: cdp = (h + l + 2c)/4, and the four levels
                         // add or subtract the range, or reflect the high or the low through cdp.
                         const double h = b[i - 1].high, l = b[i - 1].low, c = b[i - 1].close, cdp = (h + l + 2 * c) / 4;
                         o.Set(i, cdp + (h - l), 2 * cdp - l, cdp - (h - l), 2 * cdp - h);
                     }
                 }});
    r.push_back({49, "ASI", "each bar's swing index once, a running sum of the last 6 counting ones over a ring", Cached<CASI>(), [](const Columns& b, Out& o) {
                     auto si = [b](int t, double* x) {
                         const double a = std::fabs(double(b[t].high) - b[t - 1].close), l = std::fabs(double(b[t].low) - b[t - 1].close);
                         const double c = std::fabs(double(b[t].high) - b[t - 1].low), d = std::fabs(double(b[t - 1].close) - b[t - 1].open);
                         const double e = double(b[t].close) - b[t].open;
                         // A bar with any of these under 0.0001 has no swing index and does not
                         // count.
                         if (a < 0.0001 || l < 0.0001 || d < 0.0001 || std::fabs(e) < 0.0001) return false;
                         // r is chosen by whichever of a, l and c is largest. Example: a = 1, l =
                         // 0.5, c = 0.8 and d = 0.2 give r = 1 + 0.25 + 0.05 = 1.3.
                         const double r = a >= l && a >= c ? a + l / 2 + d / 4 : l >= a && l >= c ? l + a / 2 + d / 4 : c + d / 4;
                         *x = 50 * ((double(b[t].close) - b[t - 1].close) + e / 2 + (double(b[t - 1].close) - b[t - 1].open)) / (3 * r);
                         return true;
                     };
                     // The last 6 counting bars and their swing indexes, the oldest at k, and their sum.
                     int bar[6] = {0, 0, 0, 0, 0, 0}, k = 0, got = 0;
                     double value[6] = {0, 0, 0, 0, 0, 0}, s = 0;
                     // Example: with counting bars 100..105 and none after them, bar 129 still has
                     // a value (100 > 99) and bar 130 does not.
                     for (int i = 1; i < kBars; ++i) {
                         double x;
                         if (si(i, &x)) {
                             // Slot k holds the oldest counting bar's value, which is taken out as
                             // this one goes in.
                             s += x - value[k];
                             value[k] = x, bar[k] = i;
                             if (++k == 6) k = 0;
                             // got counts up to 6 and stays there.
                             got += got < 6;
                         }
                         // Counting bars only within the last 30.
                         if (got == 6 && bar[k] > i - 30) o.Set(i, s);
                     }
                 }});
    r.push_back({50, "ATR", "a running sum of 14 true ranges", Cached<CATR>(), [](const Columns& b, Out& o) {
                     double s = 0;
                     // The true range is taken against the previous close, so the sum starts at
                     // bar 1. From bar 15 on, the range of bar i − 14 leaves, and at bar 14 the
                     // first 14 ranges (bars 1..14) are in.
                     auto tr = [b](int t) {
                         const double h = b[t].high, l = b[t].low, c = b[t - 1].close;
                         return std::max(h - l, std::max(std::fabs(h - c), std::fabs(l - c)));
                     };
                     for (int i = 1; i < kBars; ++i) {
                         s += tr(i);
                         if (i > 14) s -= tr(i - 14);
                         if (i >= 14) o.Set(i, s / 14);
                     }
                 }});
    r.push_back({51, "CYO", "four weighted close ratios and a 6-bar average", Cached<CCYO>(), [](const Columns& b, Out& o) {
                     const int d[4] = {9, 12, 18, 24};
                     WithAverage([b, &d](int i, double* x) {
                         if (i < 24) return false;
                         double s = 0;
                         // Each close over an earlier close in percent, weighted 1 to 4 and
                         // divided by the weights' sum of 10.
                         for (int j = 0; j < 4; ++j) s += (j + 1) * (P(b, i) * 100 / P(b, i - d[j]));
                         *x = s / 10;
                         return true;
                     }, 6, o);
                 }});
    r.push_back({52, "DCYO", "each bar's CYO once, a running sum of the last 6 over a ring, a 6-bar average", Cached<CDCYO>(),
                 [](const Columns& b, Out& o) {
                     const int d[4] = {9, 12, 18, 24};
                     auto cyo = [b, &d](int i) {
                         double s = 0;
                         for (int j = 0; j < 4; ++j) s += (j + 1) * (P(b, i) * 100 / P(b, i - d[j]));
                         return s / 10;
                     };
                     double last[6] = {0, 0, 0, 0, 0, 0}, s = 0;  // the last 6 CYO values, the oldest at k
                     int k = 0;
                     // CYO exists from bar 24 on. The 6-value ring is full at bar 29 (bars
                     // 24..29), so the first mean goes in at bar 29 and, with WithAverage's 6, the
                     // first row is bar 34.
                     WithAverage([&](int i, double* x) {
                         if (i < 24) return false;
                         const double c = cyo(i);
                         s += c - last[k];
                         last[k] = c;
                         if (++k == 6) k = 0;
                         if (i < 29) return false;
                         *x = s / 6;
                         return true;
                     }, 6, o);
                 }});
    r.push_back({53, "HSL", "a stock without a turnover (1 a bar, none where the volume is not finite) and the direct sums of its last 30 and 6 values",
                 Cached<CHSL>(), [](const Columns& b, Out& o) {
                     std::vector<double>& h = o.v[3];
                     const CStockInfo none;
                     for (int i = 0; i < kBars; ++i) {
                         // As the class: each bar's volume read, so that a bad one gives none.
                         const double v = b[i].volume;
                         // 0 when the stock's code has a first character, otherwise 1 + (v − v),
                         // which is 1 for a finite volume and NaN for a NaN or infinite one.
                         h[size_t(i)] = none.GetStockCode()[0] ? 0 : 1 + (v - v);
                         double a = 0, c = 0;
                         // Direct sums rather than running ones, so a NaN turnover affects only
                         // the windows that hold it. Before bars 29 and 5 the sums are 0 and are
                         // written as such.
                         if (i >= 29)
                             for (int t = i; t > i - 30; --t) a += h[size_t(t)];
                         if (i >= 5)
                             for (int t = i; t > i - 6; --t) c += h[size_t(t)];
                         o.Set(i, h[size_t(i)], a / 30, c / 6);
                     }
                 }});
    r.push_back({54, "DPER", "a running 24-close sum, 30 comparisons per bar and a 6-bar average", Cached<CDPER>(),
                 [](const Columns& b, Out& o) {
                     std::vector<double>& d = o.v[2];
                     double s = 0;
                     for (int j = 1; j < kBars; ++j) {
                         s += P(b, j - 1);
                         if (j - 1 >= 24) s -= P(b, j - 25);
                         if (j >= 24) d[size_t(j)] = P(b, j) - s / 24;
                     }
                     WithAverage([&d](int i, double* x) {
                         // Starts at bar 54 so that all 30 earlier values, i − 30..i − 1, exist
                         // (24 + 30). The value is the share of them below this bar's, in percent.
                         // Example: 12 below gives 40.
                         if (i < 54) return false;
                         int below = 0;
                         for (int j = i - 30; j < i; ++j) below += d[size_t(j)] < d[size_t(i)];
                         *x = below * 100.0 / 30;
                         return true;
                     }, 6, o);
                 }});
    // The id and the long EMA period of the three MACD-style members: 42, 22 and 62 are the N of
    // 5/N/9.
    const int self[3][2] = {{55, 42}, {56, 22}, {57, 62}};
    for (int s = 0; s < 3; ++s) {
        const int nl = self[s][1];
        // The class that matches the row's position in self.
        ClassRun byClass =
            s == 0 ? Cached<CSelfTechnique2>() : s == 1 ? Cached<CSelfTechnique3>() : Cached<CSelfTechnique4>();
        // nl is captured by value, so each row keeps its own period after the loop moves on.
        r.push_back({self[s][0], s == 0 ? "JPBD" : s == 1 ? "DKNL" : "JPTD", "EMAs 5/N/9 from bar 0 with precomputed weights", byClass,
                     [nl](const Columns& b, Out& o) { SelfMacdLoop(b, nl, false, o); }});
    }
    // The same loop as KDJ: a 9-bar window with 3, 3 smoothing.
    r.push_back({58, "HDLY", "9-bar extremes and the K, D smoothing from bar 0", Cached<CSelfTechnique5>(),
                 [](const Columns& b, Out& o) { KdjLoop(b, 9, 3, 3, o); }});
    return r;
}

}  // namespace

std::vector<Row>& Table() {
    // Built on the first call and kept; callers share the vector and can change it through the
    // reference.
    static std::vector<Row> rows = Rows();
    return rows;
}

// The rows whose class reads the series' columns on a whole-series pass.
bool ReadsColumns(const Row& row) {
    // Found once a row, on a short walk: each field's column in turn is the one still to be read
    // (every other read first, as a chart's earlier panes leave them), and the class's pass is
    // asked whether it reads it.
    static std::map<int, bool> found;
    // Looked up by id first, so the probe runs at most once for each row.
    auto at = found.find(row.id);
    if (at != found.end()) return at->second;
    bool reads = false;
    // Stops at the first field found to be read.
    for (int f = 0; f < CKData::kBarFields && !reads; ++f) {
        CKData k;
        // A fresh 5000-bar walk for each field, so no column is left read from the previous try.
        FillWalk(k, 5000, 7);
        const CKData& read = k;
        // Every other field's column is read through the const reference, which leaves f as the
        // one column still unread.
        for (int other = 0; other < CKData::kBarFields; ++other)
            if (other != f) benchmark::DoNotOptimize(read.GetColumn(other));
        // byClass() makes a new object each time, so no cache from an earlier field's try carries
        // over.
        row.byClass().run(k);
        // reads becomes true when the pass has left column f present.
        reads = k.HasColumn(f);
    }
    return found[row.id] = reads;
}

// Makes the series' columns stale: the non-const accessor counts as a change, so the next pass
// reads the columns from the records again.
void DropColumns(CKData& k) { benchmark::DoNotOptimize(k.GetData()); }

std::function<void()> LoopRun(const Row& row, const Columns& bars) {
    // One Out for each closure, made here and reused by every run, so the timing leaves out its
    // allocation.
    std::shared_ptr<Out> out(new Out);
    // row and bars are captured by reference, so both must outlive the returned closure.
    return [out, &row, &bars] {
        // Reset before each run so that every run starts from the same Out.
        out->Reset();
        row.byLoop(bars, *out);
        benchmark::DoNotOptimize(out->v[0].data());
        benchmark::ClobberMemory();
    };
}

void ReadColumns(const CKData& k) {
    // Reads each field's column through the const reference, so a following pass finds every
    // column already read.
    for (int f = 0; f < CKData::kBarFields; ++f) benchmark::DoNotOptimize(k.GetColumn(f));
}

}  // namespace indicator_rows
