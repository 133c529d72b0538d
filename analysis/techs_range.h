// Range and channel oscillators: REI, DMKI, PCNT, HLC, CDP, ASI and ATR. Each class's parameters
// and computation are in techs_range.cpp.
#pragma once

#include <cmath>

#include "analysis/passes/change.h"
#include "analysis/passes/counting_sum.h"
#include "analysis/passes/lines.h"
#include "analysis/passes/mean_line.h"
#include "analysis/passes/sums_line.h"

// REI's maths: the moves of the high and the low over two bars, a move counted only where the
// closes before and the lows or highs after do not stand clear of the range, against all moves.
struct ReiMaths {
    enum { kDays = 0, kBack = 8, kTerms = 2, kPrice = 0, kFreshAtWhole = 1 };
    template <class Bars, class Price>
    static __attribute__((always_inline)) void Term(const Bars& b, const Price&, int t, double* x) {
        const double dh = double(b.High(t)) - b.High(t - 2), dl = double(b.Low(t)) - b.Low(t - 2);
        const bool above = b.Close(t - 7) > b.High(t - 2) && b.Close(t - 8) > b.High(t - 2) &&
                           b.Low(t - 5) > b.High(t) && b.Low(t - 6) > b.High(t);
        const bool below = b.Close(t - 7) < b.Low(t - 2) && b.Close(t - 8) < b.Low(t - 2) &&
                           b.High(t - 5) < b.Low(t) && b.High(t - 6) < b.Low(t);
        // The fields read only by the comparisons: one that is not finite would merely make a
        // comparison false, so it leaves the bar without a value instead.
        const double bad = BadFields(b.Close(t - 7), b.Close(t - 8), b.Low(t - 5), b.Low(t - 6), b.High(t - 5)) +
                           BadFields(b.High(t - 6), 0, 0, 0);
        x[0] = (above || below ? 0 : dh + dl) + bad;
        x[1] = std::fabs(dh) + std::fabs(dl) + bad;
    }
    static bool Value(const double* s, double* v) {
        if (std::fabs(s[1]) < 0.0001) return false;
        *v = s[0] / s[1];
        return true;
    }
};

class CREI : public CSumsLine<ReiMaths> {
public:
    enum { kDays, kBuy, kSell };
    CREI();
    int GetSignal(int index, int* reason) override;
};

// DMKI's maths: the rises of the high against the rises and the falls of the low.
struct DmkiMaths {
    enum { kDays = 0, kBack = 1, kTerms = 2, kPrice = 0, kFreshAtWhole = 1 };
    template <class Bars, class Price>
    static __attribute__((always_inline)) void Term(const Bars& b, const Price&, int t, double* x) {
        x[0] = RiseOf(b.High(t), b.High(t - 1));
        x[1] = RiseOf(b.Low(t - 1), b.Low(t));
    }
    static bool Value(const double* s, double* v) {
        const double sum = s[0] + s[1];
        if (std::fabs(sum) < 0.0001) return false;
        *v = s[0] / sum;
        return true;
    }
#if defined(__SSE2__)
    // The twins for the column pass (passes/column_sums.h): RiseOf's max alone, a field that is
    // not finite left to that pass's checks.
    static constexpr int kColumnFields[] = {CKData::fieldHigh, CKData::fieldLow};
    static __attribute__((always_inline)) void TermPair(const ColumnBars& b, int t, __m128d* x) {
        const double *h = b.c[CKData::fieldHigh], *l = b.c[CKData::fieldLow];
        x[0] = _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(_mm_loadu_pd(h + t), _mm_loadu_pd(h + t - 1)));
        x[1] = _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(_mm_loadu_pd(l + t - 1), _mm_loadu_pd(l + t)));
    }
    static __attribute__((always_inline)) __m128d ValuePair(const __m128d* s, __m128d* v) {
        const __m128d sum = _mm_add_pd(s[0], s[1]);
        *v = _mm_div_pd(s[0], sum);
        return _mm_cmpge_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), sum), _mm_set1_pd(0.0001));
    }
#endif
};

class CDMKI : public CSumsLine<DmkiMaths> {
public:
    enum { kDays, kBuy, kSell };
    CDMKI();
    int GetSignal(int index, int* reason) override;
};

class CPCNT : public CChangeLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    enum { kMA, kBuy, kSell };
    CPCNT();
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
    int MaDays() const override { return m_ints[kMA]; }
};

// HLC's maths: the mean over its days of the weighted price (high + low + 2 x close) / 4, which
// is also CDP's level of the bar before.
struct HlcMaths {
    static constexpr int kFields[] = {CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose};
    template <class Bars>
    static __attribute__((always_inline)) double Term(const Bars& b, int t) {
        return WeightedPriceAt(b, t);
    }
#if defined(__SSE2__)
    // Term of two bars from their columns' pairs.
    static __attribute__((always_inline)) __m128d TermPair(__m128d high, __m128d low, __m128d close) {
        return _mm_div_pd(_mm_add_pd(_mm_add_pd(high, low), _mm_add_pd(close, close)), _mm_set1_pd(4));
    }
#endif
};

class CHLC : public CLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    enum { kDays, kMA, kBuy, kSell };
    CHLC();
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
    int MaDays() const override { return m_ints[kMA]; }

private:
    EpochSum m_sum;
};

// CDP's maths: from the level of the bar before (HlcMaths::Term) and its high and low, the four
// lines: AH, NH, AL and NL.
struct CdpMaths {
    static __attribute__((always_inline)) void Lines(double cdp, double h, double l, double* v) {
        v[0] = cdp + (h - l);
        v[1] = 2 * cdp - l;
        v[2] = cdp - (h - l);
        v[3] = 2 * cdp - h;
    }
#if defined(__SSE2__)
    // Lines' twin over two bars, 2 x cdp as cdp + cdp.
    static __attribute__((always_inline)) void LinesPair(__m128d cdp, __m128d h, __m128d l, __m128d* v) {
        const __m128d span = _mm_sub_pd(h, l), twice = _mm_add_pd(cdp, cdp);
        v[0] = _mm_add_pd(cdp, span);
        v[1] = _mm_sub_pd(twice, l);
        v[2] = _mm_sub_pd(cdp, span);
        v[3] = _mm_sub_pd(twice, h);
    }
#endif
};

class CCDP : public CTechLines {
public:
    CCDP();
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, double* v3, double* v4, int index, bool useLast) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    bool Lines(int i, double* v);
};

// ASI's maths: the swing index of each bar against the bar before it (the close's move, half the
// bar's body and the previous body, over three times the range term that the largest of the three
// gaps picks), summed over the last N bars whose swing counts, those within 5 x N bars back.
struct AsiMaths {
    enum { kDays = 0, kBack = 1, kReach = 5 };
    static constexpr int kFields[] = {CKData::fieldOpen, CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose};
    template <class Bars>
    static bool Term(const Bars& b, int t, double* si) {
        const double a = std::fabs(double(b.High(t)) - b.Close(t - 1));
        const double l = std::fabs(double(b.Low(t)) - b.Close(t - 1));
        const double c = std::fabs(double(b.High(t)) - b.Low(t - 1));
        const double d = std::fabs(double(b.Close(t - 1)) - b.Open(t - 1));
        const double body = double(b.Close(t)) - b.Open(t);
        if (a < 0.0001 || l < 0.0001 || d < 0.0001 || std::fabs(body) < 0.0001) return false;
        double r;
        if (a >= l && a >= c)
            r = a + l / 2 + d / 4;
        else if (l >= a && l >= c)
            r = l + a / 2 + d / 4;
        else
            r = c + d / 4;
        const double x = (double(b.Close(t)) - b.Close(t - 1)) + body / 2 + (double(b.Close(t - 1)) - b.Open(t - 1));
        *si = 50 * x / (3 * r);
        return true;
    }
    static double Value(double sum) { return sum; }
};

class CASI : public CCountingSumLine<AsiMaths> {
public:
    enum { kDays, kBuy, kSell };
    CASI();
    int GetSignal(int index, int* reason) override;
};

// ATR's maths: the mean of the true range over its days.
struct AtrMaths {
    enum { kDays = 0, kBack = 1 };
    static constexpr int kFields[] = {CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose};
    template <class Bars>
    static __attribute__((always_inline)) double Term(const Bars& b, int t) {
        return TrueRangeAt(b, t);
    }
};

class CATR : public CMeanLine<AtrMaths> {
public:
    enum { kDays, kHigh, kLow };
    CATR();
    int GetSignal(int index, int* reason) override;
};
