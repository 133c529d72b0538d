// The passes of two lines that are quotients of window sums of four per-bar terms (ARBR: s0 / s1
// and s2 / s3), instantiated from the maths M states once:
//   M::Term(bars, t, x)             the four terms of bar t, bars a RecordBars
//   M::Value(s0, s1, s2, s3, a, b)  the two lines from the sums; false for none
//   M::TermPair(bars, t, prev, lc, a, z) Term's two-lane twin of bar t, bars a RecordBars or a
//                                   ColumnBars: a = [x0, x1], z = [x2, x3] (prev the bar before's
//                                   lc, which it sets)
//   M::kFields                      the fields it reads, for the fresh pass over the columns
//   M::ValuePair(n0, d0, n1, d1, a, b) Value's twin over two bars' sums (numerators and
//                                   denominators of each line, a lane a bar); the mask of those
//                                   that have none
// The sums step as the base's window sums step them: added afresh when the window begins, every
// 1024 moves, and when their magnitudes shrank below 1/16 of their peak or are not finite.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"
#include "analysis/passes/pairs.h"

namespace quotient_sums {

// The range pass's step of bar i (first bar with a value n), the four sums held in locals.
template <class M>
struct RangeStep {
    const KDATA* b;
    int n;
    int at = -1, moves = 0;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, peak = 0;

    void Add(int t, double sign) {
        double x[4];
        M::Term(RecordBars{b}, t, x);
        s0 += sign * x[0], s1 += sign * x[1], s2 += sign * x[2], s3 += sign * x[3];
    }
    double Magnitude() const { return (std::fabs(s0) + std::fabs(s2)) + (std::fabs(s1) + std::fabs(s3)); }
    bool operator()(int i, double* v) {
        if (i + 1 < n + 1) return false;
        bool fresh = true;
        if (at == i - 1 && at >= 0 && moves < 1024) {
            Add(i - n, -1.0);
            Add(i, 1.0);
            ++moves;
            const double a = Magnitude();
            peak = std::max(peak, a);
            fresh = !(a * 16 >= peak);
        }
        if (fresh) {
            s0 = s1 = s2 = s3 = 0;
            for (int j = i - n + 1; j <= i; ++j) Add(j, 1.0);
            peak = Magnitude();
            moves = 0;
        }
        at = i;
        return M::Value(s0, s1, s2, s3, &v[0], &v[1]);
    }
};

#if defined(__SSE2__)
// |s0| + |s2| + |s1| + |s3| in that order, the magnitude both passes watch.
inline double Magnitude(__m128d a, __m128d z) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d m = _mm_add_pd(_mm_andnot_pd(sign, a), _mm_andnot_pd(sign, z));
    return _mm_cvtsd_f64(_mm_add_sd(m, _mm_unpackhi_pd(m, m)));
}

// The fresh pass's four sums, two to a register, each bar's terms kept in a ring (n bars of a, z
// as plain doubles, oldest at slot) so that the bar leaving the window is not read again. A value
// the pass keeps in locals: nothing takes its address, so its fields stay in registers through
// the ring's stores (vector stores may alias anything whose address is known).
struct PairSums {
    __m128d sa, sz, lc;  // [s0, s1], [s2, s3], the last bar's [low, close]
    double peak;
    int moves, slot;
};

// The sums of the n bars ending at bar i, added afresh; the ring refilled.
template <class M, class Bars>
__attribute__((noinline)) PairSums Afresh(const Bars& b, int n, int i, double* ring) {
    __m128d prev = _mm_set_pd(b.Close(i - n), b.Low(i - n));
    __m128d sa = _mm_setzero_pd(), sz = sa;
    for (int j = i - n + 1, k = 0; j <= i; ++j, k += 4) {
        __m128d a, z;
        M::TermPair(b, j, prev, &prev, &a, &z);
        _mm_storeu_pd(ring + k, a);
        _mm_storeu_pd(ring + k + 2, z);
        sa = _mm_add_pd(sa, a);
        sz = _mm_add_pd(sz, z);
    }
    return PairSums{sa, sz, prev, Magnitude(sa, sz), 0, 0};
}

// The sums moved on to bar i: taken afresh at the first bar (moves 1024 or more), every 1024
// moves, and when their magnitudes shrank below 1/16 of their peak or are not finite.
template <class M, class Bars>
__attribute__((always_inline)) inline void Step(PairSums& p, const Bars& b, int n, int i, double* ring) {
    bool fresh = p.moves >= 1024;
    if (!fresh) {
        __m128d a, z;
        M::TermPair(b, i, p.lc, &p.lc, &a, &z);
        double* out = ring + size_t(p.slot) * 4;
        p.sa = _mm_add_pd(_mm_sub_pd(p.sa, _mm_loadu_pd(out)), a);
        p.sz = _mm_add_pd(_mm_sub_pd(p.sz, _mm_loadu_pd(out + 2)), z);
        _mm_storeu_pd(out, a);
        _mm_storeu_pd(out + 2, z);
        p.slot = p.slot + 1 == n ? 0 : p.slot + 1;
        ++p.moves;
        const double m = Magnitude(p.sa, p.sz);
        p.peak = std::max(p.peak, m);
        fresh = !(m * 16 >= p.peak);  // true also for a NaN
    }
    if (__builtin_expect(fresh, 0)) p = Afresh<M>(b, n, i, ring);
}

// Both lines of bars first..last (first >= n, none of them cached yet) with the sums stepped in
// PairSums, written two bars at a time (the two bars' quotients in one division). Returns whether
// a bar got no value.
template <class M, class Bars>
bool FreshPass(const Bars& b, int n, int first, int last, double* l0, double* l1) {
    std::vector<double> kept(size_t(n) * 4);
    double* const ring = kept.data();
    PairSums sums{};
    sums.moves = 1024;  // the first bar takes its sums afresh
    const double none = std::numeric_limits<double>::quiet_NaN();
    bool broken = false;
    auto single = [&](int i) {
        Step<M>(sums, b, n, i, ring);
        const __m128d sa = sums.sa, sz = sums.sz;
        const double s0 = _mm_cvtsd_f64(sa), s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(sa, sa));
        const double s2 = _mm_cvtsd_f64(sz), s3 = _mm_cvtsd_f64(_mm_unpackhi_pd(sz, sz));
        if (!M::Value(s0, s1, s2, s3, &l0[i], &l1[i])) {
            l0[i] = l1[i] = none;
            broken = true;
            return;
        }
        broken |= !std::isfinite(l0[i]) || !std::isfinite(l1[i]);
    };
    int i = first;
    const __m128d nan = _mm_set1_pd(none);
    __m128d bad = _mm_setzero_pd();  // lanes that got no value or a value not finite
    for (; i + 1 <= last; i += 2) {
        // Both bars' records: 52 bytes long, the second is on another line as often as not.
        if constexpr (std::is_same<Bars, RecordBars>::value)
            CTechnique::PrefetchBar(b.b, i), CTechnique::PrefetchBar(b.b, i + 1);
        Step<M>(sums, b, n, i, ring);
        const __m128d a0 = sums.sa, z0 = sums.sz;
        Step<M>(sums, b, n, i + 1, ring);
        __m128d a, r;
        const __m128d none2 = M::ValuePair(_mm_unpacklo_pd(a0, sums.sa), _mm_unpackhi_pd(a0, sums.sa),
                                           _mm_unpacklo_pd(z0, sums.sz), _mm_unpackhi_pd(z0, sums.sz), &a, &r);
        a = _mm_or_pd(_mm_and_pd(none2, nan), _mm_andnot_pd(none2, a));
        r = _mm_or_pd(_mm_and_pd(none2, nan), _mm_andnot_pd(none2, r));
        // x - x is NaN exactly when x is not finite.
        bad = _mm_or_pd(bad, _mm_cmpunord_pd(_mm_sub_pd(a, a), _mm_sub_pd(r, r)));
        PutPair(l0 + i, a);
        PutPair(l1 + i, r);
    }
    broken |= _mm_movemask_pd(bad) != 0;
    for (; i <= last; ++i) single(i);
    return broken;
}
#endif

}  // namespace quotient_sums
