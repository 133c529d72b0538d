// Lines that are a value of a window sum of one term, several at once, written straight to the
// caller's arrays. The maths M states the value once:
//   M::Value(sum, n)      the value of a sum over n bars
//   M::Value2(sums, ns)   its two-lane twin, for two bars at a time (each lane the same as alone)
// WalkWindowLines<M, C> moves C CWindowSums that stand at the same bar on to a last bar in one pass
// over the term, each bar's sums those CWindowSum::Next gives bar after bar (see CWindowSum::Walk
// for why a block may step without the per-bar check).
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/windowsum.h"

namespace window_lines {

enum { kBlock = 1024 };

// The lines of one walk: line[j][t] is bar t's value of sum j, got[j][t] 1 where it is finite, else
// 0 (and the value left alone).
struct Out {
    double* const* line;
    unsigned char* const* got;
};

// Sum j on by Next to bar `to`, each bar's value written where it is finite.
template <class M, class Term>
void StepTo(CWindowSum& w, int j, int to, const Term& term, const Out& out) {
    while (w.GetBar() < to) {
        const int t = w.GetBar() + 1;
        const double v = M::Value(w.Next(term), w.GetDays());
        const bool finite = std::isfinite(v);
        if (finite) out.line[j][t] = v;
        out.got[j][t] = finite;
    }
}

// The block from..stop of C finite sums, two bars at a time, each sum's two new values written,
// until a bar whose term is not finite: a sum that was finite before the bars it took stays finite
// over them, whichever way it is stepped, and so does every value, while no value of a window that
// holds such a term is written (that bar has none, and its value is left alone). The extremes of
// each sum over the bars taken (lanes) go into lo and hi. Returns the last bar taken. Everything a
// bar uses is held in registers.
template <class M, int C, class Term>
__attribute__((always_inline)) inline int StepPairs(const Term& termOf, const int* days, double* sums, int from,
                                                    int stop, const Out& out, __m128d* lows, __m128d* highs) {
    // A copy whose address never escapes: the stores to the lines, which may alias anything, do
    // not make the loop read the term's column pointer again.
    const Term term = termOf;
    double s[C];
    int n[C];
    double* line[C];
    __m128d ns[C], lo[C], hi[C];
    for (int j = 0; j < C; ++j) {
        s[j] = sums[j], n[j] = days[j], line[j] = out.line[j];
        ns[j] = _mm_set1_pd(days[j]), lo[j] = lows[j], hi[j] = highs[j];
    }
    int t = from;
    for (; t < stop; t += 2) {
        const double a = term(t), b = term(t + 1);
        if (__builtin_expect(!((a - a) + (b - b) == 0), 0)) break;  // x - x is NaN unless x is finite
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            const double x = s[j] + (a - term(t - n[j]));
            const double y = x + (b - term(t + 1 - n[j]));
            s[j] = y;
            const __m128d p = _mm_set_pd(y, x);
            lo[j] = _mm_min_pd(p, lo[j]);
            hi[j] = _mm_max_pd(p, hi[j]);
            _mm_storeu_pd(line[j] + t, M::Value2(p, ns[j]));
        }
    }
    if (t == stop && term(t) - term(t) == 0) {
        const double a = term(t);
        for (int j = 0; j < C; ++j) {
            s[j] += a - term(t - n[j]);
            const __m128d p = _mm_set1_pd(s[j]);
            lo[j] = _mm_min_pd(p, lo[j]);
            hi[j] = _mm_max_pd(p, hi[j]);
            line[j][t] = M::Value(s[j], n[j]);
        }
        ++t;
    }
    for (int j = 0; j < C; ++j) sums[j] = s[j], lows[j] = lo[j], highs[j] = hi[j];
    return t - 1;
}

inline double Low(__m128d v) { return std::min(_mm_cvtsd_f64(v), _mm_cvtsd_f64(_mm_unpackhi_pd(v, v))); }
inline double High(__m128d v) { return std::max(_mm_cvtsd_f64(v), _mm_cvtsd_f64(_mm_unpackhi_pd(v, v))); }

// The block from..stop stepped without the check, its values written, up to a term that is not
// finite; then each sum's bars taken are taken when no check would have failed in them, else
// stepped again with Next (their values written again: every one is finite). The bars after go by
// Next.
template <class M, int C, class Term>
void Block(CWindowSum* w, int from, int stop, const Term& term, const Out& out) {
    double s[C];
    int days[C];
    __m128d lo[C], hi[C];
    for (int j = 0; j < C; ++j) {
        s[j] = w[j].GetSum(), days[j] = w[j].GetDays();
        lo[j] = _mm_set1_pd(std::numeric_limits<double>::infinity());
        hi[j] = _mm_set1_pd(w[j].GetPeak());
    }
    const int taken = StepPairs<M, C>(term, days, s, from, stop, out, lo, hi);
    for (int j = 0; j < C && taken >= from; ++j) {
        const double l = Low(lo[j]), h = High(hi[j]);
        const bool held = !std::isnan(s[j]) && l > 0 && l >= h * (1.0 / 16);
        if (__builtin_expect(!held, 0)) {
            StepTo<M>(w[j], j, taken, term, out);
            continue;
        }
        w[j].Stepped(taken, s[j], h);
        std::memset(out.got[j] + from, 1, size_t(taken - from + 1));
    }
    if (__builtin_expect(taken < stop, 0))
        for (int j = 0; j < C; ++j) StepTo<M>(w[j], j, stop, term, out);
}

}  // namespace window_lines

// Moves C sums (w[j].GetBar() alike, each over its own day count) on to bar `to`, writing each bar's
// values. A bar where some sum takes its own refresh, a block after a sum that is not finite and
// the bars of a block from a term that is not, go by Next alone.
template <class M, int C, class Term>
void WalkWindowLines(CWindowSum* w, int to, const Term& term, double* const* line, unsigned char* const* got) {
    using namespace window_lines;
    const Out out{line, got};
    while (w[0].GetBar() < to) {
        const int from = w[0].GetBar() + 1;
        int stop = std::min(to, from + kBlock - 1);
        bool finite = true;
        for (int j = 0; j < C; ++j) stop = std::min(stop, w[j].BlockEnd()), finite &= std::isfinite(w[j].GetSum());
        if (stop < from) stop = from, finite = false;
        if (finite) {
            Block<M, C>(w, from, stop, term, out);
            continue;
        }
        for (int j = 0; j < C; ++j) StepTo<M>(w[j], j, stop, term, out);
    }
}
