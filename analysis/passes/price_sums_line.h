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
//   M::kScaled                      1: M has Scaled and ScaledPair (C = 2)
//   M::Scaled(s0, s1, r0, r1)       Line's value from the two sums times the reciprocals of their
//                                   days (within an ulp of Line's divisions), and ScaledPair its
//                                   two-lane twin, for the column pass of the line and its average
//   M::kPair                        1: M has ValuePair
//   M::ValuePair(sum, close, ints)  Line's two-lane twin from the sum of the window (C = 1; else
//                                   sum points to the C sums) and the close, NaN for no value,
//                                   for the column pass (ColumnLineMA)
// The passes: the one-bar Line (running sums), the range pass (LineMABlocks over window sums
// stepped a block at a time), the fresh whole-series pass (FreshLineMA) and, with a twin, a
// column pass (ColumnLineMA, or ScaledColumn). ints are the parameters' ints.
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
        if (!min && !max && !minBar && !maxBar && ScaledColumn(start, end, whole, d, &any)) return any;
        if (ColumnLine(start, end, min, max, minBar, maxBar, whole, d, back, &any)) return any;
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
    // With M's twin, ColumnLineMA over the C windows; false (nothing done) otherwise.
    bool ColumnLine(int start, int end, double* min, double* max, int* minBar, int* maxBar, int whole, const int* d,
                    int back, bool* any) {
#if defined(__SSE2__)
        if constexpr (M::kPair) {
            const int* const ints = m_ints.data();
            return ColumnLineMA<C>(
                start, end, min, max, minBar, maxBar, whole, d, back, any,
                [ints, whole](const double* sums, double close) {
                    double v;
                    auto at = [sums](int j, int, int) { return sums[j]; };
                    return M::Line(whole, close, ints, at, &v) ? v : std::numeric_limits<double>::quiet_NaN();
                },
                [ints](const __m128d* sums, __m128d close) {
                    if constexpr (C == 1)
                        return M::ValuePair(sums[0], close, ints);
                    else
                        return M::ValuePair(sums, close, ints);
                });
        }
#endif
        return false;
    }

    // With M's scaled twin: a fill of the cache from the series' close column, none of it cached
    // yet, in one pass of vector steps over bar pairs (ScaledBlocks). False (nothing marked) for
    // any other request, or when the blocks give it back.
    bool ScaledColumn(int start, int end, int whole, const int* d, bool* any) {
#if defined(__SSE2__)
        if constexpr (M::kScaled) {
            const int m = MaDays();
            const CKData& k = *m_pKData;
            end = std::min(end, k.GetSize() - 1);
            const int first = whole + m - 1;  // the first bar with an average
            if (start < 0 || start <= m_nLastStored || start > whole || m < 1 || m > kMaxTechDays || first > end ||
                k.GetPriceMode() == priceOpen || k.GetPriceMode() == priceAverage)
                return false;
            const double* const p = ColumnFor(k, CKData::fieldClose, whole, end);
            if (!p || !OpenLines(2) || m_nCacheStart != 0 || end >= CacheEnd()) return false;
            double* const x = m_pCache[0];
            // The values before the first average, written where the walk reads them back (not
            // marked: only the first is stored, as the general pass stores it), after a 0 for the
            // bar before them that the first step takes out of its window.
            if (whole < 1) return false;
            x[whole - 1] = 0;
            for (int t = whole; t < first; ++t) {
                auto sum = [p](int, int e, int len) { return FreshSum(p, e, len); };
                if (!M::Line(t, p[t], m_ints.data(), sum, &x[t]) || !std::isfinite(x[t])) return false;
            }
            if (!ScaledBlocks(p, d, m, first, end, x, m_pCache[1])) return false;
            x[whole - 1] = std::numeric_limits<double>::quiet_NaN();
            StoreComputed(whole, &x[whole], 1);
            for (int l = 0; l < 2; ++l) MarkComputed(l, first, end);
            *any = true;
            return true;
        }
#endif
        return false;
    }

    // The sum of the len prices ending at e, compensated.
    static double FreshSum(const double* p, int e, int len) {
        double a = 0, c = 0;
        for (int u = e - len + 1; u <= e; ++u) CompensatedAdd(a, c, p[u]);
        return a + c;
    }

#if defined(__SSE2__)
    // The line x and its average avg over bars first..end from the close column p: each block of
    // bars starts its sums afresh, both window sums move two bars a step, the line and the running
    // sum of its average follow. False when a block's line is not finite or its average's
    // rounding bound (as VROC's) nears 1e-10. A huge price in a window of the block shows in the
    // line (the two windows weigh it apart), so that bound also keeps the window sums from
    // carrying its rounding far.
    static bool ScaledBlocks(const double* p, const int* d, int m, int first, int end, double* x, double* avg) {
        const int n0 = d[0], n1 = d[1];
        const double r0 = 1.0 / n0, r1 = 1.0 / n1, rm = 1.0 / m;
        enum { B = 64 };
        // Rounding of B steps on sums of up to m + 2 magnitudes of the largest value, against a
        // tenth of 1e-9.
        const double bound = double(B) * (m + 2) * std::ldexp(1.0, -53) / 1e-10;
        const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0);
        const __m128d w0 = _mm_set1_pd(r0), w1 = _mm_set1_pd(r1), wm = _mm_set1_pd(rm);
        auto pairSum = [zero](__m128d v) { return _mm_add_pd(v, _mm_unpacklo_pd(zero, v)); };
        for (int b = first; b <= end; b += B) {
            const int len = std::min(int(B), end - b + 1);
            __m128d s0 = _mm_set1_pd(FreshSum(p, b - 1, n0)), s1 = _mm_set1_pd(FreshSum(p, b - 1, n1));
            double a = 0, e = 0;
            for (int u = b - m; u < b; ++u) CompensatedAdd(a, e, x[u]);
            __m128d sa = _mm_set1_pd(a + e);
            __m128d largest = zero;
            int j = 0;
            for (; j + 1 < len; j += 2) {
                const int t = b + j;
                const __m128d in = _mm_loadu_pd(p + t);
                const __m128d q0 = _mm_add_pd(s0, pairSum(_mm_sub_pd(in, _mm_loadu_pd(p + t - n0))));
                const __m128d q1 = _mm_add_pd(s1, pairSum(_mm_sub_pd(in, _mm_loadu_pd(p + t - n1))));
                s0 = _mm_unpackhi_pd(q0, q0);
                s1 = _mm_unpackhi_pd(q1, q1);
                const __m128d v = M::ScaledPair(q0, q1, w0, w1);
                _mm_storeu_pd(x + t, v);
                largest = _mm_max_pd(_mm_andnot_pd(sign, v), largest);
                const __m128d qa = _mm_add_pd(sa, pairSum(_mm_sub_pd(v, _mm_loadu_pd(x + t - m))));
                sa = _mm_unpackhi_pd(qa, qa);
                _mm_storeu_pd(avg + t, _mm_mul_pd(qa, wm));
            }
            double big = std::max(_mm_cvtsd_f64(largest), _mm_cvtsd_f64(_mm_unpackhi_pd(largest, largest)));
            double sum = _mm_cvtsd_f64(sa);
            if (j < len) {
                const int t = b + j;
                x[t] = M::Scaled(_mm_cvtsd_f64(s0) + (p[t] - p[t - n0]), _mm_cvtsd_f64(s1) + (p[t] - p[t - n1]), r0, r1);
                big = std::max(big, std::fabs(x[t]));
                sum += x[t] - x[t - m];
                avg[t] = sum * rm;
            }
            // A NaN anywhere leaves the last running sum without a value.
            if (!(big * bound <= m) || !std::isfinite(sum)) return false;
        }
        return true;
    }
#endif

    EpochSum m_sums[C];
};
