// Range and channel oscillators: REI, DMKI, PCNT, HLC, CDP, ASI and ATR.
#include "analysis/techs_range.h"

#include <algorithm>
#include <cfloat>
#include <cmath>


// ---- REI ----

CREI::CREI() : CSumsLine("DLL", {8, 10, -10}, {}, {}, "(%d)") {}

int CREI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double prev, now;
    if (index < 1 || !Calculate(&prev, index - 1, false) || !Calculate(&now, index, false)) return 0;
    if (prev < -0.6 && now > -0.6) {
        if (reason) *reason = reasonBullTrend;
        return m_ints[kBuy];
    }
    if (prev > 0.6 && now < 0.6) {
        if (reason) *reason = reasonBearTrend;
        return m_ints[kSell];
    }
    return 0;
}

// ---- DMKI ----

CDMKI::CDMKI() : CSumsLine("DLL", {13, 10, -10}, {}, {}, "(%d)") {}

int CDMKI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double now;
    if (!Calculate(&now, index, false)) return 0;
    return LevelSignal(now, 0.3, 0.7, m_ints[kBuy], m_ints[kSell], reasonOversold, reasonOverbought, reason);
}

// ---- PCNT ----

CPCNT::CPCNT() : CChangeLineMA("DLL", {6, 10, -10}, {}, {}, "(%d)") {}

bool CPCNT::Line(int i, double* v) {
    return i >= 1 && PercentChange(Price(*m_pKData, i), Price(*m_pKData, i - 1), v);
}

int CPCNT::GetSignal(int index, int* reason) {
    EnsureParameters();
    return ZoneCrossSignal(index, m_ints[kMA], kRangeWindow, 0.5, 0.5, m_ints[kBuy], m_ints[kSell], reason);
}

// ---- HLC ----

CHLC::CHLC() : CLineMA("DDLL", {12, 6, 10, -10}, {}, {}, "(%d,%d)") {}

bool CHLC::Line(int i, double* v) {
    const int n = m_ints[kDays];
    if (i + 1 < n) return false;
    const RecordBars b{m_pKData->GetData()};
    *v = RunningSum(m_sum, i, n, [b](int t) { return HlcMaths::Term(b, t); }) / n;
    return true;
}

// The 360-bar levels only gate the signal; the cross of the two lines decides it.
int CHLC::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double low, high, now;
    if (!GetRangeLevels(index, reason, m_ints[kDays] + m_ints[kMA], 360, &low, &high, 0.4, 0.6) ||
        !Calculate(&now, nullptr, index, false))
        return 0;
    int r = reasonNone;
    const int c = GetCrossSignal(index, m_ints[kBuy], m_ints[kSell], &r);
    if (r == reasonGoldenCross || r == reasonDeadCross) {
        if (reason) *reason = r;
        return c;
    }
    return 0;
}

// ---- CDP ----

CCDP::CCDP() : CTechLines("", {}, {}, {}, "") {}

// The levels of bar i come from bar i - 1; a bad bar i (a high, low or close not finite) has
// none either.
bool CCDP::Lines(int i, double* v) {
    if (i < 1) return false;
    // Through the const series: a writable bar would count as a change and drop its columns.
    const RecordBars bars{static_cast<const CKData&>(*m_pKData).GetData()};
    const KDATA& now = static_cast<const CKData&>(*m_pKData)[i];
    const double cdp = HlcMaths::Term(bars, i - 1) + BadFields(now.high, now.low, now.close, 0);
    CdpMaths::Lines(cdp, bars.High(i - 1), bars.Low(i - 1), v);
    return true;
}

bool CCDP::Calculate(double* v1, double* v2, double* v3, double* v4, int index, bool) {
    double* out[4] = {v1, v2, v3, v4};
    return CalcBar(index, 4, out, [this](int i, double* v) { return Lines(i, v); });
}

// A range with nothing cached yet, from the high, low and close columns: two bars a vector step,
// each rounded as Lines rounds it. A bar with a field that is not finite, or after one, gets no
// value, as the general pass gives it none.
bool CCDP::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    bool fresh = false;
    if (m_pKData &&
        FreshPass(4, std::max(start, 1), end, min, max, minBar, maxBar, &fresh,
                  [&](int first, int last, double* const* lines) {
                      const CKData& k = *m_pKData;
                      const double* const h = ColumnFor(k, CKData::fieldHigh, first - 1, last);
                      const double* const l = h ? ColumnFor(k, CKData::fieldLow, first - 1, last) : nullptr;
                      const double* const c = l ? ColumnFor(k, CKData::fieldClose, first - 1, last) : nullptr;
                      double* const v0 = lines[0];
                      double* const v1 = lines[1];
                      double* const v2 = lines[2];
                      double* const v3 = lines[3];
                      int i = first;
                      bool broken = false;
                      if (c) {
                          __m128d bad = _mm_setzero_pd();
                          for (; i + 1 <= last; i += 2) {
                              const __m128d hi = _mm_loadu_pd(h + i - 1), lo = _mm_loadu_pd(l + i - 1),
                                            cl = _mm_loadu_pd(c + i - 1);
                              // BadFields of the bars themselves, as Lines adds it.
                              const __m128d all =
                                  _mm_add_pd(_mm_add_pd(_mm_loadu_pd(h + i), _mm_loadu_pd(l + i)), _mm_loadu_pd(c + i));
                              const __m128d cdp = _mm_add_pd(HlcMaths::TermPair(hi, lo, cl), _mm_sub_pd(all, all));
                              __m128d v[4];
                              CdpMaths::LinesPair(cdp, hi, lo, v);
                              _mm_storeu_pd(v0 + i, v[0]);
                              _mm_storeu_pd(v1 + i, v[1]);
                              _mm_storeu_pd(v2 + i, v[2]);
                              _mm_storeu_pd(v3 + i, v[3]);
                              // Single-precision fields: every line is finite when the level is.
                              const __m128d f = _mm_sub_pd(cdp, cdp);
                              bad = _mm_or_pd(bad, _mm_cmpunord_pd(f, f));
                          }
                          broken = _mm_movemask_pd(bad) != 0;
                      }
                      for (; i <= last; ++i) {
                          double v[4];
                          Lines(i, v);
                          v0[i] = v[0], v1[i] = v[1], v2[i] = v[2], v3[i] = v[3];
                          broken |= !AllFinite(v, 4);
                      }
                      return broken;
                  }))
        return fresh;
    return RangePass(4, start, end, min, max, minBar, maxBar, [this](int i, double* v) { return Lines(i, v); });
}

// ---- ASI ----

CASI::CASI() : CCountingSumLine("DLL", {6, 10, -10}, {}, {}, "(%d)") {}

int CASI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double low, high;
    if (!GetRangeLevels(index, reason, m_ints[kDays], kRangeWindow, &low, &high, 0.3, 0.7)) return 0;
    return DivergenceSignal(index, 0, m_ints[kBuy], m_ints[kSell], reason);
}

// ---- ATR ----

CATR::CATR() : CMeanLine("DLL", {14, 10, -10}, {}, {}, "(%d)") {}

// High volatility gives the first level with reason 9, low volatility the second with reason 8.
int CATR::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double low, high, now;
    if (!LevelsAndValue(index, reason, m_ints[kDays], &low, &high, &now)) return 0;
    if (now > high) {
        if (reason) *reason = reasonOversold;
        return m_ints[kHigh];
    }
    if (now < low) {
        if (reason) *reason = reasonOverbought;
        return m_ints[kLow];
    }
    return 0;
}

// The one-bar change through ROC's kernel when nothing of the range is computed yet.
bool CPCNT::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    if (!m_pKData) return LineMAPass(start, end, min, max, minBar, maxBar, [](int, double*) { return false; });
    EnsureParameters();
    return ChangeRange<PriceChange>(1, start, end, min, max, minBar, maxBar);
}

// The weighted prices read once a block into contiguous doubles, each window added afresh in
// vector steps (the running sum of Line gives the same within rounding, and no absurd bar leaves
// rounding behind in these); a range with nothing cached goes through the kernel of a line and
// its average.
namespace {
// out[j] = the mean of c[j - n + 1 .. j] for j < count, from a running sum two bars a step, when
// the terms (c[1 - n] .. c[count - 1]) are above 0 and within a factor 2^20 of each other: the
// terms are exact sums of single-precision prices over 4, so every window sum is exact in any
// order and each mean the same as one added afresh. False (nothing written) otherwise.
bool RunningMeans(const double* c, int count, int n, double* out) {
    const __m128d zero = _mm_setzero_pd();
    __m128d above = _mm_cmpeq_pd(zero, zero), lo = _mm_set1_pd(DBL_MAX), hi = zero;
    int t = 1 - n;
    for (; t + 1 < count; t += 2) {
        const __m128d v = _mm_loadu_pd(c + t);
        above = _mm_and_pd(above, _mm_cmpgt_pd(v, zero));
        lo = _mm_min_pd(lo, v), hi = _mm_max_pd(hi, v);
    }
    double least = std::min(_mm_cvtsd_f64(lo), _mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo)));
    double most = std::max(_mm_cvtsd_f64(hi), _mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi)));
    bool ok = _mm_movemask_pd(above) == 3;
    for (; t < count; ++t) ok = ok && c[t] > 0, least = std::min(least, c[t]), most = std::max(most, c[t]);
    if (!ok || !(most <= least * 0x1p20)) return false;
    double first = 0;
    for (int q = 1 - n; q <= 0; ++q) first += c[q];
    out[0] = first / n;
    const __m128d days = _mm_set1_pd(n);
    __m128d s = _mm_set1_pd(first);
    int j = 1;
    for (; j + 1 < count; j += 2) {
        const __m128d d = _mm_sub_pd(_mm_loadu_pd(c + j), _mm_loadu_pd(c + j - n));
        const __m128d q = StepPair(s, d);
        _mm_storeu_pd(out + j, _mm_div_pd(q, days));
    }
    if (j < count) out[j] = (_mm_cvtsd_f64(s) + (c[j] - c[j - n])) / n;
    return true;
}
}  // namespace

bool CHLC::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    if (!m_pKData) return LineMAPass(start, end, min, max, minBar, maxBar, [](int, double*) { return false; });
    EnsureParameters();
    const int n = m_ints[kDays], m = MaDays();
    const CKData& k = *m_pKData;
    const KDATA* b = k.GetData();
    auto weighted = [b](int t) { return HlcMaths::Term(RecordBars{b}, t); };
    // A block's terms from the columns when they are to be had: the same doubles.
    ColumnBars c;
    const bool columns = ColumnsFor(k, HlcMaths::kFields, std::max(0, start - n - m), std::min(end, k.GetSize() - 1), &c);
    // The weighted prices of the n - 1 bars before the block, then the block's.
    std::vector<double> terms(size_t(n - 1) + kLineBlock);
    int next = -1;  // the bar after the last block
    bool sound = false;  // the last block's means came from positive terms: all finite
    auto means = [&](int b0, int len, double* xs) {
        double* const x = terms.data() + (n - 1);
        if (b0 != next)
            for (int t = b0 - n + 1; t < b0; ++t) x[t - b0] = t >= 0 ? weighted(t) : 0.0;
        if (columns)
            for (int j = 0; j < len; ++j) x[j] = HlcMaths::Term(c, b0 + j);
        else
            for (int j = 0; j < len; ++j) {
                PrefetchBar(b, b0 + j);
                x[j] = weighted(b0 + j);
            }
        next = b0 + len;
        const int k = std::max(0, n - 1 - b0);  // bars before the first whole window have none
        sound = k < len && RunningMeans(x + k, len - k, n, xs + k);
        if (k < len && !sound) {
            if (n == 12)
                change_kernel::Means<12>(x + k, len - k, n, xs + k);
            else
                change_kernel::Means<0>(x + k, len - k, n, xs + k);
        }
        std::copy(terms.begin() + len, terms.begin() + len + (n - 1), terms.begin());
        return k;
    };
    auto block = [&](int b0, int b1, double* xs, unsigned char* got) {
        const int k = means(b0, b1 - b0 + 1, xs);
        for (int j = 0; j < b1 - b0 + 1; ++j) got[j] = j >= k;  // not finite: a bad bar's
    };
    // The bars before the first that can have both lines cache what the walk caches of them.
    const int whole = n + m - 2;
    if (start < whole) LineMABlocks(start, std::min(end, whole - 1), nullptr, nullptr, nullptr, nullptr, block);
    bool any;
    // As ChangeRange: the kernel from the first bar alone.
    if (start <= whole && FreshPass(2, whole, end, min, max, minBar, maxBar, &any,
                  [&](int first, int last, double* const* lines) {
                      next = -1;
                      auto single = [&](int t, double* x) {
                          if (t < n - 1) return false;
                          double s = 0;
                          for (int j = t - n + 1; j <= t; ++j) s += weighted(j);
                          *x = s / n;
                          return bool(std::isfinite(*x));
                      };
                      auto fill = [&](int b0, int len, double* x, unsigned char* has) {
                          means(b0, len, x);
                          bool all = true;
                          if (!sound)
                              for (int j = 0; j < len; ++j) all &= bool(std::isfinite(x[j]));
                          if (!all)
                              for (int j = 0; j < len; ++j) has[j] = std::isfinite(x[j]);
                          return all;
                      };
                      return AveragedKernel(m, first, last, lines, single, fill);
                  }, 0, -1, true))
        return any;
    next = -1;
    return LineMABlocks(start, end, min, max, minBar, maxBar, block);
}
