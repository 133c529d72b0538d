// The column pass of a line that ranks a bar's detrended price among those of the count bars
// before it (DPER), instantiated from the maths M states once:
//   M::Detrended(price, sum, d)      the price less the mean of the d prices summed in sum
//   M::DetrendedPair(price, sum, d)  its two-lane twin, d in both lanes
//   M::Percent(below, count)         the line from how many of the count bars lie below
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "analysis/passes/lines.h"

namespace rank_line {

// How many of v[0..n-1] lie below x, two at a time; NaN when x or one of them is not finite (a
// bad bar's: a comparison would count it as any other).
inline double CountBelow(const double* v, int n, double x) {
    int k = 0, below = 0;
    double bad = x - x;  // 0, or NaN
#if defined(__SSE2__)
    const __m128d now = _mm_set1_pd(x);
    __m128i acc = _mm_setzero_si128();
    __m128d bads = _mm_setzero_pd();
    for (; k + 2 <= n; k += 2) {
        const __m128d a = _mm_loadu_pd(v + k);
        acc = _mm_sub_epi64(acc, _mm_castpd_si128(_mm_cmplt_pd(a, now)));
        bads = _mm_add_pd(bads, _mm_sub_pd(a, a));
    }
    below = _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc));  // small counts
    bad += _mm_cvtsd_f64(bads) + _mm_cvtsd_f64(_mm_unpackhi_pd(bads, bads));
#endif
    for (; k < n; ++k) {
        below += v[k] < x ? 1 : 0;
        bad += v[k] - v[k];
    }
    return below + bad;
}

#if defined(__SSE2__)
// The detrended prices of bars t0 .. t0 + len - 1 (t0 > d) from the close column p into out, the
// window sums two bars a step, each divided as the one-bar line divides, so that the comparisons
// see the same values. False when the sums may not be exact (a price that is not a number, none
// above 0, or too far apart).
template <class M>
bool Detrend(const double* p, int d, double spread, int t0, int len, double* out) {
    const __m128d zero = _mm_setzero_pd(), days = _mm_set1_pd(d), huge = _mm_set1_pd(DBL_MAX);
    double a = 0, e = 0;
    double least = DBL_MAX, most = 0;
    // The window of bar t0 - 1 (ending at bar t0 - 2); every later price of the windows is some
    // bar's `gone` or `now` below.
    for (int u = t0 - 1 - d; u < t0 - 1; ++u) {
        CompensatedAdd(a, e, p[u]);
        least = std::min(least, p[u]), most = std::max(most, p[u]);
    }
    __m128d s = _mm_set1_pd(a + e), lo = huge, hi = zero;
    int j = 0;
    for (; j + 1 < len; j += 2) {
        const int t = t0 + j;
        const __m128d gone = _mm_loadu_pd(p + t - 1 - d), now = _mm_loadu_pd(p + t);
        const __m128d q = StepPair(s, _mm_sub_pd(_mm_loadu_pd(p + t - 1), gone));
        lo = _mm_min_pd(lo, _mm_min_pd(gone, now)), hi = _mm_max_pd(hi, _mm_max_pd(gone, now));
        _mm_storeu_pd(out + j, M::DetrendedPair(now, q, days));
    }
    double last = _mm_cvtsd_f64(s);
    least = std::min({least, _mm_cvtsd_f64(lo), _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo))});
    most = std::max({most, _mm_cvtsd_f64(hi), _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi))});
    for (; j < len; ++j) {
        const int t = t0 + j;
        last += p[t - 1] - p[t - 1 - d];
        out[j] = M::Detrended(p[t], last, d);
        least = std::min({least, p[t], p[t - 1 - d]}), most = std::max({most, p[t], p[t - 1 - d]});
    }
    return std::isfinite(last) && least > 0 && most <= least * spread;
}

// The lines of bars b0..b1 (in xs, got as LineMABlocks asks) from the close column p: the
// detrended prices (Detrend), then each bar's count below it. The detrended prices of the last
// count bars stay in det (room for count + `room` of them) for the next block when it follows
// (*blockEnd the last bar of the last block, -1: none). False (nothing written) when the sums may
// not be exact: the caller then steps the block as the one-bar line does.
template <class M>
bool ColumnBlock(const double* p, int count, int d, int b0, int b1, int room, double* xs, unsigned char* got,
                 std::vector<double>& block, int* blockEnd) {
    const int first = count + d;  // the first bar with a line
    const int from = std::max(b0, first);
    if (count < 1 || d < 1) return false;
    block.resize(size_t(count + room));
    double* const det = block.data();  // det[count + j] is bar from + j's
    // Sums of d single-precision prices within a factor `spread` of each other are exact in any
    // order (24 bits, the spread's, the count's and one to spare within 53): then the running
    // sums here and the one-bar line's give the same detrended prices, and the same counts.
    const double spread = std::ldexp(1.0, 28 - std::ilogb(double(d)) - 1);
    if (from <= b1) {
        if (*blockEnd != from - 1) {
            // The count bars before: the first of all (its window starts at bar 0) on its own.
            int t0 = from - count;
            double* out = det;
            if (t0 == d) {
                double a = 0, e = 0;
                for (int u = 0; u < d; ++u) CompensatedAdd(a, e, p[u]);
                det[0] = M::Detrended(p[d], a + e, d);
                ++t0, ++out;
            }
            if (t0 < from && !Detrend<M>(p, d, spread, t0, from - t0, out)) return *blockEnd = -1, false;
        }
        const int len = b1 - from + 1;
        if (!Detrend<M>(p, d, spread, from, len, det + count)) return *blockEnd = -1, false;
        // Bar from + j's window: the count bars before it, then its own (never below itself).
        for (int j = 0; j < len; ++j) xs[from + j - b0] = M::Percent(CountBelow(det + j, count, det[j + count]), count);
        std::copy(det + len, det + len + count, det);
        *blockEnd = b1;
    }
    for (int i = b0; i <= b1; ++i) got[i - b0] = i >= first;
    return true;
}
#endif

}  // namespace rank_line
