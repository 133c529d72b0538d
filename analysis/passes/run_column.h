// A line that is the value of a run moved on bar after bar from the bars' highs and lows (SAR),
// written over a range of bars from the high and low columns. The maths M states the rule once:
//   M::Run, M::Rule                the run after a bar, and the parameters it follows
//   M::Next(q, r, t, high, low)    the run that holds bar t-1 moved on to bar t; true when it
//                                  restarted there
//   M::Value(r)                    the line of the bar the run holds
// The passes: the column pass (RunColumnLine) and the walk over bars partly cached (RunWalkLine).
#pragma once

#include <cmath>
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

// Bars start..stepped of a range request over a line whose bars may be cached already:
// cached(i, &v) gives a cached bar's value (false: none); the others move the run on from the bar
// before, heard by note(i, run, restarted) and written to line below cacheEnd, or resume(i, run)
// rebuilds it up to bar i when it stands elsewhere. A bar whose value, high or low is not finite
// gets NaN below cacheEnd and sets *broken; the others' values fold into *lo, *hi.
template <class M, class High, class Low, class Cached, class Resume, class Note>
void RunWalkLine(const typename M::Rule& rule, typename M::Run& run, const High& high, const Low& low, int start,
                 int stepped, int cacheEnd, double* line, double* lo, double* hi, bool* broken, const Cached& cached,
                 const Resume& resume, const Note& note) {
    const typename M::Rule q = rule;
    typename M::Run r = run;
    double l = *lo, h = *hi;
    bool bad = *broken;
    for (int i = start; i <= stepped; ++i) {
        double v;
        if (!cached(i, &v)) {
            if (r.bar != i) {
                if (r.bar >= 0 && r.bar == i - 1) {
                    const bool restarted = M::Next(q, r, i, high, low);
                    note(i, r, restarted);
                    if (i < cacheEnd) line[i] = M::Value(r);
                } else {
                    resume(i, r);
                }
            }
            v = M::Value(r);
            const double x = high(i) + low(i);
            if (__builtin_expect(!std::isfinite(v) || !(x - x == 0), 0)) {
                if (i < cacheEnd) line[i] = std::numeric_limits<double>::quiet_NaN();
                bad = true;
                continue;
            }
        }
        l = v < l ? v : l;
        h = v > h ? v : h;
    }
    run = r, *lo = l, *hi = h, *broken = bad;
}
