// A line that is the value of a run moved on bar after bar from the bars' highs and lows (SAR),
// written over a range of bars from the high and low columns. The maths M states the rule once:
//   M::Run, M::Rule                the run after a bar, and the parameters it follows
//   M::Next(q, r, t, high, low)    the run that holds bar t-1 moved on to bar t; true when it
//                                  restarted there
//   M::Value(r)                    the line of the bar the run holds
#pragma once

#include <limits>

// Bars start+1..end, the run standing at start (none of them cached, all of them in the line):
// each bar's value written to line (NaN where it, the bar's high or its low is not finite, and
// *broken set), the range of the others folded into *lo, *hi; note(i, run, restarted) hears of
// every bar's run. The run is left at end.
template <class M, class Note>
void RunColumnLine(const typename M::Rule& rule, typename M::Run& run, const double* ch, const double* cl, int start,
                   int end, double* line, double* lo, double* hi, bool* broken, const Note& note) {
    const typename M::Rule q = rule;
    auto high = [ch](int j) { return ch[j]; };
    auto low = [cl](int j) { return cl[j]; };
    typename M::Run r = run;
    double l = *lo, h = *hi;
    bool bad = *broken;
    for (int i = start + 1; i <= end; ++i) {
        const bool restarted = M::Next(q, r, i, high, low);
        note(i, r, restarted);
        const double v = M::Value(r);
        const double all = v + ch[i] + cl[i];
        if (__builtin_expect(!(all - all == 0), 0)) {
            line[i] = std::numeric_limits<double>::quiet_NaN();
            bad = true;
            continue;
        }
        line[i] = v;
        l = v < l ? v : l;
        h = v > h ? v : h;
    }
    run = r, *lo = l, *hi = h, *broken = bad;
}
