// A line made from two window sums of flows (MFI's rising and falling money flows), each bar's
// flows read from a per-bar input now and the bar before and the bar's volume, drawn in a fixed
// range. Its passes are instantiated from the maths M states once:
//   M::kDays                          the index of the window's days among the parameters' ints
//   M::kLow, M::kHigh                 the fixed range drawn
//   M::kFields                        the bar fields Input and the volume read
//   M::Input(bars, t)                 the input of bar t, bars a RecordBars or ColumnBars (passes/bars.h)
//   M::Flows(now, before, volume, x)  the flows of a bar into x[0], x[1]
//   M::Value(s, v)                    the line from the window's sums s; false for no value
// The passes: the one-bar Line (its window added afresh), the range pass (running sums, which
// agree with it up to rounding) and the fresh whole-series pass (flow_line::Fresh).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include <emmintrin.h>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

namespace flow_line {

enum { kBlock = 128 };

// Bars' source for a pass: the records are asked for ahead, the columns stream by themselves.
inline void Ahead(const RecordBars& b, int t) { CTechnique::PrefetchBar(b.b, t); }
inline void Ahead(const ColumnBars&, int) {}
// The next block's stretch of the columns fields, asked for while this block is worked out.
template <size_t N>
inline void AheadBlock(const RecordBars&, const int (&)[N], int) {}
template <size_t N>
inline void AheadBlock(const ColumnBars& b, const int (&fields)[N], int t) {
    for (int f : fields)
        for (int k = 0; k < kBlock; k += 8) __builtin_prefetch(b.c[f] + t + k);
}

// The largest magnitude among x[0..count) and y[0..count), from 0, a NaN passed over as
// std::max(largest, v) passes over it (so that the order does not matter): two at a time.
inline double LargestMagnitude(const double* x, const double* y, int count) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
    int j = 0;
    for (; j + 2 <= count; j += 2) {
        // maxpd keeps its second operand when the first is NaN.
        a = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(x + j), magnitude), a);
        b = _mm_max_pd(_mm_and_pd(_mm_loadu_pd(y + j), magnitude), b);
    }
    double lanes[2];
    _mm_storeu_pd(lanes, _mm_max_pd(a, b));
    double largest = std::max(lanes[0], lanes[1]);
    for (; j < count; ++j) largest = std::max(largest, std::max(std::fabs(x[j]), std::fabs(y[j])));
    return largest;
}

// Whether a[c] + b[c] is below floor, or NaN, for some c in 0..count - 1: two at a time, the
// comparisons' masks gathered (no chain of adds from one to the next).
inline bool AnyBelow(const double* a, const double* b, double floor, int count) {
    const __m128d f = _mm_set1_pd(floor);
    __m128d below = _mm_setzero_pd();
    int c = 0;
    for (; c + 1 < count; c += 2)
        below = _mm_or_pd(below, _mm_cmpnge_pd(_mm_add_pd(_mm_loadu_pd(a + c), _mm_loadu_pd(b + c)), f));
    bool any = _mm_movemask_pd(below) != 0;
    for (; c < count; ++c) any |= !(a[c] + b[c] >= floor);
    return any;
}

// Whether some x[0..count) is NaN, as AnyBelow gathers it.
inline bool AnyNaN(const double* x, int count) {
    __m128d nan = _mm_setzero_pd();
    int c = 0;
    for (; c + 1 < count; c += 2) {
        const __m128d v = _mm_loadu_pd(x + c);
        nan = _mm_or_pd(nan, _mm_cmpunord_pd(v, v));
    }
    bool any = _mm_movemask_pd(nan) != 0;
    for (; c < count; ++c) any |= x[c] != x[c];
    return any;
}

// A block at a time: the flows of its bars (and of the n - 1 before, kept from the block before)
// into columns, each bar's input read once, the first bar's window added as Line adds it, running
// sums for the others. A running sum rounds by at most one unit in the last place of the largest
// sum it held, per step; a bar whose sum is too small against the block's largest flow for that
// to stay far below the tolerance of its value (an absurd or broken flow in or near the window)
// is added afresh by line(i, &v).
template <class M, class Bars, class Line>
class Fresh {
public:
    // columns: room the pass keeps.
    Fresh(const Bars& bars, int n, std::vector<double>& columns, const Line& line) : m_b(bars), m_n(n), m_line(line) {
        const int span = n + kBlock;  // flows of bars b0 - n + 1 .. b1
        columns.resize(size_t(4 * span + 1));
        m_up = columns.data();
        m_down = m_up + span;
        m_volume = m_down + span;
        m_in = m_volume + span;  // the inputs of bars b0 - n .. b1
    }

    // Bars first..last into line (NaN where a bar has no value); returns whether it wrote a NaN.
    bool Run(int first, int last, double* line) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        const int whole = m_n < 1 ? last + 1 : std::max(first, m_n);
        for (int i = first; i <= std::min(last, whole - 1); ++i) line[i] = none;
        bool broken = whole > first;
        if (whole > last) return broken;
        int held = 0;  // flows of bars b0 - n + 1 .. b0 - 1 the columns hold from the block before
        for (int b0 = whole; b0 <= last; b0 += kBlock) {
            const int count = std::min(last, b0 + kBlock - 1) - b0 + 1;
            FlowsOf(b0, held, count);
            for (int k = 0; k < kBlock; k += 8) __builtin_prefetch(line + b0 + kBlock + k, 1);
            broken |= Values(b0, count, line + b0);
            // The last n - 1 flows stay for the next block's windows.
            std::copy(m_up + count, m_up + count + m_n - 1, m_up);
            std::copy(m_down + count, m_down + count + m_n - 1, m_down);
            m_in[m_n - 1] = m_in[m_n - 1 + count];
            held = m_n - 1;
        }
        return broken;
    }

private:
    // Flows of bars b0 - n + 1 + held .. b0 + count - 1: their inputs and volumes first, then
    // the flows in a loop of their own, where the comparisons become selects.
    void FlowsOf(int b0, int held, int count) {
        const int bar0 = b0 - m_n + 1;  // the bar of flow 0; m_in[j] is the input of bar bar0 - 1 + j
        if (held == 0) m_in[0] = M::Input(m_b, bar0 - 1);
        const int end = m_n - 1 + count;
        AheadBlock(m_b, M::kFields, bar0 + end + kBlock);
        for (int j = held; j < end; ++j) {
            Ahead(m_b, bar0 + j);
            m_in[j + 1] = M::Input(m_b, bar0 + j);
            m_volume[j] = m_b.Volume(bar0 + j);
        }
        for (int j = held; j < end; ++j) {
            double x[2];
            M::Flows(m_in[j + 1], m_in[j], m_volume[j], x);
            m_up[j] = x[0], m_down[j] = x[1];
        }
    }
    // The block's values from its running sums; true when one is NaN.
    bool Values(int b0, int count, double* out) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        // 200 x (n + 1) x kBlock rounding steps of 2^-53 against a tenth of 1e-9.
        const double factor = 200.0 * (m_n + 1) * kBlock * std::ldexp(1.0, -53) / 1e-10;
        const int n = m_n;
        const double* const up = m_up;
        const double* const down = m_down;
        double ps[kBlock], ns[kBlock];
        RunningSums(count, ps, ns);
        // The largest flow of the block's windows, for the bound on the running sums' rounding.
        const double floor = LargestMagnitude(up, down, n - 1 + count) * factor;
        for (int c = 0; c < count; ++c) {
            const double s[2] = {ps[c], ns[c]};
            double v;
            out[c] = M::Value(s, &v) ? v : none;
        }
        // A flow that is not finite leaves the sums NaN or infinite: refused here, or NaN as Line.
        if (AnyBelow(ps, ns, floor, count))
            for (int c = 1; c < count; ++c) {
                if (ps[c] + ns[c] >= floor) continue;
                double v;
                out[c] = m_line(b0 + c, &v) && std::isfinite(v) ? v : none;
            }
        // Only NaN comes out for a bar without a value.
        return AnyNaN(out, count);
    }
    // The window sums of the block's bars: the first window's added as Line adds it, then each
    // bar's flows in and the oldest out.
    void RunningSums(int count, double* ps, double* ns) const {
        const int n = m_n;
        const double* const up = m_up;
        const double* const down = m_down;
        double p = 0, q = 0;
        for (int j = 0; j < n; ++j) p += up[j], q += down[j];
        ps[0] = p, ns[0] = q;
        for (int c = 1; c < count; ++c) {
            p += up[n - 1 + c] - up[c - 1];
            q += down[n - 1 + c] - down[c - 1];
            ps[c] = p, ns[c] = q;
        }
    }

    const Bars m_b;
    const int m_n;
    const Line& m_line;
    double* m_up;
    double* m_down;
    double* m_volume;
    double* m_in;
};

}  // namespace flow_line

template <class M>
class CFlowLine : public CLine1 {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* = nullptr, int* = nullptr) override {
        if (!m_pKData) return FixedRange(1, start, end, min, max, M::kLow, M::kHigh, [](int, double*) { return false; });
        EnsureParameters();
        const int n = m_ints[M::kDays];
        bool fresh = false;
        // No bar before n has a value: the pass starts there (a gap written costs it a look at
        // every bar).
        if (FreshPass(1, std::max(start, n), end, nullptr, nullptr, nullptr, nullptr, &fresh,
                      [this, n](int first, int last, double* const* lines) {
                          auto line = [this](int i, double* v) { return CFlowLine::Line(i, v); };
                          auto run = [&](const auto& bars) {
                              flow_line::Fresh<M, std::decay_t<decltype(bars)>, decltype(line)> pass(bars, n, m_column, line);
                              return pass.Run(first, last, lines[0]);
                          };
                          ColumnBars c;
                          if (ColumnsFor(*m_pKData, M::kFields, std::max(0, first - n), last, &c)) return run(c);
                          return run(RecordBars{m_pKData->GetData()});
                      })) {
            if (min) *min = M::kLow;
            if (max) *max = M::kHigh;
            return true;
        }
        const RecordBars b{m_pKData->GetData()};
        // The flows of bar t (t >= 1).
        auto flow = [b](int t, int k) {
            double x[2];
            M::Flows(M::Input(b, t), M::Input(b, t - 1), b.Volume(t), x);
            return x[k];
        };
        CWindowSum up, down;
        return FixedRange(1, start, end, min, max, M::kLow, M::kHigh, [&](int i, double* v) {
            if (n < 1 || i < n) return false;
            const double s[2] = {up.At(i, n, [&](int t) { return flow(t, 0); }),
                                 down.At(i, n, [&](int t) { return flow(t, 1); })};
            return M::Value(s, v);
        });
    }

protected:
    using CLine1::CLine1;

    // A bar asked on its own adds its window afresh.
    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays];
        if (i < n) return false;
        const RecordBars b{m_pKData->GetData()};
        double s[2] = {0, 0}, before = M::Input(b, i - n);
        for (int t = i - n + 1; t <= i; ++t) {
            const double now = M::Input(b, t);
            double x[2];
            M::Flows(now, before, b.Volume(t), x);
            s[0] += x[0], s[1] += x[1];
            before = now;
        }
        return M::Value(s, v);
    }
};
