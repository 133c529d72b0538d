// A line made from the window sum of the price over its days and the bar's own price (BIAS), its
// passes instantiated from the maths M states once:
//   M::kDays                       the index of the window's days among the parameters' ints
//   M::Value(sum, n, price)        the line from the window's sum of n prices and the bar's price
//   M::Value2(sum, days, price)    Value two bars at a time, the same rounding lane by lane
// The passes: the one-bar Line (running window sums), the range pass behind GetRange (the base's
// running window sums), and, filling the cache with nothing of the range cached yet, the fresh
// whole-series pass (from the close column when it is to be had, else from the records).
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "analysis/passes/lines.h"
#include "analysis/windowsum.h"

// The line of a block of bars b0..b0+count-1 from the close column p, as the stepped window sum
// of the fresh pass gives it when a price there is not finite (there the sum's history counts: a
// window holding an infinite price sums to inf when stepped into, to NaN when taken afresh): taken
// afresh every kRefresh bars from the first, else stepped. stepped: w stands at the bar before the
// block. False when some window's prices are too far apart (spread, as PriceSumColumn).
template <class M>
bool PriceSumSteppedBlock(const double* p, int n, double spread, int first, int b0, int count, CWindowSum& w, bool stepped,
                  double* out, int* broken) {
    auto price = [p](int t) { return p[t]; };
    double lo = HUGE_VAL, hi = 0;
    if (!stepped && (b0 - first) % CWindowSum::kRefresh != 0) w.Start(b0 - 1, n, price);
    for (int c = 0; c < count; ++c) {
        const int t = b0 + c;
        double now;
        if ((t - first) % CWindowSum::kRefresh == 0) {
            now = w.Start(t, n, price);
        } else {
            if (!w.Step(p[t], p[t - n])) w.Start(t, n, price);
            now = w.GetSum();
        }
        out[c] = M::Value(now, n, p[t]);
        *broken += !(out[c] - out[c] == 0);
    }
    for (int u = b0 - n + 1; u < b0 + count; ++u)
        if (std::isfinite(p[u]) && p[u] != 0) hi = std::max(hi, std::fabs(p[u])), lo = std::min(lo, std::fabs(p[u]));
    return hi <= lo * spread;
}

// The line of bars first..last (first >= n - 1) from the close column p, in one pass of vector
// steps over bar pairs: the window sum moves two bars a step in a register and each pair's line
// follows with the fresh pass's divisions. Sums of n single-precision prices within a factor
// `spread` of each other are exact in any order, so they are the sums the stepped CWindowSum
// gives, whatever its refreshes; each block checks that. A block that meets a price that is not
// finite is stepped again as the fresh pass steps it (PriceSumSteppedBlock). False when some window's
// prices are too far apart: the caller then takes the general steps.
template <class M>
bool PriceSumColumn(const double* p, int n, int first, int last, double* x, int* broken) {
    const double spread = std::ldexp(1.0, 28 - std::ilogb(double(n + 2)));
    const __m128d days = _mm_set1_pd(n);
    const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0), none = _mm_set1_pd(HUGE_VAL);
    enum { kBlock = 256 };
    CWindowSum w;
    bool stepped = false;  // w stands at the bar before the block
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        double* const out = x + b0;
        // The block's prices: the smallest magnitude above 0 and the largest.
        double lo = HUGE_VAL, hi = 0;
        double a = 0, e = 0;
        for (int u = b0 - n + 1; u <= b0; ++u) {
            CompensatedAdd(a, e, p[u]);
            const double m = std::fabs(p[u]);
            hi = std::max(hi, m), lo = m > 0 ? std::min(lo, m) : lo;
        }
        double s = a + e;
        out[0] = M::Value(s, n, p[b0]);
        __m128d sum = _mm_set1_pd(s), small = none, large = zero, bad = zero;
        int c = 1;
        for (; c + 1 < count; c += 2) {
            const int t = b0 + c;
            const __m128d in = _mm_loadu_pd(p + t);
            const __m128d d = _mm_sub_pd(in, _mm_loadu_pd(p + t - n));
            const __m128d v = M::Value2(StepPair(sum, d), days, in);
            _mm_storeu_pd(out + c, v);
            const __m128d f = _mm_sub_pd(v, v);  // NaN unless finite
            bad = _mm_or_pd(bad, _mm_cmpunord_pd(f, f));
            const __m128d m = _mm_andnot_pd(sign, in);
            large = _mm_max_pd(large, m);
            small = _mm_min_pd(small, _mm_or_pd(_mm_and_pd(_mm_cmpeq_pd(m, zero), none), m));
        }
        s = _mm_cvtsd_f64(sum);
        int wrong = _mm_movemask_pd(bad) + !(out[0] - out[0] == 0);
        for (; c < count; ++c) {
            const int t = b0 + c;
            s += p[t] - p[t - n];
            out[c] = M::Value(s, n, p[t]);
            wrong += !(out[c] - out[c] == 0);
            const double m = std::fabs(p[t]);
            hi = std::max(hi, m), lo = m > 0 ? std::min(lo, m) : lo;
        }
        lo = std::min({lo, _mm_cvtsd_f64(small), _mm_cvtsd_f64(_mm_unpackhi_pd(small, small))});
        hi = std::max({hi, _mm_cvtsd_f64(large), _mm_cvtsd_f64(_mm_unpackhi_pd(large, large))});
        // A price that is not finite leaves the last sum without a finite value.
        if (std::isfinite(s)) {
            if (!(hi <= lo * spread)) return false;
            *broken += wrong;
            stepped = false;
            continue;
        }
        if (!PriceSumSteppedBlock<M>(p, n, spread, first, b0, count, w, stepped, out, broken)) return false;
        stepped = true;
    }
    return true;
}

template <class M>
class CPriceSumLine : public CLine1 {
public:
    // The average from the base's running window sums, as MA's range walk takes it.
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        if (!m_pKData)
            return SumLineRange(1, 0, start, end, min, max, minBar, maxBar, [](int) { return 0.0; },
                                [](int, double) { return 0.0; });
        const int n = m_ints[M::kDays];
        bool fresh = false;
        // Filling the cache alone, with nothing of the range cached yet: the same sums
        // (RunWindowSums' steps and refreshes) a block at a time, then the block's lines in vector
        // steps.
        if (!min && !max && !minBar && !maxBar && n >= 1 &&
            FreshPass(1, std::max(start, n - 1), end, nullptr, nullptr, nullptr, nullptr, &fresh,
                      [&](int first, int last, double* const* lines) {
                          const CKData& k = *m_pKData;
                          if (k.GetPriceMode() != priceOpen && k.GetPriceMode() != priceAverage)
                              if (const double* column = ColumnFor(k, CKData::fieldClose, first, last)) {
                                  int broken = 0;
                                  if (PriceSumColumn<M>(column, n, first, last, lines[0], &broken))
                                      return broken > 0;
                              }
                          return WithPrices(k, [&](const auto& price) { return FreshRecords(price, first, last, lines[0]); });
                      }))
            return fresh;
        return WithPrices(*m_pKData, [&](const auto& price) {
            return SumLineRange(n, n - 1, start, end, min, max, minBar, maxBar, price,
                                [&price, n](int i, double sum) { return M::Value(sum, n, price(i)); });
        });
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override {
        const CKData& k = *m_pKData;
        const double* s = DaySums(m_sums, i, M::kDays, 0, [&k](int t, double sign, double* out)
                                      __attribute__((always_inline)) { out[0] += sign * Price(k, t); });
        if (!s) return false;
        *v = M::Value(s[0], m_ints[M::kDays], Price(k, i));
        return true;
    }

private:
    // The fresh pass from the records: the window sums stepped as RunWindowSums steps them, a block
    // at a time, then the block's lines two bars to an instruction, each rounded as on its own.
    // True when a bar got no finite value.
    template <class Price>
    bool FreshRecords(const Price& price, int first, int last, double* line) {
        const int n = m_ints[M::kDays];
        const KDATA* const bars = m_pKData->GetData();
        enum { kBlock = 256 };
        double sums[kBlock], prices[kBlock];
        CWindowSum w;
        int restart = first;
        int broken = 0;
        for (int b0 = first; b0 <= last; b0 += kBlock) {
            const int count = std::min(int(kBlock), last - b0 + 1);
            for (int c = 0; c < count; ++c) {
                const int t = b0 + c;
                PrefetchBar(bars, t);
                const double p = price(t);
                prices[c] = p;
                if (t == restart) {
                    sums[c] = w.Start(t, n, price);
                    restart = t + CWindowSum::kRefresh;
                    continue;
                }
                if (__builtin_expect(!w.Step(p, price(t - n)), 0)) w.Start(t, n, price);
                sums[c] = w.GetSum();
            }
            double* const x = line + b0;
            int c = 0;
            const __m128d days = _mm_set1_pd(n);
            __m128d bad = _mm_setzero_pd();
            for (; c + 2 <= count; c += 2) {
                const __m128d v = M::Value2(_mm_loadu_pd(sums + c), days, _mm_loadu_pd(prices + c));
                _mm_storeu_pd(x + c, v);
                const __m128d d = _mm_sub_pd(v, v);  // NaN unless finite
                bad = _mm_or_pd(bad, _mm_cmpunord_pd(d, d));
            }
            broken += _mm_movemask_pd(bad);
            for (; c < count; ++c) {
                x[c] = M::Value(sums[c], n, prices[c]);
                broken += !(x[c] - x[c] == 0);  // not finite
            }
        }
        return broken > 0;
    }

    WindowSums<1> m_sums;
};
