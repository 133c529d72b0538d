// A line that is a value of the sum of a per-bar term over the last n bars that have one (bars
// that do not count are passed over), looked for within a reach of bars back: a long stretch of
// bars that do not count gives no value instead of a walk back to the series' start. Its passes
// instantiated from the maths M states once:
//   M::kDays            the index of n among the parameters' ints
//   M::kBack            how many bars before its own the term of a bar reads
//   M::kReach           the counting bars lie within kReach x n bars back
//   M::kFields          the bar fields the term reads
//   M::Term(bars, t, x) the term of bar t into *x, false when the bar does not count; bars a
//                       RecordBars or ColumnBars (passes/bars.h)
//   M::Value(sum)       the line from the sum of the n terms, added newest first
// The passes: the one-bar Line (a walk back), the range pass behind GetRange (Line bar after bar)
// and the fresh whole-series pass (each bar's term once, the last n counting ones kept in a ring
// of their bars and values).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

template <class M>
class CCountingSumLine : public CLine1 {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        const int n = m_ints[M::kDays];
        bool fresh = false;
        if (m_pKData && n >= 1 && n <= kMaxTechDays &&
            FreshPass(1, std::max(start, n + M::kBack - 1), end, min, max, minBar, maxBar, &fresh,
                      [this, n](int first, int last, double* const* lines) { return Fresh(n, first, last, lines[0]); }))
            return fresh;
        return RangePass(1, start, end, min, max, minBar, maxBar,
                         [this](int i, double* v) { return CCountingSumLine::Line(i, v); });
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays];
        if (i < n + M::kBack - 1) return false;
        const RecordBars b{m_pKData->GetData()};
        const int stop = std::max(int(M::kBack), i - M::kReach * n + 1);
        double sum = 0;
        int got = 0;
        for (int t = i; t >= stop && got < n; --t) {
            double x;
            if (!M::Term(b, t, &x)) continue;
            sum += x;
            ++got;
        }
        if (got < n) return false;
        *v = M::Value(sum);
        return true;
    }

private:
    // Bars first..last into line (NaN for none); true when one has none. From the bar columns
    // where they are read.
    bool Fresh(int n, int first, int last, double* line) {
        auto over = [&](const auto& b) {
            // The usual 6 bars' sums unrolled.
            return n == 6 ? FreshOver<6>(b, n, first, last, line) : FreshOver<0>(b, n, first, last, line);
        };
        ColumnBars c;
        if (ColumnsFor(*m_pKData, M::kFields, std::max(0, first - M::kReach * n - M::kBack), last, &c)) return over(c);
        return over(RecordBars{m_pKData->GetData()});
    }

    static void Ahead(const RecordBars& b, int t) { PrefetchBar(b.b, t); }
    static void Ahead(const ColumnBars&, int) {}

    // Each bar's term once, the counting ones' values and bars kept in order (the newest at top -
    // 1; the last n moved to the front when the room is used up), each bar's sum added afresh.
    // N: n when known here (else 0).
    template <int N, class Bars>
    bool FreshOver(const Bars& b, int days, int first, int last, double* line) {
        const int n = N > 0 ? N : days;
        enum { kRoom = 512 + kMaxTechDays };
        const double none = std::numeric_limits<double>::quiet_NaN();
        const int reach = M::kReach * n;
        int bar[kRoom];
        double value[kRoom];
        int top = 0;
        auto push = [&](int t) __attribute__((always_inline)) {
            double x;
            if (!M::Term(b, t, &x)) return;
            if (top == kRoom) {
                std::copy(bar + kRoom - n, bar + kRoom, bar);
                std::copy(value + kRoom - n, value + kRoom, value);
                top = n;
            }
            bar[top] = t, value[top] = x;
            ++top;
        };
        for (int t = std::max(int(M::kBack), first - reach + 1); t < first; ++t) push(t);
        bool broken = false;
        for (int i = first; i <= last; ++i) {
            Ahead(b, i);
            push(i);
            double v = none;
            if (top >= n && bar[top - n] >= std::max(int(M::kBack), i - reach + 1)) {
                double sum = 0;
                for (int k = top - 1; k >= top - n; --k) sum += value[k];
                v = M::Value(sum);
            }
            const bool got = std::isfinite(v);
            line[i] = got ? v : none;
            broken |= !got;
        }
        return broken;
    }
};
