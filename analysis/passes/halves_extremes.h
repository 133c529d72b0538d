// Lines of a bar made from the extremes of its lows and highs over the n bars ending at it and
// over the 2n bars ending there (MIKE), instantiated from the maths M states once:
//   M::kLines                                   how many lines
//   M::Lines(bar, low, high, low2, high2, v)    the lines of a bar from it and the extremes of the
//                                               n bars (low, high) and of the 2n bars (low2, high2)
// The window's fields are read as floats and the extremes folded in float, as the lines take them.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "store/kdata.h"

namespace halves_extremes {

// A window's extremes in independent blocks joined in order: std::min(x, low) and
// std::max(x, high) folded block after block give what stepping x through the bars one at a
// time gives (the earliest of equal values), when each block starts at +inf and -inf. Short
// dependency chains instead of one as long as the window. Beside them, bad sums x - x of every
// high and low: 0 while all are finite, NaN once a bad bar is in (the extremes alone would pass
// over a NaN, and over a +inf low).
struct HighLow {
    float low = std::numeric_limits<float>::infinity(), high = -std::numeric_limits<float>::infinity();
    float bad = 0;
    __attribute__((always_inline)) void Add(const KDATA& b) {
        low = std::min(low, b.low), high = std::max(high, b.high);
        bad += (b.low - b.low) + (b.high - b.high);
    }
};

}  // namespace halves_extremes

// The lines of bar index (index + 1 >= 2n) into v; false when one is not finite or a high or low of
// the window is not.
template <class M>
__attribute__((always_inline)) inline bool HalvesExtremesLines(const KDATA* bars, int index, int n, double* v) {
    using halves_extremes::HighLow;
    const KDATA& b = bars[index];
    // Each extreme starts at the bar's own value and sees the older half of the 2n-bar window (for
    // the 2n-bar extremes) and then the newer half, as one loop over the window would: here each
    // half in two blocks (the second one bar longer for an odd n), stepped side by side.
    const int split = n / 2;
    const KDATA* const o0 = bars + (index - 2 * n + 1);
    const KDATA* const o1 = o0 + split;
    const KDATA* const n0 = o0 + n;
    const KDATA* const n1 = n0 + split;
    HighLow a, c, d, e;
    for (int k = 0; k < split; ++k) a.Add(o0[k]), c.Add(o1[k]), d.Add(n0[k]), e.Add(n1[k]);
    if (n - split > split) c.Add(o1[split]), e.Add(n1[split]);
    const float ln = std::min(std::min(b.low, d.low), e.low), hn = std::max(std::max(b.high, d.high), e.high);
    const float l2n = std::min(std::min(std::min(std::min(b.low, a.low), c.low), d.low), e.low);
    const float h2n = std::max(std::max(std::max(std::max(b.high, a.high), c.high), d.high), e.high);
    M::Lines(b, ln, hn, l2n, h2n, v);
    // Float lines: their sum is finite exactly when each is.
    double sum = v[0];
#pragma GCC unroll 8
    for (int j = 1; j < M::kLines; ++j) sum += v[j];
    return std::isfinite(sum + (a.bad + c.bad + d.bad + e.bad));
}
