// A block of a line that is the mean of a per-bar term over the last n bars, from the bar columns,
// for CLineMA::LineMABlocks (EMV). Instantiated from the maths M states once (an M object: its
// terms may hold a factor of the series):
//   M::kFields              the bar fields the term reads (CKData::BarField)
//   m.Term(bars, t)         the term of bar t, bars a RecordBars or a ColumnBars (passes/bars.h)
//   m.Term2(columns, t)     the terms of bars t and t + 1, each rounded as Term, NaN for a bar
//                           without one
//   M::Has(bars, t)         whether bar t has a term (a bar without one leaves its windows without
//                           a value; a term that is not finite is a bad bar's, and gives a bad value)
// Each block's terms are worked out once, two bars a vector step (NaN for a bar without a term),
// then each window added in Line's order two bars a vector step.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <emmintrin.h>

#include "analysis/passes/bars.h"
#include "analysis/passes/side_sums.h"

namespace mean_block {

// The terms of bars from .. from + count - 1 into x (bar t at x[t - from]).
template <class M>
void Terms(const M& maths, const ColumnBars& columns, int from, int count, double* x) {
    // Locals: a vector store may alias what the references point at.
    const M m = maths;
    const ColumnBars c = columns;
    int j = 0;
    for (; j + 1 < count; j += 2) {
        // The fields' cache lines asked for 256 bars ahead (once a line): the columns are
        // seldom in the nearest caches when a pass starts.
        if ((j & 7) == 0)
            for (int f : M::kFields) __builtin_prefetch(c.c[f] + from + j + 256);
        _mm_storeu_pd(x + j, m.Term2(c, from + j));
    }
    for (; j < count; ++j) x[j] = M::Has(c, from + j) ? m.Term(c, from + j) : std::numeric_limits<double>::quiet_NaN();
}

// The means of the windows ending at bars i .. b1 into xs (bar i at xs[i - b0]), got 1 where
// finite; x holds bar t's term at x[t - from]. Returns whether every one is finite.
inline bool Means(const double* x, int from, int n, int i, int b0, int b1, double* xs, unsigned char* got) {
    const __m128d zero = _mm_setzero_pd(), days = _mm_set1_pd(n);
    int all = 3;  // the lanes finite so far
    // Eight windows at a time, each its own chain of adds, so that the adds overlap.
    for (; i + 7 <= b1; i += 8) {
        __m128d s[4];
        if (n == 14)  // the usual days: the adds unrolled
            side_sums::Eight<14>(x + (i - from), n, s);
        else
            side_sums::Eight<0>(x + (i - from), n, s);
        const __m128d v[4] = {_mm_div_pd(s[0], days), _mm_div_pd(s[1], days), _mm_div_pd(s[2], days),
                              _mm_div_pd(s[3], days)};
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_pd(xs + (i + 2 * k - b0), v[k]);
            const int finite = _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(v[k], v[k]), zero));
            all &= finite;
            got[i + 2 * k - b0] = finite & 1;
            got[i + 2 * k + 1 - b0] = finite >> 1;
        }
    }
    for (; i + 1 <= b1; i += 2) {
        const double* const w = x + (i - n + 1 - from);  // bar i's window
        __m128d sum = zero;
        for (int t = 0; t < n; ++t) sum = _mm_add_pd(sum, _mm_loadu_pd(w + t));
        const __m128d v = _mm_div_pd(sum, days);
        _mm_storeu_pd(xs + (i - b0), v);
        const int finite = _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(v, v), zero));
        all &= finite;
        got[i - b0] = finite & 1;
        got[i + 1 - b0] = finite >> 1;
    }
    for (; i <= b1; ++i) {
        const double* const w = x + (i - n + 1 - from);
        double sum = 0;
        for (int t = 0; t < n; ++t) sum += w[t];
        xs[i - b0] = sum / n;
        got[i - b0] = std::isfinite(xs[i - b0]);
        all &= got[i - b0] ? 3 : 0;
    }
    return all == 3;
}

// The block b0..b1 as LineMABlocks asks (n >= 1); x: room for n + the block's bars. A window
// without a finite sum and with no bar without a term holds a bad bar, and has a bad value.
template <class M>
void Block(const M& m, const ColumnBars& c, int n, int b0, int b1, double* xs, unsigned char* got, double* x) {
    const int from = std::max(b0 - n + 1, 1);  // the first bar whose term a window needs
    Terms(m, c, from, b1 - from + 1, x);
    int i = b0;
    for (; i <= b1 && i < n; ++i) got[i - b0] = 0;
    if (Means(x, from, n, i, b0, b1, xs, got)) return;
    for (i = std::max(b0, n); i <= b1; ++i) {
        if (got[i - b0]) continue;
        bool has = true;
        for (int t = i - n + 1; t <= i && has; ++t) has = M::Has(c, t);
        got[i - b0] = has;  // a bad bar's value
    }
}

}  // namespace mean_block
