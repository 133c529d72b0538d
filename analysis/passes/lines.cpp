/*
 * The shared entry points of the line classes, with decay counts for warm-ups and the MACD range
 * widening. CLine1 sends one bar through CalcBar and a range through RangePass over its own Line.
 * CLineMA keeps the average's window in m_ring, which is valid only while m_maEpoch equals m_epoch
 * (Clear bumps it) and m_maAt names the bar it stands at; BothAfresh rebuilds it by walking back
 * when a bar cannot step on from the one before.
 */
#include "analysis/passes/lines.h"

#include <algorithm>
#include <cmath>

namespace {

// A NaN power fails the comparison and so counts as not decayed.
bool Decayed(const double* power, int n) {
    for (int k = 0; k < n; ++k)
        if (!(power[k] < 0.001)) return false;
    return true;
}

}  // namespace

int DecayBars(std::initializer_list<double> factors) {
    double power[4] = {1, 1, 1, 1};
    const int n = int(std::min<size_t>(factors.size(), 4));
    int k = 0;
    do {
        for (int m = 0; m < n; ++m) power[m] *= factors.begin()[m];
        ++k;
    } while (!Decayed(power, n) && k < 100000);
    return k;
}

// Example: index 100, factor 0.5: after 8 bars the power is about 0.0039, after 12 it is about
// 0.000244, so the warm-up starts at bar 88.
int DecayStartBy4(int index, std::initializer_list<double> factors) {
    double power[4] = {1, 1, 1, 1}, f4[4] = {1, 1, 1, 1};
    const int n = int(std::min<size_t>(factors.size(), 4));
    for (int m = 0; m < n; ++m) {
        const double f = factors.begin()[m];
        f4[m] = f * f * f * f;
    }
    int d = 0;
    while (d < index && !Decayed(power, n)) {
        const bool four = index - d > 3;
        for (int m = 0; m < n; ++m) power[m] *= four ? f4[m] : factors.begin()[m];
        d += four ? 4 : 1;
    }
    return index - std::min(d, index);
}

void CTechLines::Clear() {
    CParamTech::Clear();
    // Bumping the epoch makes every window sum, run state and average window keyed on it start
    // afresh.
    ++m_epoch;
}

int CTechLines::DivergenceSignal(int index, int against, int buy, int sell, int* reason) {
    if (IsBottomDivergence(index, 1, against)) {
        if (reason) *reason = reasonBottomDivergence;
        return buy;
    }
    if (IsTopDivergence(index, 1, against)) {
        if (reason) *reason = reasonTopDivergence;
        return sell;
    }
    return 0;
}

// Example: lo = hi = 0 gives lo -0.01 and hi 0.01, a span of 0.02, so hi becomes 0.04.
void WidenMACD(double* lo, double* hi) {
    *lo -= std::fabs(*lo) * 0.02;
    if (std::fabs(*lo) < 0.0001) *lo = -0.01;
    *hi += std::fabs(*hi) * 0.02;
    if (std::fabs(*hi) < 0.0001) *hi = 0.01;
    if (*hi - *lo < 0.03) *hi = *lo + 0.05;
}

// ---- one line ----

bool CLine1::Calculate(double* v1, int index, bool) {
    double* out[1] = {v1};
    return CalcBar(index, 1, out, [this](int i, double* v) { return Line(i, v); });
}

bool CLine1::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    return RangePass(1, start, end, min, max, minBar, maxBar, [this](int i, double* v) { return Line(i, v); });
}

// ---- a line and its average ----

void CLineMA::Clear() {
    CLine1::Clear();
    m_maAt = -1;
}

// A bad bar's value (not finite) is given, not stored.
void CLineMA::TakeWindowBefore(int start, int m) {
    m_ring.Reset(m);
    std::vector<double> newest;
    // Bars without a value are skipped, so the window can reach further back than m - 1 bars.
    for (int t = start - 1; t >= 0 && int(newest.size()) < m - 1; --t) {
        double x;
        if (LineAt(t, &x)) newest.push_back(x);
    }
    // Pushed oldest first, so the ring ends in bar order; bar start's own push then completes it.
    for (size_t k = newest.size(); k-- > 0;) m_ring.Push(newest[k]);
    m_maEpoch = m_epoch;
}

bool CLineMA::LineAt(int t, double* v) {
    if (GetCached(1, t, v)) return true;
    if (!Line(t, v)) return false;
    // A value that is not finite is returned but never stored, so it is computed again next time.
    if (std::isfinite(*v)) StoreComputed(t, v, 1);
    return true;
}

// Any bar: line 1 from the cache when it is there, the window collected afresh unless it stands at
// the bar already. A line computed on the way back leaves its running sums at an earlier bar: the
// bar's line is then computed once more, so that they stand at the bar, as a range pass leaves
// them there, and the next bar steps on from the same sums on both paths.
bool CLineMA::BothAfresh(int i, double* v, int m) {
    if (m < 1 || i + 1 < m) return false;
    const bool held = m_maEpoch == m_epoch && m_ring.m == m && m_maAt >= 0;
    if (!LineAt(i, &v[0])) return false;
    // A ring already standing at i is reused as it is.
    if (!(held && m_maAt == i)) {
        // Walking back over the bars that have a value.
        std::vector<double> newest;
        newest.reserve(size_t(m));
        newest.push_back(v[0]);
        bool moved = false;
        // If bar 0 is reached before m values are found, the ring stays short and Average gives no
        // value.
        for (int t = i - 1; t >= 0 && int(newest.size()) < m; --t) {
            double x;
            if (GetCached(1, t, &x)) {
                newest.push_back(x);
            } else if (Line(t, &x)) {
                moved = true;
                if (std::isfinite(x)) StoreComputed(t, &x, 1);
                newest.push_back(x);
            }
        }
        // A Line call on the walk back moved the line's running sums to an earlier bar; computing
        // bar i again brings them back to i.
        if (moved) {
            double x;
            Line(i, &x);
        }
        m_ring.Reset(m);
        for (size_t k = newest.size(); k-- > 0;) m_ring.Push(newest[k]);
    }
    m_maEpoch = m_epoch;
    m_maAt = i;
    return Average(v, m);
}

bool CLineMA::Calculate(double* v1, int index, bool useLast) { return CLine1::Calculate(v1, index, useLast); }

bool CLineMA::Both(int i, double* v) {
    return BothWith(i, v, MaDays(), [this](int t, double* x) { return Line(t, x); });
}

bool CLineMA::Calculate(double* v1, double* v2, int index, bool) {
    double* out[2] = {v1, v2};
    return CalcBar(index, 2, out, [this](int i, double* v) { return Both(i, v); });
}

bool CLineMA::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    return LineMAPass(start, end, min, max, minBar, maxBar, [this](int t, double* x) { return Line(t, x); });
}

int CLineMA::ZoneCrossSignal(int index, int minBars, int window, double f1, double f2, int buy, int sell,
                             int* reason) {
    if (reason) *reason = reasonNone;
    double low, high, now;
    if (!GetRangeLevels(index, reason, minBars, window, &low, &high, f1, f2) ||
        !Calculate(&now, nullptr, index, false))
        return 0;
    int r = reasonNone;
    GetCrossSignal(index, buy, sell, &r);
    // A buy needs a golden cross with the line below the low level, and a sell needs a dead cross
    // above the high level.
    if (r == reasonGoldenCross && now < low) {
        if (reason) *reason = reasonGoldenCross;
        return buy;
    }
    if (r == reasonDeadCross && now > high) {
        if (reason) *reason = reasonDeadCross;
        return sell;
    }
    return 0;
}
