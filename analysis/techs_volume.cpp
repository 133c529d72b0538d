// Volume indicators: NVI, PVI, VR, VROC, OBV, MOBV, MFI, VMACD, WVAD, EMV, VRSI, NVRSI, AD and CI.
#include "analysis/techs_volume.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "analysis/passes/change_mean.h"
#include "analysis/passes/index_pass.h"
#include "analysis/passes/running_total.h"

// ---- NVI, PVI ----

CVolumeIndex::CVolumeIndex(bool negative) : CTechLines("DLL", {25, 10, -10}, {}, {}, "(%d)"), m_negative(negative) {}
CNVI::CNVI() : CVolumeIndex(true) {}
CPVI::CPVI() : CVolumeIndex(false) {}

// One bar of the index and its average: v holds the lines of bar t - 1 and gets those of bar t.
void CVolumeIndex::Step(int t, double* v) const {
    const CKData& k = *m_pKData;
    const VolumeIndexMaths step(m_negative, m_ints[kDays]);
    step(k[t - 1].volume, k[t].volume, Price(k, t), Price(k, t - 1), v[0], v[1]);
}

bool CVolumeIndex::Bad(int t) const {
    // Through the const series: a writable bar would count as a change and drop its columns.
    const CKData& k = *m_pKData;
    return BadVolumeOrPrice(k[t].volume, Price(k, t));
}

// Cumulative from bar 0 (100 for both lines); the object's run carries a pane in one pass. v gets
// the run's lines at i even where bar i is bad.
bool CVolumeIndex::Lines(int i, double* v) {
    RunCumulative(
        m_run, i, 2, v, [](double* s) { s[0] = s[1] = 100; }, [this](int t, double* s) { Step(t, s); },
        [this](int t) { return Bad(t); });
    return !Bad(i);
}

bool CVolumeIndex::Calculate(double* v1, double* v2, int index, bool) {
    double* out[2] = {v1, v2};
    return CalcBar(index, 2, out, [this](int i, double* v) { return Lines(i, v); });
}

int CVolumeIndex::GetSignal(int index, int* reason) {
    EnsureParameters();
    return GetCrossSignal(index, m_ints[kBuy], m_ints[kSell], reason);
}

// A bar right after one the pass computed steps on from the lines the pass holds.
// The lines of the last bar become the run's state, so that bars appended later step on from it.
bool CVolumeIndex::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    bool fresh = false;
    if (FreshPass(2, start, end, min, max, minBar, maxBar, &fresh, [this](int first, int last, double* const* lines) {
            double v[2] = {100, 100};
            if (first > 0) Lines(first, v);
            const CKData& k = *m_pKData;
            const double none = std::numeric_limits<double>::quiet_NaN();
            const bool badFirst = Bad(first);
            lines[0][first] = badFirst ? none : v[0], lines[1][first] = badFirst ? none : v[1];
            const VolumeIndexMaths step(m_negative, m_ints[kDays]);
            bool bad;
            ColumnBars c;
            const int fields[] = {CKData::fieldVolume, CKData::fieldClose};
            if (k.GetPriceMode() != priceOpen && k.GetPriceMode() != priceAverage &&
                ColumnsFor(k, fields, first, last, &c)) {
                // The close as the price, from its column as the volumes: the same doubles.
                bad = index_pass::RunColumns(step, c.c[CKData::fieldVolume], c.c[CKData::fieldClose], first, last, v,
                                             lines[0], lines[1]);
            } else {
                const KDATA* const bars = k.GetData();
                bad = WithPrices(k, [&](const auto& price) {
                    return index_pass::Run(step, bars, [bars](int t) { return double(bars[t].volume); }, price, first,
                                           last, v, lines[0], lines[1]);
                });
            }
            if (AllFinite(v, 2)) KeepRun(m_run, last, 2, v);
            return !AllFinite(v, 2) || badFirst || bad;
        }))
        return fresh;
    return RunRangePass(
        m_run, 2, start, end, min, max, minBar, maxBar, [this](int i, double* v) { Step(i, v); },
        [this](int i, double* v) { Lines(i, v); }, [this](int i) { return Bad(i); });
}

// ---- VR ----

CVR::CVR() : CSumsLine("DLL", {12, 10, -10}, {}, {}, "(%d)") {}

int CVR::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double low, high, prev, now;
    if (!GetRangeLevels(index, reason, m_ints[kDays], kRangeWindow, &low, &high, 0.309, 0.682) ||
        !Calculate(&prev, index - 1, false) || !Calculate(&now, index, false))
        return 0;
    if (now < low && now > prev) {
        if (reason) *reason = reasonBullTrend;
        return m_ints[kBuy];
    }
    if (now > high && now < prev) {
        if (reason) *reason = reasonBearTrend;
        return m_ints[kSell];
    }
    return 0;
}

// ---- VROC ----

CVROC::CVROC() : CLineMA("DDLL", {10, 10, 10, -10}, {}, {}, "(%d,%d)") {}

bool CVROC::Line(int i, double* v) {
    const int n = m_ints[kDays];
    const CKData& k = *m_pKData;  // a read: no writable access, which would count as a change
    const RecordBars b{k.GetData()};
    return i >= n && VrocMaths::Change::Line(VrocMaths::Input(b, i), VrocMaths::Input(b, i - n), v);
}

__attribute__((flatten)) bool CVROC::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar,
                                                   int* maxBar) {
    EnsureParameters();
    bool fresh = false;
    // No bar before n + m - 1 has an average: the pass starts there, so that a whole series
    // writes no gap (a gap costs the pass a look at every bar).
    // From that bar alone: the kernel's average reaching back before a later start would pass over
    // a bad bar's value there.
    if (m_ints[kDays] >= 1 && MaDays() >= 1 && start <= m_ints[kDays] + MaDays() - 1 &&
        FreshPass(2, m_ints[kDays] + MaDays() - 1, end, min, max, minBar, maxBar, &fresh,
                  [this](int first, int last, double* const* lines) {
                      const CKData& k = *m_pKData;
                      change_mean::Pass<VrocMaths> pass(k, ColumnFor(k, VrocMaths::kField, first, last), m_ints[kDays],
                                                        MaDays(), first, m_column,
                                                        [this](int t, double* x) { return CVROC::Line(t, x); });
                      return pass.Run(first, last, lines[0], lines[1]);
                  },
                  0, -1, true))
        return fresh;
    return LineMAPass(start, end, min, max, minBar, maxBar, [this](int t, double* x) { return CVROC::Line(t, x); });
}

int CVROC::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double low, high;
    if (!GetRangeLevels(index, reason, m_ints[kDays] + m_ints[kMA], kRangeWindow, &low, &high, 0.3, 0.7)) return 0;
    return DivergenceSignal(index, 2, m_ints[kBuy], m_ints[kSell], reason);
}

// ---- OBV, MOBV ----

namespace {
// One OBV step of bar t (ObvMaths) from the OBV of the bar before in *v.
inline void ObvStep(const CKData& k, int t, double price, double before, double* v) {
    *v += ObvMaths::Term(price, before, k[t].volume);
}
inline bool ObvBad(double volume, double price) { return BadVolumeOrPrice(volume, price); }
inline double ObvSeed(const CKData& k) { return ObvMaths::Seed(k[0].volume); }
template <class Price>
using ObvSource = running_total::Source<std::decay_t<Price>>;
// The close column for a pass over first..last (ColumnFor) when the price mode reads the close.
struct PriceColumns : CTechnique {
    static const double* Close(const CKData& k, int first, int last) {
        const int mode = k.GetPriceMode();
        return mode != priceOpen && mode != priceAverage ? ColumnFor(k, CKData::fieldClose, first, last) : nullptr;
    }
};
const double* ClosePrices(const CKData& k, int first, int last) { return PriceColumns::Close(k, first, last); }
}  // namespace

COBV::COBV() : CTechLines("LL", {10, -10}, {}, {}, "") {}

// Through the const series: a writable bar would count as a change and drop its columns.
bool COBV::Bad(int t) const {
    const CKData& k = *m_pKData;
    return ObvBad(k[t].volume, Price(k, t));
}

// v gets the run's OBV at i even where bar i is bad.
bool COBV::Line(int i, double* v) {
    const CKData& k = *m_pKData;
    RunCumulative(
        m_run, i, 1, v, [&k](double* s) { s[0] = ObvSeed(k); },
        [&k](int t, double* s) { ObvStep(k, t, Price(k, t), Price(k, t - 1), s); }, [this](int t) { return Bad(t); });
    return !Bad(i);
}

bool COBV::Calculate(double* v1, int index, bool) {
    double* out[1] = {v1};
    return CalcBar(index, 1, out, [this](int i, double* v) { return Line(i, v); });
}

// A bar right after one the pass computed steps on from the value the pass holds.
bool COBV::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    bool fresh = false;
    if (FreshPass(1, start, end, min, max, minBar, maxBar, &fresh, [this](int first, int last, double* const* lines) {
            const CKData& k = *m_pKData;
            double s = ObvSeed(k);
            if (first > 0) Line(first, &s);
            double* const line = lines[0];
            const bool badFirst = Bad(first);
            line[first] = badFirst ? std::numeric_limits<double>::quiet_NaN() : s;
            bool masked = false;
            const double* const prices = ClosePrices(k, first, last);
            const double* const volumes = ColumnFor(k, CKData::fieldVolume, first, last);
            WithPriceColumn(k, first, last, [&](const auto& price) {
                const ObvSource<decltype(price)> src{price, prices, volumes, k.GetData()};
                s = running_total::Line<ObvMaths>(src, first, last, s, line, &masked);
            });
            if (std::isfinite(s)) KeepRun(m_run, last, 1, &s);
            return !std::isfinite(s) || badFirst || masked;
        }))
        return fresh;
    return RunRangePass(
        m_run, 1, start, end, min, max, minBar, maxBar,
        [this](int i, double* v) {
            const CKData& k = *m_pKData;
            ObvStep(k, i, Price(k, i), Price(k, i - 1), v);
        },
        [this](int i, double* v) { Line(i, v); }, [this](int i) { return Bad(i); });
}

int COBV::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    if (!CheckIndex(index)) return 0;
    return DivergenceSignal(index, 0, m_ints[kBuy], m_ints[kSell], reason);
}

CMOBV::CMOBV() : CTechLines("llDDLL", {10, -10, 12, 26, 10, -10}, {}, {}, "(%d,%d)") {}

void CMOBV::Clear() {
    CTechLines::Clear();
    m_at = -1;
}

bool CMOBV::Lines(int i, double* v) {
    const int n1 = m_ints[kDays1], n2 = m_ints[kDays2], len = std::max(n1, n2);
    if (i + 1 < len) return false;
    const CKData& k = *m_pKData;
    if (!(int(m_obv.size()) == len && m_at == i - 1 && m_at >= 0)) {
        // OBV of the len - 1 bars before i, walked forward from bar 0 once.
        m_obv.assign(size_t(len), 0.0);
        double obv = ObvSeed(k);
        int t = 0;
        const int from = i - len + 1;
        for (; t < from; ++t)
            if (t > 0) ObvStep(k, t, Price(k, t), Price(k, t - 1), &obv);
        for (int j = 0; t < i; ++t, ++j) {
            if (t > 0) ObvStep(k, t, Price(k, t), Price(k, t - 1), &obv);
            m_obv[size_t(j)] = obv;
        }
        m_pos = len - 1;
    }
    // The newest entry is at m_pos - 1; bar i goes to m_pos.
    const double before = m_obv[size_t(m_pos > 0 ? m_pos - 1 : len - 1)];
    double obv = i == 0 ? ObvSeed(k) : before;
    if (i > 0) ObvStep(k, i, Price(k, i), Price(k, i - 1), &obv);
    m_obv[size_t(m_pos)] = obv;
    if (++m_pos == len) m_pos = 0;
    m_at = i;
    // The window oldest first (from m_pos, wrapping at the end), its sums added newest first.
    double window[kMaxTechDays];
    for (int j = 0, at = m_pos; j < len; ++j, at = at + 1 == len ? 0 : at + 1) window[j] = m_obv[size_t(at)];
    const int days[2] = {n1, n2};
    double sums[2];
    running_total::Added<2>(window + len - 1, days, len, sums);
    v[0] = obv;
    v[1] = sums[0] / n1;
    v[2] = sums[1] / n2;
    // A bad bar: none of the lines, though the window holds the run's OBV for the bars after it.
    return !ObvBad(k[i].volume, Price(k, i));
}

bool CMOBV::Calculate(double* v1, double* v2, double* v3, int index, bool) {
    double* out[3] = {v1, v2, v3};
    return CalcBar(index, 3, out, [this](int i, double* v) { return Lines(i, v); });
}

bool CMOBV::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    bool fresh = false;
    // No bar before the longer window's last has a value: the pass starts there (a gap written
    // costs the pass a look at every bar).
    const int whole = std::max(m_ints[kDays1], m_ints[kDays2]) - 1;
    if (FreshPass(3, std::max(start, whole), end, min, max, minBar, maxBar, &fresh, [this](int first, int last, double* const* lines) {
            const int n1 = m_ints[kDays1], n2 = m_ints[kDays2], len = std::max(n1, n2);
            const double none = std::numeric_limits<double>::quiet_NaN();
            const int whole = std::max(first, len - 1);
            for (int i = first; i <= std::min(last, whole - 1); ++i) lines[0][i] = lines[1][i] = lines[2][i] = none;
            if (whole > last) return true;
            const CKData& k = *m_pKData;
            const double* const prices = ClosePrices(k, 0, last);
            const double* const volumes = ColumnFor(k, CKData::fieldVolume, 0, last);
            const int days[2] = {n1, n2};
            m_column.resize(size_t(len + running_total::kBlock));
            double x = 0;
            bool bad = false;
            WithPriceColumn(k, 0, last, [&](const auto& price) {
                const ObvSource<decltype(price)> src{price, prices, volumes, k.GetData()};
                running_total::WindowMeans<ObvMaths, 2, std::decay_t<decltype(price)>> pass(src, days, len, m_column.data(), lines);
                x = pass.Pass(ObvSeed(k), whole, last, &bad);
            });
            // The window of the last bar, as Lines leaves it: newest at m_pos - 1.
            m_obv.assign(m_column.begin(), m_column.begin() + len);
            m_pos = 0;
            m_at = last;
            return whole > first || !std::isfinite(x) || bad;
        }))
        return fresh;
    return RangePass(3, start, end, min, max, minBar, maxBar, [this](int i, double* v) { return Lines(i, v); });
}

int CMOBV::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double mid, mid2;
    const int len = std::max(m_ints[kDays1], m_ints[kDays2]);
    if (index < 1 || !GetPriceRangeLevels(index, reason, len, kRangeWindow, &mid, &mid2, 0.5, 0.5) ||
        !Calculate(nullptr, nullptr, nullptr, index - 1, false) || !Calculate(nullptr, nullptr, nullptr, index, false))
        return 0;
    const double price = Price(*m_pKData, index);
    if (price < mid && (IsCrossUp(index, 1, 2) || IsCrossUp(index, 2, 3))) {
        if (reason) *reason = reasonGoldenCross;
        return m_ints[kBuy];
    }
    if (price > mid && (IsCrossDown(index, 1, 2) || IsCrossDown(index, 2, 3))) {
        if (reason) *reason = reasonDeadCross;
        return m_ints[kSell];
    }
    return 0;
}

// ---- MFI ----

CMFI::CMFI() : CFlowLine("DLL", {10, 10, -10}, {}, {}, "(%d)") {}

int CMFI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double now;
    if (!Calculate(&now, index, false)) return 0;
    if (now <= 20) {
        if (reason) *reason = reasonBullTrend;
        return m_ints[kBuy];
    }
    if (now >= 80) {
        if (reason) *reason = reasonBearTrend;
        return m_ints[kSell];
    }
    return 0;
}

// ---- VMACD ----

CVMACD::CVMACD() : CStepMACD("DDDLLLL", {12, 26, 9, 15, -15, 10, -10}, "(%d,%d,%d)", sourceVolume) {}

// ---- WVAD ----

CWVAD::CWVAD() : CWindowSumLine("DLL", {24, 10, -10}, {}, {}, "(%d)") {}

int CWVAD::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double low, high, now;
    if (!LevelsAndValue(index, reason, m_ints[kDays], &low, &high, &now)) return 0;
    return LevelSignal(now, low, high, m_ints[kBuy], m_ints[kSell], reasonBullTrend, reasonBearTrend, reason);
}

// ---- EMV ----

CEMV::CEMV() : CLineMA("DDLL", {14, 9, 10, -10}, {}, {}, "(%d,%d)") {}

// An index counts its volume in far larger units than a share: its moves are scaled by 1e8 over
// the volume, a share's by 1e5.
bool CEMV::Line(int i, double* v) {
    const int n = m_ints[kDays];
    if (i < n) return false;
    // Through the const series: a writable bar would count as a change and drop its columns.
    const RecordBars b{static_cast<const CKData*>(m_pKData)->GetData()};
    const EmvMaths maths = Maths();
    double sum = 0;
    for (int t = i - n + 1; t <= i; ++t) {
        if (!EmvMaths::Has(b, t)) return false;
        sum += maths.Term(b, t);
    }
    *v = sum / n;
    return true;
}

// From the high, low and volume columns when they are to be had (mean_block), otherwise Line bar
// by bar.
bool CEMV::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    const int n = m_ints[kDays];
    ColumnBars c;
    bool columns = false;
    if (m_pKData && n >= 1 && start >= 0) {
        const CKData& k = *m_pKData;
        const int from = std::max(0, start - n), to = std::min(end, k.GetSize() - 1);
        // Without them each bar adds its window afresh: worth reading all three.
        columns = from <= to && ColumnsFor(k, EmvMaths::kFields, from, to, &c, CKData::kBarFields);
    }
    if (!columns)
        return LineMAPass(start, end, min, max, minBar, maxBar, [this](int t, double* x) { return CEMV::Line(t, x); });
    const EmvMaths maths = Maths();
    m_column.resize(size_t(n + kLineBlock));
    return LineMABlocks(start, end, min, max, minBar, maxBar, [&](int b0, int b1, double* xs, unsigned char* got) {
        mean_block::Block(maths, c, n, b0, b1, xs, got, m_column.data());
    });
}

int CEMV::GetSignal(int index, int* reason) {
    EnsureParameters();
    return ZoneCrossSignal(index, m_ints[kDays] + m_ints[kMA], kRangeWindow, 0.5, 0.5, m_ints[kBuy], m_ints[kSell],
                           reason);
}

// ---- VRSI, NVRSI ----

int CVolumeRSI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    EnsureParameters();
    double low, high, now;
    if (!LevelsAndValue(index, reason, m_ints[kDays], &low, &high, &now)) return 0;
    int s = 0, r = reasonNone;
    if (IsBottomDivergence(index, 1, 0))
        s = m_ints[kDivBuy], r = reasonBottomDivergence;
    else if (IsTopDivergence(index, 1, 0))
        s = m_ints[kDivSell], r = reasonTopDivergence;
    else if (now < low)
        s = m_ints[kBuy], r = reasonOversold;
    else if (now > high)
        s = m_ints[kSell], r = reasonOverbought;
    if (reason) *reason = r;
    return s;
}

CVRSI::CVRSI() : CSumsLine("DLLLL", {10, 15, -15, 10, -10}, {}, {}, "(%d)") {}

CNVRSI::CNVRSI() : CSumsLine("DLLLL", {10, 15, -15, 10, -10}, {}, {}, "(%d)") {}

// ---- AD, CI ----

CAD::CAD() : CSignedSumLine("D", {8}, {}, {}, "(%d)") {}

CCI::CCI() : CBarLine("", {}, {}, {}, "") {}

