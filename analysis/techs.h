// The built-in indicators of the price pane (MA, BBI, BOLL, PV, SAR, DJ, the price bars),
// MACD, MIKE, PSY and VOLUME. The other built-in classes are in the family headers
// (techs_volume.h, techs_momentum.h, techs_price.h, techs_range.h, techs_own.h; techs_more.h
// includes them all) and techs_cost.h.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/passes/band_lines.h"
#include "analysis/passes/bar_line.h"
#include "analysis/passes/ema_chain.h"
#include "analysis/passes/halves_extremes.h"
#include "analysis/passes/run_column.h"
#include "analysis/runmark.h"
#include "analysis/techparams.h"

// MA's maths: a simple average is the window sum of the price over the day count (with its
// two-lane twin for the walks that write two bars at a time); an exponential one weighs the new
// price 2/(n+1) against the last average.
struct MaMaths {
    static double Value(double sum, int days) { return sum / days; }
    static __m128d Value2(__m128d sums, __m128d days) { return _mm_div_pd(sums, days); }
    static double Exponential(double price, double last, int days) {
        return 2 * price / (days + 1) + (days - 1) * last / (days + 1);
    }
};

class CMA : public CParamTech {
public:
    enum { typeSimple = 1, typeExponential = 2 };
    enum { kType, kCrossBuy, kCrossSell, kTrendBuy, kTrendSell };
    CMA();
    void Clear() override;
    using CTechnique::Calculate;
    // Without useLast a simple average is summed afresh over its window; with useLast it continues
    // the running sum of the previous bar (never the given average, which would keep the rounding
    // of every step).
    bool Calculate(double* v, int index, int days, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    // A simple average's walk over the pane, each day count's window sum held in registers.
    bool GetDaysRange(const CSPDWordArray& days, int first, int last, double* const* out,
                      unsigned char* const* valid) override;

private:
    // The running state of one day count: a window sum (simple) or the last average (exponential).
    struct Run {
        int days = 0;
        int type = 0;
        int bar = -1;      // exponential: bar of value
        double value = 0;  // exponential average at bar
        RunMark mark;      // exponential: the series at bar, unchanged while it holds
        CWindowSum sum;    // simple: the window sum
    };
    enum { kRuns = 16 };  // one slot per day count, by its low bits
    Run& TakeRun(int days, int type);
    bool ExponentialRange(int start, int end, double* lo, double* hi);
    bool SimpleRange(int start, int end, double* lo, double* hi);
    Run m_runs[kRuns];
    std::vector<CWindowSum> m_walks;  // a pane's window walks, one per day count
};

// BBI's maths: the mean of the four simple averages of the price (with its two-lane twin for the
// column pass).
struct BbiMaths {
    static double Value(const double* sums, const int* days) {
        double sum = 0;
        for (int j = 0; j < 4; ++j) sum += sums[j] / days[j];
        return sum / 4;
    }
    static __m128d Value2(const __m128d* sums, const __m128d* days) {
        __m128d v = _mm_setzero_pd();
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) v = _mm_add_pd(v, _mm_div_pd(sums[j], days[j]));
        return _mm_mul_pd(v, _mm_set1_pd(0.25));
    }
};

class CBBI : public CParamTech {
public:
    enum { kDays1, kDays2, kDays3, kDays4, kBuy, kSell };
    CBBI();
    void Clear() override;
    using CTechnique::Calculate;
    bool Calculate(double* v, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    CWindowSum m_runs[4];  // the running sums of the four averages
};

// BOLL's maths: MID the mean of the price over the days, UP and DN the sample deviation s of the
// window times a width above and below it (with the two-lane twins the straight runs take).
struct BollMaths {
    enum { kDays = 0 };                     // ints
    enum { kUpWidth = 0, kDownWidth = 1 };  // doubles
    // s from n times the window's variance: 0 for one not above 0.
    static double Deviation(double centred, int days) {
        return centred > 0 ? std::sqrt(centred * (1.0 / (days - 1))) : 0;
    }
    // max(c, 0) is 0 for a c that is not a number, as Deviation gives.
    static __attribute__((always_inline)) __m128d Deviation2(__m128d centred, __m128d invLessOne) {
        return _mm_sqrt_pd(_mm_mul_pd(_mm_max_pd(centred, _mm_setzero_pd()), invLessOne));
    }
    static __attribute__((always_inline)) void Bands(double mid, double s, double up, double down, double* u,
                                                     double* d) {
        *u = mid + s * up, *d = mid - s * down;
    }
    // same: the widths are equal, and one product serves both lines.
    static __attribute__((always_inline)) void Bands2(__m128d mid, __m128d s, __m128d up, __m128d down, bool same,
                                                      __m128d* u, __m128d* d) {
        const __m128d wide = _mm_mul_pd(s, up);
        *u = _mm_add_pd(mid, wide);
        *d = _mm_sub_pd(mid, same ? wide : _mm_mul_pd(s, down));
    }
};

class CBOLL : public CBandLines<BollMaths> {
public:
    enum { kDays = BollMaths::kDays, kSupport, kResistance };          // ints
    enum { kUpWidth = BollMaths::kUpWidth, kDownWidth = BollMaths::kDownWidth };  // doubles
    CBOLL();
    std::string GetNameParams() override;
    int GetSignal(int index, int* reason) override;
};

// PV's maths: amount over volume, scaled by tens into the bar's range; the bar's average price when
// no scaling gets it there. None for a bar without trades, and for a bad bar (a high, low, volume or
// amount that is not finite, which the scaling would pass over).
struct PvMaths {
    static constexpr int kFields[] = {CKData::fieldOpen, CKData::fieldHigh, CKData::fieldLow, CKData::fieldClose,
                                      CKData::fieldVolume, CKData::fieldAmount};
    template <class Bars>
    static bool Line(const Bars& b, int t, double* v) {
        if (b.Volume(t) <= kPriceEpsilon || b.Amount(t) <= kPriceEpsilon) return false;
        if (!std::isfinite(double(b.High(t)) + b.Low(t) + b.Volume(t) + b.Amount(t))) return false;
        double p = double(b.Amount(t)) / b.Volume(t);
        int steps = 0;
        while (p < b.Low(t) && steps < 10) p *= 10, ++steps;
        while (p > b.High(t) && steps < 20) p /= 10, ++steps;
        if (p < b.Low(t)) p = (double(b.Open(t)) + b.High(t) + b.Low(t) + b.Close(t)) / 4;
        if (!std::isfinite(p)) return false;
        *v = p;
        return true;
    }
    // Bars t and t + 1, one division for both (each rounded as on its own): a pair that trades at
    // prices finite inside their finite ranges is taken as it is, which Line keeps (a finite
    // quotient of a finite volume: the amount is finite too); any other pair goes through Line.
    template <class Bars>
    static __attribute__((always_inline)) __m128d Line2(const Bars& b, int t) {
        const __m128d epsilon = _mm_set1_pd(kPriceEpsilon), huge = _mm_set1_pd(HUGE_VAL);
        const __m128d volume = _mm_set_pd(b.Volume(t + 1), b.Volume(t));
        const __m128d amount = _mm_set_pd(b.Amount(t + 1), b.Amount(t));
        const __m128d p = _mm_div_pd(amount, volume), d = _mm_sub_pd(p, p);
        const __m128d low = _mm_set_pd(b.Low(t + 1), b.Low(t)), high = _mm_set_pd(b.High(t + 1), b.High(t));
        const __m128d range = _mm_and_pd(
            _mm_and_pd(_mm_cmpgt_pd(low, _mm_sub_pd(_mm_setzero_pd(), huge)), _mm_cmplt_pd(high, huge)),
            _mm_cmplt_pd(volume, huge));
        const __m128d plain = _mm_and_pd(
            _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(volume, epsilon), _mm_cmpgt_pd(amount, epsilon)), range),
            _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(p, low), _mm_cmple_pd(p, high)), _mm_cmpeq_pd(d, _mm_setzero_pd())));
        if (__builtin_expect(_mm_movemask_pd(plain) == 3, 1)) return p;
        double x[2];
        for (int k = 0; k < 2; ++k)
            if (!Line(b, t + k, &x[k])) x[k] = std::numeric_limits<double>::quiet_NaN();
        return _mm_set_pd(x[1], x[0]);
    }
};

class CPV : public CBarLine<PvMaths> {
public:
    CPV();
};

// SAR's maths: a run moved on bar after bar from the bars' highs and lows as high(j) and low(j) give
// them, under the rule's day count, initial direction, step and maximum acceleration.
struct SarMaths {
    // The run after one bar.
    struct Run {
        int bar = -1;
        int rising = 0;
        int pending = 0;
        double accel = 0;
        double highest = 0;
        double lowest = 0;
        double sar = 0;
    };
    struct Rule {
        int days, direction;
        double step, maximum;
    };
    static double Value(const Run& r) { return r.sar; }
    // A new run at bar t: the opposite direction after a pending reversal at t-1, else the initial
    // one; the SAR starts at the extreme of the last days bars. (Taken and returned by value, so
    // that a loop can keep its run in registers; inline: a whole-range pass restarts every few
    // bars.)
    template <class High, class Low>
    __attribute__((always_inline)) static Run Restarted(const Rule& q, Run r, int t, const High& high, const Low& low) {
        double lo = low(t - q.days + 1), hi = high(t - q.days + 1);
        for (int j = t - q.days + 2; j <= t; ++j) {
            lo = std::min(lo, low(j));
            hi = std::max(hi, high(j));
        }
        r.rising = r.bar >= 0 && r.bar == t - 1 && r.pending ? !r.rising : q.direction != 0;
        r.pending = 0;
        r.accel = q.step;
        r.highest = hi;
        r.lowest = lo;
        r.sar = r.rising ? lo : hi;
        r.bar = t;
        return r;
    }
    // The run that holds bar t-1 moved on to bar t: stepped, or restarted when a reversal is
    // pending or the step is not taken. True when it restarted.
    template <class High, class Low>
    __attribute__((always_inline)) static bool Next(const Rule& q, Run& r, int t, const High& high, const Low& low) {
        const bool restarted = r.pending != 0 || !Step(q.step, q.maximum, r, t, high, low);
        if (restarted) r = Restarted(q, r, t, high, low);
        return restarted;
    }
    // The step of a run that holds bar t-1 with no reversal pending to bar t. A step that would
    // leave the SAR not finite (a broken bar) is not taken: false, the run unchanged, and it
    // restarts instead.
    template <class Run, class High, class Low>
    __attribute__((always_inline)) static bool Step(double step, double maximum, Run& r, int t, const High& high,
                                                    const Low& low) {
        const double h = high(t - 1), l = low(t - 1);
        const double sar = r.rising ? r.sar + r.accel * (h - r.sar) : r.sar - (r.sar - l) * r.accel;
        if (__builtin_expect(!std::isfinite(sar), 0)) return false;
        r.sar = sar;
        if (r.rising) {
            if (h > r.highest) r.highest = h, r.accel = std::min(r.accel + step, maximum);
            r.pending = low(t) < r.sar;
        } else {
            if (l < r.lowest) r.lowest = l, r.accel = std::min(r.accel + step, maximum);
            r.pending = high(t) > r.sar;
        }
        r.bar = t;
        return true;
    }
};

class CSAR : public CParamTech {
public:
    enum { kDays, kInitialDirection, kBuy, kSell };  // ints
    enum { kStep, kMaximum };                         // doubles
    CSAR();
    void Clear() override;
    using CTechnique::Calculate;
    // useLast continues the object's own run when it stands at the previous bar (the given value
    // is that bar's SAR whenever the caller walks in order); otherwise the run is resumed from
    // the state kept for the bars before.
    bool Calculate(double* v, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    using Run = SarMaths::Run;
    SarMaths::Rule Rule() const { return {m_runDays, m_runDirection, m_runStep, m_runMaximum}; }
    // Per bar: computed, the direction and the pending reversal after it, and whether the run
    // restarted there. A run is rebuilt from its restart bar, so no value is ever read from a
    // cache entry that may not exist (bars added after the first store have none).
    enum { kComputed = 1, kRising = 2, kPending = 4, kRestart = 8 };
    // One step of a run that holds bar t-1 with no reversal pending; false (and the run
    // unchanged) when it must restart at t instead.
    static bool Continue(const KDATA* bars, double step, double maximum, Run& r, int t) {
        if (r.bar < 0 || r.bar != t - 1 || r.pending) return false;
        return SarMaths::Step(
            step, maximum, r, t, [bars](int j) { return double(bars[j].high); },
            [bars](int j) { return double(bars[j].low); });
    }
    // The run that restarts at bar t after r.
    Run Restarted(Run r, int t) const;
    // A bar whose high or low is not finite: no SAR there, though the run steps over it.
    static bool BadBar(const KDATA& b) {
        const double x = double(b.high) + b.low;
        return !(x - x == 0);
    }
    // Moves the run to bar t; true when it restarted there.
    bool Advance(Run& r, int t) const {
        if (Continue(static_cast<const CKData*>(m_pKData)->GetData(), m_runStep, m_runMaximum, r, t)) return false;
        r = Restarted(r, t);
        return true;
    }
    // rising and pending are 0 or 1.
    static unsigned char FlagsOf(const Run& r, bool restarted) {
        return (unsigned char)(kComputed | r.rising << 1 | r.pending << 2 | int(restarted) << 3);
    }
    // A range pass's run, the range of its values so far and whether a bar had none.
    struct Pass {
        Run run;
        double lo, hi;
        bool broken;
    };
    // Computes the bars after the last computed one up to index; the run then stands at index.
    void Resume(int index);
    void Record(const Run& r, bool restarted);
    bool SameRunParameters() const;
    void TakeRunParameters();

    // Bars past the cache (appended since it was sized) continue the run only while the bar it
    // stands at is unchanged.
    bool RunMarked() const { return m_runMark.bar == m_run.bar && m_runMark.Holds(*m_pKData); }
    void MarkRun() {
        if (m_run.bar >= 0) m_runMark.Take(*m_pKData, m_run.bar);
    }

    // The flags of the bars the series had when they were sized stay where they are; bars
    // appended since get a tail of their own. A grown series (its bars moved or not) never copies
    // the flags of all its bars, so an appended bar costs the same at any length.
    class BarFlags {
    public:
        size_t size() const { return m_head.size() + m_tail.size(); }
        unsigned char& operator[](size_t i) { return i < m_head.size() ? m_head[i] : m_tail[i - m_head.size()]; }
        void clear() { m_head.clear(), m_tail.clear(); }
        // New bars are zero (not computed); a shorter series drops the bars past its end.
        void Resize(size_t size) {
            if (m_head.empty() || size <= m_head.size()) {
                m_head.resize(size, 0);
                m_tail.clear();
            } else {
                m_tail.resize(size - m_head.size(), 0);
            }
        }
        // Bars 0 .. HeadSize()-1 in one block, for the whole-range loops.
        unsigned char* Head() { return m_head.data(); }
        size_t HeadSize() const { return m_head.size(); }

    private:
        std::vector<unsigned char> m_head;
        std::vector<unsigned char> m_tail;
    };
    void SizeFlags(size_t size) { m_flags.Resize(size); }

    Run m_run;
    RunMark m_runMark;
    BarFlags m_flags;
    // The parameters the run and the flags were computed with.
    int m_runDays = 0;
    int m_runDirection = 0;
    double m_runStep = 0;
    double m_runMaximum = 0;
};

// The index overlay: draws the two index series, computes no lines.
class CStDatabase;

class CDJ : public CParamTech {
public:
    enum { kShanghaiCode, kShenzhenCode };
    CDJ();
    // Points the two process-wide index stocks at the overlay codes and loads them for the period;
    // they are reloaded when the current stock differs from the one of the previous call.
    // Returns 1 when both were prepared.
    // reload: read the index files again although the code is the last chart's (its files were
    // read again).
    int SetOverlayCode(CStDatabase* database, const char* currentCode, int ktype, int exrightMode, int priceMode,
                       bool reload = false);
};

// MACD's maths: one bar of the short and the long average of the source, their difference DIF
// and DIF's average DEA, from the weights (new and old) of the three averages.
struct MacdMaths {
    struct Weights {
        double n0, o0, n1, o1, n2, o2;
    };
    static __attribute__((always_inline)) void Step(const Weights& w, double p, double& es, double& el, double& dif,
                                                    double& dea) {
        es = w.n0 * p + w.o0 * es;
        el = w.n1 * p + w.o1 * el;
        dea = w.o2 * dea + w.n2 * (es - el);
        dif = es - el;
    }
    // The range bar i adds: DIF, DEA and the bar between them, twice their difference.
    static __attribute__((always_inline)) void TakeRange(double dif, double dea, int i, double* lo, double* hi,
                                                         int* loBar, int* hiBar) {
        const double bar = 2 * (dif - dea);
        const double a = std::min(dif, std::min(dea, bar)), b = std::max(dif, std::max(dea, bar));
        if (a < *lo) *lo = a, *loBar = i;
        if (b > *hi) *hi = b, *hiBar = i;
    }
};

class CMACD : public CParamTech {
public:
    enum { kShort, kLong, kSignal, kDivBuy, kDivSell, kCrossBuy, kCrossSell };
    CMACD();
    void Clear() override;
    using CTechnique::Calculate;
    // A bar after the last one a whole-range pass (or a continued bar) computed steps on from
    // that bar's lines while the series there is unchanged: bars appended later cost one step
    // each, and agree with a pass over the whole grown series.
    bool Calculate(double* shortEma, double* longEma, double* dif, double* dea, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    // Bars of the full computation: the smallest j whose decay of all three averages is below 0.001.
    int WarmUpBars();

protected:
    // The series the averages run over: the price by the series' mode, or the bar's volume (a
    // volume MACD sets m_nSource in its constructor and keeps this computation, range and signal).
    enum { sourcePrice, sourceVolume };
    int m_nSource = sourcePrice;
    double SourceAt(int i) const {
        return m_nSource == sourceVolume ? double((*m_pKData)[i].volume) : Price(*m_pKData, i);
    }
    template <typename F>
    auto WithSource(F&& f) const {
        if (m_nSource == sourceVolume) {
            const KDATA* bars = m_pKData->GetData();
            return f([bars](int t) { return double(bars[t].volume); });
        }
        return WithPrices(*m_pKData, f);
    }
    // The bar field the source is when a column can give it (the volume, or the close by the price
    // mode); -1 for the open or average price, which the records give.
    int SourceField() const {
        if (m_nSource == sourceVolume) return CKData::fieldVolume;
        const int mode = m_pKData->GetPriceMode();
        return mode != priceOpen && mode != priceAverage ? CKData::fieldClose : -1;
    }
    // The first source value from bar i on (up to last) that is finite: where a warm-up starts.
    double SeedAt(int i, int last) const {
        while (i < last && !std::isfinite(SourceAt(i))) ++i;
        return SourceAt(i);
    }
    // One continued step: v holds the previous bar's four lines and gets this bar's. A broken
    // source value (not finite) is passed over: the lines stay.
    void Step(int index, double* v) const;
    // First bar of the full computation for index: WarmUpBars() back (a step MACD finds it in
    // steps of 4 bars instead).
    virtual int WarmUpStart(int index);
    // The weights of the three day counts (taken again only when a count changed).
    void SetFactors();
    MacdMaths::Weights Weights() const {
        return {m_fNew[0], m_fOld[0], m_fNew[1], m_fOld[1], m_fNew[2], m_fOld[2]};
    }
    // Bars i..end of a range pass after its first bar with lines, by the chain's passes.
    void ChainBars(ema_chain::Pass& p, int i, int end, bool ranged);
    // New-value and old-value weights of the short, long and signal averages, and the day counts
    // they were made from.
    double m_fNew[3] = {0, 0, 0};
    double m_fOld[3] = {0, 0, 0};
    int m_factorDays[3] = {0, 0, 0};
    int m_nMinBars = 0;  // the largest of the three counts
    // The four lines of the bar mark.bar, with the day counts and source they were computed with,
    // and the lines of the bars past the cache up to it (from bar `from` on, four a bar), which
    // the cache cannot hold.
    struct Tail {
        RunMark mark;
        double v[4] = {0, 0, 0, 0};
        int days[3] = {0, 0, 0};
        int source = -1;
        int from = 0;
        std::vector<double> lines;
    };
    Tail m_tail;
    bool TailHolds() const {
        return m_tail.source == m_nSource && m_tail.days[0] == m_factorDays[0] && m_tail.days[1] == m_factorDays[1] &&
               m_tail.days[2] == m_factorDays[2] && m_tail.mark.Holds(*m_pKData);
    }
    void KeepTail(int index, const double* v) {
        m_tail.mark.Take(*m_pKData, index);
        for (int k = 0; k < 4; ++k) m_tail.v[k] = v[k];
        for (int k = 0; k < 3; ++k) m_tail.days[k] = m_factorDays[k];
        m_tail.source = m_nSource;
    }
    // Bar t (past the cache) of the chain that ends at the tail; bars come in order.
    void TailStore(int t, double es, double el, double dif, double dea) {
        if (m_tail.lines.empty() || t != m_tail.from + int(m_tail.lines.size() / 4)) {
            m_tail.lines.clear();
            m_tail.from = t;
        }
        m_tail.lines.insert(m_tail.lines.end(), {es, el, dif, dea});
    }
    // The stored lines of bar index past the cache, while the tail stands at or after it.
    bool TailLoad(int index, double* v) const {
        const int at = index - m_tail.from;
        if (at < 0 || at >= int(m_tail.lines.size() / 4) || index > m_tail.mark.bar || !TailHolds()) return false;
        for (int k = 0; k < 4; ++k) v[k] = m_tail.lines[size_t(at) * 4 + size_t(k)];
        return true;
    }
    CMACD(const char* layout, std::initializer_list<int> ints, const char* caption);
};

// MIKE's maths: from the bar's typical price and the extremes of the lows and highs over its N
// bars (low, high) and 2N bars (low2, high2), the resistances WR, MR, SR and the supports WS, MS,
// SS, each in float as the prices are.
struct MikeMaths {
    enum { kDays = 0, kLines = 6 };
    static void Lines(const KDATA& b, float low, float high, float low2, float high2, float* v) {
        const float typ = (b.high + b.low + b.close) / 3;
        v[0] = typ + (typ - low), v[1] = typ + (high - low), v[2] = typ + (high2 - low);
        v[3] = typ - (high - typ), v[4] = typ - (high - low), v[5] = typ - (high - low2);
    }
};

class CMIKE : public CParamTech {
public:
    enum { kDays };
    CMIKE();
    void Clear() override;
    // A bar the whole-series pass stored is read from it; any other is reckoned alone.
    bool Calculate(double* wr, double* mr, double* sr, double* ws, double* ms, double* ss, int index);
    using CTechnique::Calculate;
    // The range of the six lines over start..end; the bars not stored yet go through one
    // whole-series pass, which keeps their lines.
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    CHalvesLevels<MikeMaths> m_levels;
};

// PSY's maths: a bar rises when its price is above the one before; the line is the share of
// rising bars in the window, in percent.
struct PsyMaths {
    static int Rose(double now, double before) { return now > before ? 1 : 0; }
    static double Value(int rises, int days) { return rises * 100.0 / days; }
};

class CPSY : public CParamTech {
public:
    enum { kDays, kBuy, kSell };
    CPSY();
    void Clear() override;
    using CTechnique::Calculate;
    bool Calculate(double* v, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

private:
    // The count of rising bars in the window ending at m_nRunBar (-1 none), over m_nRunDays bars.
    int m_nRunBar = -1;
    int m_nRunDays = 0;
    int m_nRunCount = 0;
};

// VOLUME's lines are the simple averages of the volume over their day counts: MaMaths' Value.
class CVOLUME : public CParamTech {
public:
    enum { kDivBuy, kDivSell, kTrendBuy, kTrendSell };
    CVOLUME();
    void Clear() override;
    using CTechnique::Calculate;
    bool Calculate(double* v, int index, int days, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    // The stretch of a day count's cache line that is computed is copied; other bars are walked.
    bool GetDaysRange(const CSPDWordArray& days, int first, int last, double* const* out,
                      unsigned char* const* valid) override;

private:
    // GetMinMaxInfo over start..end (checked) with volume(t) the volume of bar t; bars (null:
    // none) the records it reads, to be asked ahead.
    template <class Volume>
    bool VolumeRange(const Volume& volume, const KDATA* bars, int start, int end, double* max);
    enum { kRuns = 16 };
    // Running volume sums, one slot per day count by its low bits.
    CWindowSum& RunFor(int days) { return m_runs[days & (kRuns - 1)]; }
    CWindowSum m_runs[kRuns];
};

// The price bars' maths: the range of the lows and the highs, widened by a margin that shrinks as
// the price grows (none below 0, at least 0.03 wide).
struct KLineMaths {
    template <class Bars>
    static float Low(const Bars& b, int t) { return b.Low(t); }
    template <class Bars>
    static float High(const Bars& b, int t) { return b.High(t); }
    static double Margin(double v) {
        const double a = std::fabs(v);
        return a < 10 ? 0.05 : a < 100 ? 0.03 : a < 1000 ? 0.02 : 0.01;
    }
    static void Widen(double* lo, double* hi) {
        *lo -= Margin(*lo) * std::fabs(*lo);
        if (*lo <= 0) *lo = 0;
        *hi += Margin(*hi) * std::fabs(*hi);
        if (*hi - *lo < 0.03) *hi = *lo + 0.03;
    }
};

// The price bars: only the price pane's range.
class CKLine : public CTechnique {
public:
    CKLine() = default;
    explicit CKLine(CKData* series) : CTechnique(series) {}
    bool IsValidParameters() override { return true; }
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
};
