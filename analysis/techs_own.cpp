// Own signal indicators (FXKP, JPBD, DKNL and JPTD; HDLY is with KDJ in techs_momentum), relative
// turnover (HSL), DPER and the cycle oscillators CYO and DCYO.
#include "analysis/techs_own.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "analysis/passes/pairs.h"
#include "base/timestamp.h"
#include "store/database.h"
#include "store/stock.h"

// ---- CYO, DCYO ----

CCYO::CCYO() : CColumnTermLineMA("ADLL", {6, 10, -10}, {}, {9, 12, 18, 24}, "A") {}

double CCYO::Cyo(int i) const {
    const CKData& k = *m_pKData;
    return CyoMaths::Value([&k](int t) { return Price(k, t); }, [this](int m) { return int(m_days[m]); },
                           m_days.GetSize(), i);
}

bool CCYO::Line(int i, double* v) {
    if (i < GetMaxDays(m_days)) return false;
    *v = Cyo(i);
    return true;
}

int CCYO::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    if (index < 2) return 0;
    EnsureParameters();
    return ZoneCrossSignal(index, GetMaxDays(m_days) + m_ints[kMA], kRangeWindow, 0.2, 0.6, m_ints[kBuy],
                           m_ints[kSell], reason);
}

CDCYO::CDCYO() : CCYO() {}

bool CDCYO::Line(int i, double* v) {
    const int m = m_ints[DcyoMaths::kDays];
    if (i - m + 1 < GetMaxDays(m_days)) return false;
    *v = RecentValue<DcyoMaths>([this](int t) { return Cyo(t); }, i, m);
    return true;
}

int CDCYO::GetSignal(int index, int* reason) {
    EnsureParameters();
    return ZoneCrossSignal(index, GetMaxDays(m_days) + m_ints[kMA], kRangeWindow, 0.45, 0.55, m_ints[kBuy],
                           m_ints[kSell], reason);
}

// ---- HSL ----

CHSL::CHSL() : CTechLines("DDLL", {30, 6, 10, -10}, {}, {}, "(%d,%d)") {}

void CHSL::SetIndexKData(const CKData* series) {
    m_pIndexKData = series;
    Clear();
}

const CKData* CHSL::IndexSeries() const {
    return m_pIndexKData ? m_pIndexKData : &GetIndexStock().GetKData(m_pKData->GetKType());
}

double CHSL::CirculatingShares(double t) {
    if (t >= -3000) return 585000000.0 * (1 + 0.08 * t / 365);
    return (1 - (-t - 3000) / 2000) * 200342465.75342467;
}

// A stock that has no turnover of its own (no code, or not an A or B share) gets 1. A bar whose
// volume is not finite (a bad bar) has no value.
bool CHSL::Value(int i, const CKData* index, double* v) {
    const KDATA& bar = (*m_pKData)[i];
    if (!std::isfinite(bar.volume)) return false;
    double turnover;
    if (!m_stockinfo.GetStockCode()[0] || !m_stockinfo.GetRatioChangeHand(&turnover, bar.volume)) {
        *v = 1;
        return true;
    }
    // Dates rise through both series: the bar after the last one found is tried first.
    const int size = index->GetSize();
    int at = -1;
    if (m_nIndexHint >= 0 && m_nIndexHint < size && (*index)[m_nIndexHint].date == bar.date)
        at = m_nIndexHint;
    else if (m_nIndexHint + 1 < size && m_nIndexHint + 1 >= 0 && (*index)[m_nIndexHint + 1].date == bar.date)
        at = m_nIndexHint + 1;
    else
        at = index->GetIndexByDate(bar.date);
    if (at < 0) return false;
    m_nIndexHint = at;
    const KDATA& x = (*index)[at];
    // The base day's time is the same for every bar: taken once.
    static const int64_t base = [] {
        CTimeStamp t;
        return t.FromDate(20040519) ? int64_t(t.GetTime()) : int64_t(-1);
    }();
    double s = 585000000.0;
    CTimeStamp day;
    if (day.FromDate(BarDateToDay(bar.date, m_pKData->GetKType())) && base >= 0)
        s = CirculatingShares(double(int64_t(day.GetTime()) - base) / 86400);
    const double value = s * (double(x.open) + x.high + x.low + x.close) / 4;
    const double indexTurnover = double(x.amount) * 100 / value;
    if (!(indexTurnover > 0.000001)) return false;
    *v = turnover / indexTurnover;
    return true;
}

bool CHSL::Calculate(double* v1, int index, bool) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    double x;
    if (!GetCached(1, index, &x)) {
        if (!Value(index, IndexSeries(), &x)) return false;
        StoreLine(0, index, x);
    }
    if (v1) *v1 = x;
    return true;
}

// The average of the HSL of the days bars ending at i; every one of them must have a value.
bool CHSL::Average(int i, int days, double* v) {
    if (days < 1 || i + 1 < days) return false;
    const int line = days == m_ints[kDays] ? 1 : days == m_ints[kMA] ? 2 : -1;
    if (line > 0 && GetCached(line + 1, i, v)) return true;
    const CKData* index = IndexSeries();
    double sum = 0;
    for (int t = i; t > i - days; --t) {
        double x;
        if (!GetCached(1, t, &x)) {
            if (!Value(t, index, &x)) return false;
            StoreLine(0, t, x);
        }
        sum += x;
    }
    *v = sum / days;
    if (line > 0) StoreLine(line, i, *v);
    return true;
}

bool CHSL::Calculate(double* v, int index, int days, bool) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    double x;
    if (!Average(index, days, &x)) return false;
    if (v) *v = x;
    return true;
}

// The range pass's frame: its bars (from the first the averages reach, the range start..end),
// the cache as it stands, and the range taken so far.
struct CHSL::Scan {
    const CKData* index;
    int start, end, from;
    int known;  // nothing later can be cached yet
    int base, cacheEnd;
    double lo = 0, hi = 0;
    bool any = false;

    void Take(double x) {
        if (!any || x < lo) lo = x;
        if (!any || x > hi) hi = x;
        any = true;
    }
};

bool CHSL::Held(const Scan& s, int k, int i) const { return i >= s.base && i < s.cacheEnd && m_pCache[k]; }

// Over the HSL and its averages of both day counts: the HSL of the range (and of the bars before
// it that the averages reach) first, then the averages from those values.
bool CHSL::GetMinMaxInfo(int start, int end, double* min, double* max, int*, int*) {
    EnsureParameters();
    Scan s{};
    if (m_pKData && start >= 0 && start < m_pKData->GetSize()) {
        s.start = start;
        s.end = end = std::min(end, m_pKData->GetSize() - 1);
        s.index = IndexSeries();
        const int days[2] = {m_ints[kDays], m_ints[kMA]};
        s.from = std::max(0, start - std::max(days[0], days[1]) + 1);
        s.known = m_nLastStored;
        // The lines are written plainly and marked computed run by run.
        s.cacheEnd = OpenLines(1) ? CacheEnd() : 0;
        s.base = m_nCacheStart;
        ScanValues(s);
        int line[2];
        for (int d = 0; d < 2; ++d) {
            line[d] = d == 0 || days[1] != days[0] ? 1 + d : 1;
            if (s.cacheEnd > 0) UseLine(line[d]);
        }
        RunMarks marks[2] = {{*this, line[0]}, {*this, line[1]}};
        CWindowSum runs[2];
        for (int d = 0; d < 2; ++d)
            if (days[d] >= 1) ScanAverage(s, days[d], line[d], runs[d], marks[d]);
    }
    PutRange(s.lo, s.hi, -1, -1, min, max);
    return s.any;
}

namespace {
// The HSL of a bar of a stock without a turnover of its own: 1, anything else (NaN) for a bad bar
// (a volume that is not finite), from the volume column when there is one.
inline double OwnlessValue(const double* volume, const KDATA* bars, int i) {
    return 1 + (volume ? volume[i] - volume[i] : double(bars[i].volume) - bars[i].volume);
}
}  // namespace

// The HSL of bars from..end into m_value (0 for none), the bars without one up to each bar in
// m_missing; cached where the cache holds the bar, read from it where it is computed. Those of
// start..end are taken into the range.
void CHSL::ScanValues(Scan& s) {
    // Kept between passes, so a long pane allocates once.
    std::vector<double>& value = m_value;
    std::vector<int>& missing = m_missing;  // bars without a value up to each bar
    value.resize(size_t(s.end - s.from + 1));
    missing.resize(value.size() + 1);
    missing[0] = 0;
    const int from = s.from, base = s.base;
    RunMarks marks(*this, 0);
    // Without a code of its own every bar's value is 1 (as Value gives it), a bad bar's none.
    const bool own = m_stockinfo.GetStockCode()[0] != 0;
    // Through the const series: a writable bar would count as a change and drop its columns.
    const CKData& series = *m_pKData;
    const double* const volume = own ? nullptr : ColumnFor(series, CKData::fieldVolume, from, s.end);
    const KDATA* const bars = series.GetData();
    if (!own && from > s.known && from >= base && s.end < s.cacheEnd && m_pCache[0]) {
        OneEach(s, volume, bars, marks);
        return;
    }
    for (int i = from; i <= s.end; ++i) {
        double x;
        missing[size_t(i - from + 1)] = missing[size_t(i - from)] + 1;
        const bool in = Held(s, 0, i);
        if (in && i <= s.known && IsComputed(0, i - base)) {
            x = m_pCache[0][i - base];
        } else if (!own) {
            x = OwnlessValue(volume, bars, i);
            if (__builtin_expect(!(x == 1), 0)) {  // a bad bar
                value[size_t(i - from)] = 0;
                continue;
            }
            if (in) m_pCache[0][i - base] = x;
        } else {
            if (!Value(i, s.index, &x)) {
                value[size_t(i - from)] = 0;
                continue;
            }
            if (in) m_pCache[0][i - base] = x;
        }
        if (in) marks.Add(i);
        value[size_t(i - from)] = x;
        --missing[size_t(i - from + 1)];
        if (i >= s.start) s.Take(x);
    }
}

// ScanValues over bars none of which is cached yet, of a stock without a turnover of its own: 1
// a bar, none for a bad bar, in one pass that writes the cache, the values and the counts
// together.
void CHSL::OneEach(Scan& s, const double* volume, const KDATA* bars, RunMarks& marks) {
    const int from = s.from;
    double* const cache = m_pCache[0] + (from - s.base);  // from bar from, as the values
    double* const value = m_value.data();
    int* const missing = m_missing.data() + 1;  // missing[at]: bars without one up to bar from + at
    int none = 0;
    for (int at = 0; at <= s.end - from; ++at) {
        const int i = from + at;
        const double x = OwnlessValue(volume, bars, i);
        if (__builtin_expect(x == 1, 1)) {
            cache[at] = x;
            value[at] = x;
            marks.Add(i);
            if (i >= s.start) s.Take(x);
        } else {
            value[at] = 0;  // a bad bar
            ++none;
        }
        missing[at] = none;
    }
}

// The average over n of the values, line k, over the range into s. It steps its running sum on
// while its windows are whole (turnovers are not negative); a window with a bar missing is
// skipped, and the next whole one starts afresh.
void CHSL::ScanAverage(Scan& s, int n, int k, CWindowSum& run, RunMarks& marks) {
    const int from = s.from, base = s.base, end = s.end;
    const std::vector<int>& missing = m_missing;
    const double* values = m_value.data();
    auto term = [values](int t) { return values[t]; };
    // The first bar whose window lies within the values.
    const int first = std::max(s.start, from + n - 1);
    if (first > end) return;
    if (s.start > s.known && first >= base && end < s.cacheEnd && m_pCache[k] &&
        missing[size_t(end - from + 1)] == missing[size_t(first - n + 1 - from)]) {
        // Nothing of the range cached and every window whole: the sums walked a block at a time,
        // the same as stepping them bar by bar.
        double* const out = m_pCache[k] + (first - base);  // from bar first
        out[0] = run.Start(first - from, n, term) / n;
        s.Take(out[0]);
        run.Walk(end - from, term, [&](int at, int count, const double* sums, bool) {
            double* const to = out + (at + from - first);
            for (int c = 0; c < count; ++c) {
                to[c] = sums[c] / n;
                s.Take(to[c]);
            }
        });
        marks.AddRun(first, end);
        return;
    }
    for (int i = s.start; i <= end; ++i) {
        const int at = i - from;
        const bool in = Held(s, k, i);
        if (in && i <= s.known && IsComputed(k, i - base)) {
            s.Take(m_pCache[k][i - base]);
            continue;
        }
        // Every one of the n bars needs a value.
        if (i + 1 < n || at - n + 1 < 0 || missing[size_t(at + 1)] != missing[size_t(at + 1 - n)]) continue;
        const double sum = run.At(at, n, term);
        if (in) {
            m_pCache[k][i - base] = sum / n;
            marks.Add(i);
        }
        s.Take(sum / n);
    }
}

// ---- DPER ----

CDPER::CDPER() : CLineMA("DDDLL", {30, 6, 12, 10, -10}, {}, {}, "(%d,%d,%d)") {}

// Price of bar j less the average of the 2 x detrend prices before it.
double CDPER::Detrended(int j) {
    const CKData& k = *m_pKData;
    const int d = 2 * m_ints[kDetrend];
    return DperMaths::Detrended(
        Price(k, j), Sums(m_sums, j - 1, d, [&k](int t, double sign, double* out) { out[0] += sign * Price(k, t); })[0], d);
}

// The earliest bar compared, i - count, needs the 2 x detrend bars before it: no value before
// count + 2 x detrend.
bool CDPER::Line(int i, double* v) {
    const int count = m_ints[kCount];
    if (i < count + 2 * m_ints[kDetrend]) return false;
    const int len = count + 1;
    if (!(m_detrendedEpoch == m_epoch && int(m_detrended.size()) == len && m_at == i - 1 && m_at >= 0)) {
        m_detrended.assign(size_t(len), 0.0);
        for (int j = i - count; j < i; ++j) m_detrended[size_t(j % len)] = Detrended(j);
    }
    const double now = Detrended(i);
    m_detrended[size_t(i % len)] = now;
    m_at = i;
    m_detrendedEpoch = m_epoch;
    // The ring holds bars i - count .. i (bar i's own entry is never below itself). Counted
    // without branches: which bars lie below comes in no pattern a branch could learn.
    *v = DperMaths::Percent(rank_line::CountBelow(m_detrended.data(), len, now), count);
    return true;
}

bool CDPER::GetMinMaxInfo(int start, int end, double* min, double* max, int*, int*) {
    EnsureParameters();
    // From a start before the first bar with a line (which the average's window reaches back to
    // at most), over bars none of which is cached: the line a block at a time, each bar's as
    // Line steps it, under the average's block pass.
    const int first = m_ints[kCount] + 2 * m_ints[kDetrend];
    if (start <= first && first >= CDPER::MaDays() - 1 && start > m_nLastStored) {
        const int count = m_ints[kCount], len = count + 1, d = 2 * m_ints[kDetrend];
        const CKData& k = *m_pKData;
        // With the close column, the blocks' detrended prices in vector steps.
        const double* const column = k.GetPriceMode() != priceOpen && k.GetPriceMode() != priceAverage
                                         ? ColumnFor(k, CKData::fieldClose, start, end)
                                         : nullptr;
        m_blockEnd = -1;
        LineMABlocks(start, end, nullptr, nullptr, nullptr, nullptr, [&](int b0, int b1, double* xs, unsigned char* got) {
            if (column && rank_line::ColumnBlock<DperMaths>(column, count, d, b0, b1, kLineBlock, xs, got, m_block,
                                                            &m_blockEnd))
                return;
            const KDATA* const bars = m_pKData->GetData();
            WithPrices(*m_pKData, [&](const auto& price) {
                auto term = [&price](int t, double sign, double* out) __attribute__((always_inline)) {
                    out[0] += sign * price(t);
                };
                int slot = -1;  // bar i's place in the ring, i % len, stepped on
                for (int i = b0; i <= b1; ++i) {
                    PrefetchBar(bars, i);
                    double* const x = &xs[i - b0];
                    if (!(m_at == i - 1 && m_at >= 0 && slot >= 0)) {
                        // Where Line collects its ring afresh (or the block begins): Line itself.
                        got[i - b0] = CDPER::Line(i, x);
                        slot = m_at == i ? i % len : -1;
                        continue;
                    }
                    // Line's steps, one bar on: Detrended(i) into the ring, the bars below it counted.
                    slot = slot + 1 == len ? 0 : slot + 1;
                    const double now = DperMaths::Detrended(price(i), Sums(m_sums, i - 1, d, term)[0], d);
                    double* const ring = m_detrended.data();
                    ring[slot] = now;
                    m_at = i;
                    *x = DperMaths::Percent(rank_line::CountBelow(ring, len, now), count);
                    got[i - b0] = 1;  // not finite: a bad bar's
                }
            });
        });
        if (min) *min = 0;
        if (max) *max = 100;
        return true;
    }
    return FixedRange(2, start, end, min, max, 0, 100, [this](int i, double* v) {
        return BothWith(i, v, CDPER::MaDays(),
                        [this](int t, double* x) { return CDPER::Line(t, x); });
    });
}

int CDPER::GetSignal(int index, int* reason) {
    EnsureParameters();
    return ZoneCrossSignal(index, m_ints[kCount] + 2 * m_ints[kDetrend] + m_ints[kMA], kRangeWindow, 0.15, 0.7,
                           m_ints[kBuy], m_ints[kSell], reason);
}

// ---- FXKP, JPBD, DKNL, JPTD ----

CSelfMACD::CSelfMACD(const char* layout, std::initializer_list<int> ints, const char* caption)
    : CStepMACD(layout, ints, caption, sourcePrice) {}
namespace {
// The averages' steps of CMACD's pass over bars from..last with every source value p(t), the
// four lines written two bars at a time; a source value that is not finite is passed over and
// written into the four lines (no value there). v holds the lines of bar from - 1 and gets those
// of the last bar that had a value. Returns whether a bar had none.
// With Stop, line 5 (lines[4]) gets each bar's low (lows(t)) x 0.95 in the same pass (no value,
// NaN, where the MACD lines have none). bars: the records the source or the lows read, asked for
// ahead here; null when both read columns. A function of its own: inlined into the pass's many
// instances, the averages were kept in memory between bars, at twice the time. Without pairing
// of scalar steps (SLP): it packed the averages into pairs for the stores and took the next bar's
// from there, a shuffle on every step's chain (a fifth of the time). The lines go through the
// caches, as CMACD's own pass writes them: past them, the stores cost more than they saved.
template <bool Stop, class Source, class Lows>
__attribute__((noinline, optimize("no-tree-slp-vectorize"))) bool StepMACDPass(
    const Source& sources, const Lows& lows, const KDATA* bars, const MacdMaths::Weights& weights, int i, int last,
    double* const* lines, double* v) {
    const Source source = sources;  // locals the stores cannot reach
    const Lows low = lows;
    const MacdMaths::Weights w = weights;
    double es = v[0], el = v[1], dif = v[2], dea = v[3];
    double* const l0 = lines[0];
    double* const l1 = lines[1];
    double* const l2 = lines[2];
    double* const l3 = lines[3];
    double* const l4 = Stop ? lines[4] : nullptr;
    bool bad = false, stopBad = false;
    // The lines of bar t into x.
    auto bar = [&](int t, double* x) __attribute__((always_inline)) {
        const double p = source(t);
        if (__builtin_expect(!std::isfinite(p), 0)) {
            x[0] = x[1] = x[2] = x[3] = x[4] = p;
            bad = true;
            return;
        }
        MacdMaths::Step(w, p, es, el, dif, dea);
        x[0] = es, x[1] = el, x[2] = dif, x[3] = dea;
        if (Stop) {
            x[4] = low(t) * 0.95;
            stopBad |= !(x[4] - x[4] == 0);  // not finite
        }
    };
    double a[5], b[5];
    auto one = [&](int t) {
        bar(t, a);
        l0[t] = a[0], l1[t] = a[1], l2[t] = a[2], l3[t] = a[3];
        if (Stop) l4[t] = a[4];
    };
    for (; i + 1 <= last; i += 2) {
        if (bars) __builtin_prefetch(bars + i + 16);
        bar(i, a);
        bar(i + 1, b);
        PutPair(l0 + i, a[0], b[0]);
        PutPair(l1 + i, a[1], b[1]);
        PutPair(l2 + i, a[2], b[2]);
        PutPair(l3 + i, a[3], b[3]);
        if (Stop) PutPair(l4 + i, a[4], b[4]);
    }
    if (i <= last) one(i);
    v[0] = es, v[1] = el, v[2] = dif, v[3] = dea;
    return bad || stopBad;
}
}  // namespace

// Filling the cache alone over bars none of which is cached yet: the first bar that computes as
// CMACD's pass finds it, then StepMACDPass over the rest.
// Every other request is CMACD's pass.
bool CSelfMACD::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    if (min || max || minBar || maxBar || !StepPass(start, end, false, nullptr))
        return CMACD::GetMinMaxInfo(start, end, min, max, minBar, maxBar);
    return true;
}

bool CSelfMACD::StepPass(int start, int end, bool stop, int* stepped) {
    if (!m_pKData || start < 0 || start <= m_nLastStored) return false;
    EnsureParameters();
    SetFactors();
    end = std::min(end, m_pKData->GetSize() - 1);
    if (!OpenLines(4) || m_nCacheStart != 0 || end >= CacheEnd()) return false;
    // With a stop line a bar whose low is not finite has no value: the pass starts fresh after
    // it, as a walk does.
    const bool low = stop;
    stop = stop && UseLine(4);
    if (stepped) *stepped = end + 1;
    double v[4] = {0, 0, 0, 0};
    int i = start;
    // Through the const series: a writable bar would count as a change and drop its columns.
    const KDATA* const records = static_cast<const CKData&>(*m_pKData).GetData();
    auto computes = [&](int t) {
        return (!low || std::isfinite(records[t].low * 0.95)) && CMACD::Calculate(&v[0], &v[1], &v[2], &v[3], t, false);
    };
    while (i <= end && !computes(i)) ++i;
    if (i > end) return true;  // no bar computes
    const int from = i + 1;
    if (from <= end) {
        double* const lines[5] = {m_pCache[0], m_pCache[1], m_pCache[2], m_pCache[3], stop ? m_pCache[4] : nullptr};
        const CKData& k = *m_pKData;
        // The prices, and the lows of the stop line, from the series' columns when they are to be
        // had: the same doubles as the records give.
        const int field = SourceField();
        const int withStop[] = {field, CKData::fieldLow}, alone[] = {field};
        ColumnBars c;
        const bool column =
            field >= 0 && (stop ? ColumnsFor(k, withStop, from, end, &c) : ColumnsFor(k, alone, from, end, &c));
        const double* const sources = column ? c.c[field] : nullptr;
        const double* const lowColumn = c.c[CKData::fieldLow];
        const KDATA* const bars = column ? nullptr : k.GetData();
        const MacdMaths::Weights w = Weights();
        auto pass = [&](const auto& source, const auto& lows) {
            return stop ? StepMACDPass<true>(source, lows, bars, w, from, end, lines, v)
                        : StepMACDPass<false>(source, lows, bars, w, from, end, lines, v);
        };
        const bool broken =
            column ? pass([sources](int t) { return sources[t]; }, [lowColumn](int t) { return lowColumn[t]; })
                   : WithSource([&](const auto& source) {
                         return pass(source, [records](int t) { return double(records[t].low); });
                     });
        for (int l = 0; l < (stop ? 5 : 4); ++l) MarkComputedFinite(l, from, end, broken);
        if (stop && stepped) *stepped = from;
    }
    // The lines of the last bar, for bars appended later.
    if (AllFinite(v, 4)) KeepTail(end, v);
    return true;
}

CSelfTechnique1::CSelfTechnique1() : CSelfMACD("dddllll", {5, 62, 9, 15, -15, 10, -10}, "(绿色持币，黄色持股)") {}
CSelfTechnique2::CSelfTechnique2() : CSelfMACD("dddllll", {5, 42, 9, 15, -15, 10, -10}, "（黄色格线区域为持股）") {}
CSelfTechnique3::CSelfTechnique3() : CSelfMACD("dddllll", {5, 22, 9, 15, -15, 10, -10}, "(红色代表多方，绿色代表空方)") {}
CSelfTechnique4::CSelfTechnique4() : CSelfMACD("dddllll", {5, 62, 9, 15, -15, 10, -10}, "(红色代表多方，绿色代表空方)") {}

bool CSelfTechnique1::Calculate(double* v1, double* v2, double* v3, double* v4, double* v5, int index,
                                bool useLast) {
    if (!CheckIndex(index)) return false;
    const double stop = (*m_pKData)[index].low * 0.95;
    if (!std::isfinite(stop)) {
        // No value, but the averages step over the bar's good price as the passes do: a walk
        // goes on from the lines left in v1..v4.
        CStepMACD::Calculate(v1, v2, v3, v4, index, useLast);
        return false;
    }
    if (!CStepMACD::Calculate(v1, v2, v3, v4, index, useLast)) return false;
    StoreStop(index, stop);
    if (v5) *v5 = stop;
    return true;
}

int CSelfTechnique1::GetSignal(int, int* reason) {
    if (reason) *reason = reasonNone;
    return 0;
}

// The four lines filled as MACD fills them; the range is that of the stop line alone.
bool CSelfTechnique1::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    // A fresh pass writes the stop line of the bars it steps itself: from `stepped` on.
    int stepped = std::numeric_limits<int>::max();
    if (!StepPass(start, end, true, &stepped)) {
        stepped = std::numeric_limits<int>::max();
        CMACD::GetMinMaxInfo(start, end, nullptr, nullptr, nullptr, nullptr);
    }
    double lo = 0, hi = 0;
    int loBar = -1, hiBar = -1;
    bool any = false;
    if (m_pKData && start >= 0) {
        end = std::min(end, m_pKData->GetSize() - 1);
        const int walked = std::min(end, stepped - 1);  // the bars the pass left to this walk
        // The stop line beside every bar whose MACD is cached, written plainly and marked
        // computed run by run.
        double* const stops = UseLine(4) ? m_pCache[4] : nullptr;
        const int first = m_nCacheStart;
        int run = -1;
        auto mark = [&](int last) {
            if (run >= 0) MarkComputed(4, run - first, last - first);
            run = -1;
        };
        const KDATA* bars = m_pKData->GetData();
        for (int i = start; i <= walked; ++i) {
            if (!GetCached(4, i, nullptr)) {
                mark(i - 1);
                continue;
            }
            const double stop = bars[i].low * 0.95;
            if (!std::isfinite(stop)) {
                mark(i - 1);
                continue;
            }
            if (stops) {
                stops[i - first] = stop;
                if (run < 0) run = i;
            }
            if (!any || stop < lo) lo = stop, loBar = i;
            if (!any || stop > hi) hi = stop, hiBar = i;
            any = true;
        }
        mark(walked);
        // The stepped bars' stops, as the walk would take them (no value: NaN).
        const bool ranged = min || max || minBar || maxBar;
        for (int i = std::max(start, walked + 1); i <= end; ++i) {
            const double stop = stops[i - first];
            if (!std::isfinite(stop)) continue;
            if (!ranged) {
                any = true;
                break;
            }
            if (!any || stop < lo) lo = stop, loBar = i;
            if (!any || stop > hi) hi = stop, hiBar = i;
            any = true;
        }
    }
    WidenMACD(&lo, &hi);
    if (min) *min = lo;
    if (max) *max = hi;
    if (minBar) *minBar = loBar;
    if (maxBar) *maxBar = hiBar;
    return any;
}

// Range passes with each class's own line called directly.
namespace {
// Cyo with the price function p and the day counts d[0..count-1].
template <class Price>
inline __attribute__((always_inline)) double CyoOf(const Price& p, const int* d, int count, int t) {
    return CyoMaths::Value(p, [d](int m) { return d[m]; }, count, t);
}
// Cyo of bar t and the pair of bars t and t + 1 from the close column p.
inline auto CyoTerm(const double* p, const int* d, int count) {
    return [p, d, count](int t) __attribute__((always_inline)) { return CyoOf([p](int u) { return p[u]; }, d, count, t); };
}
inline auto CyoPair(const double* p, const int* d, int count) {
    return [p, d, count](int t) __attribute__((always_inline)) {
        return CyoMaths::ValuePair([p](int u) { return _mm_loadu_pd(p + u); }, [d](int m) { return d[m]; }, count, t);
    };
}
}  // namespace

bool CCYO::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    bool any = false;
    const std::vector<int> days = DayCounts(m_days);
    const int* const d = days.data();
    const int count = int(days.size());
    if (!days.empty() && ColumnTermLineMA(start, end, min, max, minBar, maxBar, GetMaxDays(m_days), &any,
                                          [d, count](const double* p, int b0, int b1, double* x) {
                                              column_term::Fill(CyoTerm(p, d, count), CyoPair(p, d, count), b0, b1,
                                                                x + b0);
                                          }))
        return any;
    if (!days.empty() &&
        FreshLineMA(start, end, min, max, minBar, maxBar, GetMaxDays(m_days), &any, [&](const auto& price, int) {
            const int* const d = days.data();
            const int count = int(days.size());
            auto p = price;
            return [p, d, count](int t) __attribute__((always_inline)) { return CyoOf(p, d, count, t); };
        }))
        return any;
    return LineMAPass(start, end, min, max, minBar, maxBar, [this](int t, double* x) { return CCYO::Line(t, x); });
}

// Each bar's mean of the last MA CYO values, those values kept in a ring.
bool CDCYO::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    bool any = false;
    const std::vector<int> days = DayCounts(m_days);
    const int n = m_ints[DcyoMaths::kDays], most = GetMaxDays(m_days);
    const int* const d = days.data();
    const int count = int(days.size());
    // A block's CYO values, from the n - 1 bars before it: each bar's line the mean of the last n.
    auto line = [d, count, n](const double* p, int b0, int b1, double* x) {
        double cyo[column_term::kBlock + kMaxTechDays];
        column_term::Fill(CyoTerm(p, d, count), CyoPair(p, d, count), b0 - n + 1, b1, cyo);
        auto sum = [&cyo, n](int j) __attribute__((always_inline)) {  // of the window ending at cyo[j + n - 1]
            __m128d s = _mm_setzero_pd();
            for (int u = 0; u < n; ++u) s = _mm_add_pd(s, _mm_loadu_pd(cyo + j + u));
            return s;
        };
        column_term::Fill([&](int t) { return RecentValue<DcyoMaths>([&](int u) { return cyo[u]; }, t - b0 + n - 1, n); },
                          [&](int t) { return DcyoMaths::ValuePair(sum(t - b0), n); }, b0, b1, x + b0);
    };
    if (!days.empty() && n >= 1 && n <= kMaxTechDays &&
        ColumnTermLineMA(start, end, min, max, minBar, maxBar, most + n - 1, &any, line))
        return any;
    std::vector<double> cyo(size_t(std::max(n, 1)));
    if (!days.empty() && n >= 1 && n <= kMaxTechDays &&
        FreshLineMA(start, end, min, max, minBar, maxBar, most + n - 1, &any, [&](const auto& price, int) {
            const int* const d = days.data();
            const int count = int(days.size());
            auto p = price;
            auto term = [p, d, count](int t) __attribute__((always_inline)) { return CyoOf(p, d, count, t); };
            return RecentValues<DcyoMaths, decltype(term)>(term, cyo.data(), n, most + n - 1);
        }))
        return any;
    return LineMAPass(start, end, min, max, minBar, maxBar, [this](int t, double* x) { return CDCYO::Line(t, x); });
}
