// Lines of a bar made from the extremes of its lows and highs over the n bars ending at it and
// over the 2n bars ending there (MIKE), instantiated from the maths M states once:
//   M::kLines                                   how many lines
//   M::Lines(bar, low, high, low2, high2, v)    the lines of a bar (floats) from it and the extremes
//                                               of the n bars (low, high) and of the 2n bars (low2,
//                                               high2)
// The window's fields are read as floats and the extremes folded in float, as the lines take them.
// One bar's lines (HalvesExtremesLines), and a whole-series pass that keeps the lines of a stretch
// of bars (CHalvesLevels).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/passes/extremes.h"
#include "store/kdata.h"

namespace halves_extremes {

// A window's extremes in independent blocks joined in order: std::min(x, low) and
// std::max(x, high) folded block after block give what stepping x through the bars one at a
// time gives (the earliest of equal values), when each block starts at +inf and -inf. Short
// dependency chains instead of one as long as the window. Beside them, bad sums x - x of every
// high and low: 0 while all are finite, NaN once a bad bar is in (the extremes alone would pass
// over a NaN, and over a +inf low).
struct HighLow {
    float low = std::numeric_limits<float>::infinity(), high = -std::numeric_limits<float>::infinity();
    float bad = 0;
    __attribute__((always_inline)) void Add(const KDATA& b) {
        low = std::min(low, b.low), high = std::max(high, b.high);
        bad += (b.low - b.low) + (b.high - b.high);
    }
};

// Float lines and the bad sums of their window: finite exactly when each line is and the sums are
// (no sum of a few floats overflows a double).
template <int L>
__attribute__((always_inline)) inline bool Finite(const float* lines, float bad) {
    double sum = lines[0];
#pragma GCC unroll 8
    for (int j = 1; j < L; ++j) sum += lines[j];
    return std::isfinite(sum + bad);
}

}  // namespace halves_extremes

// The lines of bar index (index + 1 >= 2n) into v; false when one is not finite or a high or low of
// the window is not.
template <class M>
__attribute__((always_inline)) inline bool HalvesExtremesLines(const KDATA* bars, int index, int n, double* v) {
    using halves_extremes::HighLow;
    const KDATA& b = bars[index];
    // Each extreme starts at the bar's own value and sees the older half of the 2n-bar window (for
    // the 2n-bar extremes) and then the newer half, as one loop over the window would: here each
    // half in two blocks (the second one bar longer for an odd n), stepped side by side.
    const int split = n / 2;
    const KDATA* const o0 = bars + (index - 2 * n + 1);
    const KDATA* const o1 = o0 + split;
    const KDATA* const n0 = o0 + n;
    const KDATA* const n1 = n0 + split;
    HighLow a, c, d, e;
    for (int k = 0; k < split; ++k) a.Add(o0[k]), c.Add(o1[k]), d.Add(n0[k]), e.Add(n1[k]);
    if (n - split > split) c.Add(o1[split]), e.Add(n1[split]);
    const float ln = std::min(std::min(b.low, d.low), e.low), hn = std::max(std::max(b.high, d.high), e.high);
    const float l2n = std::min(std::min(std::min(std::min(b.low, a.low), c.low), d.low), e.low);
    const float h2n = std::max(std::max(std::max(std::max(b.high, a.high), c.high), d.high), e.high);
    float lines[M::kLines];
    M::Lines(b, ln, hn, l2n, h2n, lines);
    for (int j = 0; j < M::kLines; ++j) v[j] = lines[j];
    return halves_extremes::Finite<M::kLines>(lines, a.bad + c.bad + d.bad + e.bad);
}

// The lines of a stretch of bars as one whole-series pass gives them (the same as
// HalvesExtremesLines bar by bar), kept for the bars asked afterwards. The lines are floats, kept
// as floats: M::kLines a bar.
template <class M>
class CHalvesLevels {
public:
    // Nothing stored; the storage is kept for the next pass.
    void Drop() { m_to = m_from - 1; }

    // Whether bar i's lines over n days are stored; then *has tells whether it has lines, and v
    // gets them.
    bool Load(int i, int n, double* v, bool* has) const {
        if (i < m_from || i > m_to || n != m_days) return false;
        const float* const lines = &m_lines[size_t(i - m_from) * M::kLines];
        *has = !std::isnan(lines[0]);
        for (int j = 0; j < M::kLines && *has; ++j) v[j] = lines[j];
        return true;
    }

    // Stores the lines of bars first..last over n days (2n - 1 <= first <= last, within the
    // series): a stored stretch that holds them stays; one that meets them is passed over again
    // joined with them, and any other is replaced.
    void Fill(const KDATA* bars, int n, int first, int last) {
        if (n == m_days && first >= m_from && last <= m_to) return;
        if (n == m_days && m_from <= m_to && first <= m_to + 1 && last + 1 >= m_from)
            first = std::min(first, m_from), last = std::max(last, m_to);
        const size_t size = size_t(last - first + 1) * M::kLines;
        // Never shrunk: a series of the same length passed again reuses the storage as it is.
        if (m_lines.size() < size) m_lines.resize(size);
        Pass(bars, n, first, last, m_lines.data());
        m_from = first, m_to = last, m_days = n;
    }

    // The lowest and highest line of the stored bars start..end that have lines (first bars of
    // each, the lines of a bar in order) into lo, hi, loBar, hiBar; with want false, only whether
    // a bar has lines. False when none has.
    bool Range(int start, int end, bool want, double* lo, double* hi, int* loBar, int* hiBar) const {
        bool any = false;
        for (int i = std::max(start, m_from); i <= std::min(end, m_to); ++i) {
            const float* const lines = &m_lines[size_t(i - m_from) * M::kLines];
            if (std::isnan(lines[0])) continue;
            any = true;
            if (!want) break;
            for (int j = 0; j < M::kLines; ++j) {
                const double x = lines[j];
                if (x < *lo || *loBar < 0) *lo = x, *loBar = i;
                if (x > *hi || *hiBar < 0) *hi = x, *hiBar = i;
            }
        }
        return any;
    }

private:
    // The pass over bars first..last into out. The extremes of the n bars ending at each bar come
    // by segments (WindowExtremes: NaN for a window with a high or low that is not finite), those
    // of its 2n bars from them and the n bars' extremes n bars before. Equal extremes differ only
    // as 0 and -0, and a line may take a zero's sign: where an extreme is a zero the bar is
    // reckoned alone, so that its zero is the one the single fold finds.
    static void Pass(const KDATA* bars, int n, int first, int last, float* out) {
        std::vector<float> before(2 * size_t(n));  // extremes of the n bars n bars back, a ring
        float* const lows = before.data();
        float* const highs = lows + n;
        int at = 0;
        WindowExtremes(bars, n, first - n, last, [&](int i, double high, double low) {
            const float hn = float(high), ln = float(low), hb = highs[at], lb = lows[at];
            highs[at] = hn, lows[at] = ln;
            at = at + 1 == n ? 0 : at + 1;
            if (i < first) return;
            float* const v = out + size_t(i - first) * M::kLines;
            const float h2n = std::max(hn, hb), l2n = std::min(ln, lb);
            if (__builtin_expect(std::isnan(hn + hb), 0)) {
                v[0] = std::numeric_limits<float>::quiet_NaN();
            } else if (__builtin_expect(ln == 0 || hn == 0 || l2n == 0 || h2n == 0, 0)) {
                double alone[M::kLines];
                const bool has = HalvesExtremesLines<M>(bars, i, n, alone);
                for (int j = 0; j < M::kLines; ++j) v[j] = float(alone[j]);
                if (!has) v[0] = std::numeric_limits<float>::quiet_NaN();
            } else {
                M::Lines(bars[i], ln, hn, l2n, h2n, v);
                if (!halves_extremes::Finite<M::kLines>(v, 0)) v[0] = std::numeric_limits<float>::quiet_NaN();
            }
        });
    }

    std::vector<float> m_lines;  // M::kLines a bar from bar m_from's on; NaN first: no lines
    int m_from = 0, m_to = -1, m_days = 0;
};
