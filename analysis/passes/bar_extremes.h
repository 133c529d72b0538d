// The lowest and the highest of two per-bar terms over a range of bars (the price pane's range),
// instantiated from the maths M states once:
//   M::Low(bars, t), M::High(bars, t)   the terms of bar t, bars a RecordBars (passes/bars.h)
// The first bar of the lowest low and of the highest high is the one taken.
#pragma once

#include "analysis/passes/bars.h"

#include <limits>

// The extremes of bars start..end (start <= end, both within the series) into *lo at *loBar and
// *hi at *hiBar. A bad bar's NaN or infinite term is passed over, so that one bar never takes the
// whole range with it; false (nothing written) when no bar has finite terms.
template <class M, class Bars>
bool BarExtremes(const Bars& b, int start, int end, double* lo, double* hi, int* loBar, int* hiBar) {
    const float inf = std::numeric_limits<float>::infinity();
    float l = inf, h = -inf;
    int lb = -1, hb = -1;
    for (int i = start; i <= end; ++i) {
        const float low = M::Low(b, i), high = M::High(b, i);
        if (low < l && low > -inf) l = low, lb = i;
        if (high > h && high < inf) h = high, hb = i;
    }
    if (lb < 0 || hb < 0) return false;
    *lo = l, *hi = h, *loBar = lb, *hiBar = hb;
    return true;
}
