// A line of each bar's own fields, no window (CI), its passes instantiated from the maths M states
// once:
//   M::kFields            the bar fields Line reads
//   M::Line(bars, t, v)   the line of bar t into *v, false for none; bars a RecordBars or a
//                         ColumnBars (passes/bars.h)
//   M::Line2(bars, t)     the lines of bars t and t + 1, each rounded as Line, NaN for none
// The passes: the one-bar Line, the range pass behind GetRange (Line bar after bar) and the fresh
// whole-series pass (two bars to an instruction, in one pass over the bars: their columns when
// they are to be had, else the records).
#pragma once

#include <limits>
#include <type_traits>

#include <emmintrin.h>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

template <class M>
class CBarLine : public CLine1 {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        bool fresh = false;
        if (FreshPass(1, start, end, min, max, minBar, maxBar, &fresh,
                      [this](int first, int last, double* const* lines) { return Fresh(first, last, lines[0]); }))
            return fresh;
        return RangePass(1, start, end, min, max, minBar, maxBar,
                         [this](int i, double* v) { return CBarLine::Line(i, v); });
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override { return M::Line(RecordBars{m_pKData->GetData()}, i, v); }

private:
    bool Fresh(int first, int last, double* line) {
        ColumnBars c;
        if (ColumnsFor(*m_pKData, M::kFields, first, last, &c)) return Fresh(c, first, last, line);
        return Fresh(RecordBars{m_pKData->GetData()}, first, last, line);
    }
    // Bars first..last into line (NaN for none); true when one is not finite.
    template <class Bars>
    static bool Fresh(const Bars& b, int first, int last, double* line) {
        int i = first;
        __m128d bad = _mm_setzero_pd();
        for (; i + 1 <= last; i += 2) {
            if constexpr (std::is_same_v<Bars, RecordBars>) CTechnique::PrefetchNearBar(b.b, i);
            const __m128d v = M::Line2(b, i);
            const __m128d d = _mm_sub_pd(v, v);  // NaN unless finite
            bad = _mm_or_pd(bad, _mm_cmpunord_pd(d, d));
            _mm_storeu_pd(line + i, v);
        }
        int broken = _mm_movemask_pd(bad);
        if (i <= last) {
            double x;
            if (!M::Line(b, i, &x)) x = std::numeric_limits<double>::quiet_NaN();
            line[i] = x;
            broken += !(x - x == 0);  // not finite
        }
        return broken > 0;
    }
};
