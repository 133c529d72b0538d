// The column pass of a line from window sums of two per-bar terms (CSumsLine), for maths M that
// give their terms' and value's two-lane twins beside the scalar ones:
//   M::kColumnFields           the two bar fields the terms read
//   M::TermPair(c, t, x)       x[k] the term k of bars t and t + 1 (lanes 0, 1), c a ColumnBars
//   M::ValuePair(s, v)         the values of the lanes' sums s[0], s[1] into v; the mask of the
//                              lanes that have one (as M::Value says, before a check of finite)
// The terms must be differences of single-precision fields: sums of such terms within a factor
// `spread` of each other are exact in any order.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

// Whether maths M give the twins (M::kColumnFields names them all).
template <class M, class = void>
struct HasColumnTerms : std::false_type {};
template <class M>
struct HasColumnTerms<M, std::void_t<decltype(M::kColumnFields)>> : std::true_type {};

#if defined(__SSE2__)
namespace column_sums {

// The smallest finite magnitude above 0 and the largest finite one of the fields seen, lane by lane.
struct Spread {
    __m128d small = _mm_set1_pd(HUGE_VAL), large = _mm_setzero_pd();
    __attribute__((always_inline)) void Scan(__m128d f) {
        const __m128d zero = _mm_setzero_pd(), m = _mm_andnot_pd(_mm_set1_pd(-0.0), f);
        const __m128d finite = _mm_cmple_pd(m, _mm_set1_pd(DBL_MAX));
        large = _mm_max_pd(large, _mm_and_pd(finite, m));
        small = _mm_min_pd(small, _mm_or_pd(_mm_andnot_pd(_mm_and_pd(finite, _mm_cmpgt_pd(m, zero)),
                                                          _mm_set1_pd(HUGE_VAL)),
                                            m));
    }
    // Whether the largest lies within `spread` times the smallest.
    bool Within(double spread) const {
        const double lo = std::min(_mm_cvtsd_f64(small), _mm_cvtsd_f64(_mm_unpackhi_pd(small, small)));
        const double hi = std::max(_mm_cvtsd_f64(large), _mm_cvtsd_f64(_mm_unpackhi_pd(large, large)));
        return hi <= lo * spread;
    }
};

// The window sums s of the n bars ending at e, added afresh as WindowSums adds them.
template <class M>
void Afresh(const ColumnBars& c, int n, int e, double* s) {
    s[0] = s[1] = 0;
    for (int t = e - n + 1; t <= e; ++t) {
        double in[2];
        M::Term(c, 0, t, in);
        s[0] += in[0], s[1] += in[1];
    }
}

// M::Value of the sums s, NaN for none or a value not finite.
template <class M>
double ValueOf(const double* s) {
    double v;
    return M::Value(s, &v) && std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

// The lines of bars b0 + 1 .. b0 + count - 1 from the sums s of bar b0: two bars a vector step,
// then the last bar alone; s is left at the block's last bar. Returns whether every bar has a
// finite value.
template <class M>
bool Block(const ColumnBars& columns, int n, int b0, int count, double* s, double* x, Spread& seen) {
    // Locals, whose address nothing knows: the vector stores into x may alias anything else, and
    // would have the columns' addresses and the spread read back from memory at every step.
    const ColumnBars c = columns;
    Spread spread = seen;
    const double* const f0 = c.c[M::kColumnFields[0]];
    const double* const f1 = c.c[M::kColumnFields[1]];
    const __m128d zero = _mm_setzero_pd(), nan = _mm_set1_pd(std::numeric_limits<double>::quiet_NaN());
    __m128d su = _mm_set1_pd(s[0]), sd = _mm_set1_pd(s[1]), fine = _mm_cmpeq_pd(zero, zero);
    int j = 1;
    for (; j + 1 < count; j += 2) {
        const int t = b0 + j;
        // A field that is not finite gives a term that is not finite at its bar or the next,
        // which stays in the sums; at the block's last bar the caller looks at it.
        __m128d in[2], out[2], v;
        M::TermPair(c, t, in), M::TermPair(c, t - n, out);
        const __m128d eu = _mm_sub_pd(in[0], out[0]), ed = _mm_sub_pd(in[1], out[1]);
        const __m128d q[2] = {_mm_add_pd(su, _mm_add_pd(eu, _mm_unpacklo_pd(zero, eu))),
                              _mm_add_pd(sd, _mm_add_pd(ed, _mm_unpacklo_pd(zero, ed)))};
        su = _mm_unpackhi_pd(q[0], q[0]), sd = _mm_unpackhi_pd(q[1], q[1]);
        const __m128d has = M::ValuePair(q, &v);
        const __m128d ok = _mm_and_pd(has, _mm_cmpeq_pd(_mm_sub_pd(v, v), zero));  // finite
        _mm_storeu_pd(x + t, _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, nan)));
        fine = _mm_and_pd(fine, ok);
        spread.Scan(_mm_loadu_pd(f0 + t)), spread.Scan(_mm_loadu_pd(f1 + t));
    }
    s[0] = _mm_cvtsd_f64(su), s[1] = _mm_cvtsd_f64(sd);
    bool all = _mm_movemask_pd(fine) == 3;
    for (; j < count; ++j) {
        const int t = b0 + j;
        double in[2], out[2];
        M::Term(c, 0, t, in), M::Term(c, 0, t - n, out);
        s[0] += in[0] - out[0], s[1] += in[1] - out[1];
        x[t] = ValueOf<M>(s);
        all &= std::isfinite(x[t]);
        spread.Scan(_mm_set_pd(f0[t], f1[t]));
    }
    seen = spread;
    return all;
}

}  // namespace column_sums

// The line of bars first..last (first >= n + M::kBack - 1) from the columns c: each block of bars
// starts its sums afresh and moves them two bars a vector step, each pair's values from one
// ValuePair. Every window sum is exact in any order and the same as SumsKernel's, whatever its
// refreshes; each block checks that. In a block that meets a term that is not finite each window
// is added afresh: a window holding one has no finite sum however it was stepped, and its bar no
// value. *broken when a bar got no value; the sums are left in w as SumsKernel leaves them, taken
// afresh at the last bar. False when some window's fields lie too far apart.
template <class M>
bool ColumnSumsPass(const ColumnBars& c, int n, unsigned epoch, WindowSums<2>& w, int first, int last, double* x,
                    bool* broken) {
    using namespace column_sums;
    const double* const f0 = c.c[M::kColumnFields[0]];
    const double* const f1 = c.c[M::kColumnFields[1]];
    const double spread = std::ldexp(1.0, 27 - std::ilogb(double(n + 2)));
    enum { kBlock = 256 };
    double s[2];
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        Spread seen;
        for (int t = b0 - n; t <= b0; ++t) seen.Scan(_mm_set_pd(f0[t], f1[t]));
        Afresh<M>(c, n, b0, s);
        x[b0] = ValueOf<M>(s);
        const bool first0 = std::isfinite(x[b0]);
        *broken |= !Block<M>(c, n, b0, count, s, x, seen) || !first0;
        // A field that is not finite left the last sums without a finite value (or is the last
        // bar's, whose term may have passed over it): each window added afresh.
        const int end = b0 + count - 1;
        if (!std::isfinite(s[0] + s[1]) || !std::isfinite(f0[end] + f1[end]))
            for (int j = 0; j < count; ++j) {
                Afresh<M>(c, n, b0 + j, s);
                x[b0 + j] = ValueOf<M>(s);
                *broken |= !std::isfinite(x[b0 + j]);
            }
        if (!seen.Within(spread)) return false;
    }
    Afresh<M>(c, n, last, s);
    w.s[0] = s[0], w.s[1] = s[1];
    w.epoch = epoch, w.at = last, w.len = n, w.moves = 0;
    w.peak = std::fabs(s[0]) + std::fabs(s[1]);
    return true;
}
#endif
