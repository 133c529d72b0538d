#include "analysis/techs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <emmintrin.h>

#include "analysis/passes/bar_extremes.h"
#include "analysis/passes/window_column.h"
#include "analysis/passes/window_lines.h"
#include "base/text.h"
#include "base/thread.h"
#include "store/database.h"
#include "store/stock.h"

// ---- window sums taken a block at a time ----

namespace {

// The blocks of a pass of CWindowSums as RunWindowSums walks them: the sums of all day counts
// are taken afresh at the first bar where every window is whole, and again every
// CWindowSum::kRefresh bars. A block is stepped on without the per-bar check of
// CWindowSum::Step, which can only fail after a sum shrank below 1/16 of the largest it held
// since it was taken afresh, or went NaN (and a NaN stays): when every sum of the block is above
// 0, its smallest at least 1/16 of its largest and its last not NaN, no check would have failed
// and the block's sums are those of the checked walk. Otherwise the caller walks the block again
// with RunWindowSums, whose walk from the block's first bar is the checked one.
struct SumBlock {
    double low, high;  // the extremes of the block's sums
    double sum;        // at the block's last bar
    bool Held() const { return !std::isnan(sum) && low > 0 && low >= high * (1.0 / 16); }
};

// The first bar of every window of days[0..C-1] whole, from first on.
template <int C>
int WholeFrom(const int* days, int first) {
    int common = first;
    for (int j = 0; j < C; ++j) common = std::max(common, days[j] - 1);
    return common;
}

// The extremes of C window sums of price over the block i..stop (MA's range).
template <int C, class Price>
bool SumExtremes(const Price& price, const KDATA* bars, const int* days, int i, int stop, double* lo, double* hi) {
    double s[C], l[C], h[C];
    for (int j = 0; j < C; ++j) {
        CWindowSum w;
        s[j] = l[j] = h[j] = w.Start(i, days[j], price);
    }
    for (int t = i + 1; t <= stop; ++t) {
        CTechnique::PrefetchBar(bars, t);
        const double in = price(t);
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            s[j] += in - price(t - days[j]);
            l[j] = s[j] < l[j] ? s[j] : l[j];
            h[j] = s[j] > h[j] ? s[j] : h[j];
        }
    }
    for (int j = 0; j < C; ++j)
        if (!SumBlock{l[j], h[j], s[j]}.Held()) return false;
    for (int j = 0; j < C; ++j) lo[j] = l[j], hi[j] = h[j];
    return true;
}

// The extremes of C window sums of price over start..end (each days[j] bars) folded into lo[j]
// and hi[j]: a block of CWindowSum::kRefresh bars at a time without the per-bar check where every
// window is whole and SumExtremes finds none would have failed, else with RunWindowSums.
template <int C, class Price>
void SumRange(const Price& price, const KDATA* bars, const int* days, int start, int end, double* lo, double* hi) {
    auto emit = [&](int, int j, double sum) {
        lo[j] = sum < lo[j] ? sum : lo[j];
        hi[j] = sum > hi[j] ? sum : hi[j];
    };
    auto fetch = [bars](int i) { CTechnique::PrefetchBar(bars, i); };
    const int whole = WholeFrom<C>(days, start);
    if (whole > start) RunWindowSums<C>(price, days, start, std::min(end, whole - 1), emit, fetch);
    for (int i = whole; i <= end; i += CWindowSum::kRefresh) {
        const int stop = std::min(end, i + CWindowSum::kRefresh - 1);
        double l[C], h[C];
        if (!SumExtremes<C>(price, bars, days, i, stop, l, h)) {
            RunWindowSums<C>(price, days, i, stop, emit, fetch);
            continue;
        }
        for (int j = 0; j < C; ++j) emit(i, j, l[j]), emit(i, j, h[j]);
    }
}

// The averages of C window sums of the volume over the block i..stop, written to lines[j][t], with
// the largest finite volume of the block in *top and whether an average was not finite.
// volume(t) gives bar t's volume; bars (null: none) are the records it reads, to be asked ahead.
template <int C, class Volume>
bool VolumeAverages(const Volume& volume, const KDATA* bars, const int* days,
                    double* const* lines, int i, int stop, double* top, bool* broken) {
    double s[C], l[C], h[C];
    double* out[C];
    for (int j = 0; j < C; ++j) {
        CWindowSum w;
        s[j] = l[j] = h[j] = w.Start(i, days[j], volume);
        out[j] = lines[j];
        out[j][i] = MaMaths::Value(s[j], days[j]);
    }
    // Two day counts (the usual 5 and 10) share one division.
    const __m128d pair = _mm_set_pd(days[C > 1 ? 1 : 0], days[0]);
    double most = *top;
    for (int t = i; t <= stop; ++t) {
        if (bars) CTechnique::PrefetchBar(bars, t);
        const double in = volume(t);
        most = in > most && in <= DBL_MAX ? in : most;
        if (t == i) continue;
#pragma GCC unroll 8
        for (int j = 0; j < C; ++j) {
            s[j] += in - volume(t - days[j]);
            l[j] = s[j] < l[j] ? s[j] : l[j];
            h[j] = s[j] > h[j] ? s[j] : h[j];
        }
        if constexpr (C == 2) {
            const __m128d q = MaMaths::Value2(_mm_set_pd(s[1], s[0]), pair);
            _mm_storel_pd(out[0] + t, q);
            _mm_storeh_pd(out[1] + t, q);
        } else {
            for (int j = 0; j < C; ++j) out[j][t] = MaMaths::Value(s[j], days[j]);
        }
    }
    bool bad = false;
    for (int j = 0; j < C; ++j) {
        if (!SumBlock{l[j], h[j], s[j]}.Held()) return false;
        // Sums above 0 and at most the largest, over a day count of at least 1: the averages
        // are finite unless that largest is not.
        bad |= !(h[j] <= DBL_MAX);
    }
    *top = most;
    *broken |= bad;
    return true;
}

// Day count n's walk begun as CMA::Calculate begins it: summed afresh from its first whole window
// on until a bar has a value, written to line and got. False when no bar up to `to` has one.
template <class Price>
bool StartWalk(CWindowSum& w, int n, int from, int to, const Price& price, double* line, unsigned char* got) {
    for (int i = std::max(from, n - 1); n > 0 && i <= to; ++i) {
        const double ma = MaMaths::Value(w.Start(i, n, price), n);
        if (std::isfinite(ma)) {
            line[i] = ma, got[i] = 1;
            return true;
        }
    }
    return false;
}

// The begun walks of day counts ds[0..g-1] (g at most 5) moved on to bar `to` in one pass, once
// each stepped to the bar the furthest stands at; their lines are out[d] and valid[d] from bar first.
template <class Price>
void WalkOn(CWindowSum* walks, const int* ds, int g, int to, const Price& price, double* const* out,
            unsigned char* const* valid, int first) {
    CWindowSum w[5];
    double* line[5];
    unsigned char* got[5];
    int at = -1;
    for (int j = 0; j < g; ++j) {
        w[j] = walks[ds[j]], line[j] = out[ds[j]] - first, got[j] = valid[ds[j]] - first;
        at = std::max(at, w[j].GetBar());
    }
    for (int j = 0; j < g; ++j) window_lines::StepTo<MaMaths>(w[j], j, at, price, {line, got});
    WithSumCount(g, [&](auto c) { WalkWindowLines<MaMaths, decltype(c)::value>(w, to, price, line, got); });
    for (int j = 0; j < g; ++j) walks[ds[j]] = w[j];
}

}  // namespace

// ---- MA ----

CMA::CMA() : CParamTech("TALLLL", {typeSimple, 15, -15, 10, -10}, {}, {5, 10, 20}, "A") {}

void CMA::Clear() {
    CTechnique::Clear();
    for (Run& r : m_runs) r = Run();
}

CMA::Run& CMA::TakeRun(int days, int type) {
    Run& r = m_runs[days & (kRuns - 1)];
    if (r.days != days || r.type != type) {
        r = Run();
        r.days = days;
        r.type = type;
    }
    return r;
}

bool CMA::Calculate(double* v, int index, int days, bool useLast) {
    if (!CheckIndex(index)) return false;
    const CKData& k = *m_pKData;
    auto price = [&k](int t) { return Price(k, t); };
    // A walk in progress: its first bar checked the parameters, and a type of 1 or 2 is valid.
    if (useLast && v && index > 0 && days > 0 && index + 1 >= days) {
        const int type = m_ints[kType];
        if (type == typeExponential) {
            // A broken price has no value, and the average goes on past it.
            const double p = Price(k, index);
            if (!std::isfinite(p)) return false;
            *v = MaMaths::Exponential(p, *v, days);
            return true;
        }
        if (type == typeSimple) {
            Run& r = m_runs[days & (kRuns - 1)];
            if (r.days == days && r.type == typeSimple && r.sum.GetBar() >= 0 && r.sum.GetBar() == index - 1) {
                const double ma = MaMaths::Value(r.sum.Next(price), days);
                if (!std::isfinite(ma)) return false;
                *v = ma;
                return true;
            }
        }
    }
    EnsureParameters();
    if (days <= 0 || index + 1 < days) return false;
    if (m_ints[kType] == typeExponential) {
        if (!std::isfinite(Price(k, index))) return false;
        if (useLast && v && index > 0) {
            *v = MaMaths::Exponential(Price(k, index), *v, days);
            return true;
        }
        // Run from bar 0, or on from the last bar this day count reached: the same steps, each
        // broken price passed over.
        Run& r = TakeRun(days, typeExponential);
        int t = 0;
        double e = Price(k, 0);
        if (r.bar >= 0 && r.bar <= index && r.mark.bar == r.bar && r.mark.Holds(k)) t = r.bar, e = r.value;
        for (++t; t <= index; ++t) {
            const double p = Price(k, t);
            if (!std::isfinite(e)) e = p;
            if (std::isfinite(p)) e = MaMaths::Exponential(p, e, days);
        }
        r.bar = index;
        r.value = e;
        r.mark.Take(k, index);
        if (!std::isfinite(e)) return false;
        if (v) *v = e;
        return true;
    }
    // Summed afresh; a walk that continues from here steps the running sum.
    Run& r = TakeRun(days, typeSimple);
    const double ma = MaMaths::Value(r.sum.Start(index, days, price), days);
    if (!std::isfinite(ma)) return false;
    if (v) *v = ma;
    return true;
}

bool CMA::GetDaysRange(const CSPDWordArray& days, int first, int last, double* const* out,
                       unsigned char* const* valid) {
    if (first > last || !out || !valid || !m_pKData) return CTechnique::GetDaysRange(days, first, last, out, valid);
    EnsureParameters();
    if (m_ints[kType] != typeSimple) return CTechnique::GetDaysRange(days, first, last, out, valid);
    const CKData& k = *m_pKData;
    const int from = std::max(first, 0), to = std::min(last, k.GetSize() - 1);
    const int count = days.GetSize();
    std::vector<CWindowSum>& w = m_walks;
    w.resize(size_t(std::max(count, 1)));
    bool any = false;
    WithPriceColumn(k, from, to, [&](const auto& price) {
        // Each day count as Calculate walks it: summed afresh until a bar has a value, then stepped
        // on; up to five that have begun step on together. The walks flag every bar from their
        // first value to `to`; the flags around them are cleared.
        int group[5], begun = 0;
        for (int d = 0; d < count; ++d) {
            if (!StartWalk(w[size_t(d)], int(days[d]), from, to, price, out[d] - first, valid[d] - first)) {
                std::memset(valid[d], 0, size_t(last - first + 1));
                continue;
            }
            std::memset(valid[d], 0, size_t(w[size_t(d)].GetBar() - first));
            std::memset(valid[d] + (to - first + 1), 0, size_t(last - to));
            any = true;
            group[begun++] = d;
            if (begun == 5) WalkOn(w.data(), group, begun, to, price, out, valid, first), begun = 0;
        }
        if (begun) WalkOn(w.data(), group, begun, to, price, out, valid, first);
    });
    // The runs keep where each walk stands, in the order the day counts come.
    for (int d = 0; d < count; ++d) {
        const int n = int(days[d]);
        if (n <= 0 || std::max(from, n - 1) > to) continue;
        TakeRun(n, typeSimple).sum = w[size_t(d)];
    }
    return any;
}

int CMA::GetSignal(int index, int* reason) {
    EnsureParameters();
    int s = GetMACrossSignal(index, m_days, m_ints[kCrossBuy], m_ints[kCrossSell], reason);
    if (s != 0) return s;
    return GetMAArrangeSignal(index, m_days, m_ints[kTrendBuy], m_ints[kTrendSell], reason);
}

// The lines of every day count in one pass over the bars, with the same steps as Calculate.
bool CMA::GetMinMaxInfo(int start, int end, double* min, double* max, int*, int*) {
    EnsureParameters();
    if (!m_pKData || m_days.GetSize() == 0) return GetMinMaxInfoMA(start, end, min, max, this, m_days);
    start = std::max(start, 0);
    end = std::min(end, m_pKData->GetSize() - 1);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const bool any = m_ints[kType] == typeExponential ? ExponentialRange(start, end, &lo, &hi)
                                                      : SimpleRange(start, end, &lo, &hi);
    // A broken price made a window's average infinite: the bar by bar walk passes over it.
    if (any && (!std::isfinite(lo) || !std::isfinite(hi))) return GetMinMaxInfoMA(start, end, min, max, this, m_days);
    if (!any) lo = hi = 0;
    PutRange(lo, hi, -1, -1, min, max);
    return any;
}

// The exponential averages of every day count over start..end into *lo and *hi; each run is left
// at the last bar, for bars appended later.
bool CMA::ExponentialRange(int start, int end, double* lo, double* hi) {
    const CKData& k = *m_pKData;
    bool any = false;
    for (int d = 0; d < m_days.GetSize(); ++d) {
        const int n = int(m_days[d]);
        int i = std::max(start, n - 1);
        if (i > end) continue;
        double v = 0;
        while (i <= end && !Calculate(&v, i, n, false)) ++i;
        if (i > end) continue;
        for (;;) {
            *lo = std::min(*lo, v);
            *hi = std::max(*hi, v);
            any = true;
            // A broken price has no value and is passed over.
            double p = 0;
            while (++i <= end && !std::isfinite(p = Price(k, i))) {
            }
            if (i > end) break;
            v = MaMaths::Exponential(p, v, n);
        }
        Run& r = TakeRun(n, typeExponential);
        r.bar = end;
        r.value = v;
        r.mark.Take(k, end);
    }
    return any;
}

// The simple averages of every day count over start..end into *lo and *hi: up to five day counts
// at a time share one pass over the bars.
bool CMA::SimpleRange(int start, int end, double* lo, double* hi) {
    const CKData& k = *m_pKData;
    bool any = false;
    for (int d = 0; d < m_days.GetSize(); d += 5) {
        const int count = std::min(5, m_days.GetSize() - d);
        int days[5];
        for (int j = 0; j < count; ++j) days[j] = int(m_days[d + j]);
        // The extremes of each day count's sums, each in its own registers; divided once at the
        // end (a division by the positive day count keeps the order of the sums, so the extreme
        // averages are those of the extreme sums, to the bit).
        double sumLo[5], sumHi[5];
        for (int j = 0; j < 5; ++j) sumLo[j] = std::numeric_limits<double>::infinity(), sumHi[j] = -sumLo[j];
        WithPrices(k, [&](const auto& price) {
            WithSumCount(count, [&](auto c) { SumRange<decltype(c)::value>(price, k.GetData(), days, start, end, sumLo, sumHi); });
        });
        for (int j = 0; j < count; ++j) {
            if (end < std::max(start, days[j] - 1)) continue;  // no window of this count is whole
            any = true;
            const double l = MaMaths::Value(sumLo[j], days[j]), h = MaMaths::Value(sumHi[j], days[j]);
            *lo = l < *lo ? l : *lo;
            *hi = h > *hi ? h : *hi;
        }
    }
    return any;
}

// ---- BBI ----

CBBI::CBBI() : CParamTech("DDDDLL", {3, 6, 12, 24, 10, -10}, {}, {}, "(%d,%d,%d,%d)") {}

void CBBI::Clear() {
    CTechnique::Clear();
    for (CWindowSum& r : m_runs) r.Reset();
}

bool CBBI::Calculate(double* v, int index, bool) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    if (LoadFromCache(index, v)) return true;
    for (int k = kDays1; k <= kDays4; ++k)
        if (index + 1 < m_ints[k]) return false;
    const CKData& series = *m_pKData;
    auto price = [&series](int t) { return Price(series, t); };
    const int days[4] = {m_ints[kDays1], m_ints[kDays2], m_ints[kDays3], m_ints[kDays4]};
    double sums[4];
    for (int k = 0; k < 4; ++k) sums[k] = m_runs[k].At(index, days[k], price);
    double bbi = BbiMaths::Value(sums, days);
    if (!std::isfinite(bbi)) return false;
    StoreComputed(index, &bbi, 1);
    if (v) *v = bbi;
    return true;
}

int CBBI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double lo0, hi0, lo1, hi1, prev, now;
    if (index < 1 || !GetPriceRangeLevels(index, reason, 0, kRangeWindow, &lo1, &hi1, 0.4, 0.6) ||
        !GetPriceRangeLevels(index - 1, reason, 0, kRangeWindow, &lo0, &hi0, 0.4, 0.6) ||
        !Calculate(&prev, index - 1, false) || !Calculate(&now, index, false))
        return 0;
    double close = (*m_pKData)[index].close;
    if (close < lo1 && prev > lo0 && now < lo1) {
        if (reason) *reason = reasonGoldenCross;
        return m_ints[kBuy];
    }
    if (close > hi1 && prev < hi0 && now > hi1) {
        if (reason) *reason = reasonDeadCross;
        return m_ints[kSell];
    }
    return 0;
}

// As GetMinMaxInfo1, in one pass. Nothing of start..end cached yet: the four sums move together (from
// the close column when it is to be had), the line written plainly and marked computed. Otherwise
// cached bars are read and the others step the same running sums as Calculate (a cached bar leaves
// them behind, so the next bar takes them afresh, as Calculate would).
bool CBBI::GetMinMaxInfo(int start, int end, double* min, double* max, int*, int*) {
    double lo = 0, hi = 0;
    bool any = false, broken = false;
    if (m_pKData && start >= 0) {
        EnsureParameters();
        const int days[4] = {m_ints[kDays1], m_ints[kDays2], m_ints[kDays3], m_ints[kDays4]};
        start = std::max(start, *std::max_element(days, days + 4) - 1);
        end = std::min(end, m_pKData->GetSize() - 1);
        const CKData& k = *m_pKData;
        const KDATA* const bars = k.GetData();
        if (start <= end && start > m_nLastStored && OpenLines(1) && m_nCacheStart == 0 && end < CacheEnd()) {
            double* const line = m_pCache[0];
            const double* const column = k.GetPriceMode() != priceOpen && k.GetPriceMode() != priceAverage
                                             ? ColumnFor(k, CKData::fieldClose, start, end)
                                             : nullptr;
            if (!column ||
                !WindowColumnLine<BbiMaths, 4>(column, days, start, end, line, &broken, &lo, &hi, &any)) {
                lo = hi = 0;  // a column pass given up may have begun the range
                WithPrices(k, [&](const auto& price) {
                    WindowSumsLine<BbiMaths, 4>(price, bars, days, start, end, line, &broken, &lo, &hi, &any);
                });
            }
            MarkComputedFinite(0, start, end, broken);
        } else if (start <= end) {
            const int known = m_nLastStored;
            const int cacheEnd = OpenLines(1) ? CacheEnd() : 0;
            auto cached = [&](int i) { return i <= known && i < cacheEnd && IsComputed(0, i); };
            WithPrices(k, [&](const auto& price) {
                WalkWindowSums<BbiMaths, 4>(m_runs, price, bars, days, start, end, cacheEnd, m_pCache[0], cached,
                                            &broken, &lo, &hi, &any);
            });
            MarkComputedFinite(0, start, std::min(end, cacheEnd - 1), broken);
        }
    }
    PutRange(lo, hi, -1, -1, min, max);
    return any;
}

// ---- BOLL ----

CBOLL::CBOLL() : CBandLines("FFDLL", {20, 10, -10}, {2.0, 2.0}) {}

std::string CBOLL::GetNameParams() {
    return StringPrintf("(%d,%g,%g)", m_ints[kDays], m_doubles[kUpWidth], m_doubles[kDownWidth]);
}

int CBOLL::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double up, down;
    if (!Calculate(nullptr, &up, &down, index, false)) return 0;
    double close = (*m_pKData)[index].close;
    if (close < down) {
        if (reason) *reason = reasonSupport;
        return m_ints[kSupport];
    }
    if (close > up) {
        if (reason) *reason = reasonResistance;
        return m_ints[kResistance];
    }
    return 0;
}

// ---- PV ----

CPV::CPV() : CBarLine("", {}) {}

// ---- SAR ----

CSAR::CSAR() : CParamTech("DNFFLL", {4, 1, 10, -10}, {0.02, 0.2}) {}

void CSAR::Clear() {
    CTechnique::Clear();
    m_run = Run();
    m_flags.clear();
}

bool CSAR::SameRunParameters() const {
    return m_ints[kDays] == m_runDays && m_ints[kInitialDirection] == m_runDirection &&
           m_doubles[kStep] == m_runStep && m_doubles[kMaximum] == m_runMaximum;
}

// The run and the flags belong to the parameters they were computed with: other (checked)
// parameters start them again.
void CSAR::TakeRunParameters() {
    if (SameRunParameters()) return;
    EnsureParameters();
    if (SameRunParameters()) return;
    m_run = Run();
    m_flags.clear();
    m_runDays = m_ints[kDays];
    m_runDirection = m_ints[kInitialDirection];
    m_runStep = m_doubles[kStep];
    m_runMaximum = m_doubles[kMaximum];
}

__attribute__((always_inline)) inline CSAR::Run CSAR::Restarted(Run r, int t) const {
    // Through the const series: a writable bar would count as a change and drop its columns.
    const KDATA* bars = static_cast<const CKData*>(m_pKData)->GetData();
    return SarMaths::Restarted(
        Rule(), r, t, [bars](int j) { return double(bars[j].high); }, [bars](int j) { return double(bars[j].low); });
}

void CSAR::Record(const Run& r, bool restarted) {
    m_flags[size_t(r.bar)] = FlagsOf(r, restarted);
    if (std::isfinite(r.sar) && !BadBar(static_cast<const CKData&>(*m_pKData)[r.bar])) StoreComputed(r.bar, &r.sar, 1);
}

// Computes bars up to index from the last computed bar before it (or from the first bar). That
// bar's run is rebuilt from the restart it began with, the same steps as when it was computed.
void CSAR::Resume(int index) {
    const int first = m_runDays - 1;
    int c = index - 1;
    while (c >= first && !(m_flags[size_t(c)] & kComputed)) --c;
    Run r;
    if (c >= first) {
        int s = c;
        while (s > first && !(m_flags[size_t(s)] & kRestart)) --s;
        r = Restarted(Run(), s);
        r.rising = (m_flags[size_t(s)] & kRising) != 0;
        r.sar = r.rising ? r.lowest : r.highest;
        for (int t = s + 1; t <= c; ++t) Advance(r, t);
    }
    for (int t = c + 1; t <= index; ++t) {
        const bool restarted = Advance(r, t);
        Record(r, restarted);
    }
    m_run = r;
}

bool CSAR::Calculate(double* v, int index, bool useLast) {
    if (!CheckIndex(index)) return false;
    // Without useLast the parameters are checked; a walk keeps them while they do not change.
    if (!useLast) EnsureParameters();
    TakeRunParameters();
    if (index + 1 < m_runDays) return false;
    const size_t size = size_t(m_pKData->GetSize());
    if (m_flags.size() != size) SizeFlags(size);  // bars added since keep what is known
    if ((m_flags[size_t(index)] & kComputed) && LoadFromCache(index, v)) return true;
    if (m_run.bar != index) {
        const bool past = index >= CacheEnd();  // a bar the cache cannot hold: appended since
        if (m_run.bar >= 0 && m_run.bar == index - 1 && (!past || RunMarked())) {
            const bool restarted = Advance(m_run, index);
            Record(m_run, restarted);
        } else {
            Resume(index);
        }
        if (past) MarkRun();
    }
    if (!std::isfinite(m_run.sar)) return false;  // restarted over a broken bar
    if (BadBar(static_cast<const CKData&>(*m_pKData)[index])) return false;
    if (v) *v = m_run.sar;
    return true;
}

int CSAR::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double v;
    // The run is read from the stored flags: no clearing, so the remembered intensity stays.
    if (!Calculate(&v, index, false)) return 0;
    const unsigned char f = m_flags[size_t(index)];
    if (!(f & kPending)) return 0;
    if (!(f & kRising)) {
        if (reason) *reason = reasonBullTrend;
        return m_ints[kBuy];
    }
    if (reason) *reason = reasonBearTrend;
    return m_ints[kSell];
}

// As GetMinMaxInfo1, in one pass: cached bars are read, the others continue the run.
bool CSAR::GetMinMaxInfo(int start, int end, double* min, double* max, int*, int*) {
    double lo = 0, hi = 0;
    bool any = false;
    if (m_pKData && start >= 0) {
        EnsureParameters();
        TakeRunParameters();
        const int size = m_pKData->GetSize();
        start = std::max(start, m_runDays - 1);
        end = std::min(end, size - 1);
        if (start <= end) {
            if (m_flags.size() != size_t(size)) SizeFlags(size_t(size));
            const int known = m_nLastStored;
            const int cacheEnd = OpenLines(1) ? CacheEnd() : 0;
            const CKData& series = *m_pKData;  // const: a writable bar would drop its columns
            Pass p{m_run, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), false};
            if (p.run.bar >= 0 && !RunMarked()) p.run = Run();  // rebuilt from the flags instead
            // Nothing cached from start on and every bar in the cache: the run continues bar
            // after bar from the one at start, taking the high and low columns, with Continue's
            // and Restarted's steps and nothing else to ask at each bar.
            const double* const ch = known < start && end < cacheEnd && end > start && size_t(end) < m_flags.HeadSize()
                                         ? ColumnFor(series, CKData::fieldHigh, std::max(0, start - m_runDays), end)
                                         : nullptr;
            const double* const cl = ch ? ColumnFor(series, CKData::fieldLow, std::max(0, start - m_runDays), end) : nullptr;
            const KDATA* const bars = series.GetData();
            double* const line = m_pCache[0];  // the cache starts at bar 0
            RunWalkLine<SarMaths>(
                Rule(), p.run, [bars](int j) { return double(bars[j].high); },
                [bars](int j) { return double(bars[j].low); }, start, cl ? start : end, cacheEnd, line, &p.lo, &p.hi,
                &p.broken,
                [&](int i, double* v) {
                    PrefetchBar(bars, i);
                    if (!(i <= known && i < cacheEnd && (m_flags[size_t(i)] & kComputed) && IsComputed(0, i)))
                        return false;
                    *v = line[i];
                    return true;
                },
                [this](int i, Run& r) {
                    m_run = r;
                    Resume(i);
                    r = m_run;
                },
                [this](int i, const Run& r, bool restarted) { m_flags[size_t(i)] = FlagsOf(r, restarted); });
            if (cl) {
                unsigned char* const head = m_flags.Head();
                RunColumnLine<SarMaths>(Rule(), p.run, ch, cl, start, end, m_pCache[0], &p.lo, &p.hi, &p.broken,
                                        [head](int i, const Run& r, bool restarted) { head[i] = FlagsOf(r, restarted); });
            }
            m_run = p.run;
            MarkRun();
            MarkComputedFinite(0, start, std::min(end, cacheEnd - 1), p.broken);
            any = p.hi >= p.lo;
            if (any) lo = p.lo, hi = p.hi;
        }
    }
    PutRange(lo, hi, -1, -1, min, max);
    return any;
}

// ---- DJ ----

// The Shenzhen default is the Shenzhen component index: the Shanghai code under the Shenzhen
// market names a file that never exists, and Shenzhen stocks got no overlay.
CDJ::CDJ() : CParamTech("SS", {}, {}, {}, "", {"1A0001_1", "399001_0"}) {}

int CDJ::SetOverlayCode(CStDatabase* database, const char* currentCode, int ktype, int exrightMode, int priceMode,
                        bool reload) {
    EnsureParameters();
    // The index stocks are shared by every chart; the remembered code is the last chart's.
    static CriticalSection s_lock;
    static std::string s_lastCode;
    SingleLock lock(&s_lock);
    const std::string code = currentCode ? currentCode : "";
    const bool changed = code != s_lastCode || reload;
    s_lastCode = code;
    CStock& shanghai = GetIndexStock();
    CStock& shenzhen = GetShenzhenIndexStock();
    if (GbkCompareNoCase(shanghai.GetStockCode(), m_strings[kShanghaiCode].c_str()) != 0)
        shanghai.SetStockCode(kMarketShangHai, m_strings[kShanghaiCode].c_str());
    if (GbkCompareNoCase(shenzhen.GetStockCode(), m_strings[kShenzhenCode].c_str()) != 0)
        shenzhen.SetStockCode(kMarketShenZhen, m_strings[kShenzhenCode].c_str());
    int ok = PrepareStockData(database, &shanghai, ktype, exrightMode, priceMode, false, changed);
    ok &= PrepareStockData(database, &shenzhen, ktype, exrightMode, priceMode, false, changed);
    return ok;
}

// ---- MACD ----

CMACD::CMACD() : CParamTech("DDDLLLL", {12, 26, 9, 15, -15, 10, -10}, {}, {}, "(%d,%d,%d)") {}

CMACD::CMACD(const char* layout, std::initializer_list<int> ints, const char* caption)
    : CParamTech(layout, ints, {}, {}, caption) {}

int CMACD::WarmUpBars() {
    EnsureParameters();
    // The signal average decays as well: leaving it out starts DEA at 0 too close to the bar.
    const double ks = double(m_ints[kShort] - 1) / (m_ints[kShort] + 1);
    const double kl = double(m_ints[kLong] - 1) / (m_ints[kLong] + 1);
    const double kg = double(m_ints[kSignal] - 1) / (m_ints[kSignal] + 1);
    double ps = ks, pl = kl, pg = kg;
    int j = 1;
    while (!(ps < 0.001 && pl < 0.001 && pg < 0.001)) {
        ps *= ks, pl *= kl, pg *= kg;
        ++j;
    }
    return j;
}

void CMACD::Clear() {
    CParamTech::Clear();
    m_tail.mark.Reset();
    m_tail.lines.clear();
}

int CMACD::WarmUpStart(int index) { return std::max(0, index - (WarmUpBars() - 1)); }

void CMACD::SetFactors() {
    if (m_factorDays[0] == m_ints[kShort] && m_factorDays[1] == m_ints[kLong] && m_factorDays[2] == m_ints[kSignal])
        return;
    for (int k = 0; k < 3; ++k) {
        const int n = m_ints[kShort + k];
        m_fNew[k] = 2.0 / (n + 1);
        m_fOld[k] = (n - 1.0) / (n + 1);
        m_factorDays[k] = n;
    }
    m_nMinBars = std::max(m_factorDays[0], std::max(m_factorDays[1], m_factorDays[2]));
}

void CMACD::Step(int index, double* v) const {
    const double p = SourceAt(index);
    if (!std::isfinite(p)) return;
    MacdMaths::Step(Weights(), p, v[0], v[1], v[2], v[3]);
}

bool CMACD::Calculate(double* v1, double* v2, double* v3, double* v4, int index, bool useLast) {
    if (!CheckIndex(index)) return false;
    const bool continued = useLast && v1 && v2 && v4 && index > 0;
    // A walk that continues with the day counts of its weights was checked at its first bar.
    if (!continued || m_factorDays[0] != m_ints[kShort] || m_factorDays[1] != m_ints[kLong] ||
        m_factorDays[2] != m_ints[kSignal]) {
        EnsureParameters();
        SetFactors();
    }
    if (index + 1 < m_nMinBars) return false;
    if (LoadFromCache(index, v1, v2, v3, v4)) return true;
    if (!std::isfinite(SourceAt(index))) return false;
    double v[4];
    if (continued) {
        v[0] = *v1, v[1] = *v2, v[2] = 0, v[3] = *v4;
        Step(index, v);
    } else if (index >= CacheEnd() && TailLoad(index, v)) {
    } else if (m_tail.mark.bar >= 0 && m_tail.mark.bar < index && index >= CacheEnd() && TailHolds()) {
        for (int k = 0; k < 4; ++k) v[k] = m_tail.v[k];
        const int cacheEnd = CacheEnd();
        for (int t = m_tail.mark.bar + 1; t <= index; ++t) {
            Step(t, v);
            if (t >= cacheEnd) TailStore(t, v[0], v[1], v[2], v[3]);
        }
        KeepTail(index, v);
    } else {
        const int n = WarmUpStart(index);
        v[0] = v[1] = SeedAt(n, index), v[2] = v[3] = 0;
        for (int t = n; t <= index; ++t) Step(t, v);
    }
    StoreComputed(index, v, 4);
    GiveLines(v, v1, v2, v3, v4);
    return true;
}

bool CMACD::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    ema_chain::Pass p{{0, 0, 0, 0}, 0, 0, -1, -1, false};
    EnsureParameters();
    SetFactors();
    const bool ranged = min || max || minBar || maxBar;  // filling the cache alone takes no range
    if (m_pKData && start >= 0) {
        end = std::min(end, m_pKData->GetSize() - 1);
        int i = start;
        bool any = false;
        // The first bar that computes, then every later one continued from it (as with useLast).
        for (; i <= end && !any; ++i) {
            if (!LoadComputed(i, p.v, 4) && !Calculate(&p.v[0], &p.v[1], &p.v[2], &p.v[3], i, false)) continue;
            any = true;
            p.lo = p.hi = p.v[2];
            p.loBar = p.hiBar = i;
            MacdMaths::TakeRange(p.v[2], p.v[3], i, &p.lo, &p.hi, &p.loBar, &p.hiBar);
        }
        if (i <= end) ChainBars(p, i, end, ranged);
        // The lines of the last bar, for bars appended later.
        if (any && end >= 0 && AllFinite(p.v, 4)) KeepTail(end, p.v);
    }
    double lo = p.lo, hi = p.hi;
    WidenMACD(&lo, &hi);
    if (min) *min = lo;
    if (max) *max = hi;
    if (minBar) *minBar = p.loBar;
    if (maxBar) *maxBar = p.hiBar;
    return true;
}

// Bars i..end: while nothing further is cached and no range is asked, the fresh pass; then the
// walk. Lines of bars past the cache go to the tail.
void CMACD::ChainBars(ema_chain::Pass& p, int i, int end, bool ranged) {
    const int from = i, known = m_nLastStored;
    const int cacheEnd = OpenLines(4) ? CacheEnd() : 0;
    const CKData& k = *m_pKData;
    // The source's column when it is to be had: the same doubles, read 8 bytes a bar instead of
    // from 52-byte records.
    const int field = SourceField();
    const double* const column = field >= 0 ? ColumnFor(k, field, i, end) : nullptr;
    const KDATA* bars = column ? nullptr : k.GetData();
    auto past = [this](int t, double es, double el, double dif, double dea) { TailStore(t, es, el, dif, dea); };
    const ema_chain::Out<decltype(past)> out{{m_pCache[0], m_pCache[1], m_pCache[2], m_pCache[3]}, cacheEnd, past};
    auto cached = [&](int t) {
        return t <= known && t < cacheEnd && IsComputed(0, t) && IsComputed(1, t) && IsComputed(2, t) &&
               IsComputed(3, t);
    };
    auto pass = [&](const auto& price) {
        if (i > known && !ranged) i = ema_chain::Fresh<MacdMaths>(price, bars, Weights(), out, p, i, end);
        ema_chain::Walk<MacdMaths>(price, bars, Weights(), out, p, i, end, cached);
    };
    if (column)
        pass([column](int t) { return column[t]; });
    else
        WithSource(pass);
    for (int l = 0; l < 4; ++l) MarkComputedFinite(l, from, std::min(end, cacheEnd - 1), p.broken);
}

int CMACD::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    if (!CheckIndex(index)) return 0;
    EnsureParameters();
    // Fill the whole series once; later calls find the bar cached and skip the walk. Bars added
    // after the first store have no cache entry, and a walk for them would store nothing.
    if ((m_nCacheLength <= 0 || index < CacheEnd()) && (!GetCached(3, index, nullptr) || !GetCached(4, index, nullptr)))
        PrepareCache(0, -1, false);
    const int minBars = std::max(m_ints[kShort], std::max(m_ints[kLong], m_ints[kSignal]));
    double low, high, dif, dea;
    if (!GetRangeLevels(index, reason, minBars, kRangeWindow, &low, &high, 0.309, 0.682)) return 0;
    if (!Calculate(nullptr, nullptr, &dif, &dea, index, false)) return 0;
    int s = 0, r = reasonNone;
    if (IsBottomDivergence(index, 3, 4))
        s = m_ints[kDivBuy], r = reasonBottomDivergence;
    else if (IsTopDivergence(index, 3, 4))
        s = m_ints[kDivSell], r = reasonTopDivergence;
    else if (dif < low && dea < low)
        s = m_ints[kCrossBuy], r = reasonGoldenCross;
    else if (dif > high && dea > high)
        s = m_ints[kCrossSell], r = reasonDeadCross;
    if (reason) *reason = r;
    return s;
}

// ---- MIKE ----

CMIKE::CMIKE() : CParamTech("D", {12}, {}, {}, "%d") {}

void CMIKE::Clear() {
    CTechnique::Clear();
    m_levels.Drop();
}

bool CMIKE::Calculate(double* wr, double* mr, double* sr, double* ws, double* ms, double* ss, int index) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    const int n = m_ints[MikeMaths::kDays];
    if (index + 1 < 2 * n) return false;
    double levels[MikeMaths::kLines];
    bool has;
    if (!m_levels.Load(index, n, levels, &has)) {
        const KDATA* const bars = m_pKData->GetData();
        // Bars are mostly asked in order (a pane, a walk): the record ahead is asked for.
        PrefetchBar(bars, index);
        has = HalvesExtremesLines<MikeMaths>(bars, index, n, levels);
    }
    if (!has) return false;
    double* const out[MikeMaths::kLines] = {wr, mr, sr, ws, ms, ss};
    for (int j = 0; j < MikeMaths::kLines; ++j)
        if (out[j]) *out[j] = levels[j];
    return true;
}

bool CMIKE::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    const int n = m_ints[MikeMaths::kDays];
    double lo = 0, hi = 0;
    int loBar = -1, hiBar = -1;
    bool any = false;
    if (m_pKData && start >= 0) {
        end = std::min(end, m_pKData->GetSize() - 1);
        start = std::max(start, 2 * n - 1);
        if (start <= end) {
            m_levels.Fill(m_pKData->GetData(), n, start, end);
            // Filling the lines alone (PrepareCache) takes no range.
            any = m_levels.Range(start, end, min || max || minBar || maxBar, &lo, &hi, &loBar, &hiBar);
        }
    }
    PutRange(lo, hi, loBar, hiBar, min, max, minBar, maxBar);
    return any;
}

// ---- PSY ----

CPSY::CPSY() : CParamTech("DLL", {12, 10, -10}, {}, {}, "(%d)") {}

namespace {
// A bar's term of PSY's count: 1 for a rise, plus kPsyBad when either price is not finite (a bad
// bar: no value while it is in the window). Whole numbers: the count moves without drift.
constexpr int kPsyBad = 1 << 16;
inline int PsyTerm(double now, double before) {
    return PsyMaths::Rose(now, before) + (now - now == 0 && before - before == 0 ? 0 : kPsyBad);
}

// PSY's line over first..last (first >= n) into line, and the count of rises in the window ending
// at last into *count; returns the last bar whose price is not finite (-1 none): a bar has no value
// while that bar is before its window's prices (bars i - n..i). The rises and falls follow no
// pattern: each count's value is looked up (PsyMaths::Value of every count, worked out once, and
// no value past them), not branched to. Without pairing of scalar steps (SLP): paired, the loop
// took half as long again.
template <class Price>
__attribute__((optimize("no-tree-slp-vectorize"))) int PsyLine(const Price& price, int n, int first, int last,
                                                               double* line, int* count) {
    std::vector<double> value(size_t(n) + 2, std::numeric_limits<double>::quiet_NaN());
    for (int c = 0; c <= n; ++c) value[size_t(c)] = PsyMaths::Value(c, n);
    auto rose = [&price](int t) { return PsyMaths::Rose(price(t), price(t - 1)); };
    int rises = 0, bad = -1;
    for (int t = first - n; t <= first; ++t) {
        const double p = price(t);
        if (t > first - n) rises += rose(t);
        if (!(p - p == 0)) bad = t;
    }
    line[first] = value[size_t(bad < first - n ? rises : n + 1)];
    for (int i = first + 1; i <= last; ++i) {
        const double p = price(i);
        rises += rose(i) - rose(i - n);
        bad = p - p == 0 ? bad : i;
        line[i] = value[size_t(bad < i - n ? rises : n + 1)];
    }
    *count = rises;
    return bad;
}
}  // namespace

void CPSY::Clear() {
    CTechnique::Clear();
    m_nRunBar = -1;
}

bool CPSY::Calculate(double* v, int index, bool) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    const int n = m_ints[kDays];
    if (index < n) return false;
    if (LoadFromCache(index, v)) return true;
    const CKData& k = *m_pKData;
    auto rose = [&k](int t) { return PsyTerm(Price(k, t), Price(k, t - 1)); };
    // The count moves with the window: a whole number, so it never drifts.
    if (m_nRunBar >= 0 && m_nRunDays == n && m_nRunBar == index - 1) {
        m_nRunCount += rose(index) - rose(index - n);
    } else if (!(m_nRunBar == index && m_nRunDays == n)) {
        m_nRunCount = 0;
        for (int t = index - n + 1; t <= index; ++t) m_nRunCount += rose(t);
    }
    m_nRunBar = index;
    m_nRunDays = n;
    if (m_nRunCount >= kPsyBad) return false;
    double psy = PsyMaths::Value(m_nRunCount, n);
    StoreComputed(index, &psy, 1);
    if (v) *v = psy;
    return true;
}

int CPSY::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double prev, now;
    if (index < 1 || !Calculate(&prev, index - 1, false) || !Calculate(&now, index, false)) return 0;
    if (now < 30 && now >= prev) {
        if (reason) *reason = reasonOversold;
        return m_ints[kBuy];
    }
    if (now > 70 && now <= prev) {
        if (reason) *reason = reasonOverbought;
        return m_ints[kSell];
    }
    return 0;
}

bool CPSY::GetMinMaxInfo(int start, int end, double* min, double* max, int*, int*) {
    EnsureParameters();
    const int n = m_ints[kDays];
    if (m_pKData && start >= 0 && start > m_nLastStored && n >= 1) {
        // Nothing of the range is cached yet: one pass moving the count, the line written plainly.
        end = std::min(end, m_pKData->GetSize() - 1);
        const int first = std::max(start, n);
        if (first <= end && OpenLines(1) && m_nCacheStart == 0 && end < CacheEnd()) {
            double* const line = m_pCache[0];
            bool broken = false;
            WithPriceColumn(*m_pKData, first, end, [&](const auto& price) {
                const int bad = PsyLine(price, n, first, end, line, &m_nRunCount);
                broken = bad >= 0;
                // As PsyTerm counts it, for the bars that go on from it.
                if (bad >= end - n) {
                    m_nRunCount = 0;
                    for (int t = end - n + 1; t <= end; ++t) m_nRunCount += PsyTerm(price(t), price(t - 1));
                }
            });
            m_nRunBar = end;
            m_nRunDays = n;
            MarkComputedFinite(0, first, end, broken);
            start = end + 1;
        }
    }
    if (m_pKData && start >= 0)
        for (int i = start; i <= end && i < m_pKData->GetSize(); ++i) Calculate(nullptr, i, false);
    if (min) *min = 0;
    if (max) *max = 100;
    return true;
}

// ---- VOLUME ----

CVOLUME::CVOLUME() : CParamTech("ALLLL", {15, -15, 10, -10}, {}, {5, 10}, "A") {}

void CVOLUME::Clear() {
    CTechnique::Clear();
    for (CWindowSum& r : m_runs) r.Reset();
}

bool CVOLUME::Calculate(double* v, int index, int days, bool useLast) {
    if (!CheckIndex(index)) return false;
    // Only the given day count enters the sums; a walk was checked at its first bar.
    if (!useLast) EnsureParameters();
    if (days <= 0 || index + 1 < days) return false;
    // Each day count has its own cache line, so two counts never read each other's values.
    const int line = DayCacheLine(m_days, days);
    if (line >= 0 && HasEntry(line, index)) {
        if (v) *v = m_pCache[line][index - m_nCacheStart];
        return true;
    }
    const KDATA* bars = m_pKData->GetData();
    const double ma = MaMaths::Value(RunFor(days).At(index, days, [bars](int t) { return double(bars[t].volume); }), days);
    if (!std::isfinite(ma)) return false;
    if (line >= 0) StoreLine(line, index, ma);
    if (v) *v = ma;
    return true;
}

bool CVOLUME::GetDaysRange(const CSPDWordArray& days, int first, int last, double* const* out,
                           unsigned char* const* valid) {
    if (first > last || !out || !valid || !m_pKData) return CTechnique::GetDaysRange(days, first, last, out, valid);
    EnsureParameters();
    const int from = std::max(first, 0), to = std::min(last, m_pKData->GetSize() - 1);
    bool any = false;
    for (int d = 0; d < days.GetSize(); ++d) {
        std::memset(valid[d], 0, size_t(last - first + 1));
        const int n = int(days[d]);
        // The bars whose entry the cache holds, as one stretch: Calculate would read them there.
        int copyFirst = to + 1, copyLast = to;
        const int line = DayCacheLine(m_days, n);
        if (line >= 0 && m_pCache[line] && m_nCacheLength > 0) {
            copyFirst = std::max({from, m_nRangeFirst[line] + m_nCacheStart, m_nCacheStart});
            copyLast = std::min({to, m_nLastStored, m_nRangeLast[line] + m_nCacheStart, CacheEnd() - 1});
        }
        bool have = false;
        for (int i = from; i <= to; ++i) {
            if (i == copyFirst && copyFirst <= copyLast) {
                const int count = copyLast - copyFirst + 1;
                std::memcpy(out[d] + (i - first), m_pCache[line] + (i - m_nCacheStart), sizeof(double) * size_t(count));
                std::memset(valid[d] + (i - first), 1, size_t(count));
                have = true;
                i = copyLast;
                continue;
            }
            double v;
            if (!Calculate(&v, i, n, have)) continue;
            out[d][i - first] = v;
            valid[d][i - first] = 1;
            have = true;
        }
        any = any || have;
    }
    return any;
}

int CVOLUME::GetSignal(int index, int* reason) {
    EnsureParameters();
    int r = reasonNone;
    int s = GetMAArrangeSignal(index, m_days, m_ints[kTrendBuy], m_ints[kTrendSell], &r);
    // A trend against a new price extreme turns into a divergence (compared with the user's
    // trend levels, so changed levels still work).
    if (s != 0 && s == m_ints[kTrendBuy] && r == reasonBullTrend &&
        m_pKData->IsNewHigh(index, false, kDivergenceWindow)) {
        s = m_ints[kDivBuy];
        r = reasonBottomDivergence;
    } else if (s != 0 && s == m_ints[kTrendSell] && r == reasonBearTrend &&
               m_pKData->IsNewHigh(index, true, kDivergenceWindow)) {
        s = m_ints[kDivSell];
        r = reasonTopDivergence;
    }
    if (reason) *reason = r;
    return s;
}

// The largest volume and every cached day-count line over the range, in one pass.
bool CVOLUME::GetMinMaxInfo(int start, int end, double* min, double* max, int*, int*) {
    if (!m_pKData || start < 0 || end < start || start >= m_pKData->GetSize()) return false;
    end = std::min(end, m_pKData->GetSize() - 1);
    if (min) *min = 0;
    EnsureParameters();
    const CKData& k = *m_pKData;
    // The series' volume column when it has one (or the range is most of it), else the records.
    if (const double* column = ColumnFor(k, CKData::fieldVolume, start, end))
        return VolumeRange([column](int t) { return column[t]; }, nullptr, start, end, max);
    const KDATA* bars = k.GetData();
    return VolumeRange([bars](int t) { return double(bars[t].volume); }, bars, start, end, max);
}

template <class Volume>
bool CVOLUME::VolumeRange(const Volume& volume, const KDATA* bars, int start, int end, double* max) {
    // The lines that have a cache line (the first five distinct day counts).
    int days[kLines], line[kLines], count = 0;
    double* values[kLines];
    const int cacheEnd = OpenLines(0) ? CacheEnd() : 0;
    for (int d = 0; d < m_days.GetSize() && d < kLines; ++d) {
        if (DayCacheLine(m_days, int(m_days[d])) != d || !UseLine(d)) continue;
        days[count] = int(m_days[d]);
        values[count] = m_pCache[d];
        line[count] = d;
        ++count;
    }
    const int known = m_nLastStored;
    const int last = std::min(end, cacheEnd - 1);
    double top = 0;
    bool broken = false;  // a value was not finite: that bar has none
    auto emit = [&](int i, int j, double sum) {
        if (i > known || !IsComputed(line[j], i)) {
            const double ma = MaMaths::Value(sum, days[j]);
            broken |= !std::isfinite(ma);
            values[j][i] = ma;
        }
    };
    auto done = [&](int i) {
        if (bars) PrefetchBar(bars, i);
        const double x = volume(i);
        if (x > top && std::isfinite(x)) top = x;
    };
    const bool fresh = start > known;  // no bar of the range cached yet
    if (!WithSumCount(count, [&](auto c) {
            constexpr int C = decltype(c)::value;
            if (!fresh) return RunWindowSums<C>(volume, days, start, last, emit, done);
            const int whole = WholeFrom<C>(days, start);
            if (whole > start) RunWindowSums<C>(volume, days, start, std::min(last, whole - 1), emit, done);
            for (int i = whole; i <= last; i += CWindowSum::kRefresh) {
                const int stop = std::min(last, i + CWindowSum::kRefresh - 1);
                if (!VolumeAverages<C>(volume, bars, days, values, i, stop, &top, &broken))
                    RunWindowSums<C>(volume, days, i, stop, emit, done);
            }
        }))
        for (int i = start; i <= last; ++i) done(i);
    for (int i = std::max(start, last + 1); i <= end; ++i) done(i);
    for (int j = 0; j < count; ++j) MarkComputedFinite(line[j], std::max(start, days[j] - 1), last, broken);
    if (max) *max = std::max(top + 1, 3.0);
    return true;
}

// ---- price bars ----

bool CKLine::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    if (!m_pKData) return false;
    const int size = m_pKData->GetSize();
    if (start < 0 || start >= size || end < start || end >= size) return false;
    double lo, hi;
    int loBar, hiBar;
    if (!BarExtremes<KLineMaths>(RecordBars{m_pKData->GetData()}, start, end, &lo, &hi, &loBar, &hiBar)) return false;
    KLineMaths::Widen(&lo, &hi);
    if (min) *min = lo;
    if (max) *max = hi;
    if (minBar) *minBar = loBar;
    if (maxBar) *maxBar = hiBar;
    return true;
}
