// Momentum oscillators: KDJ and HDLY (KDJ with its own warm-up), R, RSI, BIAS, MTM, DMI, ROC and
// CCI. Each states its maths once, in a struct beside its class, and its passes are the templates
// of analysis/passes/ instantiated from it; its parameters, signal and one-bar run (KDJ, DMI) are
// in techs_momentum.cpp.
#pragma once

#include <emmintrin.h>

#include <cmath>

#include "analysis/passes/adx_run.h"
#include "analysis/passes/change.h"
#include "analysis/passes/change_line.h"
#include "analysis/passes/day_lines.h"
#include "analysis/passes/deviation_line.h"
#include "analysis/passes/extremes.h"
#include "analysis/passes/price_sum_line.h"

// KDJ's maths. Value: a bar's RSV from its window's high and low; false when a field it reads is not
// finite (a broken bar: the averages pass over it). A close outside the window's range lies
// outside its own bar and is no real price: taken at the range's edge, RSV stays within 0-100, so
// K and D stay bounded and every path's warm-up reaches the same values. Step: K and D smoothed
// from the bar before's with the RSV, and J: 3K - 2D with J mode 1, else 3D - 2K.
struct KdjMaths {
    static bool Value(double close, double h, double l, double* rsv) {
        const double c = close > h ? h : close < l ? l : close;
        *rsv = h - l < 0.0001 ? 100 : (c - l) * 100 / (h - l);
        return std::isfinite(close) && std::isfinite(h) && std::isfinite(l);
    }
    double kOld, kDays, dOld, dDays;  // K's and D's day counts, and one less
    bool jFromK;
    KdjMaths(int kd, int dd, int jMode) : kOld(kd - 1), kDays(kd), dOld(dd - 1), dDays(dd), jFromK(jMode == 1) {}
    __attribute__((always_inline)) void Step(double rsv, double* k, double* d, double* j) const {
        *k = (kOld * *k + rsv) / kDays;
        *d = (dOld * *d + *k) / dDays;
        *j = jFromK ? 3 * *k - 2 * *d : 3 * *d - 2 * *k;
    }
};

// KDJ and HDLY: RSV smoothed into K and D from 50, and J: 3K - 2D with J mode 1, else 3D - 2K.
class CKDJBase : public CTechLines {
public:
    enum { kDays, kKDays, kDDays, kJMode, kBuy, kSell };
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, double* v3, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

protected:
    using CTechLines::CTechLines;
    // First bar of the full computation for index.
    virtual int WarmUpStart(int index) const = 0;

private:
    bool Rsv(int i, double* rsv) const;
    // One smoothing step to bar i from the previous K and D.
    void Step(int i, double* v) const;
    // The smoothing of Step with the bar's RSV at hand.
    void Smooth(double rsv, double* v) const;
    KdjMaths Maths() const { return KdjMaths(m_ints[kKDays], m_ints[kDDays], m_ints[kJMode]); }
};

class CKDJ : public CKDJBase {
public:
    CKDJ();

protected:
    int WarmUpStart(int index) const override;
};

// R's maths: the close's distance below the window's high, in percent of the window's range
// (100 for a range below 0.0001).
struct RMaths {
    enum { kDays = 0 };
    static double Value(double close, double h, double l) { return h - l < 0.0001 ? 100 : (h - close) * 100 / (h - l); }
};

class CR : public CExtremesLine<RMaths> {
public:
    enum { kDays };
    CR();
};

// RSI's maths: the window's rises of the price against all its moves, in percent (100 for a
// window without moves).
struct RsiMaths {
    enum { kBack = 1, kTerms = 2 };
    template <class Price>
    static __attribute__((always_inline)) void Term(const Price& price, int t, double* x) {
        _mm_storeu_pd(x, Term2(price, t));
    }
    // Both terms (rise, fall) as one vector, each AtLeastZero's lane.
    template <class Price>
    static __attribute__((always_inline)) __m128d Term2(const Price& price, int t) {
        const double change = price(t) - price(t - 1);
        const __m128d both = _mm_xor_pd(_mm_set1_pd(change), _mm_set_pd(-0.0, 0.0));  // change, -change
        return _mm_max_pd(_mm_setzero_pd(), both);
    }
    static bool Value(const double* s, double* v) {
        const double total = s[0] + s[1];
        if (!std::isfinite(total)) return false;
        *v = total < 0.0001 ? 100 : s[0] * 100 / total;
        return true;
    }
    // Value of two lines, lane by lane.
    static __attribute__((always_inline)) int Value2(__m128d rises, __m128d falls, __m128d* v) {
        __m128d total;
        const __m128d x = Share2(rises, falls, &total);
        const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(total, total), _mm_setzero_pd());
        const __m128d none = _mm_set1_pd(std::numeric_limits<double>::quiet_NaN());
        *v = _mm_or_pd(_mm_and_pd(finite, x), _mm_andnot_pd(finite, none));
        return _mm_movemask_pd(finite);
    }
    // Value2's lanes where the total (given back) is finite; the others unchecked.
    static __attribute__((always_inline)) __m128d Share2(__m128d rises, __m128d falls, __m128d* total) {
        *total = _mm_add_pd(rises, falls);
        const __m128d few = _mm_cmplt_pd(*total, _mm_set1_pd(0.0001));
        const __m128d share = _mm_div_pd(_mm_mul_pd(rises, _mm_set1_pd(100)), *total);
        return _mm_or_pd(_mm_and_pd(few, _mm_set1_pd(100)), _mm_andnot_pd(few, share));
    }
};

class CRSI : public CDayLines<RsiMaths> {
public:
    enum { kOversold, kBuy, kSell };
    CRSI();
    int GetSignal(int index, int* reason) override;
};

// BIAS's maths: the price's distance from the average of its days' prices, in percent of the
// average (0 for an average of 0.0001 or below), from the window's price sum; Value2 is its
// two-bar vector twin for the whole-series passes, the same rounding lane by lane.
struct BiasMaths {
    enum { kDays = 0 };
    static double Value(double sum, int n, double price) {
        const double average = sum / n;
        return !AtMost(average, 0.0001) ? (price - average) * 100 / average : 0.0;
    }
    static __m128d Value2(__m128d sum, __m128d days, __m128d price) {
        const __m128d average = _mm_div_pd(sum, days);
        const __m128d bias = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(price, average), _mm_set1_pd(100)), average);
        const __m128d low = _mm_and_pd(_mm_cmple_pd(average, _mm_set1_pd(0.0001)),
                                       _mm_cmpgt_pd(average, _mm_set1_pd(-HUGE_VAL)));
        return _mm_andnot_pd(low, bias);
    }
};

class CBIAS : public CPriceSumLine<BiasMaths> {
public:
    enum { kDays, kBuy, kSell };
    CBIAS();
    int GetSignal(int index, int* reason) override;
};

// MTM's maths: the price in percent of the price its days before, none against a price then of 0
// or below (a bad price then gives a bad value: +inf would give 0); Value2 is Value's two-bar
// twin for the whole-series kernel.
struct MtmMaths {
    enum { kDays = 0, kMA = 1 };
    static double Value(double now, double then) { return now * 100 / then; }
    static __m128d Value2(__m128d now, __m128d then) { return _mm_div_pd(_mm_mul_pd(now, _mm_set1_pd(100)), then); }
    static bool Has(double, double then, double x) { return (then > 0) & std::isfinite(x); }
    static __m128d Has2(__m128d, __m128d then, __m128d x) {
        return _mm_and_pd(_mm_cmpgt_pd(then, _mm_setzero_pd()), FiniteLanes(x));
    }
    static bool Line(double now, double then, double* x) {
        *x = then - then == 0 ? Value(now, then) : then;
        return !AtMost(then, 0);
    }
};

class CMTM : public CChangeLine<MtmMaths> {
public:
    enum { kDays, kMA, kBuy, kSell };
    CMTM();
    int GetSignal(int index, int* reason) override;
};

// DMI's maths. Term: the up move, the down move and the true range of bar t, the range NaN also
// for a bad high or low of the bar before, which the moves' max of 0 would pass over (a move of
// -inf): no DX while it is in the window; Term2 its two-bar twin from the columns. Directions:
// +DI and -DI from the window's sums; false for none (a broken bar in the window gives no DX, and
// the ADX passes over it). Dx: |+DI - -DI| / (+DI + -DI) in percent, where the true range divides
// out, so it does not wait on the two DI divisions. Adx: the ADX after one more DX,
// ((n - 1) ADX + DX) / n, as two products, so that the run's chain from bar to bar is a multiply
// and an add instead of a division. Rating: ADXR from the ADX and the ADX N bars back.
struct DmiMaths {
    enum { kDays = 0, kBack = 1, kTerms = 3 };
    static constexpr int kFields[] = {CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose};  // Term2's
    template <class Bars>
    static __attribute__((always_inline)) void Term(const Bars& b, int t, double* x) {
        const double h = b.High(t), l = b.Low(t), before = double(b.High(t - 1)) + b.Low(t - 1);
        x[0] = AtLeastZero(h - b.High(t - 1));
        x[1] = AtLeastZero(b.Low(t - 1) - l);
        x[2] = TrueRangeAt(b, t) + (before - before);
    }
    static __attribute__((always_inline)) void Term2(const ColumnBars& c, int u, __m128d* x) {
        const double* const ch = c.c[CKData::fieldHigh];
        const double* const cl = c.c[CKData::fieldLow];
        const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0);
        const __m128d h = _mm_loadu_pd(ch + u), l = _mm_loadu_pd(cl + u), cb = _mm_loadu_pd(c.c[CKData::fieldClose] + u - 1);
        // AtLeastZero, and std::max(a, b) as _mm_max_pd(b, a): the same for every input.
        const __m128d hb = _mm_loadu_pd(ch + u - 1), lb = _mm_loadu_pd(cl + u - 1);
        x[0] = _mm_max_pd(zero, _mm_sub_pd(h, hb));
        x[1] = _mm_max_pd(zero, _mm_sub_pd(lb, l));
        const __m128d wide = _mm_max_pd(_mm_andnot_pd(sign, _mm_sub_pd(l, cb)), _mm_andnot_pd(sign, _mm_sub_pd(h, cb)));
        const __m128d before = _mm_add_pd(hb, lb);
        x[2] = _mm_add_pd(_mm_add_pd(_mm_max_pd(wide, _mm_sub_pd(h, l)), _mm_sub_pd(cb, cb)), _mm_sub_pd(before, before));
    }
    static bool Directions(const double* s, double* p, double* m) {
        if (!(std::fabs(s[2]) >= 0.0001) || !(std::fabs(s[0] + s[1]) >= 0.0001) || !std::isfinite(s[2])) return false;
        *p = s[0] * 100 / s[2], *m = s[1] * 100 / s[2];
        return std::isfinite(*p) && std::isfinite(*m);
    }
    static double Dx(const double* s) { return std::fabs(s[0] - s[1]) * 100 / (s[0] + s[1]); }
    struct Adx {
        explicit Adx(int n) : keep((n - 1.0) / n), take(1.0 / n) {}
        double Step(double adx, double dx) const { return adx * keep + dx * take; }
        double keep, take;
    };
    static double Rating(double adx, double back) { return (adx + back) / 2; }
};

class CDMI : public CTechLines {
public:
    enum { kDays };
    CDMI();
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, double* v3, double* v4, int index, bool useLast) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    static double AdxStep(double adx, double dx, int n) { return DmiMaths::Adx(n).Step(adx, dx); }
    // +DI, -DI and DX of bar i; false when the sums are too small.
    bool Directions(int i, double* plus, double* minus, double* dx);
    // As Directions with the window sums given (the range pass has its own).
    bool DirectionsOf(WindowSums<3>& sums, int i, double* plus, double* minus, double* dx);
    // The four lines of bar i by a run over its own warm-up, as the range pass starts its run; the
    // run is kept at bar i (from bar 2N on, with or without lines there).
    bool Full(int i, double* v);
    // First bar of the ADX warm-up for bar i.
    int WarmUpStart(int i);
    // Bars past the cache (appended after it was sized) go on from the run kept here, one step
    // a bar, and keep their lines in the tail.
    bool Tracked() const;  // the run belongs to this series as it stands
    void Track(int at);    // the bars the run read up to bar at, for Tracked
    bool FromTail(int index, double* v, bool* ok) const;
    void ToTail(int index, const double* v, bool ok);
    bool StepRun(int index, double* v, bool past);
    // The range pass's run (GetMinMaxInfo): the ADX of every bar it passed (kept through bars
    // without DX) in a ring of N + 1, so that the ADX of the bar N back is at hand, and the
    // window sums stepped in the pass.
    struct Walk {
        std::vector<double> ring;
        int at = -1;   // the last bar whose ADX the ring holds
        int slot = 0;  // its place in the ring: at % (N + 1), stepped on without a division
        double adx = 0;
        WindowSums<3> sums;
    };
    bool WalkBar(Walk& w, int i, double* v);
    bool WalkStep(Walk& w, int i, double* v);
    bool WalkStart(Walk& w, int i, double* v);
    WindowSums<3> m_sums;
    struct Run {
        unsigned epoch = 0;
        int n = 0;
        int at = -1;  // the bar the ADX and the ring stand at (-1: no run to go on from)
        double adx = 0;
        std::vector<double> ring;  // ADX by bar % (n + 1)
        int seen = -1;             // the last bar read, whose window the snapshot holds
        std::vector<KDATA> snapshot;
        int exright = 0;
        unsigned tailEpoch = 0;
        int tailN = 0;
        int tailFirst = -1;
        std::vector<double> tail;  // 4 lines a bar from tailFirst on
        std::vector<char> tailOk;
    };
    Run m_run;
};

// ROC's maths: the change from the price its days before, in percent (PriceChange).
struct RocMaths : PriceChange {
    enum { kDays = 0, kMA = 1 };
};

class CROC : public CChangeLine<RocMaths> {
public:
    enum { kDays, kMA, kBuy, kSell };
    CROC();
    int GetSignal(int index, int* reason) override;
};

// CCI's maths: the typical price's distance from its window's mean, against the factor times the
// window's mean deviation (none for a deviation below 0.0001).
struct CciMaths {
    enum { kDays = 0, kMA = 1, kFactor = 0 };
    template <class Bars>
    static __attribute__((always_inline)) double Term(const Bars& b, int t) {
        return WeightedPriceAt(b, t);
    }
    static bool Value(double x, double mean, double deviation, double factor, double* v) {
        if (deviation < 0.0001) return false;
        *v = (x - mean) / (factor * deviation);
        return true;
    }
};

class CCCI : public CDeviationLine<CciMaths> {
public:
    enum { kDays, kMA, kBuy, kSell };  // ints
    enum { kFactor };                  // doubles
    CCCI();
    int GetSignal(int index, int* reason) override;
};

// HDLY: KDJ-like, with the warm-up found in steps of 4 bars; J mode 0..1024, where 1 gives
// 3K - 2D and any other value 3D - 2K.
class CSelfTechnique5 : public CKDJBase {
public:
    CSelfTechnique5();

protected:
    int WarmUpStart(int index) const override;
};
