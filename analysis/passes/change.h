// A line of the price against the price n bars before and its average (MTM, ROC, PCNT): the
// whole-series kernel and the range request they share.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <limits>

#include "analysis/passes/lines.h"
#include "analysis/passes/side_sums.h"

// A line of the price against the price n bars before, with its average (MTM, ROC, PCNT): their
// range request shares one pass. Change gives the line (Momentum, PriceChange).
class CChangeLineMA : public CLineMA {
protected:
    using CLineMA::CLineMA;
    template <class Change>
    bool ChangeRange(int n, int start, int end, double* min, double* max, int* minBar, int* maxBar);
};

// Two-bar steps of the kernels: all bits set in the lanes whose x is finite.
inline __m128d FiniteLanes(__m128d x) {
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    return _mm_cmple_pd(magnitude, _mm_set1_pd(std::numeric_limits<double>::max()));
}

// The change from then to now in percent, as PercentChange gives it, for ChangeAverageKernel.
struct PriceChange {
    static double Value(double now, double then) { return ChangeInPercent(now, then); }
    static __m128d Value2(__m128d now, __m128d then) {
        return _mm_div_pd(_mm_mul_pd(_mm_sub_pd(now, then), _mm_set1_pd(100)), then);
    }
    static bool Has(double now, double then, double x) { return (now > 0) & (then > 0) & std::isfinite(x); }
    static __m128d Has2(__m128d now, __m128d then, __m128d x) {
        const __m128d zero = _mm_setzero_pd();
        return _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(now, zero), _mm_cmpgt_pd(then, zero)), FiniteLanes(x));
    }
    // As PercentChange: none for a price of 0 or below, a bad value for a bad price (Has takes
    // it for none).
    static bool Line(double now, double then, double* x) {
        *x = Value(now, then);
        return !AtMost(now, 0) & !AtMost(then, 0);
    }
};

// The whole-series kernel (for FreshPass) of a line made from the prices of a bar and of the bar
// `back` before it, with its simple average over the last m values (bars without a value
// skipped): MTM, ROC and PCNT. Line::Value(now, then) is the line of a bar, whatever the prices;
// Line::Has(now, then, x) says whether the bar has it. Prices are read once a block into
// contiguous doubles so that the lines compute in vector steps; each average adds its m values
// afresh, so an absurd value leaves no rounding behind once it is out of the window. Bars from
// first on (first >= back) get both lines, or NaN in both; true when any got NaN.
namespace change_kernel {

enum { kBlock = 512 };

// out[j] = the mean of c[j - m + 1 .. j], oldest first; M is m when known at compile time.
template <int M>
inline void Means(const double* c, int count, int m, double* out) {
    const int w = M > 0 ? M : m;
    // Eight bars a step (side_sums), then four in two vectors, each lane adding its window in the
    // same order as the single-bar loop below, so that every mean comes out the same.
    const __m128d divisor = _mm_set1_pd(double(w));
    int j = 0;
    if (M > 0)
        for (; j + 7 < count; j += 8) {
            __m128d s[4];
            side_sums::Eight<M>(c + j, w, s);
            for (int k = 0; k < 4; ++k) _mm_storeu_pd(out + j + 2 * k, _mm_div_pd(s[k], divisor));
        }
    for (; j + 3 < count; j += 4) {
        __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
        for (int q = 1 - w; q <= 0; ++q) {
            a = _mm_add_pd(a, _mm_loadu_pd(c + j + q));
            b = _mm_add_pd(b, _mm_loadu_pd(c + j + 2 + q));
        }
        _mm_storeu_pd(out + j, _mm_div_pd(a, divisor));
        _mm_storeu_pd(out + j + 2, _mm_div_pd(b, divisor));
    }
    for (; j < count; ++j) {
        double s = 0;
        for (int q = 1 - w; q <= 0; ++q) s += c[j + q];
        out[j] = s / w;
    }
}

// Asks for the prices and both lines' cache lines kAhead bars past a bar (once a cache line of
// them): after a chart's other panes they are far from the processor, and the pass would
// otherwise wait on each line it reads or writes (4.0 -> 2.5 ms on 1,000,000 bars).
enum { kAhead = 256 };
__attribute__((always_inline)) inline void Ahead(const double* price, double* line0, double* line1) {
    __builtin_prefetch(price + kAhead, 0);
    __builtin_prefetch(line0 + kAhead, 1);
    __builtin_prefetch(line1 + kAhead, 1);
}

// Whether every bar of a block has its line, two bars a step.
template <class Line>
bool AllHave(const double* p, int back, const double* x, int len) {
    __m128d all = _mm_cmpeq_pd(_mm_setzero_pd(), _mm_setzero_pd());
    int j = 0;
    for (; j + 1 < len; j += 2)
        all = _mm_and_pd(all, Line::Has2(_mm_loadu_pd(p + j), _mm_loadu_pd(p + j - back), _mm_loadu_pd(x + j)));
    bool has = _mm_movemask_pd(all) == 3;
    for (; j < len && has; ++j) has = Line::Has(p[j], p[j - back], x[j]);
    return has;
}

}  // namespace change_kernel

// The kernel's averaging: the lines a block at a time, and their means.
namespace change_kernel {

// A line and its simple average over the last m values (bars without a value skipped) for the
// bars first..last: single(t, &x) gives the line of a bar before first (false: none);
// fill(b0, len, x, has) the lines of the bars b0 .. b0 + len - 1 into x, true when every one has
// its line, else has[j] says which do. Both lines, or NaN in both; true when any bar got NaN.
// written: fill has written the lines into lines[0] as well.
template <int M, class Single, class Fill>
bool Averaged(int m, int first, int last, double* const* lines, const Single& single, Fill& fill,
              bool written = false) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    double* const l0 = lines[0];
    double* const l1 = lines[1];
    // The last m - 1 values before the block (count of them held, the newest last), then the
    // block's.
    std::vector<double> values(size_t(m - 1 + kBlock));
    int count = 0;
    for (int t = first - 1; t >= 0 && count < m - 1; --t) {
        double x;
        if (single(t, &x)) values[size_t(m - 2 - count++)] = x;
    }
    bool broken = false;
    unsigned char has[kBlock];
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int len = std::min(int(kBlock), last - b0 + 1);
        double* const x = values.data() + (m - 1);
        const bool all = fill(b0, len, x, has);
        int added = len;
        if (count == m - 1 && all) {
            if (!written) std::copy(x, x + len, l0 + b0);
            Means<M>(x, len, m, l1 + b0);
        } else {
            // Values moved down over the bars without one; a bar has its average once m values
            // have come since bar 0.
            if (all) std::fill(has, has + len, 1);
            added = 0;
            for (int j = 0; j < len; ++j) {
                const int i = b0 + j;
                if (!has[j]) {
                    l0[i] = l1[i] = none;
                    broken = true;
                    continue;
                }
                l0[i] = x[j];
                x[added++] = x[j];
                if (count + added >= m) {
                    Means<M>(x + added - 1, 1, m, l1 + i);
                } else {
                    l0[i] = l1[i] = none;
                    broken = true;
                }
            }
            count = std::min(m - 1, count + added);
        }
        std::copy(values.begin() + added, values.begin() + added + (m - 1), values.begin());
    }
    return broken;
}

}  // namespace change_kernel

// The kernel itself: the blocks' lines from the prices.
namespace change_kernel {

// column: the prices as contiguous doubles (price(t) is column[t]), read in place; null: copied
// from price a block at a time.
template <int M, class Line, class Price>
bool Run(const Price& price, int back, int m, int first, int last, double* const* lines, const double* column) {
    // The prices of the `back` bars before the block, then the block's.
    std::vector<double> prices(size_t(back + kBlock));
    for (int t = first - back; t < first; ++t) prices[size_t(t - first + back)] = price(t);
    auto single = [&](int t, double* x) {
        if (t < back) return false;
        const double now = price(t), then = price(t - back);
        *x = Line::Value(now, then);
        return Line::Has(now, then, *x);
    };
    auto fill = [&](int b0, int len, double* x, unsigned char* has) {
        const double* p = column + b0;
        if (!column) {
            double* const q = prices.data() + back;
            for (int j = 0; j < len; ++j) q[j] = price(b0 + j);
            p = q;
        }
        bool all;
        if (column) {
            // The line straight into the cache as well, and whether every bar has it, in one
            // pass over the block (Value2 does Value's steps two bars at a time).
            double* const out = lines[0] + b0;
            __m128d ok = _mm_cmpeq_pd(_mm_setzero_pd(), _mm_setzero_pd());
            int j = 0;
            for (; j + 1 < len; j += 2) {
                if ((j & 7) == 0) Ahead(p + j, out + j, lines[1] + b0 + j);
                const __m128d now = _mm_loadu_pd(p + j), then = _mm_loadu_pd(p + j - back);
                const __m128d v = Line::Value2(now, then);
                _mm_storeu_pd(x + j, v);
                _mm_storeu_pd(out + j, v);
                ok = _mm_and_pd(ok, Line::Has2(now, then, v));
            }
            all = _mm_movemask_pd(ok) == 3;
            for (; j < len; ++j) {
                out[j] = x[j] = Line::Value(p[j], p[j - back]);
                all = all && Line::Has(p[j], p[j - back], x[j]);
            }
        } else {
            for (int j = 0; j < len; ++j) x[j] = Line::Value(p[j], p[j - back]);
            all = AllHave<Line>(p, back, x, len);
        }
        if (!all)
            for (int j = 0; j < len; ++j) has[j] = Line::Has(p[j], p[j - back], x[j]);
        if (!column) std::copy(prices.begin() + len, prices.begin() + len + back, prices.begin());
        return all;
    };
    return Averaged<M>(m, first, last, lines, single, fill, column != nullptr);
}

}  // namespace change_kernel

// The window means of a term (WindowMeansKernel).
namespace change_kernel {

// The mean of term(t) over the n bars ending at each bar first..last into line[i] (first >= n - 1
// plus the bars before that term reads), each added afresh in vector steps; true when any mean
// is not finite.
template <int M, class Term>
bool Means(const Term& term, int n, int first, int last, double* line) {
    // The terms of the n - 1 bars before the block, then the block's.
    std::vector<double> terms(size_t(n - 1 + kBlock));
    double* const x = terms.data() + (n - 1);
    for (int t = first - n + 1; t < first; ++t) x[t - first] = term(t);
    __m128d finite = _mm_cmpeq_pd(_mm_setzero_pd(), _mm_setzero_pd());
    bool broken = false;
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int len = std::min(int(kBlock), last - b0 + 1);
        for (int j = 0; j < len; ++j) x[j] = term(b0 + j);
        double* const means = line + b0;
        Means<M>(x, len, n, means);
        int j = 0;
        for (; j + 1 < len; j += 2) finite = _mm_and_pd(finite, FiniteLanes(_mm_loadu_pd(means + j)));
        for (; j < len; ++j) broken |= !std::isfinite(means[j]);
        std::copy(terms.begin() + len, terms.begin() + len + (n - 1), terms.begin());
    }
    return broken || _mm_movemask_pd(finite) != 3;
}

}  // namespace change_kernel

// Averaged with the average's day count fixed at compile time for the usual ones.
template <class Single, class Fill>
bool AveragedKernel(int m, int first, int last, double* const* lines, const Single& single, Fill& fill) {
    switch (m) {
    case 6: return change_kernel::Averaged<6>(m, first, last, lines, single, fill);
    case 10: return change_kernel::Averaged<10>(m, first, last, lines, single, fill);
    default: return change_kernel::Averaged<0>(m, first, last, lines, single, fill);
    }
}

// The mean of term(t) over the n bars ending at each bar first..last, for FreshPass.
template <class Term>
bool WindowMeansKernel(const Term& term, int n, int first, int last, double* line) {
    switch (n) {
    case 12: return change_kernel::Means<12>(term, n, first, last, line);
    case 14: return change_kernel::Means<14>(term, n, first, last, line);
    default: return change_kernel::Means<0>(term, n, first, last, line);
    }
}

// column: as change_kernel::Run takes it.
template <class Line, class Price>
bool ChangeAverageKernel(const Price& price, int back, int m, int first, int last, double* const* lines,
                         const double* column = nullptr) {
    switch (m) {
    case 6: return change_kernel::Run<6, Line>(price, back, m, first, last, lines, column);
    case 10: return change_kernel::Run<10, Line>(price, back, m, first, last, lines, column);
    default: return change_kernel::Run<0, Line>(price, back, m, first, last, lines, column);
    }
}

template <class Change>
bool CChangeLineMA::ChangeRange(int n, int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    const int m = MaDays();
    const CKData& k = *m_pKData;
    // Prices from the close column when it is to be had.
    const double* const column = k.GetPriceMode() != priceOpen && k.GetPriceMode() != priceAverage
                                     ? ColumnFor(k, CKData::fieldClose, start, end)
                                     : nullptr;
    return WithPriceColumn(k, start, end, [&](const auto& price) {
        auto block = [&](int b0, int b1, double* xs, unsigned char* got) {
            for (int i = b0; i <= b1; ++i) got[i - b0] = i >= n && Change::Line(price(i), price(i - n), &xs[i - b0]);
        };
        // The bars before the first that can have both lines cache what the walk caches of them.
        const int whole = n + m - 1;
        if (start < whole) LineMABlocks(start, std::min(end, whole - 1), nullptr, nullptr, nullptr, nullptr, block);
        bool any;
        // The kernel from the first bar alone: its average reaching back before a later start
        // would pass over a bad bar's value there.
        if (start <= whole && FreshPass(2, whole, end, min, max, minBar, maxBar, &any,
                      [&](int first, int last, double* const* lines) {
                          return ChangeAverageKernel<Change>(price, n, m, first, last, lines, column);
                      }, 0, -1, true))
            return any;
        return LineMABlocks(start, end, min, max, minBar, maxBar, block);
    });
}
