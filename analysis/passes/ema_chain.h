// The passes of four lines that move on one bar at a time as a chain of exponential averages of one
// source (MACD, and through it the volume MACD and the own signal indicators), instantiated from
// the maths M states once:
//   M::Weights                        the new and old weights of the averages
//   M::Step(w, x, a, b, c, d)         the four lines after a bar whose source value is x
//   M::TakeRange(c, d, i, ...)        the range bar i's lines add (lo, hi and their bars)
// A source value that is not finite is passed over: the lines stay. The passes: the fresh pass
// (nothing further cached, no range asked: two bars a step while both values are finite) and the
// walk (cached bars read, the others stepped, with the range). bars are the records the source
// reads, asked for ahead; null when it reads a column.
#pragma once

#include <algorithm>
#include <cmath>

#include "analysis/technique.h"

namespace ema_chain {

// A pass's state: the four lines at the bar it stands at, the range so far and whether a bar had
// no value.
struct Pass {
    double v[4];
    double lo, hi;
    int loBar, hiBar;
    bool broken;
};

// Where a pass writes a bar's lines: lines[k][t] below `end` (lines from bar 0), past(t, a, b, c, d)
// for bars past it. A bar with a broken source value gets that value in every line below end, and
// the lines it keeps past it. A pass works on its own copy, whose address never escapes: the
// stores to the lines, which may alias anything, do not make it read the pointers again.
template <class Past>
struct Out {
    double* lines[4];
    int end;
    const Past& past;
    __attribute__((always_inline)) void Put(int t, double a, double b, double c, double d) const {
        if (t < end)
            lines[0][t] = a, lines[1][t] = b, lines[2][t] = c, lines[3][t] = d;
        else
            past(t, a, b, c, d);
    }
    __attribute__((always_inline)) void PutBroken(int t, double x, double a, double b, double c, double d) const {
        if (t < end)
            lines[0][t] = lines[1][t] = lines[2][t] = lines[3][t] = x;
        else
            past(t, a, b, c, d);
    }
};

// M's steps over bars i.. two at a time, up to `stored` and while both values of a pair are
// finite, the four lines of each bar written to lines[k][t]; run: the four lines of the bar before,
// left at those of the last bar done. Returns the first bar not done.
template <class M, class Source>
int Pairs(const Source& source, const KDATA* bars, int i, int stored, const typename M::Weights w, double* run,
          double* const* lines) {
    double a = run[0], b = run[1], c = run[2], d = run[3];
    double* const l0 = lines[0];
    double* const l1 = lines[1];
    double* const l2 = lines[2];
    double* const l3 = lines[3];
    for (; i + 1 <= stored; i += 2) {
        if (bars) CTechnique::PrefetchBar(bars, i);
        const double p = source(i), q = source(i + 1);
        if (__builtin_expect(!(std::isfinite(p) && std::isfinite(q)), 0)) break;
        M::Step(w, p, a, b, c, d);
        l0[i] = a, l1[i] = b, l2[i] = c, l3[i] = d;
        M::Step(w, q, a, b, c, d);
        l0[i + 1] = a, l1[i + 1] = b, l2[i + 1] = c, l3[i + 1] = d;
    }
    run[0] = a, run[1] = b, run[2] = c, run[3] = d;
    return i;
}

// Bars i..last with nothing further cached and no range asked: the lines alone, each written
// plainly (past out.end, to out.past), two bars at a time while both values are finite. Returns
// the bar after last.
template <class M, class Source, class Past>
int Fresh(const Source& source, const KDATA* bars, const typename M::Weights w, const Out<Past>& out, Pass& p, int i,
          int last) {
    const Out<Past> o = out;
    double a = p.v[0], b = p.v[1], c = p.v[2], d = p.v[3];
    const int stored = std::min(last, o.end - 1);
    bool bad = false;
    auto one = [&](int t) {
        const double x = source(t);
        if (__builtin_expect(!std::isfinite(x), 0)) {
            o.PutBroken(t, x, a, b, c, d);
            bad = true;
            return;
        }
        M::Step(w, x, a, b, c, d);
        o.Put(t, a, b, c, d);
    };
    while (i <= stored) {
        double run[4] = {a, b, c, d};
        i = Pairs<M>(source, bars, i, stored, w, run, o.lines);
        a = run[0], b = run[1], c = run[2], d = run[3];
        if (i <= stored) one(i++);  // a broken value, or the last bar
    }
    for (; i <= last; ++i) {
        if (bars) CTechnique::PrefetchBar(bars, i);
        one(i);
    }
    p.broken = bad;
    p.v[0] = a, p.v[1] = b, p.v[2] = c, p.v[3] = d;
    return i;
}

// Bars i..last, some of them cached (cached(t)): those read, the others stepped, with the range.
template <class M, class Source, class Past, class Cached>
void Walk(const Source& source, const KDATA* bars, const typename M::Weights w, const Out<Past>& out, Pass& p, int i,
          int last, const Cached& cached) {
    const Out<Past> o = out;
    double a = p.v[0], b = p.v[1], c = p.v[2], d = p.v[3];
    double l = p.lo, h = p.hi;
    int lb = p.loBar, hb = p.hiBar;
    for (; i <= last; ++i) {
        if (bars) CTechnique::PrefetchBar(bars, i);
        if (cached(i)) {
            a = o.lines[0][i], b = o.lines[1][i], c = o.lines[2][i], d = o.lines[3][i];
        } else {
            const double x = source(i);
            if (__builtin_expect(!std::isfinite(x), 0)) {
                o.PutBroken(i, x, a, b, c, d);
                p.broken = true;
                continue;
            }
            M::Step(w, x, a, b, c, d);
            o.Put(i, a, b, c, d);
        }
        M::TakeRange(c, d, i, &l, &h, &lb, &hb);
    }
    p.lo = l, p.hi = h, p.loBar = lb, p.hiBar = hb;
    p.v[0] = a, p.v[1] = b, p.v[2] = c, p.v[3] = d;
}

}  // namespace ema_chain
