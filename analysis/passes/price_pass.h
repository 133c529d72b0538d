// The fresh whole-series pass of a price line and its average (CPassLineMA: CYO, DCYO, OSC, UOS,
// MAOSC, DPO, KST): the line from the bar records or the close column, its average in the same pass.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/passes/lines.h"
#include "analysis/passes/pairs.h"

namespace price_pass {

// ValueRing's arithmetic for a pass over a values array of at least m entries the pass owns: the
// same pushes give the same sums bit for bit.
struct Ring : RingSums {
    double* values;

    Ring(double* slots, int days) : values(slots) { m = days; }
    __attribute__((always_inline)) void Push(double x) { PushInto(values, x); }
};

// C window sums of the price over days[j] bars, stepped bar after bar as PriceSumBlock steps them
// inside LineMABlocks: taken afresh at the first bar and at each block start (blockFrom + k x 512,
// shifted back by `shift` bars with the windows), moved on as RunWindowSums moves them between.
template <int C, class Price>
struct Sums {
    enum { kBlock = 512 };  // LineMABlocks' block
    const Price price;
    CWindowSum s[C];
    int days[C];
    int restart, blockFrom, shift;

    Sums(const Price& p, const int* d, int first, int from, int back) : price(p), restart(first), blockFrom(from), shift(back) {
        for (int j = 0; j < C; ++j) days[j] = d[j];
    }
    // The sums of the windows ending at bar t (t = first - shift, then each next bar).
    __attribute__((always_inline)) void At(int t) {
        auto term = [this](int u) { return price(u); };
        if (t + shift == restart) {
            for (int j = 0; j < C; ++j) s[j].Start(t, days[j], term);
            restart = blockFrom + kBlock * ((t + shift - blockFrom) / kBlock + 1);
            return;
        }
        const double in = price(t);
        for (int j = 0; j < C; ++j)
            if (__builtin_expect(!s[j].Step(in, price(t - days[j])), 0)) s[j].Start(t, days[j], term);
    }
    double Sum(int j) const { return s[j].GetSum(); }
};

// What Fill found: the first bar with both lines (-1: none), whether a later bar had no value,
// and the first bar with a line value but no average yet (-1: none) with its value.
struct Start {
    int full = -1;
    bool broken = false;
    int single = -1;
    double value = 0;
};

// The last M values and their sum added afresh at each bar, oldest first, for the usual short
// average (M = 6): no running sum, so nothing to refresh and nothing a bad value leaves behind.
// Its sums round as the general pass's running sum does within 1e-12 only while the values stay
// below kLarge: a larger value is left to that pass (taken as a bar without a value, `broken`).
template <int M>
struct Window {
    static constexpr double kLarge = 16777216.0;  // 2^24
    static_assert(M == 6, "the short average is of 6 values");
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;  // oldest first
    int count = 0;
    bool Full() const { return count >= M; }
    __attribute__((always_inline)) void Push(double x) {
        a = b, b = c, c = d, d = e, e = f, f = x;
        if (count < M) ++count;
    }
    __attribute__((always_inline)) double Sum() const { return a + b + c + d + e + f; }
};

// A line and its average over bars first..last of a pass that starts with no earlier value:
// line(t) gives the line of bar t (not finite: no value; called for every bar in order), the
// average takes the last m values (M > 0: m is M, and Window sums them; else a Ring as
// LineMABlocks keeps it). The first m - 1 values have no average; from the bar with the first one
// on, both lines of every bar are written two bars at a time (NaN for a bar without a value).
template <int M, class Line>
void Fill(const Line& lineOf, const KDATA* bars, int m, int first, int last, double* l0, double* l1, Start& r) {
    Line line = lineOf;  // a local whose state the loop can hold in registers
    double slots[M > 0 ? 1 : kMaxTechDays];
    Ring ring(slots, M > 0 ? 1 : m);
    Window<6> window;
    auto push = [&](double x) __attribute__((always_inline)) {
        if (M > 0)
            window.Push(x);
        else
            ring.Push(x);
    };
    auto full = [&]() __attribute__((always_inline)) { return M > 0 ? window.Full() : ring.Full(); };
    auto sum = [&]() __attribute__((always_inline)) { return M > 0 ? window.Sum() : ring.sum; };
    const double none = std::numeric_limits<double>::quiet_NaN();
    bool broken = false;
    int i = first;
    // Not finite, or too large for the Window.
    const double large = M > 0 ? Window<6>::kLarge : std::numeric_limits<double>::max();
    for (; i <= last; ++i) {
        const double x = line(i);
        if (!(std::fabs(x) <= large)) {
            broken = true;
            continue;
        }
        push(x);
        if (full()) {
            l0[i] = x, l1[i] = sum() / m;
            r.full = i++;
            break;
        }
        if (r.single < 0) r.single = i, r.value = x;
    }
    r.broken = broken;
    if (r.full < 0) return;
    // The line of bar t, and the sum of the average's values after it (NaN in both: no value).
    auto both = [&](int t, double* x, double* s) __attribute__((always_inline)) {
        *x = line(t);
        if (__builtin_expect(!(std::fabs(*x) <= large), 0)) {
            *x = *s = none;
            broken = true;
            return;
        }
        push(*x);
        *s = sum();
    };
    double x0, a0, x1, a1;
#if defined(__SSE2__)
    const __m128d ms = _mm_set1_pd(m);
#endif
    for (; i + 1 <= last; i += 2) {
        if (bars) __builtin_prefetch(bars + i + 16);
        both(i, &x0, &a0);
        both(i + 1, &x1, &a1);
        PutPair(l0 + i, x0, x1);
#if defined(__SSE2__)
        // Both averages in one division, each rounded as on its own.
        const __m128d a = _mm_div_pd(_mm_set_pd(a1, a0), ms);
        PutPair(l1 + i, a);
#else
        PutPair(l1 + i, a0 / m, a1 / m);
#endif
    }
    if (i <= last) {
        both(i, &x0, &a0);
        l0[i] = x0, l1[i] = a0 / m;
    }
    r.broken = broken;
}

// Asks for the cache lines 256 bars past read (to read) and written (to write), once a line of
// them: the column and the lines are seldom in the nearest caches when a pass starts.
__attribute__((always_inline)) inline void Ahead(const double* read, double* written) {
    __builtin_prefetch(read + 256, 0);
    __builtin_prefetch(written + 256, 1);
}

// The line of bars first..last (first >= lens[j] - 1 + back) from the close column p, each bar's
// from the sums of the lens[j] closes ending `back` bars before it (C windows): value(s, close)
// with s the C sums, or vvalue(q, close) on two bars at once (q the C sums' pairs), each rounded as
// on its own. Sums of len single-precision prices within a factor `spread` of each other are exact
// in any order, so they are the sums Sums steps, whatever its refreshes; each block of bars checks
// that over the longest window, starts its sums afresh and moves them two bars a vector step. In a
// block that meets a price that is not finite each window is added afresh: a window holding one
// has no finite sum however it was stepped, and its bar no value. done(b0, count) follows each
// block of bars b0 .. b0 + count - 1 while its line is still in the caches. False when some
// window's prices lie too far apart (the line is then left to the stepped sums), or when done
// returns false.
template <int C, class Value, class VectorValue, class Done>
bool ColumnWindowLine(const double* p, const int* lengths, int back, int first, int last, double* x, const Value& value,
                      const VectorValue& vvalue, const Done& done) {
    // A local copy: the vector stores may alias what lengths points at.
    int lens[C], most = 1;
    for (int c = 0; c < C; ++c) lens[c] = lengths[c], most = std::max(most, lens[c]);
    const double spread = std::ldexp(1.0, 28 - std::ilogb(double(most + 2)));
    auto fresh = [p, &lens](int e, double* s) {  // the sums of the lens[c] prices ending at e
        for (int c = 0; c < C; ++c) {
            double a = 0, r = 0;
            for (int u = e - lens[c] + 1; u <= e; ++u) CompensatedAdd(a, r, p[u]);
            s[c] = a + r;
        }
    };
    const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0), huge = _mm_set1_pd(HUGE_VAL);
    enum { kBlock = 256 };
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        const int e0 = b0 - back;  // the window of bar b0 + j ends at e0 + j
        double lo = HUGE_VAL, hi = 0;
        auto scan = [&lo, &hi](double f) {
            const double a = std::fabs(f);
            hi = std::max(hi, a), lo = a > 0 ? std::min(lo, a) : lo;
        };
        for (int u = e0 - most + 1; u <= e0; ++u) scan(p[u]);
        double s[C];
        fresh(e0, s);
        x[b0] = value(s, p[b0]);
        __m128d sum[C], small = huge, large = zero;
        for (int c = 0; c < C; ++c) sum[c] = _mm_set1_pd(s[c]);
        int j = 1;
        for (; j + 1 < count; j += 2) {
            const int e = e0 + j;
            if ((j & 7) == 1) Ahead(p + b0 + j, x + b0 + j);
            const __m128d in = _mm_loadu_pd(p + e);
            __m128d q[C];
            for (int c = 0; c < C; ++c) q[c] = StepPair(sum[c], _mm_sub_pd(in, _mm_loadu_pd(p + e - lens[c])));
            _mm_storeu_pd(x + b0 + j, vvalue(q, _mm_loadu_pd(p + b0 + j)));
            const __m128d m = _mm_andnot_pd(sign, in);
            large = _mm_max_pd(large, m);
            small = _mm_min_pd(small, _mm_or_pd(_mm_and_pd(_mm_cmpeq_pd(m, zero), huge), m));
        }
        bool finite = true;
        for (int c = 0; c < C; ++c) s[c] = _mm_cvtsd_f64(sum[c]);
        for (; j < count; ++j) {
            const int e = e0 + j;
            for (int c = 0; c < C; ++c) s[c] += p[e] - p[e - lens[c]];
            x[b0 + j] = value(s, p[b0 + j]);
            scan(p[e]);
        }
        lo = std::min({lo, _mm_cvtsd_f64(small), _mm_cvtsd_f64(_mm_unpackhi_pd(small, small))});
        hi = std::max({hi, _mm_cvtsd_f64(large), _mm_cvtsd_f64(_mm_unpackhi_pd(large, large))});
        // A price that is not finite leaves the last sums without a finite value.
        for (int c = 0; c < C; ++c) finite = finite && std::isfinite(s[c]);
        if (!finite) {
            lo = HUGE_VAL, hi = 0;
            for (int u = e0 - most + 1; u < e0 + count; ++u)
                if (std::isfinite(p[u])) scan(p[u]);
            for (j = 0; j < count; ++j) {
                fresh(e0 + j, s);
                x[b0 + j] = value(s, p[b0 + j]);
            }
        }
        if (!(hi <= lo * spread) || !done(b0, count)) return false;
    }
    return true;
}

// The 6-bar averages of bars from..to of a line in l0 that starts at bar first and must have a
// value at every bar: l1[t] for t >= first + 5 is the sum of l0[t - 5 .. t], oldest first, over 6
// (the Window's sum in its order, as Fill<., 6> gives it), two bars a vector step. False when a
// bar has no value (not finite, or too large for the Window: Fill leaves such a line to the
// general pass).
inline bool SixBlock(const double* l0, double* l1, int first, int from, int to) {
    const double large = Window<6>::kLarge;
    int t = from;
    for (; t <= to && t < first + 5; ++t)
        if (!(std::fabs(l0[t]) <= large)) return false;
    const __m128d ms = _mm_set1_pd(6), sign = _mm_set1_pd(-0.0), most = _mm_set1_pd(large);
    __m128d fine = _mm_cmpeq_pd(ms, ms);
    for (; t + 1 <= to; t += 2) {
        const double* const x = l0 + t;
        if (((t - from) & 7) == 0) Ahead(l1 + t, l1 + t);
        const __m128d now = _mm_loadu_pd(x);
        fine = _mm_and_pd(fine, _mm_cmple_pd(_mm_andnot_pd(sign, now), most));  // false for a NaN
        __m128d s = _mm_add_pd(_mm_loadu_pd(x - 5), _mm_loadu_pd(x - 4));
        s = _mm_add_pd(s, _mm_loadu_pd(x - 3));
        s = _mm_add_pd(s, _mm_loadu_pd(x - 2));
        s = _mm_add_pd(s, _mm_loadu_pd(x - 1));
        s = _mm_add_pd(s, now);
        _mm_storeu_pd(l1 + t, _mm_div_pd(s, ms));
    }
    if (t <= to) {
        const double* const x = l0 + t;
        if (!(std::fabs(x[0]) <= large)) return false;
        l1[t] = (x[-5] + x[-4] + x[-3] + x[-2] + x[-1] + x[0]) / 6;
    }
    return _mm_movemask_pd(fine) == 3;
}

}  // namespace price_pass

// A line and its average whose cache fill from the series' start runs as one pass.
class CPassLineMA : public CLineMA {
protected:
    using CLineMA::CLineMA;
    // A request that only fills the cache, from a bar no later than `whole` (the first bar that can
    // have a value), none of it cached yet: LineMABlocks' values in one pass (the usual 6-bar
    // average added afresh at each bar, so within rounding of its running sum), makeLine(price, from)
    // giving the line functor (called for bars whole..end in order; from is LineMABlocks' first
    // block start). *any as the range pass returns it. False (nothing done) for any other request.
    template <class MakeLine>
    bool FreshLineMA(int start, int end, double* min, double* max, int* minBar, int* maxBar, int whole, bool* any,
                     MakeLine makeLine, bool columns = false) {
        const int m = MaDays();
        if (min || max || minBar || maxBar || !m_pKData || start < 0 || start <= m_nLastStored || start > whole ||
            m < 1 || m > kMaxTechDays || m - 1 > whole)
            return false;
        end = std::min(end, m_pKData->GetSize() - 1);
        if (whole > end || !OpenLines(2) || m_nCacheStart != 0 || end >= CacheEnd()) return false;
        const int from = std::max(start, m - 1);
        double* const lines[2] = {m_pCache[0], m_pCache[1]};
        const CKData& k = *m_pKData;
        price_pass::Start r;
        // columns: the prices from the series' close column when it is to be had (no records to
        // ask ahead for then).
        const bool column = columns && k.GetPriceMode() != priceOpen && k.GetPriceMode() != priceAverage &&
                            ColumnFor(k, CKData::fieldClose, whole, end);
        const KDATA* const bars = column ? nullptr : k.GetData();
        auto pass = [&](const auto& price) {
            auto line = makeLine(price, from);
            if (m == 6)
                price_pass::Fill<6>(line, bars, m, whole, end, lines[0], lines[1], r);
            else
                price_pass::Fill<0>(line, bars, m, whole, end, lines[0], lines[1], r);
        };
        if (column)
            WithPriceColumn(k, whole, end, pass);
        else
            WithPrices(k, pass);
        // A bar without a value: the general pass tells a bad bar's from the others.
        if (r.broken) return false;
        // As LineMABlocks keeps it: the first value of a window taken afresh is stored on its own.
        if (r.single >= 0) StoreComputed(r.single, &r.value, 1);
        if (r.full >= 0)
            for (int k = 0; k < 2; ++k) MarkComputedFinite(k, r.full, end, r.broken);
        *any = r.full >= 0;
        return true;
    }

    // As FreshLineMA for a line made from the sums of the lens[c] closes ending `back` bars before
    // each bar (C windows), from the close column, with the usual 6-bar average: value(sums, close)
    // and its vector twin vvalue give the line. The window sums move two bars a vector step (ColumnWindowLine),
    // the averages follow each block of the written line (price_pass::SixBlock): the values
    // FreshLineMA gives. False (nothing marked) for any other request, when the sums may not be
    // exact, or when a bar has no value (FreshLineMA leaves such a line to the general pass too).
    template <int C, class Value, class VectorValue>
    bool ColumnLineMA(int start, int end, double* min, double* max, int* minBar, int* maxBar, int whole,
                      const int* lens, int back, bool* any, const Value& value, const VectorValue& vvalue) {
        if (min || max || minBar || maxBar || !m_pKData || MaDays() != 6 || start < 0 || start <= m_nLastStored ||
            start > whole || whole < 5)
            return false;
        for (int c = 0; c < C; ++c)
            if (lens[c] < 1 || whole < lens[c] - 1 + back) return false;
        const CKData& k = *m_pKData;
        end = std::min(end, k.GetSize() - 1);
        if (whole > end || k.GetPriceMode() == priceOpen || k.GetPriceMode() == priceAverage) return false;
        const double* const p = ColumnFor(k, CKData::fieldClose, whole, end);
        if (!p || !OpenLines(2) || m_nCacheStart != 0 || end >= CacheEnd()) return false;
        double* const lines[2] = {m_pCache[0], m_pCache[1]};
        auto averages = [&lines, whole](int b0, int count) {
            return price_pass::SixBlock(lines[0], lines[1], whole, b0, b0 + count - 1);
        };
        if (!price_pass::ColumnWindowLine<C>(p, lens, back, whole, end, lines[0], value, vvalue, averages)) return false;
        // As FreshLineMA keeps them: the first value stored on its own, both lines from the sixth.
        const double single = lines[0][whole];
        StoreComputed(whole, &single, 1);
        if (whole + 5 <= end)
            for (int k = 0; k < 2; ++k) MarkComputedFinite(k, whole + 5, end, false);
        *any = whole + 5 <= end;
        return true;
    }
};
