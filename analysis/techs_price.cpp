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

namespace {
// The ARBR terms of one bar, a = [high - open, open - low] and z = [high - pc, pc - low] at
// least 0 (pc the close before, in lane 1 of that bar's lc), from the bar's four prices in one
// load; lc is set to [low, close].
inline void ARBRTerms(const KDATA& bar, __m128d prev, __m128d* lc, __m128d* a, __m128d* z) {
    const __m128 q = _mm_loadu_ps(&bar.open);  // open, high, low, close are adjacent
    const __m128d oh = _mm_cvtps_pd(q);
    *lc = _mm_cvtps_pd(_mm_movehl_ps(q, q));
    // As Lines adds them: [(o + l) - (o + l), (h + pc) - (h + pc)].
    const __m128d sum = _mm_add_pd(oh, _mm_shuffle_pd(*lc, prev, 2));
    *a = _mm_add_pd(_mm_sub_pd(_mm_shuffle_pd(oh, oh, 1), _mm_unpacklo_pd(oh, *lc)), _mm_sub_pd(sum, sum));
    *z = _mm_max_pd(_mm_setzero_pd(), _mm_sub_pd(_mm_unpackhi_pd(oh, prev), _mm_shuffle_pd(prev, *lc, 1)));
}
// |s0| + |s2| + |s1| + |s3| in that order, the magnitude both passes watch.
inline double ARBRMagnitude(__m128d a, __m128d z) {
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d m = _mm_add_pd(_mm_andnot_pd(sign, a), _mm_andnot_pd(sign, z));
    return _mm_cvtsd_f64(_mm_add_sd(m, _mm_unpackhi_pd(m, m)));
}

// AR and BR of bars first..last (first >= n, none of them cached yet) with the four sums stepped
// as GetMinMaxInfo's general pass steps them, two to a register, each bar's terms kept in a ring
// so that the bar leaving the window is not read again; the two lines written two bars at a time
// (the two bars' quotients in one division). Returns whether a bar got no value.
template <bool Stream>
bool ARBRPass(const KDATA* b, int n, int first, int last, double* ar, double* br) {
    // Per window bar, oldest at slot: a, z. Plain doubles read and written unaligned: a vector
    // of __m128d is not 16-byte aligned everywhere (32-bit Windows heaps give 8).
    std::vector<double> ring(size_t(n) * 4);
    __m128d sa = _mm_setzero_pd(), sz = sa, lc = sa;  // [s0, s1], [s2, s3], the last bar's [low, close]
    double peak = 0;
    int moves = 1024, slot = 0;  // the first bar takes its sums afresh
    auto afresh = [&](int i) __attribute__((noinline)) {
        __m128d prev = _mm_set_pd(b[i - n].close, b[i - n].low);
        sa = sz = _mm_setzero_pd();
        for (int j = i - n + 1, k = 0; j <= i; ++j, k += 4) {
            __m128d a, z;
            ARBRTerms(b[j], prev, &prev, &a, &z);
            _mm_storeu_pd(&ring[size_t(k)], a);
            _mm_storeu_pd(&ring[size_t(k) + 2], z);
            sa = _mm_add_pd(sa, a);
            sz = _mm_add_pd(sz, z);
        }
        lc = prev;
        peak = ARBRMagnitude(sa, sz);
        moves = 0;
        slot = 0;
    };
    auto step = [&](int i) __attribute__((always_inline)) {
        bool fresh = moves >= 1024;
        if (!fresh) {
            __m128d a, z;
            ARBRTerms(b[i], lc, &lc, &a, &z);
            double* out = &ring[size_t(slot) * 4];
            sa = _mm_add_pd(_mm_sub_pd(sa, _mm_loadu_pd(out)), a);
            sz = _mm_add_pd(_mm_sub_pd(sz, _mm_loadu_pd(out + 2)), z);
            _mm_storeu_pd(out, a);
            _mm_storeu_pd(out + 2, z);
            slot = slot + 1 == n ? 0 : slot + 1;
            ++moves;
            const double m = ARBRMagnitude(sa, sz);
            peak = std::max(peak, m);
            fresh = !(m * 16 >= peak);  // true also for a NaN
        }
        if (__builtin_expect(fresh, 0)) afresh(i);
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    bool broken = false;
    auto single = [&](int i) {
        step(i);
        const double s0 = _mm_cvtsd_f64(sa), s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(sa, sa));
        const double s2 = _mm_cvtsd_f64(sz), s3 = _mm_cvtsd_f64(_mm_unpackhi_pd(sz, sz));
        if (!ArbrMaths::Value(s0, s1, s2, s3, &ar[i], &br[i])) {
            ar[i] = br[i] = none;
            broken = true;
            return;
        }
        broken |= !std::isfinite(ar[i]) || !std::isfinite(br[i]);
    };
    int i = first;
    if (Stream && !PairAligned(ar + i) && i <= last) single(i++);
    const __m128d hundred = _mm_set1_pd(100), floor = _mm_set1_pd(0.0001), nan = _mm_set1_pd(none);
    __m128d bad = _mm_setzero_pd();  // lanes that got no value or a value not finite
    for (; i + 1 <= last; i += 2) {
        __builtin_prefetch(b + i + 16);
        step(i);
        const __m128d a0 = sa, z0 = sz;
        step(i + 1);
        const __m128d den1 = _mm_unpackhi_pd(a0, sa), den3 = _mm_unpackhi_pd(z0, sz);
        const __m128d none2 = _mm_or_pd(_mm_cmplt_pd(den1, floor), _mm_cmplt_pd(den3, floor));
        __m128d a = _mm_div_pd(_mm_mul_pd(_mm_unpacklo_pd(a0, sa), hundred), den1);
        __m128d r = _mm_div_pd(_mm_mul_pd(_mm_unpacklo_pd(z0, sz), hundred), den3);
        a = _mm_or_pd(_mm_and_pd(none2, nan), _mm_andnot_pd(none2, a));
        r = _mm_or_pd(_mm_and_pd(none2, nan), _mm_andnot_pd(none2, r));
        // x - x is NaN exactly when x is not finite.
        bad = _mm_or_pd(bad, _mm_cmpunord_pd(_mm_sub_pd(a, a), _mm_sub_pd(r, r)));
        if (Stream) {
            _mm_stream_pd(ar + i, a);
            _mm_stream_pd(br + i, r);
        } else {
            _mm_storeu_pd(ar + i, a);
            _mm_storeu_pd(br + i, r);
        }
    }
    broken |= _mm_movemask_pd(bad) != 0;
    for (; i <= last; ++i) single(i);
    if (Stream) StreamDone();
    return broken;
}
}  // namespace

// The four sums stepped in locals as the base's window sums step them: added afresh when the
// window begins, every 1024 moves, and when their magnitudes shrank below 1/16 of their peak or
// are not finite.
bool CARBR::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    const int n = m_ints[kDays];
    const KDATA* const b = m_pKData ? m_pKData->GetData() : nullptr;
    bool any = false;
    if (b && n >= 1 &&
        FreshPass(2, std::max(start, n), end, min, max, minBar, maxBar, &any,
                  [&](int first, int last, double* const* lines) {
                      return StreamLines(lines, 2, first, last - first + 1)
                                 ? ARBRPass<true>(b, n, first, last, lines[0], lines[1])
                                 : ARBRPass<false>(b, n, first, last, lines[0], lines[1]);
                  }))
        return any;
    int at = -1, moves = 0;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, peak = 0;
    auto add = [b](int t, double sign, double& a0, double& a1, double& a2, double& a3) {
        double x[4];
        ArbrMaths::Term(RecordBars{b}, t, x);
        a0 += sign * x[0], a1 += sign * x[1], a2 += sign * x[2], a3 += sign * x[3];
    };
    auto magnitude = [&] { return (std::fabs(s0) + std::fabs(s2)) + (std::fabs(s1) + std::fabs(s3)); };
    return RangePass(2, start, end, min, max, minBar, maxBar, [&](int i, double* v) {
        if (i + 1 < n + 1) return false;
        bool fresh = true;
        if (at == i - 1 && at >= 0 && moves < 1024) {
            add(i - n, -1.0, s0, s1, s2, s3);
            add(i, 1.0, s0, s1, s2, s3);
            ++moves;
            const double a = magnitude();
            peak = std::max(peak, a);
            fresh = !(a * 16 >= peak);
        }
        if (fresh) {
            s0 = s1 = s2 = s3 = 0;
            for (int j = i - n + 1; j <= i; ++j) add(j, 1.0, s0, s1, s2, s3);
            peak = magnitude();
            moves = 0;
        }
        at = i;
        return ArbrMaths::Value(s0, s1, s2, s3, &v[0], &v[1]);
    });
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
    const double three = price(i) + price(i - 1) + price(i - 2);
    const double six = three + price(i - 3) + price(i - 4) + price(i - 5);
    return three / 3 - six / 6;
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
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(bars) + (uintptr_t(i) + 16) * sizeof(KDATA)));
}

// The line of bars first..last (from bar 5 on), none of them cached yet, as Bias36 gives it, with
// the last five prices kept in registers; two bars at a time, so that their four divisions take
// two instructions. Returns whether a bar got no finite value.
template <bool Stream, class Price>
bool Bias36Pass(const Price& prices, const KDATA* bars, int i, int last, double* line) {
    const Price price = prices;  // a local the stores cannot reach
    double p1 = price(i - 1), p2 = price(i - 2), p3 = price(i - 3), p4 = price(i - 4), p5 = price(i - 5);
    double check = 0;  // stays 0 while every value is finite
    auto one = [&](int t) __attribute__((always_inline)) {
        const double p0 = price(t);
        // Bias36's sums, in its order.
        const double three = p0 + p1 + p2;
        const double v = three / 3 - (three + p3 + p4 + p5) / 6;
        line[t] = v;
        check += v - v;
        p5 = p4, p4 = p3, p3 = p2, p2 = p1, p1 = p0;
    };
    if (Stream && !PairAligned(line + i) && i <= last) one(i++);
#if defined(__SSE2__)
    const __m128d by3 = _mm_set1_pd(3), by6 = _mm_set1_pd(6);
    __m128d checks = _mm_setzero_pd();
    for (; i + 1 <= last; i += 2) {
        Ahead(bars, i);
        const double q0 = price(i), q1 = price(i + 1);
        const double ta = q0 + p1 + p2, sa = ta + p3 + p4 + p5;
        const double tb = q1 + q0 + p1, sb = tb + p2 + p3 + p4;
        const __m128d v = _mm_sub_pd(_mm_div_pd(_mm_set_pd(tb, ta), by3), _mm_div_pd(_mm_set_pd(sb, sa), by6));
        if (Stream)
            _mm_stream_pd(line + i, v);
        else
            _mm_storeu_pd(line + i, v);
        checks = _mm_add_pd(checks, _mm_sub_pd(v, v));
        p5 = p3, p4 = p2, p3 = p1, p2 = q0, p1 = q1;
    }
    check += _mm_cvtsd_f64(checks) + _mm_cvtsd_f64(_mm_unpackhi_pd(checks, checks));
    if (Stream) StreamDone();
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
    return WithPrices(*m_pKData, [&](const auto& price) {
        bool any = false;
        const KDATA* const bars = m_pKData->GetData();
        // Bars before 5 have no value: a pass from bar 5 on leaves them uncomputed.
        if (FreshPass(1, std::max(start, 5), end, min, max, minBar, maxBar, &any, [&](int first, int last, double* const* lines) {
                return StreamLines(lines, 1, first, last - first + 1)
                           ? Bias36Pass<true>(price, bars, first, last, lines[0])
                           : Bias36Pass<false>(price, bars, first, last, lines[0]);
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

CKST::CKST() : CPassLineMA("ADLL", {6, 10, -10}, {}, {9, 12, 18, 24}, "A") {}

bool CKST::Line(int i, double* v) {
    const CKData& k = *m_pKData;
    const double now = Price(k, i);
    double sum = 0, weights = 0;
    for (int m = 0; m < m_days.GetSize(); ++m) {
        const int d = int(m_days[m]);
        if (i < d) return false;
        const double then = Price(k, i - d);
        if (AtMost(now, 0) || AtMost(then, 0)) return false;  // a bad price gives a bad value
        sum += (m + 1) * ((now - then) * 100 / then);
        weights += m + 1;
    }
    if (weights <= 0) return false;
    *v = sum / weights;
    return true;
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
    std::vector<int> days;
    for (int m = 0; m < m_days.GetSize(); ++m) days.push_back(int(m_days[m]));
    if (!days.empty() &&
        FreshLineMA(start, end, min, max, minBar, maxBar, GetMaxDays(m_days), &any, [&](const auto& price, int) {
            const int* const d = days.data();
            const int count = int(days.size());
            auto p = price;
            return [p, d, count](int t) __attribute__((always_inline)) {
                // Line's steps.
                const double now = p(t);
                double sum = 0, weights = 0;
                for (int m = 0; m < count; ++m) {
                    const double then = p(t - d[m]);
                    if (!(now > 0) || !(then > 0)) return std::numeric_limits<double>::quiet_NaN();
                    sum += (m + 1) * ((now - then) * 100 / then);
                    weights += m + 1;
                }
                return sum / weights;
            };
        }, true))
        return any;
    return LineMAPass(start, end, min, max, minBar, maxBar, [this](int t, double* x) { return CKST::Line(t, x); });
}
