// A price line and its usual 6-bar average whose line is worked out from the close column a block
// of bars at a time, two bars at a time where its maths has a vector twin (CYO, and DCYO's mean of
// the last CYO values): the line of a block, then the block's averages while the line is still in
// the caches, each of the six values ending at its bar added oldest first (as
// price_pass::Window sums them): the values FreshLineMA gives when no bar lacks a value.
#pragma once

#include <algorithm>

#include <emmintrin.h>

#include "analysis/passes/price_pass.h"

namespace column_term {

enum { kBlock = 256 };

// term(t) of bars first..last into x[0..last - first], two bars at a time through pair(t) (bars t
// and t + 1).
template <class Term, class Pair>
inline __attribute__((always_inline)) void Fill(const Term& term, const Pair& pair, int first, int last, double* x) {
    int t = first;
    for (; t + 1 <= last; t += 2) _mm_storeu_pd(x + (t - first), pair(t));
    if (t <= last) x[t - first] = term(t);
}

// Whether every value of x[0..count) is finite and within the Window's bound (as Fill<., 6> takes
// a value).
inline bool AllWithin(const double* x, int count) {
    const __m128d sign = _mm_set1_pd(-0.0), large = _mm_set1_pd(price_pass::Window<6>::kLarge);
    __m128d out = _mm_setzero_pd();
    int j = 0;
    for (; j + 1 < count; j += 2) out = _mm_or_pd(out, _mm_cmpnle_pd(_mm_andnot_pd(sign, _mm_loadu_pd(x + j)), large));
    bool within = _mm_movemask_pd(out) == 0;
    for (; j < count; ++j) within &= std::fabs(x[j]) <= price_pass::Window<6>::kLarge;
    return within;
}

// The averages of bars first..last (first at least 5 bars into the line l0) into l1.
inline void SixAverages(const double* l0, double* l1, int first, int last) {
    const __m128d six = _mm_set1_pd(6);
    int t = first;
    for (; t + 1 <= last; t += 2) {
        const double* const x = l0 + t;
        __m128d s = _mm_add_pd(_mm_loadu_pd(x - 5), _mm_loadu_pd(x - 4));
        s = _mm_add_pd(s, _mm_loadu_pd(x - 3));
        s = _mm_add_pd(s, _mm_loadu_pd(x - 2));
        s = _mm_add_pd(s, _mm_loadu_pd(x - 1));
        s = _mm_add_pd(s, _mm_loadu_pd(x));
        _mm_storeu_pd(l1 + t, _mm_div_pd(s, six));
    }
    if (t <= last) l1[t] = (l0[t - 5] + l0[t - 4] + l0[t - 3] + l0[t - 2] + l0[t - 1] + l0[t]) / 6;
}

}  // namespace column_term

class CColumnTermLineMA : public CPassLineMA {
protected:
    using CPassLineMA::CPassLineMA;

    // As FreshLineMA for a request that only fills the cache, with the price the close: line(p,
    // b0, b1, x) writes the line of bars b0..b1 (at most kBlock of them; whole the first bar
    // with a line) into x[b0..b1] from the close column p. False (nothing marked) for any other
    // request, when the column is not to be had, or when a bar has no value (FreshLineMA's
    // general pass tells a bad bar's from the others).
    template <class Line>
    bool ColumnTermLineMA(int start, int end, double* min, double* max, int* minBar, int* maxBar, int whole, bool* any,
                          const Line& line) {
        if (min || max || minBar || maxBar || !m_pKData || MaDays() != 6 || start < 0 || start <= m_nLastStored ||
            start > whole || whole < 5)
            return false;
        const CKData& k = *m_pKData;
        end = std::min(end, k.GetSize() - 1);
        if (whole + 5 > end || k.GetPriceMode() == priceOpen || k.GetPriceMode() == priceAverage) return false;
        const double* const p = ColumnFor(k, CKData::fieldClose, whole, end);
        if (!p || !OpenLines(2) || m_nCacheStart != 0 || end >= CacheEnd()) return false;
        double* const l0 = m_pCache[0];
        double* const l1 = m_pCache[1];
        for (int b0 = whole; b0 <= end; b0 += column_term::kBlock) {
            const int b1 = std::min(end, b0 + column_term::kBlock - 1);
            line(p, b0, b1, l0);
            if (!column_term::AllWithin(l0 + b0, b1 - b0 + 1)) return false;
            if (b1 >= whole + 5) column_term::SixAverages(l0, l1, std::max(b0, whole + 5), b1);
        }
        // As FreshLineMA leaves them: the first value on its own, both lines from the first average.
        StoreComputed(whole, l0 + whole, 1);
        for (int j = 0; j < 2; ++j) MarkComputedFinite(j, whole + 5, end, false);
        *any = true;
        return true;
    }
};
