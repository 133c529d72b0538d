// The fresh whole-series pass of a line of one bar field's change over n bars and its average
// over the last m values (bars without a value skipped), with the average as a running sum: VROC.
// Instantiated from the maths M states once:
//   M::kField             the field (CKData::BarField)
//   M::Input(bars, t)     the field of bar t, bars a RecordBars (passes/bars.h)
//   M::Change             the line from the field now and n bars before (PriceChange's members:
//                         Value, Value2, Has, Has2)
// A block at a time: the changes of its bars into a column (NaN where a bar has none), then the
// average of the last m values with a running sum, taken afresh at the block's first average. A
// step rounds by at most a unit in the last place of the largest sum it held; a block whose bound
// on that (from its largest value) is not far below the tolerance of an average (an absurd change
// in or near the window) adds every window afresh.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <emmintrin.h>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"
#include "analysis/technique.h"

namespace change_mean {

enum { kBlock = 256, kAhead = 256 };

template <class M>
class Pass {
public:
    // single(t, &x): the line of a bar before the pass (false: none). held: room the pass keeps.
    template <class Single>
    Pass(const CKData& k, const double* column, int n, int m, int first, std::vector<double>& held, const Single& single)
        : m_bars(k.GetData()), m_column(column), m_n(n), m_m(m) {
        held.resize(size_t(m - 1 + kBlock));
        m_held = held.data();
        for (int t = first - 1; t >= 0 && m_h < m - 1; --t) {
            double x;
            if (single(t, &x) && std::isfinite(x)) m_held[m_h++] = x;
        }
        std::reverse(m_held, m_held + m_h);
    }

    // Both lines of bars first..last (NaN in the average where a bar has none); true when any
    // average is NaN.
    bool Run(int first, int last, double* line, double* average) {
        bool broken = false;
        for (int b0 = first; b0 <= last; b0 += kBlock) {
            const int count = std::min(int(kBlock), last - b0 + 1);
            Inputs(b0, count);
            double* const x = line + b0;
            double* const avg = average + b0;
            double largest = 0;
            const bool missing = Changes(count, x, avg, &largest);
            if (!missing && m_h == m_m - 1)
                Running(count, x, avg, largest);
            else
                broken |= Afresh(count, x, avg);
            // The last m - 1 values stay for the next block's windows.
            const int keep = std::min(m_h, m_m - 1);
            std::copy(m_held + m_h - keep, m_held + m_h, m_held);
            m_h = keep;
        }
        return broken;
    }

private:
    // The field of the block's bars and of those n before: from the column, else the records.
    void Inputs(int b0, int count) {
        m_nowAt = m_now, m_thenAt = m_then;
        if (m_column && b0 >= m_n) {
            m_nowAt = m_column + b0;
            m_thenAt = m_column + b0 - m_n;
        } else if (m_column) {
            for (int c = 0; c < count; ++c) {
                const int t = b0 + c;
                m_now[c] = m_column[t];
                m_then[c] = t >= m_n ? m_column[t - m_n] : 0.0;
            }
        } else {
            const RecordBars b{m_bars};
            for (int c = 0; c < count; ++c) {
                const int t = b0 + c;
                CTechnique::PrefetchBar(m_bars, t);
                m_now[c] = M::Input(b, t);
                m_then[c] = t >= m_n ? double(M::Input(b, t - m_n)) : 0.0;
            }
        }
    }
    // The value of window position k: the held ones, then the block's.
    double Value(const double* x, int k) const { return k < m_h ? m_held[k] : x[k - m_h]; }
    double AddedAt(const double* x, int from) const {
        double a = 0, e = 0;
        for (int k = from; k < from + m_m; ++k) CompensatedAdd(a, e, Value(x, k));
        return a + e;
    }
    // The changes (NaN for a bar without one) into x, two bars a step; with a whole window before
    // the block, the running sums and their averages in the same loop (their chain of additions
    // then overlaps the divisions), thrown away when a bar turns out to have none. Returns
    // whether a bar has none; *largest the largest magnitude of those it has.
    bool Changes(int count, double* x, double* avg, double* largest) {
        using Change = typename M::Change;
        const double none = std::numeric_limits<double>::quiet_NaN();
        // Times the reciprocal: within a unit in the last place of the quotient, and no division.
        const double inverse = 1.0 / m_m;
        // Locals: the stores to x and avg could otherwise alias the members.
        const int h = m_h;
        const double* const held = m_held;
        const double* const nowAt = m_nowAt;
        const double* const thenAt = m_thenAt;
        const bool running = h == m_m - 1;
        double s = 0;
        // The running sum of bar c, whose change is in x[c], and its average.
        auto step = [&](int c) __attribute__((always_inline)) {
            if (c == 0)
                s = AddedAt(x, 0);
            else
                s += x[c] - (c - 1 < h ? held[c - 1] : x[c - 1 - h]);
            avg[c] = s * inverse;
        };
        const __m128d times = _mm_set1_pd(inverse), sign = _mm_set1_pd(-0.0), nan = _mm_set1_pd(none);
        __m128d all = _mm_cmpeq_pd(times, times), most = _mm_setzero_pd(), both = _mm_setzero_pd();
        int c = 0;
        for (; c + 1 < count; c += 2) {
            if ((c & 7) == 0) {
                // The field and both lines kAhead bars on, once a cache line: after a chart's
                // other panes they are far from the processor.
                __builtin_prefetch(nowAt + c + kAhead, 0);
                __builtin_prefetch(x + c + kAhead, 1);
                __builtin_prefetch(avg + c + kAhead, 1);
            }
            const __m128d a = _mm_loadu_pd(nowAt + c), b = _mm_loadu_pd(thenAt + c);
            const __m128d v = Change::Value2(a, b);
            const __m128d ok = Change::Has2(a, b, v);
            const __m128d in = _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, nan));
            _mm_storeu_pd(x + c, in);
            all = _mm_and_pd(all, ok);
            // A NaN magnitude keeps the largest so far.
            most = _mm_max_pd(_mm_andnot_pd(sign, in), most);
            if (!running) continue;
            if (c > h) {
                // Both values that leave are the block's: the pair's sums in vector steps, from
                // the changes still in a register, the running sum in both halves.
                const __m128d d = _mm_sub_pd(in, _mm_loadu_pd(x + c - 1 - h));
                _mm_storeu_pd(avg + c, _mm_mul_pd(StepPair(both, d), times));
            } else {
                step(c), step(c + 1);
                both = _mm_set1_pd(s);
            }
        }
        s = _mm_cvtsd_f64(both);
        int missing = _mm_movemask_pd(all) != 3;
        *largest = std::max(_mm_cvtsd_f64(most), _mm_cvtsd_f64(_mm_unpackhi_pd(most, most)));
        for (; c < count; ++c) {
            const double v = Change::Value(nowAt[c], thenAt[c]);
            x[c] = Change::Has(nowAt[c], thenAt[c], v) ? v : none;
            missing += x[c] != x[c];
            if (x[c] == x[c]) *largest = std::max(*largest, std::fabs(x[c]));
            if (running) step(c);
        }
        return missing != 0;
    }
    // Every bar has a value: the running averages stand, unless the bound says the rounding could
    // reach the tolerance. The last m - 1 values of the held ones and the block's are kept.
    void Running(int count, const double* x, double* avg, double blockLargest) {
        // Rounding of kBlock steps on sums of up to m + 2 magnitudes of the largest value, against
        // a tenth of 1e-9 of an average of at least 1.
        const double bound = double(kBlock) * (m_m + 2) * std::ldexp(1.0, -53) / 1e-10;
        const double inverse = 1.0 / m_m;
        double largest = 0;
        for (int k = 0; k < m_h; ++k) largest = std::max(largest, std::fabs(m_held[k]));
        largest = std::max(largest, blockLargest);
        if (largest * bound > m_m)
            for (int c = 1; c < count; ++c) avg[c] = AddedAt(x, c) * inverse;
        if (count >= m_h) {
            std::copy(x + count - m_h, x + count, m_held);
        } else {
            std::copy(m_held + count, m_held + m_h, m_held);
            std::copy(x, x + count, m_held + m_h - count);
        }
    }
    // Bars without a value, or the first windows: each bar's window added afresh. True when a
    // bar has no average.
    bool Afresh(int count, const double* x, double* avg) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        const double inverse = 1.0 / m_m;
        for (int c = 0; c < count; ++c) {
            const double v = x[c];
            avg[c] = none;
            if (v != v) continue;
            m_held[m_h++] = v;
            if (m_h >= m_m) {
                double a = 0, e = 0;
                for (int k = m_h - m_m; k < m_h; ++k) CompensatedAdd(a, e, m_held[k]);
                avg[c] = (a + e) * inverse;
            }
        }
        for (int c = 0; c < count; ++c)
            if (avg[c] != avg[c]) return true;
        return false;
    }

    const KDATA* m_bars;
    const double* m_column;
    const int m_n, m_m;
    double* m_held = nullptr;  // up to m - 1 values before the block, oldest first
    int m_h = 0;
    const double* m_nowAt = nullptr;
    const double* m_thenAt = nullptr;
    double m_now[kBlock], m_then[kBlock];
};

}  // namespace change_mean
