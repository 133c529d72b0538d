// A band about the mean of the price over n bars: the mean, and lines the window's deviation times
// a width above and below it (BOLL), its passes instantiated from the maths M states once:
//   M::kDays                            the index of n among the parameters' ints
//   M::kUpWidth, M::kDownWidth          the indices of the two widths among the doubles
//   M::Deviation(centred, days)         the deviation s from n times the window's variance
//   M::Deviation2(centred, invLessOne)  its two-lane twin, invLessOne = 1 / (days - 1)
//   M::Bands(mid, s, up, down, &u, &d)  the upper and the lower line from MID, s and the widths
//   M::Bands2(...)                      its two-lane twin (same: the widths are equal)
// The passes: the one-bar lines (a CentredRun carried from bar to bar), the range pass behind
// GetMinMaxInfo (cached bars read, the others continue the run; a straight run of uncached bars
// two bars a vector step, a block at a time).
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "analysis/techparams.h"
#include "analysis/windowsum.h"

// Sums over the window of the price's distance d from an origin (a price of the window when
// the sums were last taken afresh, or their mean since): d and d squared. With prices near
// 1e-6 or 1e5 the distances keep the precision a plain sum of squares would lose. A step
// rounds s1 and s2 by a few units in the last place of s2 before and after it; err adds
// those up, and the sums are taken afresh when err exceeds kDrift times the centred sum
// (what the deviation reads). That bounds its relative error near 2^-33 whatever happened
// since: a huge price that left the window, an origin far from the mean, a long run.
struct CentredRun {
    int bar = -1;
    int days = 0;
    double origin = 0;
    double s1 = 0;  // sum of d
    double s2 = 0;  // sum of d squared
    double err = 0;  // the sum of s2 before and after every step since the start
    double centred = 0;  // s2 - s1^2 / n: n times the variance
    static constexpr double kDrift = 262144;
    // 1 / days: the run multiplies by it, as a division per bar would keep the divider
    // busy longer than the rest of a bar's work. (No more fields: a larger run is no longer
    // held in registers.)
    double inv = 0;
    // The sums over the n bars ending at index, taken afresh. Returned by value (and kept out
    // of line), so that a loop can hold its run in registers.
    template <typename PriceOf>
    __attribute__((noinline)) static CentredRun Started(int index, int n, const PriceOf& price) {
        CentredRun r;
        r.origin = price(index - n + 1);
        double a = 0, ca = 0, b = 0, cb = 0;
        for (int t = index - n + 1; t <= index; ++t) {
            const double d = price(t) - r.origin;
            CompensatedAdd(a, ca, d);
            CompensatedAdd(b, cb, d * d);
        }
        r.s1 = a + ca;
        r.s2 = b + cb;
        r.inv = 1.0 / n;
        r.centred = r.s2 - r.s1 * (r.s1 * r.inv);
        r.err = r.s2;
        r.bar = index;
        r.days = n;
        return r;
    }
    // One bar on; inlined into the walks, so that they hold the run in registers.
    template <typename PriceOf>
    __attribute__((always_inline)) inline void Next(const PriceOf& price) {
        const int t = bar + 1;
        const double in = price(t) - origin, out = price(t - days) - origin;
        const double before = s2;
        s1 += in - out;
        s2 += in * in - out * out;
        bar = t;
        centred = s2 - s1 * (s1 * inv);
        err += before + s2;
        if (!(err <= kDrift * centred)) *this = Started(t, days, price);
    }
    // Moves the origin to the window's mean: s2 becomes the centred sum.
    void Reorigin() {
        // A single-precision origin, as the prices are: the distances and s1 stay exact, so the
        // mean does not depend on where the run started. The shift is exact while the two
        // origins are within a factor of two.
        const double moved = float(origin + s1 * inv);
        if (!(moved >= origin * 0.5 && moved <= origin * 2)) return;
        const double shift = moved - origin;
        const double before = s2;
        s2 -= shift * (2 * s1 - days * shift);
        s1 -= days * shift;
        origin = moved;
        err += before + s2;
    }
    // The window's mean: origin * n + s1 is its plain sum whatever the origin, so the mean does
    // not depend on where the run started.
    double Mean() const { return (origin * days + s1) * inv; }
};

namespace band_lines {

enum { kBlock = 64 };
// One block of kBlock bars from bar i of a straight run (CBandLines::GetMinMaxInfo), in one
// pass of vector steps over bar pairs: the sums move two bars a step (each addition chained once
// per pair), and the lines (into l0..l2 from bar i), the bound's check and the extremes follow.
// The block first moves the origin to the window's mean, so that s2 stays near the centred sum
// and the bound holds for long. True with the run moved on to the block's last bar and the
// block's extremes in *blockLo, *blockHi; false (the run reoriginated only) when the check fails
// or a value is not finite. l and h are the extremes so far.
template <class M, class Price>
__attribute__((always_inline)) inline bool Block(CentredRun& run, const Price& px, const KDATA* records, int i, int nn,
                                                 double up, double down, double* const* lines, double l, double h,
                                                 double* blockLo, double* blockHi) {
    using Run = CentredRun;
    enum { B = kBlock };
    const double invLessOne = 1.0 / (nn - 1), days = nn;
    const __m128d inv = _mm_set1_pd(run.inv), invLess = _mm_set1_pd(invLessOne);
    const __m128d upWidth = _mm_set1_pd(up), downWidth = _mm_set1_pd(down);
    const __m128d zero = _mm_setzero_pd();
    // (x0, x1) -> (x0, x0 + x1)
    auto pairSum = [&](__m128d x) { return _mm_add_pd(x, _mm_unpacklo_pd(zero, x)); };
    const bool same = up == down;
    run.Reorigin();
    const __m128d twiceOrigin = _mm_set1_pd(2 * run.origin);
    const __m128d scaledOrigin = _mm_set1_pd(run.origin * days);
    __m128d s1 = _mm_set1_pd(run.s1), s2 = _mm_set1_pd(run.s2);
    __m128d squares = zero, least = _mm_set1_pd(DBL_MAX);
    __m128d lo = _mm_set1_pd(l), hi = _mm_set1_pd(h);
    double* const l0 = lines[0] + i;
    double* const l1 = lines[1] + i;
    double* const l2 = lines[2] + i;
    for (int j = 0; j < B; j += 2) {
        if (records) CTechnique::PrefetchBar(records, i + j), CTechnique::PrefetchBar(records, i + j + 1);
        // in - out, and in^2 - out^2 as (in - out)(in + out): one rounding.
        const __m128d p = _mm_set_pd(px(i + j + 1), px(i + j));
        const __m128d o = _mm_set_pd(px(i + j + 1 - nn), px(i + j - nn));
        const __m128d change = _mm_sub_pd(p, o);
        const __m128d a = _mm_add_pd(s1, pairSum(change));
        const __m128d q = _mm_add_pd(s2, pairSum(_mm_mul_pd(change, _mm_sub_pd(_mm_add_pd(p, o), twiceOrigin))));
        s1 = _mm_unpackhi_pd(a, a);
        s2 = _mm_unpackhi_pd(q, q);
        squares = _mm_add_pd(squares, q);
        const __m128d c = _mm_sub_pd(q, _mm_mul_pd(a, _mm_mul_pd(a, inv)));
        least = _mm_min_pd(least, c);
        const __m128d m = _mm_mul_pd(_mm_add_pd(scaledOrigin, a), inv);
        const __m128d dev = M::Deviation2(c, invLess);
        __m128d u, d;
        M::Bands2(m, dev, upWidth, downWidth, same, &u, &d);
        _mm_storeu_pd(l0 + j, m);
        _mm_storeu_pd(l1 + j, u);
        _mm_storeu_pd(l2 + j, d);
        lo = _mm_min_pd(d, lo);
        hi = _mm_max_pd(u, hi);
    }
    *blockLo = std::min(_mm_cvtsd_f64(lo), _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo)));
    *blockHi = std::max(_mm_cvtsd_f64(hi), _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi)));
    const double lastS2 = _mm_cvtsd_f64(s2);
    // Every step's s2 before and after it: twice the block's, less the last, plus the one before
    // the block. Checked against the block's least centred sum, so never looser than Next's check
    // of each bar. A price that is not a number leaves the last sums without one; an overflow to
    // infinity shows in the extremes.
    const double err = run.err + run.s2 - lastS2 +
                       2 * (_mm_cvtsd_f64(squares) + _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares)));
    const double fewest = std::min(_mm_cvtsd_f64(least), _mm_cvtsd_f64(_mm_unpackhi_pd(least, least)));
    if (__builtin_expect(!(err <= Run::kDrift * fewest) || !std::isfinite(*blockHi - *blockLo), 0)) return false;
    run.s1 = _mm_cvtsd_f64(s1);
    run.s2 = lastS2;
    run.err = err;
    run.bar = i + B - 1;
    run.centred = run.s2 - run.s1 * (run.s1 * run.inv);
    return true;
}

// The straight run of a request none of whose bars is cached: bars start..end, those up to
// stored written to the cache, take(i, store) taking each bar's lines and extremes as
// CBandLines::GetMinMaxInfo takes them; whole blocks by Block, a block it refuses walked again
// bar by bar as Next goes (which takes the sums afresh where the bound says so).
template <class M, class Price, class Take>
void Straight(CentredRun& run, const Price& price, const KDATA* bars, int n, int start, int stored, int end, double up,
              double down, double* const* lines, double& l, double& h, int& lb, int& hb, const Take& take) {
    using Run = CentredRun;
    enum { B = kBlock };
    int i = start + 1;
    // Copies of the price reader, the records and the day count: the stores below cannot change
    // them, so they stay in registers.
    const auto px = price;
    const KDATA* const records = bars;
    const int nn = n;
    for (; i + B - 1 <= stored; i += B) {
        const Run before = run;
        double blockLo, blockHi;
        if (__builtin_expect(!Block<M>(run, px, records, i, nn, up, down, lines, l, h, &blockLo, &blockHi), 0)) {
            // Mostly the rounding gathered since the sums were taken: taken afresh before the
            // block, it goes again. Else (a price that is not a number, a window without
            // spread) bar by bar.
            if (before.err > before.s2) {
                run = Run::Started(i - 1, n, price);
                i -= B;
                continue;
            }
            run = before;
            for (int t = i; t < i + B; ++t) {
                run.Next(price);
                take(t, true);
            }
            continue;
        }
        const double* const l1 = lines[1] + i;
        const double* const l2 = lines[2] + i;
        // The first bar below the lowest so far, and the first above the highest, as take finds
        // them.
        if (blockLo < l) {
            int t = 0;
            while (l2[t] != blockLo) ++t;
            l = blockLo, lb = i + t;
        }
        if (blockHi > h) {
            int t = 0;
            while (l1[t] != blockHi) ++t;
            h = blockHi, hb = i + t;
        }
    }
    for (; i <= stored; ++i) {
        run.Next(price);
        take(i, true);
    }
    for (; i <= end; ++i) {
        run.Next(price);
        take(i, false);
    }
}
}  // namespace band_lines


template <class M>
class CBandLines : public CParamTech {
public:
    void Clear() override {
        CTechnique::Clear();
        m_run = CentredRun();
    }
    using CTechnique::Calculate;
    bool Calculate(double* mid, double* up, double* down, int index, bool useLast) override {
        if (!CheckIndex(index)) return false;
        // A walk that continues with the day count of its run was checked at its first bar.
        if (!useLast || m_run.bar < 0 || m_run.days != m_ints[M::kDays]) EnsureParameters();
        const int n = m_ints[M::kDays];
        if (n <= 1 || index + 1 < n) return false;
        if (LoadFromCache(index, mid, up, down)) return true;
        double v[3];
        LinesAt(index, v);
        if (!AllFinite(v, 3)) return false;
        StoreComputed(index, v, 3);
        if (mid) *mid = v[0];
        if (up) *up = v[1];
        if (down) *down = v[2];
        return true;
    }
    // The deviation s of the window ending at index, from the same running sums as the lines.
    bool GetDeviation(int index, double* deviation) {
        if (!CheckIndex(index)) return false;
        EnsureParameters();
        const int n = m_ints[M::kDays];
        if (n <= 1 || index + 1 < n) return false;
        WithPrices(*m_pKData, [&](const auto& price) { Advance(index, n, price); });
        if (deviation) *deviation = M::Deviation(m_run.centred, m_run.days);
        return true;
    }
    // As GetMinMaxInfo3, in one pass: cached bars are read, the others continue the running sums.
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        double lo = 0, hi = 0;
        int loBar = -1, hiBar = -1;
        bool any = false;
        const int n = m_ints[M::kDays];
        if (m_pKData && n > 1) {
            start = std::max(start, n - 1);
            end = std::min(end, m_pKData->GetSize() - 1);
            if (start <= end) {
                const int cacheEnd = OpenLines(3) ? CacheEnd() : 0;
                Extremes x{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), start,
                           start, false};
                const CKData& k = *m_pKData;
                // With the close column there are no records to ask ahead for.
                const bool column = k.GetPriceMode() != priceOpen && k.GetPriceMode() != priceAverage &&
                                    ColumnFor(k, CKData::fieldClose, start, end);
                const KDATA* bars = column ? nullptr : k.GetData();
                WithPriceColumn(k, start, end,
                                [&](const auto& price) { Walk(price, bars, n, start, end, cacheEnd, x); });
                any = x.h >= x.l;
                if (any) lo = x.l, hi = x.h, loBar = x.lb, hiBar = x.hb;
                for (int k = 0; k < 3; ++k) MarkComputedFinite(k, start, std::min(end, cacheEnd - 1), x.broken);
            }
        }
        PutRange(lo, hi, loBar, hiBar, min, max, minBar, maxBar);
        return any;
    }

protected:
    using CParamTech::CParamTech;

private:
    // The extremes so far: the lowest DN at bar lb, the highest UP at bar hb; broken when a value
    // was not finite (that bar has none).
    struct Extremes {
        double l, h;
        int lb, hb;
        bool broken;
    };
    // Bars start..end of GetMinMaxInfo (the cache holding bars before cacheEnd, from bar 0) with the
    // prices price(t), the records bars (null: none) asked ahead.
    template <class Price>
    void Walk(const Price& price, const KDATA* bars, int n, int start, int end, int cacheEnd, Extremes& x) {
        const int known = m_nLastStored;
        const double up = m_doubles[M::kUpWidth], down = m_doubles[M::kDownWidth];
        double* const lines[3] = {m_pCache[0], m_pCache[1], m_pCache[2]};  // from bar 0
        double l = x.l, h = x.h;
        int lb = x.lb, hb = x.hb;
        bool broken = x.broken;
        CentredRun run = m_run;
        // The run at bar i, continued or started afresh.
        auto advance = [&](int i) {
            if (run.bar >= 0 && run.days == n && run.bar == i - 1)
                run.Next(price);
            else if (!(run.bar == i && run.days == n))
                run = CentredRun::Started(i, n, price);
        };
        // The lines of the run's bar, stored when the cache holds it; DN is the lowest line and UP
        // the highest (the widths are above 0, s is not negative).
        auto take = [&](int i, bool store) {
            const double m = run.Mean();
            double u, d;
            M::Bands(m, M::Deviation(run.centred, run.days), up, down, &u, &d);
            if (store) lines[0][i] = m, lines[1][i] = u, lines[2][i] = d;
            if (__builtin_expect(!std::isfinite(u - d), 0)) {
                broken = true;
                return;
            }
            if (d < l) l = d, lb = i;
            if (u > h) h = u, hb = i;
        };
        if (start > known) {
            // Nothing of the range is cached yet: one run straight through.
            const int stored = std::min(end, cacheEnd - 1);
            advance(start);
            take(start, start <= stored);
            band_lines::Straight<M>(run, price, bars, n, start, stored, end, up, down, lines, l, h, lb, hb, take);
        } else {
            for (int i = start; i <= end; ++i) {
                if (i <= known && i < cacheEnd && IsComputed(0, i) && IsComputed(1, i) && IsComputed(2, i)) {
                    const double u = lines[1][i], d = lines[2][i];
                    if (d < l) l = d, lb = i;
                    if (u > h) h = u, hb = i;
                    continue;
                }
                advance(i);
                take(i, i < cacheEnd);
            }
        }
        m_run = run;
        x = Extremes{l, h, lb, hb, broken};
    }
    template <typename PriceOf>
    void Advance(int index, int n, const PriceOf& price) {
        if (m_run.bar >= 0 && m_run.days == n) {
            if (m_run.bar == index) return;
            if (m_run.bar == index - 1) return m_run.Next(price);
        }
        m_run = CentredRun::Started(index, n, price);
    }
    // The three lines at index (n > 1 and index + 1 >= n checked by the caller).
    void LinesAt(int index, double* v) {
        const int n = m_ints[M::kDays];
        WithPrices(*m_pKData, [&](const auto& price) { Advance(index, n, price); });
        v[0] = m_run.Mean();
        M::Bands(v[0], M::Deviation(m_run.centred, m_run.days), m_doubles[M::kUpWidth], m_doubles[M::kDownWidth],
                 &v[1], &v[2]);
    }
    CentredRun m_run;
};
