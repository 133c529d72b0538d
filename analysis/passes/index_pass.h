// The fresh whole-series pass of a cumulative index and its exponential average (NVI, PVI), from
// the index's maths M (an object: its day count and direction):
//   m.Ratio(before, now, p, q)   the index's factor at a bar from the volumes before and now and
//                                the prices now (p) and before (q): 1 unless it moves
//   m.Ratio2(before, now, p, q)  Ratio of two bars side by side, lane by lane the same
//   m.Average(average, index)    the average after its last value, with the new index
//   m(before, now, p, q, index, average)  the checked step: a factor that is not finite passed over
// Only the multiplications stay in the chain from bar to bar. A bad bar (a volume or price not
// finite) gets NaN in both lines, the index going on over it.
#pragma once

#include <cmath>

#include <emmintrin.h>

#include "analysis/passes/pairs.h"
#include "analysis/technique.h"

namespace index_pass {

// Bars first + 1 .. last into l0, l1 from v (the lines of bar first), left holding those of bar
// last; returns whether a bar was bad. The index leaves the finite only by an overflow: then the
// range is walked again with the check at every bar.
// volume(t) and price(t) give bar t's; bars: the records to ask for ahead (null when the volumes
// and prices come from the columns).
template <class M, class Volume, class Price>
bool Run(const M& maths, const KDATA* bars, const Volume& volume, const Price& price, int first, int last, double* v,
         double* l0, double* l1) {
    const M step = maths;  // a local: the stores to the lines could otherwise alias its weights
    double index = v[0], average = v[1];
    double bad = 0;  // the sum of every bar's mask, beside the index's own chain
    for (bool checked : {false, true}) {
        index = v[0], average = v[1];
        double q = price(first), before = volume(first);
        for (int t = first + 1; t <= last; ++t) {
            if (bars) CTechnique::PrefetchBar(bars, t);
            const double now = volume(t), p = price(t);
            if (checked) {
                step(before, now, p, q, index, average);
            } else {
                index *= step.Ratio(before, now, p, q);
                average = step.Average(average, index);
            }
            // + 0, or NaN at a bad bar: no lines there, the run going on over it.
            const double all = now + p, m = all - all;
            l0[t] = index + m, l1[t] = average + m;
            bad += m;
            q = p, before = now;
        }
        if (checked || std::isfinite(index) || !std::isfinite(v[0])) break;
    }
    v[0] = index, v[1] = average;
    return bad != bad;
}

// Run over columns of the volumes and prices, two bars a step: their factors (M::Ratio2) and
// bad-bar masks are worked out side by side in vectors, beside the multiplications' chain, which
// steps bar by bar as Run's does. The same values as Run; an overflow is left to Run.
template <class M>
bool RunColumns(const M& maths, const double* volume, const double* price, int first, int last, double* v, double* l0,
                double* l1) {
    const M step = maths;  // a local: the stores to the lines could otherwise alias its weights
    double index = v[0], average = v[1];
    __m128d bad = _mm_setzero_pd();  // the masks' sums: NaN once a bar was bad
    int t = first + 1;
    for (; t < last; t += 2) {
        const __m128d now = _mm_loadu_pd(volume + t), p = _mm_loadu_pd(price + t);
        const __m128d ratio = step.Ratio2(_mm_loadu_pd(volume + t - 1), now, p, _mm_loadu_pd(price + t - 1));
        const __m128d all = _mm_add_pd(now, p), mask = _mm_sub_pd(all, all);  // + 0, or NaN at a bad bar
        const double i0 = index *= _mm_cvtsd_f64(ratio);
        const double a0 = average = step.Average(average, index);
        const double i1 = index *= _mm_cvtsd_f64(_mm_unpackhi_pd(ratio, ratio));
        const double a1 = average = step.Average(average, index);
        PutPair(l0 + t, _mm_add_pd(_mm_set_pd(i1, i0), mask));
        PutPair(l1 + t, _mm_add_pd(_mm_set_pd(a1, a0), mask));
        bad = _mm_add_pd(bad, mask);
    }
    double rest = 0;
    for (; t <= last; ++t) {
        index *= step.Ratio(volume[t - 1], volume[t], price[t], price[t - 1]);
        average = step.Average(average, index);
        const double all = volume[t] + price[t], m = all - all;
        l0[t] = index + m, l1[t] = average + m;
        rest += m;
    }
    if (!std::isfinite(index) && std::isfinite(v[0]))
        return Run(
            maths, nullptr, [volume](int t) { return volume[t]; }, [price](int t) { return price[t]; }, first, last, v,
            l0, l1);
    v[0] = index, v[1] = average;
    rest += _mm_cvtsd_f64(bad) + _mm_cvtsd_f64(_mm_unpackhi_pd(bad, bad));
    return rest != rest;
}

}  // namespace index_pass
