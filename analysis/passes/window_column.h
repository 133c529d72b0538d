// A line that is a value of C window sums of one price column (each over its own day count),
// written over a range of bars from that column. The maths M states the value once:
//   M::Value(sums, days)   the value of bar's sums (sums[j] over days[j] bars)
//   M::Value2(sums, ds)    its two-lane twin, two bars at a time (each lane the same as alone)
// The sums move two bars a vector step. Sums of up to a few dozen single-precision prices within a
// factor `spread` of each other are exact in any order, so they are RunWindowSums' sums whatever
// its refreshes; each block checks that. In a block that meets a price that is not finite each
// window is added afresh: a window holding one has no finite sum however it was stepped, and its
// bar no value. Beside it, the same line's other passes from the same M: WindowSumsLine (the fresh
// pass by RunWindowSums, over any price) and WalkWindowSums (cached bars read, the others stepped
// as one-bar CWindowSum::At steps them).
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "analysis/technique.h"
#include "analysis/windowsum.h"

namespace window_column {

enum { kBlock = 256 };

// The sum of the n prices ending at e, added afresh.
inline double Fresh(const double* p, int e, int n) {
    double a = 0, c = 0;
    for (int u = e - n + 1; u <= e; ++u) CompensatedAdd(a, c, p[u]);
    return a + c;
}

// The smallest non-zero and the largest magnitude of the prices a block reads.
struct Spread {
    double small = HUGE_VAL, large = 0;
    void Scan(double f) {
        const double a = std::fabs(f);
        large = std::max(large, a), small = a > 0 ? std::min(small, a) : small;
    }
    void Scan(__m128d vsmall, __m128d vlarge) {
        small = std::min({small, _mm_cvtsd_f64(vsmall), _mm_cvtsd_f64(_mm_unpackhi_pd(vsmall, vsmall))});
        large = std::max({large, _mm_cvtsd_f64(vlarge), _mm_cvtsd_f64(_mm_unpackhi_pd(vlarge, vlarge))});
    }
};

// Bars b0+c .. b0+count-1 (c odd, the sums s at bar b0+c-1) two at a time, then the last alone;
// the magnitudes of the new prices go into *spread.
template <class M, int C>
void StepBlock(const double* p, const int* days, int b0, int c, int count, double* s, double* line,
               Spread* spread) {
    const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0), huge = _mm_set1_pd(HUGE_VAL);
    // The day counts copied: the stores to the line, which may alias anything, would have them
    // read again at every step.
    int n[C];
    __m128d d[C], sum[C];
    for (int j = 0; j < C; ++j) n[j] = days[j], d[j] = _mm_set1_pd(days[j]), sum[j] = _mm_set1_pd(s[j]);
    __m128d vsmall = huge, vlarge = zero;
    for (; c + 1 < count; c += 2) {
        const int t = b0 + c;
        const __m128d in = _mm_loadu_pd(p + t);
        __m128d q[C];
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            const __m128d e = _mm_sub_pd(in, _mm_loadu_pd(p + t - n[j]));
            q[j] = _mm_add_pd(sum[j], _mm_add_pd(e, _mm_unpacklo_pd(zero, e)));
            sum[j] = _mm_unpackhi_pd(q[j], q[j]);
        }
        _mm_storeu_pd(line + t, M::Value2(q, d));
        const __m128d m = _mm_andnot_pd(sign, in);
        vlarge = _mm_max_pd(vlarge, m);
        vsmall = _mm_min_pd(vsmall, _mm_or_pd(_mm_and_pd(_mm_cmpeq_pd(m, zero), huge), m));
    }
    for (int j = 0; j < C; ++j) s[j] = _mm_cvtsd_f64(sum[j]);
    for (; c < count; ++c) {
        const int t = b0 + c;
        for (int j = 0; j < C; ++j) s[j] += p[t] - p[t - days[j]];
        line[t] = M::Value(s, days);
        spread->Scan(p[t]);
    }
    spread->Scan(vsmall, vlarge);
}

// The block's values taken afresh, bar by bar, and its spread from its finite prices alone.
template <class M, int C>
void FreshBlock(const double* p, const int* days, int most, int b0, int count, double* line, Spread* spread) {
    *spread = Spread();
    for (int u = b0 - most + 1; u < b0 + count; ++u)
        if (std::isfinite(p[u])) spread->Scan(p[u]);
    double s[C];
    for (int c = 0; c < count; ++c) {
        for (int j = 0; j < C; ++j) s[j] = Fresh(p, b0 + c, days[j]);
        line[b0 + c] = M::Value(s, days);
    }
}

// The finite values of bars b0..b0+count-1 folded into the range (*lo, *hi, *got once there is
// one) in bar order; *broken when one is not finite.
inline void FoldRange(const double* line, int b0, int count, bool* broken, double* lo, double* hi, bool* got) {
    for (int c = 0; c < count; ++c) {
        const double v = line[b0 + c];
        if (__builtin_expect(!std::isfinite(v), 0)) {
            *broken = true;
            continue;
        }
        if (!*got || v < *lo) *lo = v;
        if (!*got || v > *hi) *hi = v;
        *got = true;
    }
}

}  // namespace window_column

// The line of bars first..last (first >= the longest window - 1) from the price column p, the
// range of its finite values into *lo, *hi (*got once there is one) in bar order, *broken when
// some bar has none. False when some window's prices lie too far apart (the caller then walks
// the bars with RunWindowSums).
template <class M, int C>
bool WindowColumnLine(const double* p, const int* days, int first, int last, double* line, bool* broken, double* lo,
                      double* hi, bool* got) {
    using namespace window_column;
    const int most = *std::max_element(days, days + C);
    const double spread = std::ldexp(1.0, 28 - std::ilogb(double(most + 2)));
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        Spread block;
        for (int u = b0 - most + 1; u <= b0; ++u) block.Scan(p[u]);
        double s[C];
        for (int j = 0; j < C; ++j) s[j] = Fresh(p, b0, days[j]);
        line[b0] = M::Value(s, days);
        StepBlock<M, C>(p, days, b0, 1, count, s, line, &block);
        // A price that is not finite leaves the last sums without a finite value.
        double all = 0;
        for (int j = 0; j < C; ++j) all += s[j];
        if (!std::isfinite(all)) FreshBlock<M, C>(p, days, most, b0, count, line, &block);
        if (!(block.large <= block.small * spread)) return false;
        FoldRange(line, b0, count, broken, lo, hi, got);
    }
    return true;
}

// The same line walked with RunWindowSums, the prices given by price(t) (the way when there is no
// column, or its prices lie too far apart); the range as WindowColumnLine takes it.
template <class M, int C, class Price>
void WindowSumsLine(const Price& price, const KDATA* bars, const int* days, int first, int last, double* line,
                    bool* broken, double* lo, double* hi, bool* got) {
    double sums[C];
    double l = 0, h = 0;
    bool any = false, bad = false;
    RunWindowSums<C>(
        price, days, first, last, [&sums](int, int j, double s) { sums[j] = s; },
        [&](int i) {
            CTechnique::PrefetchBar(bars, i);
            const double v = M::Value(sums, days);
            line[i] = v;
            if (__builtin_expect(!std::isfinite(v), 0)) {
                bad = true;
                return;
            }
            if (!any || v < l) l = v;
            if (!any || v > h) h = v;
            any = true;
        });
    *broken = bad, *got = any;
    if (any) *lo = l, *hi = h;
}

// Bars start..end, some of them cached (cached(i)): those read from line, the others stepped from
// the C running sums runs[j] (over days[j] bars each) as a one-bar CWindowSum::At steps them, and
// written where the line reaches (below cacheEnd). The range of the finite values into *lo, *hi
// (*got once there is one), *broken when a stepped value is not.
template <class M, int C, class Price, class Cached>
void WalkWindowSums(CWindowSum* runs, const Price& price, const KDATA* bars, const int* days, int start, int end,
                    int cacheEnd, double* line, const Cached& cached, bool* broken, double* lo, double* hi,
                    bool* got) {
    CWindowSum w[C];
    for (int k = 0; k < C; ++k) w[k] = runs[k];
    double l = 0, h = 0;
    bool any = false, bad = false;
    for (int i = start; i <= end; ++i) {
        CTechnique::PrefetchBar(bars, i);
        double v;
        if (cached(i)) {
            v = line[i];
        } else {
            double sums[C];
#pragma GCC unroll 4
            for (int k = 0; k < C; ++k) sums[k] = w[k].At(i, days[k], price);
            v = M::Value(sums, days);
            if (i < cacheEnd) line[i] = v;
            if (__builtin_expect(!std::isfinite(v), 0)) {
                bad = true;
                continue;
            }
        }
        if (!any || v < l) l = v;
        if (!any || v > h) h = v;
        any = true;
    }
    for (int k = 0; k < C; ++k) runs[k] = w[k];
    *broken = bad, *got = any;
    if (any) *lo = l, *hi = h;
}
