// The fresh whole-series pass of a cumulative index and its exponential average (NVI, PVI), from
// the index's maths M (an object: its day count and direction):
//   m.Ratio(before, now, p, q)   the index's factor at a bar from the volumes before and now and
//                                the prices now (p) and before (q): 1 unless it moves
//   m.keep, m.add                the average's weights of its last value and of the new index
//   m(before, now, p, q, index, average)  the checked step: a factor that is not finite passed over
// Only the multiplications stay in the chain from bar to bar. A bad bar (a volume or price not
// finite) gets NaN in both lines, the index going on over it.
#pragma once

#include <cmath>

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
                average = step.keep * average + step.add * index;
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

}  // namespace index_pass
