// A line that is the sum of a per-bar term over the last n bars, each window added afresh (WVAD),
// its passes instantiated from the maths M states once:
//   M::kDays            the index of n among the parameters' ints
//   M::Term(bars, t)    the term of bar t, bars a RecordBars (passes/bars.h)
// The passes: the one-bar Line (its window added oldest first), the range pass behind GetRange
// (Line bar after bar) and the fresh whole-series pass (each bar's term worked out once, and each
// window added in Line's order two bars a vector step, eight side by side).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <emmintrin.h>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"
#include "analysis/passes/side_sums.h"

namespace window_sum {

enum { kBlock = 512 };

// The sums of the n terms ending at each bar first..last into line; terms: room the pass keeps.
// True when a sum is not finite.
template <class Term>
bool Fresh(const KDATA* bars, const Term& term, int n, int first, int last, double* line, std::vector<double>& room) {
    room.resize(size_t(n - 1 + kBlock));
    double* const terms = room.data();  // bar b0 + j at n - 1 + j
    for (int t = first - n + 1; t < first; ++t) terms[t - (first - n + 1)] = term(t);
    __m128d fine = _mm_cmpeq_pd(_mm_setzero_pd(), _mm_setzero_pd());
    bool broken = false;
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        for (int j = 0; j < count; ++j) {
            CTechnique::PrefetchBar(bars, b0 + j);
            terms[n - 1 + j] = term(b0 + j);
        }
        int j = 0;
        // Eight windows at a time side by side, each in Line's order (the usual 24 days unrolled).
        for (; j + 7 < count; j += 8) {
            __m128d s[4];
            if (n == 24)
                side_sums::Eight<24>(terms + n - 1 + j, n, s);
            else
                side_sums::Eight<0>(terms + n - 1 + j, n, s);
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_pd(line + b0 + j + 2 * k, s[k]);
                fine = _mm_and_pd(fine, _mm_cmpeq_pd(_mm_sub_pd(s[k], s[k]), _mm_setzero_pd()));
            }
        }
        // The block's last few windows: two at a time, then one.
        for (; j + 1 < count; j += 2) {
            const double* const w = terms + j;
            __m128d sum = _mm_setzero_pd();
            for (int t = 0; t < n; ++t) sum = _mm_add_pd(sum, _mm_loadu_pd(w + t));
            _mm_storeu_pd(line + b0 + j, sum);
            fine = _mm_and_pd(fine, _mm_cmpeq_pd(_mm_sub_pd(sum, sum), _mm_setzero_pd()));
        }
        for (; j < count; ++j) {
            double sum = 0;
            for (int t = 0; t < n; ++t) sum += terms[j + t];
            line[b0 + j] = sum;
            broken |= !std::isfinite(sum);
        }
        std::copy(terms + count, terms + count + (n - 1), terms);
    }
    return broken || _mm_movemask_pd(fine) != 3;
}

}  // namespace window_sum

template <class M>
class CWindowSumLine : public CLine1 {
public:
    // A range none of whose bars is cached yet: the fresh pass. Any other range: Line bar by bar.
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        const int n = m_ints[M::kDays];
        bool fresh = false;
        if (m_pKData && n >= 1 &&
            FreshPass(1, std::max(start, n - 1), end, min, max, minBar, maxBar, &fresh,
                      [&](int first, int last, double* const* lines) {
                          // Through the const series: a writable bar would count as a change and
                          // drop the series' columns.
                          const KDATA* const b = static_cast<const CKData*>(m_pKData)->GetData();
                          const RecordBars bars{b};
                          return window_sum::Fresh(b, [bars](int t) { return M::Term(bars, t); }, n, first, last,
                                                   lines[0], m_column);
                      }))
            return fresh;
        return RangePass(1, start, end, min, max, minBar, maxBar,
                         [this](int i, double* v) { return CWindowSumLine::Line(i, v); });
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays];
        if (i + 1 < n) return false;
        const RecordBars b{m_pKData->GetData()};
        double sum = 0;
        for (int t = i - n + 1; t <= i; ++t) sum += M::Term(b, t);
        *v = sum;
        return true;
    }
};
