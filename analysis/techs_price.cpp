// Volatility, sentiment and price oscillators: CV, ARBR, CR, OSC, UOS, MAOSC, 36BIAS, DPO and KST.
#include "analysis/techs_price.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <cstring>
#include <cstdint>
#include <limits>
#include <type_traits>

// ---- CV ----

CCV::CCV() : CMeanChangeLine("DDLL", {10, 10, 10, -10}, {}, {}, "(%d,%d)") {}

int CCV::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double x, y, z;
    if (index < 2 || !Calculate(&x, index - 2, false) || !Calculate(&y, index - 1, false) ||
        !Calculate(&z, index, false))
        return 0;
    if (x < 0 && y < 0 && z < 0 && x >= y && z > y) {
        if (reason) *reason = reasonOversold;
        return m_ints[kTrough];
    }
    if (x > 0 && y > 0 && z > 0 && x <= y && z < y) {
        if (reason) *reason = reasonOverbought;
        return m_ints[kPeak];
    }
    return 0;
}

// ---- ARBR ----

CARBR::CARBR() : CTechLines("DLLLL", {26, 15, -15, 10, -10}, {}, {}, "(%d)") {}

bool CARBR::Lines(int i, double* v) {
    const RecordBars b{m_pKData->GetData()};
    const double* s = DaySums(m_sums, i, kDays, 1, [b](int t, double sign, double* out) __attribute__((always_inline)) {
        double x[4];
        ArbrMaths::Term(b, t, x);
        for (int k = 0; k < 4; ++k) out[k] += sign * x[k];
    });
    return s && ArbrMaths::Value(s[0], s[1], s[2], s[3], &v[0], &v[1]);
}

bool CARBR::Calculate(double* v1, double* v2, int index, bool) {
    double* out[2] = {v1, v2};
    return CalcBar(index, 2, out, [this](int i, double* v) { return Lines(i, v); });
}

// Bars none of which is cached yet: the fresh pass, two sums to a register; else the range pass.
bool CARBR::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    const int n = m_ints[kDays];
    const KDATA* const b = m_pKData ? m_pKData->GetData() : nullptr;
    bool any = false;
    if (b && n >= 1 &&
        FreshPass(2, std::max(start, n), end, min, max, minBar, maxBar, &any,
                  [&](int first, int last, double* const* lines) {
                      ColumnBars c;
                      if (!ColumnsFor(*m_pKData, ArbrMaths::kFields, first - n, last, &c))
                          return quotient_sums::FreshPass<ArbrMaths>(RecordBars{b}, n, first, last, lines[0],
                                                                     lines[1]);
                      return quotient_sums::FreshPass<ArbrMaths>(c, n, first, last, lines[0], lines[1]);
                  }))
        return any;
    quotient_sums::RangeStep<ArbrMaths> step{b, n};
    return RangePass(2, start, end, min, max, minBar, maxBar, [&step](int i, double* v) { return step(i, v); });
}

int CARBR::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double ar, br;
    if (!Calculate(&ar, &br, index, false)) return 0;
    int r = reasonNone;
    GetCrossSignal(index, m_ints[kCrossBuy], m_ints[kCrossSell], &r);
    int s = 0;
    if ((ar < 50 || br < 50) && r == reasonGoldenCross)
        s = m_ints[kCrossBuy], r = reasonGoldenCross;
    else if ((ar > 180 || br > 300) && r == reasonDeadCross)
        s = m_ints[kCrossSell], r = reasonDeadCross;
    else if (ar < 50)
        s = m_ints[kZoneBuy], r = reasonOversold;
    else if (ar > 200)
        s = m_ints[kZoneSell], r = reasonOverbought;
    else
        r = reasonNone;
    if (reason) *reason = r;
    return s;
}

// ---- CR ----

CCR::CCR() : CSumsMeansLines("DDDDDLL", {26, 10, 20, 40, 62, 10, -10}, {}, {}, "(%d,%d,%d,%d,%d)") {}

int CCR::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double now;
    if (!Calculate(&now, nullptr, nullptr, nullptr, nullptr, index, false)) return 0;
    return LevelSignal(now, 40, 300, m_ints[kLow], m_ints[kHigh], reasonOversold, reasonOverbought, reason);
}

// ---- OSC, UOS, MAOSC ----

COSC::COSC() : CPriceSumsLineMA("DDLL", {10, 6, 10, -10}, {}, {}, "(%d.%d)") {}

int COSC::GetSignal(int index, int* reason) {
    EnsureParameters();
    return ZoneCrossSignal(index, m_ints[kDays] + m_ints[kMA], kRangeWindow, 0.3, 0.6, m_ints[kBuy], m_ints[kSell],
                           reason);
}

CUOS::CUOS() : CPriceSumsLineMA("DDDDLL", {7, 14, 28, 6, 10, -10}, {}, {}, "(%d,%d,%d,%d)") {}

int CUOS::GetSignal(int index, int* reason) {
    EnsureParameters();
    const int most = std::max(m_ints[kDays1], std::max(m_ints[kDays2], m_ints[kDays3]));
    return ZoneCrossSignal(index, most + m_ints[kMA], kRangeWindow, 0.4, 0.6, m_ints[kBuy], m_ints[kSell], reason);
}

CMAOSC::CMAOSC() : CPriceSumsLineMA("DDDLL", {6, 12, 6, 10, -10}, {}, {}, "(%d,%d,%d)") {}

int CMAOSC::GetSignal(int index, int* reason) {
    EnsureParameters();
    const int most = std::max(m_ints[kDays1], m_ints[kDays2]);
    return ZoneCrossSignal(index, most + m_ints[kMA], kRangeWindow, 0.4, 0.5, m_ints[kBuy], m_ints[kSell], reason);
}

// ---- 36BIAS ----

namespace {
// The average of the last 3 prices less that of the last 6, at a bar with 5 before it.
template <class Price>
double Bias36(const Price& price, int i) {
    const double three = Bias36Maths::Three(price(i), price(i - 1), price(i - 2));
    return Bias36Maths::Value(three, Bias36Maths::Six(three, price(i - 3), price(i - 4), price(i - 5)));
}
}  // namespace

C36BIAS::C36BIAS() : CLine1("LL", {10, -10}, {}, {}, "") {}

bool C36BIAS::Line(int i, double* v) {
    if (i < 5) return false;
    const CKData& k = *m_pKData;
    *v = Bias36([&k](int t) { return Price(k, t); }, i);
    return true;
}

namespace {
// As CTechnique::PrefetchBar, for the passes outside the classes.
inline void Ahead(const KDATA* bars, int i) {
    if (bars)
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(bars) + (uintptr_t(i) + 16) * sizeof(KDATA)));
}

// The line of bars first..last (from bar 5 on), none of them cached yet, as Bias36 gives it, with
// the last five prices kept in registers; two bars at a time, so that their four divisions take
// two instructions. Returns whether a bar got no finite value.
template <class Price>
bool Bias36Pass(const Price& prices, const KDATA* bars, int i, int last, double* line) {
    const Price price = prices;  // a local the stores cannot reach
    double p1 = price(i - 1), p2 = price(i - 2), p3 = price(i - 3), p4 = price(i - 4), p5 = price(i - 5);
    double check = 0;  // stays 0 while every value is finite
    auto one = [&](int t) __attribute__((always_inline)) {
        const double p0 = price(t);
        const double three = Bias36Maths::Three(p0, p1, p2);
        const double v = Bias36Maths::Value(three, Bias36Maths::Six(three, p3, p4, p5));
        line[t] = v;
        check += v - v;
        p5 = p4, p4 = p3, p3 = p2, p2 = p1, p1 = p0;
    };
#if defined(__SSE2__)
    __m128d checks = _mm_setzero_pd();
    for (; i + 1 <= last; i += 2) {
        Ahead(bars, i);
        const double q0 = price(i), q1 = price(i + 1);
        const double ta = Bias36Maths::Three(q0, p1, p2), sa = Bias36Maths::Six(ta, p3, p4, p5);
        const double tb = Bias36Maths::Three(q1, q0, p1), sb = Bias36Maths::Six(tb, p2, p3, p4);
        const __m128d v = Bias36Maths::ValuePair(_mm_set_pd(tb, ta), _mm_set_pd(sb, sa));
        PutPair(line + i, v);
        checks = _mm_add_pd(checks, _mm_sub_pd(v, v));
        p5 = p3, p4 = p2, p3 = p1, p2 = q0, p1 = q1;
    }
    check += _mm_cvtsd_f64(checks) + _mm_cvtsd_f64(_mm_unpackhi_pd(checks, checks));
#endif
    for (; i <= last; ++i) {
        Ahead(bars, i);
        one(i);
    }
    return !(check == 0);
}
}  // namespace

// With the price function chosen once for the pass; bars none of which is cached yet are
// written by Bias36Pass.
bool C36BIAS::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    if (!m_pKData) return RangePass(1, start, end, min, max, minBar, maxBar, [](int, double*) { return false; });
    return WithPriceSource(*m_pKData, std::max(0, start - 5), end, [&](const auto& price, const KDATA* bars) {
        bool any = false;
        // Bars before 5 have no value: a pass from bar 5 on leaves them uncomputed.
        if (FreshPass(1, std::max(start, 5), end, min, max, minBar, maxBar, &any, [&](int first, int last, double* const* lines) {
                return Bias36Pass(price, bars, first, last, lines[0]);
            }))
            return any;
        return RangePass(1, start, end, min, max, minBar, maxBar, [&price](int i, double* v) {
            if (i < 5) return false;
            *v = Bias36(price, i);
            return true;
        });
    });
}

int C36BIAS::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double low, high, now;
    if (!GetRangeLevels(index, reason, 6, 40, &low, &high, 0.02, 0.98) || !Calculate(&now, index, false)) return 0;
    return LevelSignal(now, low, high, m_ints[kLow], m_ints[kHigh], reasonOversold, reasonOverbought, reason);
}

// ---- DPO ----

CDPO::CDPO() : CPriceSumsLineMA("DDLL", {10, 6, 10, -10}, {}, {}, "(%d,%d)") {}

int CDPO::GetSignal(int index, int* reason) {
    EnsureParameters();
    return ZoneCrossSignal(index, 3 * m_ints[kDays] + m_ints[kMA], kRangeWindow, 0.2, 0.7, m_ints[kBuy],
                           m_ints[kSell], reason);
}

// ---- KST ----

CKST::CKST() : CColumnTermLineMA("ADLL", {6, 10, -10}, {}, {9, 12, 18, 24}, "A") {}

bool CKST::Line(int i, double* v) {
    const CKData& k = *m_pKData;
    return KstMaths::Line([&k](int t) { return Price(k, t); }, [this](int m) { return int(m_days[m]); },
                          m_days.GetSize(), i, v);
}

int CKST::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    if (index < 2) return 0;
    EnsureParameters();
    return ZoneCrossSignal(index, GetMaxDays(m_days) + m_ints[kMA], kRangeWindow, 0.2, 0.6, m_ints[kBuy],
                           m_ints[kSell], reason);
}

// Range passes with each class's own line called directly.

// The range passes of the averaged-price lines: the steps of Line, with the window sums held in
// locals for the pass and the price function chosen once.
bool CKST::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    bool any = false;
    const std::vector<int> days = DayCounts(m_days);
    const int* const d = days.data();
    const int count = int(days.size());
    auto day = [d](int m) { return d[m]; };
    auto line = [day, count](const auto& p, int t) __attribute__((always_inline)) {
        double v;
        return KstMaths::Line<true>(p, day, count, t, &v) ? v : std::numeric_limits<double>::quiet_NaN();
    };
    // The column's pass, two bars a step: the divisions, four a bar, are what the line waits on.
    auto columns = [line, day, count](const double* p, int b0, int b1, double* x) {
        auto one = [p, line](int t) { return line([p](int u) { return p[u]; }, t); };
        auto pair = [p, day, count](int t) {
            return KstMaths::LinePair([p](int u) { return _mm_loadu_pd(p + u); }, day, count, t);
        };
        column_term::Fill(one, pair, b0, b1, x + b0);
    };
    if (!days.empty() && ColumnTermLineMA(start, end, min, max, minBar, maxBar, GetMaxDays(m_days), &any, columns))
        return any;
    if (!days.empty() &&
        FreshLineMA(start, end, min, max, minBar, maxBar, GetMaxDays(m_days), &any, [&](const auto& price, int) {
            auto p = price;
            return [p, line](int t) __attribute__((always_inline)) { return line(p, t); };
        }, true))
        return any;
    return LineMAPass(start, end, min, max, minBar, maxBar, [this](int t, double* x) { return CKST::Line(t, x); });
}
