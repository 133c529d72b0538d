// A line that is the sum of a per-bar term of either sign over the last n bars (AD), its passes
// instantiated from the maths M states once:
//   M::kDays              the index of n among the parameters' ints
//   M::kFields            the bar fields the term reads (CKData::BarField), for the column pass
//   M::Term(bars, t)      the term of bar t, bars a RecordBars or a ColumnBars (passes/bars.h)
//   M::Term2(columns, t)  the terms of bars t and t + 1 from a ColumnBars, each rounded as Term
// The passes: the one-bar Line (CSignedWindowSum, stepped on from the bar before), the range pass
// (the same sums over a column of the terms, or over the records) and the fresh whole-series pass
// (the same steps in one pass over the bars, signed_sums::Fresh).
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

namespace signed_sums {

enum { kBlock = 256, kAhead = 256 };

// SumLineRange's steps over a range none of whose bars is cached yet, in one pass over the bars:
// each bar's term is worked out once and kept in a ring of the last n, and the signed window sum
// steps on in locals (taken afresh where RunWindowSums takes it: at the first bar, every
// kRefresh bars after it, and when the magnitudes shrink).
template <class M>
class Fresh {
public:
    // acc: room for n + kBlock terms. columns: null members when the columns are not to be had.
    Fresh(const KDATA* bars, const ColumnBars& columns, bool useColumns, int n, int start, double* acc)
        : m_bars{bars}, m_columns(columns), m_useColumns(useColumns), m_n(n), m_start(start), m_acc(acc) {
        for (int t = std::max(0, start - n); t < start; ++t) acc[t - (start - n)] = M::Term(m_bars, t);
    }

    // The sums of bars start..end into line; ranged: the range over them taken as well.
    void Run(int end, double* line, bool ranged) {
        int refresh = m_start;  // the next bar where the sum is taken afresh
        for (int b0 = m_start; b0 <= end; b0 += kBlock) {
            const int count = std::min(int(kBlock), end - b0 + 1);
            if (b0 > m_start) std::memmove(m_acc, m_acc + kBlock, sizeof(double) * size_t(m_n));
            double* const a = m_acc + m_n;  // bar b0 + c at a[c]
            double* const got = line + b0;
            int c = 0;
            if (b0 == refresh) {
                Terms(a, b0, 1);
                Taken(a, 0);
                got[0] = m_sum;
                c = 1;
                refresh += CSignedWindowSum::kRefresh;
            }
            // The next block's line, asked for while this one steps (its stores wait otherwise).
            for (int k = 0; k < count; k += 8) __builtin_prefetch(line + b0 + kBlock + k, 1);
            const bool held = Step(a, b0, c, count, got);
            if (ranged)
                Range(b0, count, got);
            else if (!held || !(m_peak <= DBL_MAX / 4))
                // A held block's sums stay within its peak magnitude: finite unless it is huge.
                for (int k = 0; k < count; ++k) broken |= !(got[k] - got[k] == 0);
        }
    }

    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    int loBar, hiBar;
    bool broken = false;

private:
    // Bars t..t+count-1's terms into a: from the columns two bars a vector step.
    __attribute__((always_inline)) void Terms(double* a, int t, int count) {
        // Locals: a vector store may alias the members.
        const ColumnBars columns = m_columns;
        const RecordBars bars = m_bars;
        int j = 0;
        if (m_useColumns)
            for (; j + 1 < count; j += 2) _mm_storeu_pd(a + j, M::Term2(columns, t + j));
        for (; j < count; ++j) {
            CTechnique::PrefetchBar(bars.b, t + j);
            a[j] = M::Term(bars, t + j);
        }
    }
    // The window ending at a[at], added afresh.
    void Taken(const double* a, int at) {
        CSignedWindowSum::TakenOf(at - m_n + 1, at, [a](int k) { return a[k]; }, m_sum, m_mass, m_peak, m_floor);
    }
    // The sums of bars b0 + c .. b0 + count - 1 into got, their terms into a[c..count-1] on the
    // way (from the columns in the same loop, so that their loads overlap the sums' steps):
    // stepped without the per-bar check when the magnitudes never fell below 1/16 of their peak in
    // the block (as CWindowSum::Walk holds a block), else bar by bar with it. Returns whether the
    // block held.
    bool Step(double* a, int b0, int c, int count, double* got) {
        const int n = m_n;
        const double s0 = m_sum, m0 = m_mass, p0 = m_peak, f0 = m_floor;
        double s = m_sum, m = m_mass, low = std::numeric_limits<double>::infinity(), high = m_peak;
        auto step = [&](int k, double in) __attribute__((always_inline)) {
            const double out = a[k - n];
            s += in - out;
            m += std::fabs(in) - std::fabs(out);
            low = m < low ? m : low;
            high = m > high ? m : high;
            got[k] = s;
        };
        int k = c;
        if (m_useColumns) {
            const ColumnBars columns = m_columns;  // a local: the stores to a may alias the member
            // step's sum and mass side by side (lane 0 the sum, lane 1 the mass), and so their
            // least and greatest: the same operations lane by lane, without a scalar min and max
            // chain per bar.
            __m128d sm = _mm_set_pd(m, s), lo = _mm_set1_pd(low), hi = _mm_set1_pd(high);
            const __m128d abs1 = _mm_castsi128_pd(_mm_set_epi32(0x7fffffff, -1, -1, -1));
            auto pair = [&](int k, __m128d in) __attribute__((always_inline)) {
                const __m128d out = _mm_load1_pd(a + k - n);
                sm = _mm_add_pd(sm, _mm_sub_pd(_mm_and_pd(in, abs1), _mm_and_pd(out, abs1)));
                lo = _mm_min_pd(sm, lo);
                hi = _mm_max_pd(sm, hi);
                _mm_storel_pd(got + k, sm);
            };
            for (; k + 1 < count; k += 2) {
                if (((b0 + k) & 7) < 2)
                    // The term's columns kAhead bars on, once a cache line: after a chart's other
                    // panes they are far from the processor.
                    for (int f : M::kFields) __builtin_prefetch(columns.c[f] + b0 + k + kAhead, 0);
                const __m128d x = M::Term2(columns, b0 + k);
                _mm_storeu_pd(a + k, x);
                pair(k, _mm_unpacklo_pd(x, x));
                pair(k + 1, _mm_unpackhi_pd(x, x));
            }
            s = _mm_cvtsd_f64(sm), m = _mm_cvtsd_f64(_mm_unpackhi_pd(sm, sm));
            low = _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo)), high = _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi));
        }
        Terms(a + k, b0 + k, count - k);
        for (; k < count; ++k) step(k, a[k]);
        const bool held = !std::isnan(m) && low >= high * (1.0 / 16);
        if (__builtin_expect(held, 1)) {
            m_sum = s, m_mass = m, m_peak = high, m_floor = high * (1.0 / 16);
            return true;
        }
        m_sum = s0, m_mass = m0, m_peak = p0, m_floor = f0;
        for (int k = c; k < count; ++k) {
            if (!CSignedWindowSum::StepOf(a[k], a[k - m_n], m_sum, m_mass, m_peak, m_floor)) Taken(a, k);
            got[k] = m_sum;
        }
        return false;
    }
    void Range(int b0, int count, const double* got) {
        for (int k = 0; k < count; ++k) {
            const double x = got[k];
            if (__builtin_expect(!std::isfinite(x), 0)) {
                broken = true;
                continue;
            }
            if (x < lo) lo = x, loBar = b0 + k;
            if (x > hi) hi = x, hiBar = b0 + k;
        }
    }

    const RecordBars m_bars;
    const ColumnBars m_columns;
    const bool m_useColumns;
    const int m_n, m_start;
    double* const m_acc;
    double m_sum = 0, m_mass = 0, m_peak = 0, m_floor = 0;

public:
    void SetBars(int bar) { loBar = hiBar = bar; }
};

}  // namespace signed_sums

template <class M>
class CSignedSumLine : public CLine1 {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        const int n = m_ints[M::kDays];
        const KDATA* b = m_pKData ? static_cast<const CKData*>(m_pKData)->GetData() : nullptr;
        if (b && n >= 1 && start >= 0 && Fresh(n, start, end, min, max, minBar, maxBar)) return true;
        const RecordBars bars{b};
        // The term takes both signs. Each bar's is worked out once, into a column of contiguous
        // doubles (kept for the next pass) that the window walk reads.
        if (b && n >= 1 && start >= 0 && start <= end) {
            const int from = std::max(0, std::max(start, n - 1) - n + 1), to = std::min(end, m_pKData->GetSize() - 1);
            if (from <= to) {
                m_column.resize(size_t(to - from + 1));
                double* const column = m_column.data();
                for (int t = from; t <= to; ++t) column[t - from] = M::Term(bars, t);
                return SumLineRange(n, n - 1, start, end, min, max, minBar, maxBar,
                                    [column, from](int t) { return column[t - from]; },
                                    [](int, double sum) { return sum; }, static_cast<CSignedWindowSum*>(nullptr));
            }
        }
        return SumLineRange(n, n - 1, start, end, min, max, minBar, maxBar, [bars](int t) { return M::Term(bars, t); },
                            [](int, double sum) { return sum; }, static_cast<CSignedWindowSum*>(nullptr));
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays];
        if (i + 1 < n) return false;
        const RecordBars b{m_pKData->GetData()};
        if (m_sum.epoch != m_epoch) {
            m_sum.epoch = m_epoch;
            m_sum.sum.Reset();
        }
        *v = m_sum.sum.At(i, n, [b](int t) { return M::Term(b, t); });
        return true;
    }

private:
    // The fresh pass over a range none of whose bars is cached yet. False (nothing done) when the
    // range does not qualify; when done, the request's answer is true (as SumLineRange's over a
    // range that has bars).
    bool Fresh(int n, int start, int end, double* min, double* max, int* minBar, int* maxBar) {
        if (start <= m_nLastStored) return false;
        start = std::max(start, n - 1);
        end = std::min(end, m_pKData->GetSize() - 1);
        if (start > end || !OpenLines(1) || m_nCacheStart != 0 || end >= CacheEnd()) return false;
        // Through the const series: a writable bar would count as a change and drop its columns.
        const CKData& series = *m_pKData;
        ColumnBars columns;
        const bool useColumns = ColumnsFor(series, M::kFields, std::max(0, start - n), end, &columns);
        m_ring.resize(size_t(n + signed_sums::kBlock));
        signed_sums::Fresh<M> pass(series.GetData(), columns, useColumns, n, start, m_ring.data());
        pass.SetBars(start);
        double* const lines[1] = {m_pCache[0]};
        const bool ranged = min || max || minBar || maxBar;
        pass.Run(end, lines[0], ranged);
        MarkComputedFinite(0, start, end, pass.broken);
        if (!ranged) return true;
        double l = pass.lo, h = pass.hi;
        WidenRange(&l, &h);
        if (min) *min = l;
        if (max) *max = h;
        if (minBar) *minBar = pass.loBar;
        if (maxBar) *maxBar = pass.hiBar;
        return true;
    }

    struct {
        CSignedWindowSum sum;
        unsigned epoch = 0;
    } m_sum;
};
