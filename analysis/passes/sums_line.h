// A line made from window sums of K per-bar terms, its passes instantiated from the maths M states
// once:
//   M::kDays                  the index of the window's days among the parameters' ints
//   M::kBack                  how many bars before its own the terms of a bar read
//   M::kTerms                 K
//   M::Term(bars, price, t, x) the terms of bar t into x[0..K-1]: bars a RecordBars
//                             (passes/bars.h), price(t) the price of bar t by the price mode
//   M::Value(s, v)            the line from the window's sums s; false for no value
// The passes: the one-bar Line (running window sums), the range pass behind GetRange (Line bar
// after bar) and the fresh whole-series pass (the same sums' steps, each bar's terms computed
// once, SumsKernel). Base is the class the indicator shares its signal with (CLine1 or one
// derived from it).
#pragma once

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

template <class M, class Base = CLine1>
class CSumsLine : public Base {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        this->EnsureParameters();
        bool fresh = false;
        if (this->FreshPass(1, start, end, min, max, minBar, maxBar, &fresh,
                            [this](int first, int last, double* const* lines) {
                                return this->WithPrices(*this->m_pKData, [&](const auto& price) {
                                    const RecordBars b{this->m_pKData->GetData()};
                                    return this->SumsKernel(
                                        m_sums, this->m_ints[M::kDays], M::kBack, first, last, lines[0],
                                        [&](int t, double* x) { M::Term(b, price, t, x); },
                                        [](int, const double* s, double* v) { return M::Value(s, v); });
                                });
                            }))
            return fresh;
        return this->RangePass(1, start, end, min, max, minBar, maxBar,
                               [this](int i, double* v) { return CSumsLine::Line(i, v); });
    }

protected:
    using Base::Base;

    bool Line(int i, double* v) override {
        const CKData& k = *this->m_pKData;
        const RecordBars b{k.GetData()};
        auto price = [&k](int t) { return CTechnique::Price(k, t); };
        const double* s = this->DaySums(m_sums, i, M::kDays, M::kBack, [&](int t, double sign, double* out) {
            double x[M::kTerms];
            M::Term(b, price, t, x);
            for (int j = 0; j < M::kTerms; ++j) out[j] += sign * x[j];
        });
        return s && M::Value(s, v);
    }

private:
    WindowSums<M::kTerms> m_sums;
};
