// Volatility, sentiment and price oscillators: CV, ARBR, CR, OSC, UOS, MAOSC, 36BIAS, DPO and KST.
// Each class's parameters and computation are in techs_price.cpp.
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

#include "analysis/passes/bars.h"
#include "analysis/passes/column_term_line.h"
#include "analysis/passes/mean_change.h"
#include "analysis/passes/price_pass.h"
#include "analysis/passes/price_sums_line.h"
#include "analysis/passes/quotient_sums.h"
#include "analysis/passes/sums_means.h"

// CV's maths: the mean range (high - low) over its days against the same mean MA - 1 bars
// before, as a change in percent; none against a mean below 0.0001 in size.
struct CvMaths {
    enum { kDays = 0, kMA = 1 };
    static constexpr int kColumnFields[] = {CKData::fieldHigh, CKData::fieldLow};
    template <class Bars>
    static __attribute__((always_inline)) double Term(const Bars& b, int t) {
        return double(b.High(t)) - b.Low(t);
    }
    static bool Value(double now, double then, double* v) {
        if (std::fabs(then) < 0.0001) return false;
        *v = ChangeInPercent(now, then);
        return true;
    }
#if defined(__SSE2__)
    static __attribute__((always_inline)) __m128d TermPair(const ColumnBars& b, int t) {
        return _mm_sub_pd(_mm_loadu_pd(b.c[CKData::fieldHigh] + t), _mm_loadu_pd(b.c[CKData::fieldLow] + t));
    }
    static __attribute__((always_inline)) __m128d ValuePair(__m128d now, __m128d then, __m128d* v) {
        *v = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(now, then), _mm_set1_pd(100)), then);
        return _mm_cmpge_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), then), _mm_set1_pd(0.0001));
    }
#endif
};

class CCV : public CMeanChangeLine<CvMaths> {
public:
    enum { kDays, kMA, kTrough, kPeak };
    CCV();
    int GetSignal(int index, int* reason) override;
};

// ARBR's maths: AR the highs' reach above the open against the lows' below it, BR the reach
// above and below the close before, each over its days. A bad bar (an infinite price would give
// a sum of inf, and a quotient of 0) makes its AR terms NaN: + (o + l) - (o + l) and
// (h + c) - (h + c), 0 while the prices are finite. TermPair and ValuePair are the twins for the
// whole-series pass (passes/quotient_sums.h).
struct ArbrMaths {
    enum { kDays = 0, kBack = 1, kTerms = 4 };
    template <class Bars>
    static __attribute__((always_inline)) void Term(const Bars& b, int t, double* x) {
        const double h = b.High(t), l = b.Low(t), o = b.Open(t), c = b.Close(t - 1);
        x[0] = (h - o) + ((o + l) - (o + l));
        x[1] = (o - l) + ((h + c) - (h + c));
        x[2] = AtLeastZero(h - c);
        x[3] = AtLeastZero(c - l);
    }
    // AR and BR from the four window sums; false for none.
    static bool Value(double s0, double s1, double s2, double s3, double* ar, double* br) {
        if (s1 < 0.0001 || s3 < 0.0001) return false;
        *ar = s0 * 100 / s1;
        *br = s2 * 100 / s3;
        return true;
    }
#if defined(__SSE2__)
    // The fields the fresh pass reads from the columns, when they are to be had.
    static constexpr int kFields[] = {CKData::fieldOpen, CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose};
    // The terms of one bar, a = [high - open, open - low] and z = [high - pc, pc - low] at least 0,
    // from its [open, high] and [low, close] and the [low, close] before it (pc its lane 1).
    static __attribute__((always_inline)) void TermsOf(__m128d oh, __m128d lc, __m128d prev, __m128d* a, __m128d* z) {
        // As Term adds them: [(o + l) - (o + l), (h + pc) - (h + pc)].
        const __m128d sum = _mm_add_pd(oh, _mm_shuffle_pd(lc, prev, 2));
        *a = _mm_add_pd(_mm_sub_pd(_mm_shuffle_pd(oh, oh, 1), _mm_unpacklo_pd(oh, lc)), _mm_sub_pd(sum, sum));
        *z = _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(_mm_unpackhi_pd(oh, prev), _mm_shuffle_pd(prev, lc, 1)));
    }
    // TermsOf bar t, prev the bar before's lc, which it sets: from the record's four prices in one
    // load (open, high, low, close are adjacent), or from the columns.
    static __attribute__((always_inline)) void TermPair(const RecordBars& b, int t, __m128d prev, __m128d* lc,
                                                        __m128d* a, __m128d* z) {
        const __m128 q = _mm_loadu_ps(&b.b[t].open);
        *lc = _mm_cvtps_pd(_mm_movehl_ps(q, q));
        TermsOf(_mm_cvtps_pd(q), *lc, prev, a, z);
    }
    static __attribute__((always_inline)) void TermPair(const ColumnBars& c, int t, __m128d prev, __m128d* lc,
                                                        __m128d* a, __m128d* z) {
        *lc = _mm_set_pd(c.Close(t), c.Low(t));
        TermsOf(_mm_set_pd(c.High(t), c.Open(t)), *lc, prev, a, z);
    }
    static __attribute__((always_inline)) __m128d ValuePair(__m128d s0, __m128d s1, __m128d s2, __m128d s3, __m128d* ar,
                                                            __m128d* br) {
        const __m128d hundred = _mm_set1_pd(100), floor = _mm_set1_pd(0.0001);
        *ar = _mm_div_pd(_mm_mul_pd(s0, hundred), s1);
        *br = _mm_div_pd(_mm_mul_pd(s2, hundred), s3);
        return _mm_or_pd(_mm_cmplt_pd(s1, floor), _mm_cmplt_pd(s3, floor));
    }
#endif
};

class CARBR : public CTechLines {
public:
    enum { kDays, kCrossBuy, kCrossSell, kZoneBuy, kZoneSell };
    CARBR();
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    bool Lines(int i, double* v);
    WindowSums<4> m_sums;
};

// CR's maths: the reach of the high above the bar before's middle price against that of the low
// below it, over its days; four averages of its values over the M counts.
struct CrMaths {
    enum { kDays = 0, kBack = 1, kTerms = 2 };
    static constexpr int kCounts[4] = {1, 2, 3, 4};
    // The averages take their values from at most this many times the largest M bars back.
    static constexpr int kWalkFactor = 4;
    template <class Bars>
    static __attribute__((always_inline)) void Term(const Bars& b, int t, double* x) {
        const double mid = (double(b.High(t - 1)) + b.Low(t - 1) + b.Open(t - 1) + b.Close(t - 1)) / 4;
        x[0] = AtLeastZero(b.High(t) - mid);
        x[1] = AtLeastZero(mid - b.Low(t)) + Bad(mid, b.High(t), b.Low(t));
    }
    // The value of the window sums s; the bar has it when Has (a bad bar's NaN is a value the
    // averages hold as any other).
    static double Value(const double* s) { return s[0] * 100 / s[1]; }
    static bool Has(const double* s) { return !Below(s[1], 0.0001); }

private:
    // + 0, or NaN for a bad bar among those a term reads: the max of 0 would pass over -inf.
    static double Bad(double mid, double high, double low) {
        const double all = mid + high + low;
        return all - all;
    }
};

class CCR : public CSumsMeansLines<CrMaths> {
public:
    enum { kDays, kM1, kM2, kM3, kM4, kLow, kHigh };
    CCR();
    int GetSignal(int index, int* reason) override;
};

// OSC's maths: the price against its mean over its days, as a ratio; none against a mean below
// 0.0001.
struct OscMaths {
    enum { kWindows = 1, kMA = 1, kColumns = 1, kPair = 1, kScaled = 0 };
    static void Windows(const int* ints, int* d) { d[0] = ints[0]; }
    static int Back(const int*) { return 0; }
    template <class Sum>
    static __attribute__((always_inline)) bool Line(int i, double price, const int* ints, const Sum& sum, double* v) {
        const int n = ints[0];
        if (i + 1 < n) return false;
        return Ratio(price, sum(0, i, n) / n, v);
    }
    // The price over the average; false for an average below 0.0001.
    static __attribute__((always_inline)) bool Ratio(double price, double average, double* v) {
        if (Below(average, 0.0001)) return false;
        // + 0, or NaN when a bad price left the average not finite (+inf would give 0).
        *v = price / average + (average - average);
        return true;
    }
#if defined(__SSE2__)
    static __attribute__((always_inline)) __m128d ValuePair(__m128d sum, __m128d close, const int* ints) {
        const __m128d average = _mm_div_pd(sum, _mm_set1_pd(ints[0]));
        const __m128d low = _mm_cmplt_pd(average, _mm_set1_pd(0.0001));
        const __m128d v = _mm_add_pd(_mm_div_pd(close, average), _mm_sub_pd(average, average));
        return _mm_or_pd(_mm_and_pd(low, _mm_set1_pd(std::numeric_limits<double>::quiet_NaN())), _mm_andnot_pd(low, v));
    }
#endif
};

class COSC : public CPriceSumsLineMA<OscMaths> {
public:
    enum { kDays, kMA, kBuy, kSell };
    COSC();
    int GetSignal(int index, int* reason) override;
};

// UOS's maths: the mean of OSC's ratios over its three day counts.
struct UosMaths {
    enum { kWindows = 3, kMA = 3, kColumns = 1, kPair = 1, kScaled = 0 };
    static void Windows(const int* ints, int* d) { d[0] = ints[0], d[1] = ints[1], d[2] = ints[2]; }
    static int Back(const int*) { return 0; }
    template <class Sum>
    static __attribute__((always_inline)) bool Line(int i, double price, const int* ints, const Sum& sum, double* v) {
        double total = 0;
        for (int m = 0; m < 3; ++m) {
            const int n = ints[m];
            double r;
            if (i + 1 < n || !OscMaths::Ratio(price, sum(m, i, n) / n, &r)) return false;
            total += r;
        }
        *v = total / 3;
        return true;
    }
#if defined(__SSE2__)
    // Line's twin over two bars (NaN for no value): OSC's twin over each window in turn.
    static __attribute__((always_inline)) __m128d ValuePair(const __m128d* sums, __m128d close, const int* ints) {
        __m128d total = _mm_setzero_pd();
        for (int m = 0; m < 3; ++m) total = _mm_add_pd(total, OscMaths::ValuePair(sums[m], close, ints + m));
        return _mm_div_pd(total, _mm_set1_pd(3));
    }
#endif
};

class CUOS : public CPriceSumsLineMA<UosMaths> {
public:
    enum { kDays1, kDays2, kDays3, kMA, kBuy, kSell };
    CUOS();
    int GetSignal(int index, int* reason) override;
};

// MAOSC's maths: the mean of the prices over the first days less that over the second.
struct MaoscMaths {
    enum { kWindows = 2, kMA = 2, kColumns = 1, kPair = 0, kScaled = 1 };
    static void Windows(const int* ints, int* d) { d[0] = ints[0], d[1] = ints[1]; }
    static int Back(const int*) { return 0; }
    template <class Sum>
    static __attribute__((always_inline)) bool Line(int i, double, const int* ints, const Sum& sum, double* v) {
        const int n1 = ints[0], n2 = ints[1];
        if (i + 1 < n1 || i + 1 < n2) return false;
        *v = sum(0, i, n1) / n1 - sum(1, i, n2) / n2;
        return true;
    }
    static double Scaled(double s0, double s1, double r0, double r1) { return s0 * r0 - s1 * r1; }
#if defined(__SSE2__)
    static __attribute__((always_inline)) __m128d ScaledPair(__m128d s0, __m128d s1, __m128d r0, __m128d r1) {
        return _mm_sub_pd(_mm_mul_pd(s0, r0), _mm_mul_pd(s1, r1));
    }
#endif
};

class CMAOSC : public CPriceSumsLineMA<MaoscMaths> {
public:
    enum { kDays1, kDays2, kMA, kBuy, kSell };
    CMAOSC();
    int GetSignal(int index, int* reason) override;
};

// 36BIAS's maths: the mean of the last 3 prices less that of the last 6, p0 the bar's own, p5 five
// bars before; three is the sum of the first three (the two-bar pass shares it).
struct Bias36Maths {
    static __attribute__((always_inline)) double Three(double p0, double p1, double p2) { return p0 + p1 + p2; }
    static __attribute__((always_inline)) double Six(double three, double p3, double p4, double p5) {
        return three + p3 + p4 + p5;
    }
    static __attribute__((always_inline)) double Value(double three, double six) { return three / 3 - six / 6; }
#if defined(__SSE2__)
    static __attribute__((always_inline)) __m128d ValuePair(__m128d three, __m128d six) {
        return _mm_sub_pd(_mm_div_pd(three, _mm_set1_pd(3)), _mm_div_pd(six, _mm_set1_pd(6)));
    }
#endif
};

class C36BIAS : public CLine1 {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    enum { kLow, kHigh };
    C36BIAS();
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
};

// DPO's maths: the price less the mean of the 2 x days prices whose window ends days - 1 bars
// before it.
struct DpoMaths {
    enum { kWindows = 1, kMA = 1, kColumns = 1, kPair = 1, kScaled = 0 };
    static void Windows(const int* ints, int* d) { d[0] = 2 * ints[0]; }
    static int Back(const int* ints) { return ints[0] - 1; }
    template <class Sum>
    static __attribute__((always_inline)) bool Line(int i, double price, const int* ints, const Sum& sum, double* v) {
        const int n = ints[0];
        if (i < 3 * n - 2) return false;
        *v = price - sum(0, i - n + 1, 2 * n) / (2 * n);
        return true;
    }
#if defined(__SSE2__)
    static __attribute__((always_inline)) __m128d ValuePair(__m128d sum, __m128d close, const int* ints) {
        return _mm_sub_pd(close, _mm_div_pd(sum, _mm_set1_pd(2 * ints[0])));
    }
#endif
};

class CDPO : public CPriceSumsLineMA<DpoMaths> {
public:
    enum { kDays, kMA, kBuy, kSell };
    CDPO();
    int GetSignal(int index, int* reason) override;
};

// KST's maths: the weighted mean of the price's changes in percent over its day counts (days(m)
// the m-th of count), the m-th weighing m + 1; none for a price not above 0. Whole: t is known to
// have every day count's bars before it, and the pass takes a value that is not finite as none
// (-inf then gives NaN either way).
struct KstMaths {
    template <bool Whole = false, class Price, class Days>
    static __attribute__((always_inline)) bool Line(const Price& p, const Days& days, int count, int t, double* v) {
        const double now = p(t);
        if (Whole ? !(now > 0) : AtMost(now, 0)) return false;  // a bad price gives a bad value
        double sum = 0, weights = 0;
        for (int m = 0; m < count; ++m) {
            const int d = days(m);
            if (!Whole && t < d) return false;
            const double then = p(t - d);
            if (Whole ? !(then > 0) : AtMost(then, 0)) return false;
            sum += (m + 1) * ChangeInPercent(now, then);
            weights += m + 1;
        }
        if (weights <= 0) return false;
        *v = sum / weights;
        return true;
    }
    // Line<true> of bars t and t + 1 at once, NaN in a lane without a value, each lane rounded as
    // Line rounds it: p(t) gives the prices of bars t and t + 1; count at least 1.
    template <class Pair, class Days>
    static __attribute__((always_inline)) __m128d LinePair(const Pair& p, const Days& days, int count, int t) {
        const __m128d now = p(t), hundred = _mm_set1_pd(100), zero = _mm_setzero_pd();
        __m128d sum = zero, none = _mm_cmpngt_pd(now, zero);
        double weights = 0;
        for (int m = 0; m < count; ++m) {
            const __m128d then = p(t - days(m));
            none = _mm_or_pd(none, _mm_cmpngt_pd(then, zero));
            const __m128d change = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(now, then), hundred), then);
            sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(m + 1), change));
            weights += m + 1;
        }
        const __m128d nan = _mm_set1_pd(std::numeric_limits<double>::quiet_NaN());
        return _mm_or_pd(_mm_and_pd(none, nan), _mm_andnot_pd(none, _mm_div_pd(sum, _mm_set1_pd(weights))));
    }
};

class CKST : public CColumnTermLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    enum { kMA, kBuy, kSell };
    CKST();
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
    int MaDays() const override { return m_ints[kMA]; }
};
