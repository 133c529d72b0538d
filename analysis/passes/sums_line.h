// A line made from window sums of K per-bar terms, its passes instantiated from the maths M states
// once:
//   M::kDays                  the index of the window's days among the parameters' ints
//   M::kBack                  how many bars before its own the terms of a bar read
//   M::kTerms                 K
//   M::Term(bars, price, t, x) the terms of bar t into x[0..K-1] (always_inline: every pass
//                             calls it at every bar): bars a RecordBars
//                             (passes/bars.h), price(t) the price of bar t by the price mode
//   M::Value(s, v)            the line from the window's sums s; false for no value
//   M::kPrice                 1 when Term reads price (else it is given none)
//   M::kFields                (optional, for terms that read no price) the bar fields Term
//                             reads: the fresh pass then reads their columns when they are to be had
//   M::kFreshAtWhole          1: the fresh pass starts at the first bar with a whole window
//                             (the bars before it are left to the range pass), 0: at the start
// The passes: the one-bar Line (running window sums), the range pass behind GetRange (Line bar
// after bar) and the fresh whole-series pass (the same sums' steps, each bar's terms computed
// once, SumsKernel), or the column pass (ColumnSumsPass, passes/column_sums.h) where M has its
// twins, or the class its own ColumnPass. Base is the class the indicator shares its signal with (CLine1 or one
// derived from it).
#pragma once

#include <algorithm>
#include <type_traits>

#include "analysis/passes/bars.h"
#include "analysis/passes/column_sums.h"
#include "analysis/passes/lines.h"

// Whether maths M name the bar fields their terms read (M::kFields, the price not among them).
template <class M, class = void>
struct HasTermFields : std::false_type {};
template <class M>
struct HasTermFields<M, std::void_t<decltype(M::kFields)>> : std::true_type {};

template <class M, class Base = CLine1>
class CSumsLine : public Base {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        this->EnsureParameters();
        const int n = this->m_ints[M::kDays];
        bool fresh = false;
        if (this->FreshPass(1, M::kFreshAtWhole ? std::max(start, n + M::kBack - 1) : start, end, min, max, minBar,
                            maxBar, &fresh, [&](int first, int last, double* const* lines) {
                                bool broken = false;
                                if (ColumnPass(first, last, lines[0], &broken)) return broken;
                                auto with = [&](const auto& b, const auto& price, bool records) {
                                    return this->SumsKernel(
                                        m_sums, n, M::kBack, first, last, lines[0],
                                        [b, price](int t, double* x) { M::Term(b, price, t, x); },
                                        [](int, const double* s, double* v) { return M::Value(s, v); }, records);
                                };
                                if constexpr (HasTermFields<M>::value) {
                                    static_assert(!M::kPrice, "the price is read from the records");
                                    // The terms' fields from their columns: the same doubles.
                                    ColumnBars c;
                                    if (this->ColumnsFor(*this->m_pKData, M::kFields,
                                                         std::max(0, first - n - M::kBack), last, &c))
                                        return with(c, [](int) { return 0.0; }, false);
                                }
                                auto kernel = [&](const auto& price) {
                                    return with(RecordBars{this->m_pKData->GetData()}, price, true);
                                };
                                // One kernel only: a second, for a price its terms do not read,
                                // would leave the first too large to inline its steps.
                                if constexpr (M::kPrice)
                                    return this->WithPrices(*this->m_pKData, kernel);
                                else
                                    return kernel([](int) { return 0.0; });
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
        const double* s = this->DaySums(m_sums, i, M::kDays, M::kBack,
                                        [&](int t, double sign, double* out) __attribute__((always_inline)) {
            double x[M::kTerms];
            M::Term(b, price, t, x);
            for (int j = 0; j < M::kTerms; ++j) out[j] += sign * x[j];
        });
        return s && M::Value(s, v);
    }

    // The fresh pass's line of bars first..last (first a whole window's bar) from the bar columns,
    // where a class has one: *broken when a bar got no value, m_sums left as SumsKernel leaves
    // them. False (nothing written that counts) when the columns or the request do not allow it.
    virtual bool ColumnPass(int first, int last, double* line, bool* broken) {
#if defined(__SSE2__)
        if constexpr (HasColumnTerms<M>::value) {
            ColumnBars c;
            const int n = this->m_ints[M::kDays];
            return n >= 1 && this->ColumnsFor(*this->m_pKData, M::kColumnFields, first - n - M::kBack, last, &c) &&
                   ColumnSumsPass<M>(c, n, this->m_epoch, m_sums, first, last, line, broken);
        }
#endif
        return false;
    }

    WindowSums<M::kTerms> m_sums;
};
