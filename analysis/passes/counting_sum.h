// A line that is a value of the sum of a per-bar term over the last n bars that have one (bars
// that do not count are passed over), looked for within a reach of bars back: a long stretch of
// bars that do not count gives no value instead of a walk back to the series' start. Its passes
// instantiated from the maths M states once:
//   M::kDays            the index of n among the parameters' ints
//   M::kBack            how many bars before its own the term of a bar reads
//   M::kReach           the counting bars lie within kReach x n bars back
//   M::Term(bars, t, x) the term of bar t into *x, false when the bar does not count; bars a
//                       RecordBars (passes/bars.h)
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
    // Bars first..last into line (NaN for none); true when one has none.
    bool Fresh(int n, int first, int last, double* line) {
        const RecordBars b{m_pKData->GetData()};
        const double none = std::numeric_limits<double>::quiet_NaN();
        const int reach = M::kReach * n;
        int bar[kMaxTechDays];
        double value[kMaxTechDays];
        int head = 0, count = 0;  // the newest at head - 1, count of them held
        auto push = [&](int t) __attribute__((always_inline)) {
            double x;
            if (!M::Term(b, t, &x)) return;
            bar[head] = t, value[head] = x;
            if (++head == n) head = 0;
            if (count < n) ++count;
        };
        for (int t = std::max(int(M::kBack), first - reach + 1); t < first; ++t) push(t);
        bool broken = false;
        for (int i = first; i <= last; ++i) {
            PrefetchBar(b.b, i);
            push(i);
            double v = none;
            // Once n are held, the oldest is the one the next push replaces.
            if (count == n && bar[head] >= std::max(int(M::kBack), i - reach + 1)) {
                double sum = 0;
                for (int k = 1, at = head; k <= n; ++k) {
                    at = at == 0 ? n - 1 : at - 1;
                    sum += value[at];
                }
                v = M::Value(sum);
            }
            const bool got = std::isfinite(v);
            line[i] = got ? v : none;
            broken |= !got;
        }
        return broken;
    }
};
