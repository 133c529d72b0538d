// Volume indicators: NVI, PVI, VR, VROC, OBV, MOBV, MFI, VMACD, WVAD, EMV, VRSI, NVRSI, AD and CI,
// with the step MACD beneath VMACD that the own MACD signals (techs_own.h) build on as well. Each
// indicator's maths is a small struct beside its class, its passes the templates of
// analysis/passes/ instantiated from it; parameters and signals are in techs_volume.cpp.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "analysis/techs.h"
#include "analysis/passes/bar_line.h"
#include "analysis/passes/bars.h"
#include "analysis/passes/change.h"
#include "analysis/passes/flow_line.h"
#include "analysis/passes/lines.h"
#include "analysis/passes/mean_block.h"
#include "analysis/passes/signed_sum_line.h"
#include "analysis/passes/stepmacd.h"
#include "analysis/passes/window_sum_line.h"
#include "analysis/passes/sums_line.h"
#include "store/stockinfo.h"

// A bar whose volume or price is not finite: the cumulative lines (NVI, PVI, OBV) have no value
// there, their totals going on over it.
inline bool BadVolumeOrPrice(double volume, double price) {
    const double x = volume + price;
    return !(x - x == 0);
}

// NVI's and PVI's maths: an index from 100 that moves by the prices' ratio when the volume moved
// the index's way (NVI: fell, PVI: rose) and both prices are sane (a ratio of 1 leaves it as it
// is), a step that is not finite (a broken price) passed over; its exponential average weighs the
// new index 2 / (n + 1).
struct VolumeIndexMaths {
    bool negative;
    double keep, add;  // (n - 1) / (n + 1) and 2 / (n + 1)
    VolumeIndexMaths(bool neg, int n) : negative(neg), keep((n - 1.0) / (n + 1)), add(2.0 / (n + 1)) {}
    // The factor of the index: 1 unless it moves.
    double Ratio(double before, double now, double p, double q) const {
        const bool moves = (negative ? before > now : before < now) & (p > 0.0001) & (q > 0.0001);
        const double ratio = p / q;
        return Pick(moves & (ratio - ratio == 0), ratio, 1.0);
    }
    // Ratio of two bars, lane by lane the same.
    __m128d Ratio2(__m128d before, __m128d now, __m128d p, __m128d q) const {
        const __m128d floor = _mm_set1_pd(0.0001), ratio = _mm_div_pd(p, q);
        __m128d moves = negative ? _mm_cmpgt_pd(before, now) : _mm_cmplt_pd(before, now);
        moves = _mm_and_pd(moves, _mm_and_pd(_mm_cmpgt_pd(p, floor), _mm_cmpgt_pd(q, floor)));
        moves = _mm_and_pd(moves, _mm_cmpeq_pd(_mm_sub_pd(ratio, ratio), _mm_setzero_pd()));
        return _mm_or_pd(_mm_and_pd(moves, ratio), _mm_andnot_pd(moves, _mm_set1_pd(1.0)));
    }
    // The average after its last value, with the new index.
    double Average(double average, double index) const { return keep * average + add * index; }
    void operator()(double before, double now, double p, double q, double& index, double& average) const {
        const double next = index * Ratio(before, now, p, q);
        if (std::isfinite(next)) index = next;
        average = Average(average, index);
    }

private:
    // a when c holds, else b: a choice on the bits, so that no branch is taken on data that
    // follows no pattern.
    static double Pick(bool c, double a, double b) {
        uint64_t x, y;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        const uint64_t mask = uint64_t(0) - uint64_t(c);
        const uint64_t z = (x & mask) | (y & ~mask);
        double r;
        std::memcpy(&r, &z, sizeof r);
        return r;
    }
};

// NVI and PVI: a cumulative index from 100 and its exponential average.
class CVolumeIndex : public CTechLines {
public:
    enum { kDays, kBuy, kSell };
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

protected:
    CVolumeIndex(bool negative);

private:
    bool Lines(int i, double* v);
    void Step(int t, double* v) const;
    // A bad bar (a volume or price that is not finite) has no lines; the index goes on over it.
    bool Bad(int t) const;
    const bool m_negative;  // NVI moves on falling volume, PVI on rising volume
    RunState m_run;
};

class CNVI : public CVolumeIndex {
public:
    CNVI();
};

class CPVI : public CVolumeIndex {
public:
    CPVI();
};

// VR's maths: the volumes of the rising bars and of the falling ones over the window, the flat
// bars' split between them. A bad price (its comparisons pass over it) makes the total volume
// NaN: no value while it is in the window.
struct VrMaths {
    enum { kDays = 0, kBack = 1, kTerms = 3, kPrice = 1, kFreshAtWhole = 1 };
    template <class Bars, class Price>
    static __attribute__((always_inline)) void Term(const Bars& b, const Price& price, int t, double* x) {
        const float p = float(price(t)), q = float(price(t - 1));
        const double volume = b.Volume(t);
        x[0] = KeptAbove(p, q, volume);
        x[1] = KeptAbove(q, p, volume);
        x[2] = volume + (double(p) - p) + (double(q) - q);
    }
    static bool Value(const double* s, double* v) {
        const double half = s[2] / 2, down = s[1] + half;
        if (Below(down, 0.0001)) return false;
        *v = (s[0] + half) * 100 / down;
        return true;
    }
};

class CVR : public CSumsLine<VrMaths> {
public:
    enum { kDays, kBuy, kSell };
    CVR();
    int GetSignal(int index, int* reason) override;
};

// VROC's maths: the volume's change in percent over n bars (none where either volume is 0 or
// below), its average over m values.
struct VrocMaths {
    enum { kField = CKData::fieldVolume };
    template <class Bars>
    static double Input(const Bars& b, int t) { return b.Volume(t); }
    using Change = PriceChange;
};

class CVROC : public CLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    enum { kDays, kMA, kBuy, kSell };
    CVROC();
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
    int MaDays() const override { return m_ints[kMA]; }
};

// OBV's maths: a running total from bar 0's volume, each later bar adding its volume on a rising
// price and taking it off on a falling one; a volume that is not finite adds nothing. A bad bar (a
// price or volume not finite) has no value, the total going on over it.
struct ObvMaths {
    static __attribute__((always_inline)) double Term(double now, double before, double volume) {
        const double x = now > before ? volume : now < before ? -volume : 0.0;
        return volume - volume == 0 ? x : 0.0;
    }
    // Term two bars a step.
    static __attribute__((always_inline)) __m128d Term2(__m128d now, __m128d before, __m128d volume) {
        const __m128d up = _mm_and_pd(_mm_cmpgt_pd(now, before), volume);
        const __m128d down = _mm_and_pd(_mm_cmplt_pd(now, before), _mm_xor_pd(volume, _mm_set1_pd(-0.0)));
        return _mm_and_pd(_mm_or_pd(up, down), _mm_cmpeq_pd(_mm_sub_pd(volume, volume), _mm_setzero_pd()));
    }
    static double Seed(double volume) { return volume - volume == 0 ? volume : 0.0; }
    static bool Bad(double volume, double price) { return BadVolumeOrPrice(volume, price); }
};

class COBV : public CTechLines {
public:
    enum { kBuy, kSell };
    COBV();
    using CTechnique::Calculate;
    bool Calculate(double* v1, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    bool Line(int i, double* v);
    // A bad bar (a volume or price that is not finite) has no OBV; the sum goes on over it.
    bool Bad(int t) const;
    RunState m_run;
};

class CMOBV : public CTechLines {
public:
    enum { kLevel1, kLevel2, kDays1, kDays2, kBuy, kSell };
    CMOBV();
    void Clear() override;
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, double* v3, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    bool Lines(int i, double* v);
    // OBV of the last bars up to m_at, newest at m_pos - 1.
    std::vector<double> m_obv;
    int m_at = -1;
    int m_pos = 0;
};

// MFI's maths: the rising bars' money flows (typical price x volume) in percent of all the
// window's flows; a bar's flow rises or falls with its typical price against the bar before's.
struct MfiMaths {
    enum { kDays = 0, kLow = 0, kHigh = 100 };
    static constexpr int kFields[] = {CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose, CKData::fieldVolume};
    template <class Bars>
    static double Input(const Bars& b, int t) { return (double(b.High(t)) + b.Low(t) + b.Close(t)) / 3; }
    static __attribute__((always_inline)) void Flows(double now, double before, double volume, double* x) {
        const double flow = now * volume, all = now + before + volume;
        // + 0, or NaN when a typical price or the volume is not finite: the comparisons would pass
        // over a bad bar.
        x[0] = (now > before ? flow : 0.0) + (all - all);
        x[1] = now < before ? flow : 0.0;
    }
    // *v is worked out whether or not there is a value, and the test is two comparisons rather
    // than one of the magnitude, so that a pass over many bars picks instead of branching.
    static bool Value(const double* s, double* v) {
        const double sum = s[0] + s[1];
        *v = s[0] * 100 / sum;
        return !(sum < 0.0001 && sum > -0.0001);
    }
};

class CMFI : public CFlowLine<MfiMaths> {
public:
    enum { kDays, kBuy, kSell };
    CMFI();
    int GetSignal(int index, int* reason) override;
};

// MACD over the volumes.
class CVMACD : public CStepMACD {
public:
    CVMACD();
};

// WVAD's maths: the sum over n bars of each bar's weighted volume, its body over its range times
// its volume: 0 for a range of 0.0001 or less (a range of float noise would blow up), NaN for a
// bad bar.
struct WvadMaths {
    enum { kDays = 0 };
    template <class Bars>
    static __attribute__((always_inline)) double Term(const Bars& b, int t) {
        const double range = double(b.High(t)) - b.Low(t);
        return (range > 0.0001 ? (double(b.Close(t)) - b.Open(t)) * b.Volume(t) / range : 0.0) +
               BadFields(b.High(t), b.Low(t), b.Close(t), b.Open(t), b.Volume(t));
    }
};

class CWVAD : public CWindowSumLine<WvadMaths> {
public:
    enum { kDays, kBuy, kSell };
    CWVAD();
    int GetSignal(int index, int* reason) override;
};

// EMV's maths: the mean over n bars of each bar's ease of movement, its range times the move of
// its middle over the volume, scaled. A bar without volume (0 or below) has none, and leaves its
// windows without a value; a bad volume gives NaN (+inf would give 0).
struct EmvMaths {
    static constexpr int kFields[] = {CKData::fieldHigh, CKData::fieldLow, CKData::fieldVolume};
    double scale;
    template <class Bars>
    static bool Has(const Bars& b, int t) { return !AtMost(b.Volume(t), 0); }
    template <class Bars>
    __attribute__((always_inline)) double Term(const Bars& b, int t) const {
        const double volume = b.Volume(t);
        const double mid = (double(b.High(t)) + b.Low(t)) / 2, before = (double(b.High(t - 1)) + b.Low(t - 1)) / 2;
        return (double(b.High(t)) - b.Low(t)) * (mid - before) * scale / volume + (volume - volume);
    }
    __attribute__((always_inline)) __m128d Term2(const ColumnBars& b, int t) const {
        const double* const h = b.c[CKData::fieldHigh] + t;
        const double* const l = b.c[CKData::fieldLow] + t;
        const __m128d hi = _mm_loadu_pd(h), lo = _mm_loadu_pd(l), v = _mm_loadu_pd(b.c[CKData::fieldVolume] + t);
        // Halving is exact: the same as Term's division by 2.
        const __m128d half = _mm_set1_pd(0.5), mid = _mm_mul_pd(_mm_add_pd(hi, lo), half);
        const __m128d before = _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(h - 1), _mm_loadu_pd(l - 1)), half);
        const __m128d term = _mm_div_pd(_mm_mul_pd(_mm_mul_pd(_mm_sub_pd(hi, lo), _mm_sub_pd(mid, before)), _mm_set1_pd(scale)), v);
        // A bar without volume: NaN (v > 0 fails where Has does, and where the term is NaN).
        const __m128d has = _mm_cmpgt_pd(v, _mm_setzero_pd());
        return _mm_or_pd(_mm_and_pd(has, _mm_add_pd(term, _mm_sub_pd(v, v))),
                         _mm_andnot_pd(has, _mm_set1_pd(std::numeric_limits<double>::quiet_NaN())));
    }
};

class CEMV : public CLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    enum { kDays, kMA, kBuy, kSell };
    CEMV();
    CStockInfo m_stockinfo;  // filled by the caller with the stock being drawn
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
    int MaDays() const override { return m_ints[kMA]; }

private:
    EmvMaths Maths() const { return EmvMaths{m_stockinfo.IsIndex() ? 100000000.0 : 100000.0}; }
};

// VRSI and NVRSI share their parameters and signal.
class CVolumeRSI : public CLine1 {
public:
    enum { kDays, kDivBuy, kDivSell, kBuy, kSell };
    int GetSignal(int index, int* reason) override;

protected:
    using CLine1::CLine1;
};

// VRSI's maths: the average volume of the rising bars (a price not below the bar before's)
// against that of the falling ones, as an RSI; an average over no bars is 0, so that a window
// without falling bars gives 100 and one without rising bars 0.
struct VrsiMaths {
    enum { kDays = 0, kBack = 1, kTerms = 4, kPrice = 1, kFreshAtWhole = 0 };
    template <class Bars, class Price>
    static __attribute__((always_inline)) void Term(const Bars& b, const Price& price, int t, double* x) {
        const float p = float(price(t)), q = float(price(t - 1));
        const double volume = b.Volume(t);
        const bool up = q <= p;
        x[0] = up ? volume : 0;
        x[1] = up ? 0 : volume;
        // + 0, or NaN for a bad price or volume, which the comparison and the counts pass over.
        x[2] = (up ? 1 : 0) + (double(p) - p) + (double(q) - q) + (volume - volume);
        x[3] = up ? 0 : 1;
    }
    static bool Value(const double* s, double* v) {
        const double up = s[2] > 0 ? s[0] / s[2] : 0, down = s[3] > 0 ? s[1] / s[3] : 0;
        *v = (down < 0.0001 ? 100 : 100 - 100 / (up / down + 1)) + (s[2] - s[2]);
        return true;
    }
};

class CVRSI : public CSumsLine<VrsiMaths, CVolumeRSI> {
public:
    CVRSI();
};

// NVRSI's maths: the volume of the bars whose volume rose, in percent of all the window's volume.
struct NvrsiMaths {
    enum { kDays = 0, kBack = 1, kTerms = 2, kPrice = 0, kFreshAtWhole = 0 };
    static constexpr int kFields[] = {CKData::fieldVolume};
    template <class Bars, class Price>
    static __attribute__((always_inline)) void Term(const Bars& b, const Price&, int t, double* x) {
        const double volume = b.Volume(t), before = b.Volume(t - 1);
        x[0] = (volume > before ? volume : 0) + (before - before);  // a bad volume before: NaN
        x[1] = volume;
    }
    // + 0, or NaN while a bad volume is in the window (a comparison passes over it, -inf divides
    // to 0).
    static bool Value(const double* s, double* v) {
        *v = (Below(s[1], 0.0001) ? 50 : s[0] * 100 / s[1]) + (s[0] - s[0]) + (s[1] - s[1]);
        return true;
    }
};

class CNVRSI : public CSumsLine<NvrsiMaths, CVolumeRSI> {
public:
    CNVRSI();
};

// AD's maths: the sum over n bars of each bar's accumulation, where the close lies in its range
// times its volume (0 without a range); NaN for a bad bar, which a range of 0 would pass over.
struct AdMaths {
    enum { kDays = 0 };
    static constexpr int kFields[] = {CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose, CKData::fieldVolume};
    template <class Bars>
    static __attribute__((always_inline)) double Term(const Bars& b, int t) {
        const double range = double(b.High(t)) - b.Low(t);
        return (range > 0.0001 ? ((double(b.Close(t)) - b.Low(t)) - (double(b.High(t)) - b.Close(t))) * b.Volume(t) / range
                               : 0.0) +
               BadFields(b.High(t), b.Low(t), b.Close(t), b.Volume(t));
    }
    static __attribute__((always_inline)) __m128d Term2(const ColumnBars& b, int t) {
        const __m128d h = _mm_loadu_pd(b.c[CKData::fieldHigh] + t), l = _mm_loadu_pd(b.c[CKData::fieldLow] + t);
        const __m128d c = _mm_loadu_pd(b.c[CKData::fieldClose] + t), v = _mm_loadu_pd(b.c[CKData::fieldVolume] + t);
        const __m128d range = _mm_sub_pd(h, l);
        const __m128d x = _mm_div_pd(_mm_mul_pd(_mm_sub_pd(_mm_sub_pd(c, l), _mm_sub_pd(h, c)), v), range);
        const __m128d all = _mm_add_pd(_mm_add_pd(_mm_add_pd(h, l), c), v);  // BadFields' sum
        return _mm_add_pd(_mm_and_pd(_mm_cmpgt_pd(range, _mm_set1_pd(0.0001)), x), _mm_sub_pd(all, all));
    }
};

class CAD : public CSignedSumLine<AdMaths> {
public:
    enum { kDays };
    CAD();
};

// "CI"'s maths: each bar's body over its range times its volume; none for a range below 0.0001,
// and none for an infinite range either.
struct CiMaths {
    static constexpr int kFields[] = {CKData::fieldOpen, CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose,
                                      CKData::fieldVolume};
    template <class Bars>
    static bool Line(const Bars& b, int t, double* v) {
        const double range = double(b.High(t)) - b.Low(t);
        if (range < 0.0001) return false;
        *v = (double(b.Close(t)) - b.Open(t)) / range * b.Volume(t) + (range - range);
        return true;
    }
    template <class Bars>
    static __attribute__((always_inline)) __m128d Line2(const Bars& b, int t) {
        const __m128d range = _mm_set_pd(double(b.High(t + 1)) - b.Low(t + 1), double(b.High(t)) - b.Low(t));
        const __m128d body = _mm_set_pd(double(b.Close(t + 1)) - b.Open(t + 1), double(b.Close(t)) - b.Open(t));
        const __m128d x = _mm_add_pd(_mm_mul_pd(_mm_div_pd(body, range), _mm_set_pd(b.Volume(t + 1), b.Volume(t))),
                                     _mm_sub_pd(range, range));  // as Line
        const __m128d narrow = _mm_cmplt_pd(range, _mm_set1_pd(0.0001));
        return _mm_or_pd(_mm_and_pd(narrow, _mm_set1_pd(std::numeric_limits<double>::quiet_NaN())), _mm_andnot_pd(narrow, x));
    }
};

class CCI : public CBarLine<CiMaths> {
public:
    CCI();
};
