// The lowest and the highest of two per-bar terms over a range of bars (the price pane's range),
// instantiated from the maths M states once:
//   M::Low(bars, t), M::High(bars, t)   the terms of bar t, bars a RecordBars (passes/bars.h)
// The first bar of the lowest low and of the highest high is the one taken.
#pragma once

#include "analysis/passes/bars.h"

// The extremes of bars start..end (start <= end, both within the series) into *lo at *loBar and
// *hi at *hiBar.
template <class M, class Bars>
void BarExtremes(const Bars& b, int start, int end, double* lo, double* hi, int* loBar, int* hiBar) {
    double l = M::Low(b, start), h = M::High(b, start);
    int lb = start, hb = start;
    for (int i = start + 1; i <= end; ++i) {
        if (M::Low(b, i) < l) l = M::Low(b, i), lb = i;
        if (M::High(b, i) > h) h = M::High(b, i), hb = i;
    }
    *lo = l, *hi = h, *loBar = lb, *hiBar = hb;
}
