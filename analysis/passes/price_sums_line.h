// A line made from C window sums of the price, with its average (CPassLineMA: OSC, UOS, MAOSC,
// DPO), its passes instantiated from the maths M states once:
//   M::kWindows                     C
//   M::kMA                          the index of the average's days among the parameters' ints
//   M::kColumns                     1: the fresh pass reads the close column when it is to be had
//   M::Windows(ints, d)             the windows' lengths into d[0..C-1]
//   M::Back(ints)                   how many bars before a bar its windows end
//   M::Line(i, price, ints, sum, v) the line of bar i (always_inline): price its price, sum(j, e,
//                                   len) the sum j, of the len prices ending at bar e, asked for
//                                   in the order the sums step; false for no value
//   M::kPair                        1: M has ValuePair (C = 1)
//   M::ValuePair(sum, close, ints)  Line's two-lane twin from the sum of the window and the
//                                   close, NaN for no value, for the column pass (ColumnLineMA)
// The passes: the one-bar Line (running sums), the range pass (LineMABlocks over window sums
// stepped a block at a time), the fresh whole-series pass (FreshLineMA) and, with the twin, the
// column pass (ColumnLineMA). ints are the parameters' ints.
#pragma once

#include <algorithm>
#include <limits>
#include <type_traits>

#include "analysis/passes/price_pass.h"

template <class M>
class CPriceSumsLineMA : public CPassLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        if (!m_pKData) return LineMAPass(start, end, min, max, minBar, maxBar, [](int, double*) { return false; });
        EnsureParameters();
        const int* const ints = m_ints.data();
        int d[C];
        M::Windows(ints, d);
        const int back = M::Back(ints);
        int whole = 0;  // the first bar whose windows are all whole
        for (int j = 0; j < C; ++j) whole = std::max(whole, d[j] - 1 + back);
        bool any = false;
        if (ColumnLine(start, end, min, max, minBar, maxBar, whole, d[0], back, &any)) return any;
        if (FreshLineMA(start, end, min, max, minBar, maxBar, whole, &any, [&](const auto& price, int from) {
                price_pass::Sums<C, std::decay_t<decltype(price)>> sums(price, d, whole, from, back);
                return [sums, ints, back](int t) mutable __attribute__((always_inline)) {
                    sums.At(t - back);
                    double v;
                    auto sum = [&sums](int j, int, int) __attribute__((always_inline)) { return sums.Sum(j); };
                    return M::Line(t, sums.price(t), ints, sum, &v) ? v : std::numeric_limits<double>::quiet_NaN();
                };
            }, M::kColumns))
            return any;
        return WithPrices(*m_pKData, [&](const auto& price) {
            return LineMABlocks(start, end, min, max, minBar, maxBar, [&](int b0, int b1, double* xs, unsigned char* got) {
                PriceSumBlock<C>(price, d, b0, b1, xs, got, [&](int i, const double* sums, double* v) {
                    auto sum = [sums](int j, int, int) __attribute__((always_inline)) { return sums[j]; };
                    return M::Line(i, price(i), ints, sum, v);
                }, back);
            });
        });
    }

protected:
    enum { C = M::kWindows };
    using CPassLineMA::CPassLineMA;

    bool Line(int i, double* v) override {
        const CKData& k = *m_pKData;
        auto price = [&k](int t) { return Price(k, t); };
        auto sum = [&](int j, int e, int len) { return RunningSum(m_sums[j], e, len, price); };
        return M::Line(i, Price(k, i), m_ints.data(), sum, v);
    }
    int MaDays() const override { return m_ints[M::kMA]; }

private:
    // With M's twin, ColumnLineMA over the one window; false (nothing done) otherwise.
    bool ColumnLine(int start, int end, double* min, double* max, int* minBar, int* maxBar, int whole, int len,
                    int back, bool* any) {
#if defined(__SSE2__)
        if constexpr (M::kPair) {
            const int* const ints = m_ints.data();
            return ColumnLineMA(
                start, end, min, max, minBar, maxBar, whole, len, back, any,
                [ints, whole](double sum, double close) {
                    double v;
                    auto at = [sum](int, int, int) { return sum; };
                    return M::Line(whole, close, ints, at, &v) ? v : std::numeric_limits<double>::quiet_NaN();
                },
                [ints](__m128d sum, __m128d close) { return M::ValuePair(sum, close, ints); });
        }
#endif
        return false;
    }

    EpochSum m_sums[C];
};
