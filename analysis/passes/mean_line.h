// A line that is the mean of a per-bar term over the last n bars, its passes instantiated from
// the maths M states once:
//   M::kDays           the index of n among the parameters' ints
//   M::kBack           how many bars before its own the term of a bar reads
//   M::kFields         the bar fields the term reads (CKData::BarField), for the column pass
//   M::Term(bars, t)   the term of bar t, bars a RecordBars or a ColumnBars (passes/bars.h)
// The passes: the one-bar Line (running window sums), the range pass behind GetRange (the same
// sums, bar after bar) and the fresh whole-series pass (each window added afresh, from the
// columns when they are to be had, else from the records).
#pragma once

#include <algorithm>

#include "analysis/passes/bars.h"
#include "analysis/passes/change.h"
#include "analysis/passes/lines.h"

template <class M>
class CMeanLine : public CLine1 {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        const int n = m_ints[M::kDays], whole = n + M::kBack - 1;  // the first bar with a value
        const RecordBars b{m_pKData ? m_pKData->GetData() : nullptr};
        auto term = [b](int t) { return M::Term(b, t); };
        bool any;
        if (b.b && FreshPass(1, std::max(start, whole), end, min, max, minBar, maxBar, &any,
                             [&](int first, int last, double* const* lines) {
                                 ColumnBars c;
                                 if (ColumnsFor(*m_pKData, M::kFields, first - n - M::kBack + 1, last, &c))
                                     return WindowMeansKernel([c](int t) { return M::Term(c, t); }, n, first, last,
                                                              lines[0]);
                                 return WindowMeansKernel(term, n, first, last, lines[0]);
                             }))
            return any;
        return SumLineRange(n, whole, start, end, min, max, minBar, maxBar, term,
                            [n](int, double sum) { return sum / n; });
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override {
        const RecordBars b{m_pKData->GetData()};
        const double* s = DaySums(m_sums, i, M::kDays, M::kBack,
                                  [b](int t, double sign, double* out) __attribute__((always_inline)) {
                                      out[0] += sign * M::Term(b, t);
                                  });
        if (!s) return false;
        *v = s[0] / m_ints[M::kDays];
        return true;
    }

private:
    WindowSums<1> m_sums;
};
