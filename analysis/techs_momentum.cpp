// Momentum oscillators: KDJ and HDLY (KDJ with its own warm-up), R, RSI, BIAS, MTM, DMI, ROC and CCI.
#include "analysis/techs_momentum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/passes/bars.h"

// ---- KDJ ----

bool CKDJBase::Rsv(int i, double* rsv) const {
    const int n = m_ints[kDays];
    if (i + 1 < n) return false;
    const KDATA* b = m_pKData->GetData();
    double h, l;
    WindowHighLow(b, i, n, &h, &l);
    return KdjMaths::Value(b[i].close, h, l, rsv);
}

void CKDJBase::Step(int i, double* v) const {
    double rsv;
    if (Rsv(i, &rsv)) Smooth(rsv, v);
}

void CKDJBase::Smooth(double rsv, double* v) const { Maths().Step(rsv, &v[0], &v[1], &v[2]); }

bool CKDJBase::Calculate(double* v1, double* v2, double* v3, int index, bool useLast) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    if (index + 1 < m_ints[kDays]) return false;
    double v[3];
    if (!LoadComputed(index, v, 3)) {
        double rsv;
        if (!Rsv(index, &rsv)) return false;
        if (useLast && v1 && v2 && index > 0) {
            v[0] = *v1, v[1] = *v2;
            Smooth(rsv, v);
        } else {
            v[0] = v[1] = 50;
            for (int t = WarmUpStart(index); t <= index; ++t) Step(t, v);
        }
        StoreComputed(index, v, 3);
    }
    GiveLines(v, v1, v2, v3);
    return true;
}

bool CKDJBase::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    // K and D of the last bar of this pass that computed.
    int last = -1;
    double k = 50, d = 50;
    // The parameters and the bars held in locals for the pass.
    EnsureParameters();
    const int n = m_ints[kDays];
    const KdjMaths maths = Maths();
    const KDATA* const b = m_pKData ? m_pKData->GetData() : nullptr;
    // Nothing of the range computed yet: the window extremes by segments, the smoothing bar after
    // bar as below.
    bool any;
    if (FreshPass(3, std::max(start, n - 1), end, min, max, minBar, maxBar, &any,
                  [&](int first, int last, double* const* lines) {
                      double k0 = 50, d0 = 50;
                      const bool known = first > 0 && GetCached(1, first - 1, &k0) && GetCached(2, first - 1, &d0);
                      return SmoothedExtremes(b, n, maths, known, k0, d0, first, last, lines, [this](int i, double* v) {
                          return Calculate(&v[0], &v[1], &v[2], i, false);
                      });
                  }))
        return any;
    return RangePass(3, start, end, min, max, minBar, maxBar, [&](int i, double* v) {
        if (i + 1 < n) return false;
        double h, l;
        WindowHighLow(b, i, n, &h, &l);
        double rsv;
        if (!KdjMaths::Value(b[i].close, h, l, &rsv)) {
            // A broken bar: the averages stay as they were at the bar before.
            if (last >= 0 && last == i - 1) last = i;
            return false;
        }
        // Continued from the bar before when it is known, else in full.
        if ((last >= 0 && last == i - 1) || (i > 0 && GetCached(1, i - 1, &k) && GetCached(2, i - 1, &d))) {
            v[0] = k, v[1] = d;
            maths.Step(rsv, &v[0], &v[1], &v[2]);
        } else if (!Calculate(&v[0], &v[1], &v[2], i, false)) {
            return false;
        }
        k = v[0], d = v[1], last = i;
        return true;
    });
}

int CKDJBase::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    if (!CheckIndex(index)) return 0;
    EnsureParameters();
    // The whole series once; later calls find their bars cached.
    if (!GetCached(1, index, nullptr)) PrepareCache(0, -1, false);
    double k, d;
    if (!Calculate(&k, &d, nullptr, index, false)) return 0;
    if (k < 25 && d < 25 && IsCrossUp(index, 1, 2)) {
        if (reason) *reason = reasonGoldenCross;
        return m_ints[kBuy];
    }
    if (k > 75 && d > 75 && IsCrossDown(index, 1, 2)) {
        if (reason) *reason = reasonDeadCross;
        return m_ints[kSell];
    }
    return 0;
}

CKDJ::CKDJ() : CKDJBase("DDDDLL", {9, 3, 3, 1, 10, -10}, {}, {}, "(%d,%d,%d,%d)") {}

int CKDJ::WarmUpStart(int index) const {
    const double a = double(m_ints[kKDays] - 1) / m_ints[kKDays], b = double(m_ints[kDDays] - 1) / m_ints[kDDays];
    return std::max(0, index - (DecayBars({a, b}) - 1));
}



// ---- R ----

CR::CR() : CExtremesLine("D", {20}, {}, {}, "%d") {}

// ---- RSI ----

CRSI::CRSI() : CDayLines("ALLL", {10, 15, -15}, {}, {10, 20}, "A") {}

int CRSI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    if (!CheckIndex(index) || index < 1) return 0;
    EnsureParameters();
    int r = reasonNone;
    const int c = GetMACrossSignal(index, m_days, m_ints[kBuy], m_ints[kSell], &r);
    for (int d = 0; d < m_days.GetSize(); ++d) {
        double before, x;
        if (!Calculate(&before, index - 1, int(m_days[d]), false) || !Calculate(&x, index, int(m_days[d]), false))
            break;
        if (x < 20) {
            if (reason) *reason = reasonOversold;
            return m_ints[kOversold];
        }
        if (x < 40 && r == reasonGoldenCross && c == m_ints[kBuy]) {
            if (reason) *reason = reasonGoldenCross;
            return m_ints[kBuy];
        }
        if (x > 60 && r == reasonDeadCross && c == m_ints[kSell]) {
            if (reason) *reason = reasonDeadCross;
            return m_ints[kSell];
        }
    }
    return 0;
}

// ---- BIAS ----

CBIAS::CBIAS() : CPriceSumLine("DLL", {10, 10, -10}, {}, {}, "(%d)") {}

int CBIAS::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double now;
    if (!Calculate(&now, index, false)) return 0;
    return LevelSignal(now, -10, 5, m_ints[kBuy], m_ints[kSell], reasonOversold, reasonOverbought, reason);
}

// ---- MTM, ROC ----

CMTM::CMTM() : CChangeLine("DDLL", {10, 10, 10, -10}, {}, {}, "(%d,%d)") {}

namespace {
// Both lines below the low level with line 1 crossing up, or above the high level crossing down.
int CrossInZone(CTechnique& t, int index, int minBars, double f1, double f2, int buy, int sell, int* reason) {
    if (reason) *reason = reasonNone;
    double low, high, a, b;
    if (index < 1 || !t.GetRangeLevels(index, reason, minBars, kRangeWindow, &low, &high, f1, f2) ||
        !t.Calculate(nullptr, nullptr, index - 1, false) || !t.Calculate(&a, &b, index, false))
        return 0;
    if (a < low && b < low && t.IsCrossUp(index, 1, 2)) {
        if (reason) *reason = reasonGoldenCross;
        return buy;
    }
    if (a > high && b > high && t.IsCrossDown(index, 1, 2)) {
        if (reason) *reason = reasonDeadCross;
        return sell;
    }
    return 0;
}
}  // namespace

int CMTM::GetSignal(int index, int* reason) {
    EnsureParameters();
    return CrossInZone(*this, index, m_ints[kDays] + m_ints[kMA], 0.3, 0.6, m_ints[kBuy], m_ints[kSell], reason);
}

CROC::CROC() : CChangeLine("DDLL", {10, 10, 10, -10}, {}, {}, "(%d,%d)") {}

int CROC::GetSignal(int index, int* reason) {
    EnsureParameters();
    return CrossInZone(*this, index, m_ints[kDays] + m_ints[kMA], 0.309, 0.6, m_ints[kBuy], m_ints[kSell], reason);
}

// ---- DMI ----

CDMI::CDMI() : CTechLines("D", {7}, {}, {}, "(%d)") {}

bool CDMI::Directions(int i, double* plus, double* minus, double* dx) {
    return DirectionsOf(m_sums, i, plus, minus, dx);
}

bool CDMI::DirectionsOf(WindowSums<3>& sums, int i, double* plus, double* minus, double* dx) {
    const RecordBars b{m_pKData->GetData()};
    const double* s = DaySums(sums, i, kDays, 1, [b](int t, double sign, double* out) __attribute__((always_inline)) {
        double x[3];
        DmiMaths::Term(b, t, x);
        for (int k = 0; k < 3; ++k) out[k] += sign * x[k];
    });
    double p, m;
    if (!s || !DmiMaths::Directions(s, &p, &m)) return false;
    *plus = p;
    *minus = m;
    *dx = DmiMaths::Dx(s);
    return true;
}

// ADX is smoothed from 0 and needs about 45 bars with a DX (N = 7) before it to settle; bars
// without a DX keep the previous ADX and do not count, so the warm-up reaches back past them (a
// suspension of any length). Nothing before bar 2N, so that the ADX of the bar N back, which ADXR
// takes, has a DX of its own behind it.
int CDMI::WarmUpStart(int i) {
    const int need = DecayBars({double(m_ints[kDays] - 1) / m_ints[kDays]}) - 1;
    int from = i, counted = 0;
    double p, m, x;
    while (from > 0 && counted < need) {
        --from;
        if (Directions(from, &p, &m, &x)) ++counted;
    }
    return from;
}

bool CDMI::Full(int i, double* v) {
    const int n = m_ints[kDays];
    if (i < 2 * n) return false;
    m_run.ring.assign(size_t(n + 1), 0.0);
    double adx = 0;
    for (int t = WarmUpStart(i - n); t <= i; ++t) {
        double p, m, x;
        if (Directions(t, &p, &m, &x)) adx = AdxStep(adx, x, n);
        m_run.ring[size_t(t % (n + 1))] = adx;
    }
    m_run.at = i;
    m_run.adx = adx;
    Track(i);
    double plus, minus, dx;
    if (!Directions(i, &plus, &minus, &dx)) return false;
    v[0] = plus, v[1] = minus, v[2] = adx, v[3] = DmiMaths::Rating(adx, m_run.ring[size_t((i - n) % (n + 1))]);
    return AllFinite(v, 4);
}

bool CDMI::Tracked() const {
    const CKData& k = *m_pKData;
    if (m_run.epoch != m_epoch || m_run.n != m_ints[kDays] || m_run.seen < 0 || m_run.seen >= k.GetSize() ||
        m_run.exright != k.GetExrightMode())
        return false;
    const int from = std::max(0, m_run.seen - m_run.n);
    // Bit for bit, so that a run goes on over a bad bar it has seen (a NaN never compares equal).
    auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (int t = from; t <= m_run.seen; ++t) {
        const KDATA& a = k[t];
        const KDATA& b = m_run.snapshot[size_t(t - from)];
        if (a.date != b.date || !same(a.open, b.open) || !same(a.high, b.high) || !same(a.low, b.low) ||
            !same(a.close, b.close))
            return false;
    }
    return true;
}

void CDMI::Track(int at) {
    const CKData& k = *m_pKData;
    m_run.epoch = m_epoch;
    m_run.n = m_ints[kDays];
    m_run.exright = k.GetExrightMode();
    m_run.seen = at;
    const int from = std::max(0, at - m_run.n);
    m_run.snapshot.assign(k.GetData() + from, k.GetData() + at + 1);
}

bool CDMI::FromTail(int index, double* v, bool* ok) const {
    if (m_run.tailEpoch != m_epoch || m_run.tailN != m_ints[kDays] || m_run.tailFirst < 0 ||
        index < m_run.tailFirst || index >= m_run.tailFirst + int(m_run.tailOk.size()) || index > m_run.seen ||
        !Tracked())
        return false;
    const int at = index - m_run.tailFirst;
    *ok = m_run.tailOk[size_t(at)] != 0;
    for (int k = 0; k < 4; ++k) v[k] = m_run.tail[size_t(4 * at + k)];
    return true;
}

void CDMI::ToTail(int index, const double* v, bool ok) {
    const int n = m_ints[kDays];
    int at = index - m_run.tailFirst;
    if (m_run.tailEpoch != m_epoch || m_run.tailN != n || m_run.tailFirst < 0 || at < 0 ||
        at > int(m_run.tailOk.size())) {
        m_run.tailEpoch = m_epoch;
        m_run.tailN = n;
        m_run.tailFirst = index;
        at = 0;
    }
    m_run.tailOk.resize(size_t(at));
    m_run.tail.resize(size_t(4 * at));
    m_run.tailOk.push_back(ok ? 1 : 0);
    for (int k = 0; k < 4; ++k) m_run.tail.push_back(ok ? v[k] : 0);
}

// One step of the kept run to bar index (the run stands at the bar before); a bar past the cache
// keeps its lines in the tail. Inside the cache the run is tracked only at the last cached bar,
// where appended bars go on from it (the bars it read are then compared); before that the cache
// and the run stand or fall together with the object's clearing.
bool CDMI::StepRun(int index, double* v, bool past) {
    const int n = m_run.n;
    double dx;
    const bool has = Directions(index, &v[0], &v[1], &dx);
    if (has) m_run.adx = AdxStep(m_run.adx, dx, n);
    m_run.ring[size_t(index % (n + 1))] = m_run.adx;
    m_run.at = index;
    bool ok = has && index >= 2 * n;
    if (ok) {
        v[2] = m_run.adx;
        v[3] = DmiMaths::Rating(m_run.adx, m_run.ring[size_t((index - n) % (n + 1))]);
        ok = AllFinite(v, 4);
    }
    if (past) ToTail(index, v, ok);
    if (past || index + 1 >= CacheEnd())
        Track(index);
    else
        m_run.seen = -1;  // not tracked: no appended bar goes on from it
    return ok;
}

bool CDMI::Calculate(double* v1, double* v2, double* v3, double* v4, int index, bool useLast) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    double v[4];
    // Bars past the cache: from their tail, or one step on from the kept run.
    const bool past = CacheEnd() > 0 && index >= CacheEnd();
    bool got;
    if (LoadComputed(index, v, 4)) {
    } else if (past && FromTail(index, v, &got)) {
        if (!got) return false;
    } else if ((useLast || past) && index >= 1 && m_run.at == index - 1 &&
               (past ? Tracked() : m_run.epoch == m_epoch && m_run.n == m_ints[kDays])) {
        // A walk goes one step on from the kept run, as the range pass steps: the same lines bit
        // for bit (a caller's ADX is not taken: its step would round apart, and the ADX of the
        // bar N back would need a warm-up of its own where that bar had none). A bar asked on its
        // own (no useLast) takes its own warm-up, whatever was asked before.
        if (!StepRun(index, v, past)) return false;
        if (!past) StoreComputed(index, v, 4);
    } else {
        if (!Full(index, v)) return false;
        StoreComputed(index, v, 4);
    }
    GiveLines(v, v1, v2, v3, v4);
    return true;
}

// One pass, the run of the ADX carried through it (Walk).
bool CDMI::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    EnsureParameters();
    const int n = m_ints[kDays];
    bool fresh = false;
    // A range that starts by bar 2N: the whole-series run (from bar 0 as well), from the high, low
    // and close columns when they are to be had (through the const series: a writable bar would
    // count as a change and drop its columns); the run is kept for the bars after it.
    if (start <= 2 * n && FreshPass(4, std::max(start, 2 * n), end, min, max, minBar, maxBar, &fresh,
                                    [this, n](int first, int last, double* const* lines) {
                                        const CKData& series = *m_pKData;
                                        ColumnBars c;
                                        const bool columns = ColumnsFor(series, DmiMaths::kFields, 0, last, &c);
                                        AdxFreshRun<DmiMaths> run(n, series.GetData(), columns ? &c : nullptr, m_ring);
                                        const bool broken = run.Run(first, last, lines, m_run.ring, &m_run.adx);
                                        m_run.at = last;
                                        Track(last);
                                        return broken;
                                    }))
        return fresh;
    Walk w;
    w.ring.assign(size_t(n + 1), 0.0);
    const bool result = RangePass(4, start, end, min, max, minBar, maxBar, [&](int i, double* v) {
        const bool ok = WalkBar(w, i, v);
        // A bar past the cache keeps its lines in the tail (but for a bar before 2N that found no
        // run to step on).
        if (i >= CacheEnd() && (i >= 2 * n || w.at >= 0)) ToTail(i, v, ok && AllFinite(v, 4));
        return ok;
    });
    // The run of the last bar this pass computed is kept, for the bars after it.
    if (w.at >= 0 && m_pKData) {
        m_run.at = w.at;
        m_run.adx = w.adx;
        m_run.ring = w.ring;
        Track(w.at);
    }
    return result;
}

// The lines of bar i in the range pass: one step on from the bar before, else the run started
// afresh (the first bar past the cache goes on from the run kept at the bar before).
bool CDMI::WalkBar(Walk& w, int i, double* v) {
    const int n = m_ints[kDays];
    if (!(w.at == i - 1 && w.at >= 0) && i >= 1 && m_run.at == i - 1 && i >= CacheEnd() && Tracked()) {
        w.ring = m_run.ring;
        w.adx = m_run.adx;
        w.at = i - 1;
        w.slot = w.at % (n + 1);
    }
    return w.at == i - 1 && w.at >= 0 ? WalkStep(w, i, v) : WalkStart(w, i, v);
}

bool CDMI::WalkStep(Walk& w, int i, double* v) {
    const int n = m_ints[kDays];
    double dx;
    const bool has = DirectionsOf(w.sums, i, &v[0], &v[1], &dx);
    if (has) w.adx = AdxStep(w.adx, dx, n);
    w.slot = w.slot == n ? 0 : w.slot + 1;
    w.ring[size_t(w.slot)] = w.adx;
    w.at = i;
    if (!has || i < 2 * n) return false;
    v[2] = w.adx;
    v[3] = DmiMaths::Rating(w.adx, w.ring[size_t(w.slot == n ? 0 : w.slot + 1)]);  // with bar i - N's
    return true;
}

// Start of the run (or a gap in it): the ring filled by a run over the N bars before.
bool CDMI::WalkStart(Walk& w, int i, double* v) {
    const int n = m_ints[kDays];
    if (i < 2 * n) {
        w.at = -1;
        return false;
    }
    const int from = WarmUpStart(i - n);
    w.adx = 0;
    for (int t = from; t <= i; ++t) {
        double p, m, x;
        if (DirectionsOf(w.sums, t, &p, &m, &x)) w.adx = AdxStep(w.adx, x, n);
        w.ring[size_t(t % (n + 1))] = w.adx;
    }
    w.at = i;
    w.slot = i % (n + 1);
    double dx;
    if (!DirectionsOf(w.sums, i, &v[0], &v[1], &dx)) {
        // No lines here: the next bar takes its own warm-up, as a walk that has had no lines yet
        // asks it (the one-bar path goes on from its run only once it had lines).
        w.at = -1;
        return false;
    }
    v[2] = w.adx;
    v[3] = DmiMaths::Rating(w.adx, w.ring[size_t((i - n) % (n + 1))]);
    return true;
}

// ---- CCI ----

CCCI::CCCI() : CDeviationLine("DFDLL", {14, 10, 10, -10}, {0.015}, {}, "(%d,%d)") {}

int CCCI::GetSignal(int index, int* reason) {
    if (reason) *reason = reasonNone;
    double now;
    if (!Calculate(&now, nullptr, index, false)) return 0;
    int r = reasonNone;
    GetCrossSignal(index, m_ints[kBuy], m_ints[kSell], &r);
    if (now < -100 && r == reasonGoldenCross) {
        if (reason) *reason = reasonGoldenCross;
        return m_ints[kBuy];
    }
    if (now > 100 && r == reasonDeadCross) {
        if (reason) *reason = reasonDeadCross;
        return m_ints[kSell];
    }
    return 0;
}

// ---- HDLY ----

CSelfTechnique5::CSelfTechnique5() : CKDJBase("dddmll", {9, 3, 3, 1, 10, -10}, {}, {}, "(%d,%d,%d,%d)") {}

int CSelfTechnique5::WarmUpStart(int index) const {
    const double a = double(m_ints[kKDays] - 1) / m_ints[kKDays], b = double(m_ints[kDDays] - 1) / m_ints[kDDays];
    return DecayStartBy4(index, {a, b});
}
