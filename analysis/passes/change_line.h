// A line of the price against the price its days before, with its simple average (MTM, ROC), its
// passes instantiated from the maths M states once:
//   M::kDays, M::kMA           the indices of the line's days and the average's among the ints
//   M::Line(now, then, x)      the line of a bar from its price and the price then; false for none
//   M::Value, Value2, Has, Has2 the same line as the whole-series kernel takes it (change.h)
// The passes: the one-bar Line, and the range pass (CChangeLineMA::ChangeRange) with its
// whole-series kernel.
#pragma once

#include "analysis/passes/change.h"

template <class M>
class CChangeLine : public CChangeLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        if (!m_pKData) return LineMAPass(start, end, min, max, minBar, maxBar, [](int, double*) { return false; });
        EnsureParameters();
        return ChangeRange<M>(m_ints[M::kDays], start, end, min, max, minBar, maxBar);
    }

protected:
    using CChangeLineMA::CChangeLineMA;

    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays];
        double x;
        if (i < n || !M::Line(Price(*m_pKData, i), Price(*m_pKData, i - n), &x)) return false;
        *v = x;
        return true;
    }
    int MaDays() const override { return m_ints[M::kMA]; }
};
