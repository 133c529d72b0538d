// A running total from bar 0 of a per-bar term read from the bar's price, the price before and
// its own volume (OBV's), its whole-series pass instantiated from the maths M states once:
//   M::Term(now, before, volume)  the bar's term (its choices made without a branch where it can)
//   M::Term2(now, before, volume) the terms of two bars, each as Term gives it (a vector twin)
//   M::Bad(volume, price)         whether the bar is a bad one: no value there, the total going on
// The caller gives the total of the first bar (OBV's seed).
// The pass reads its prices and volumes a block at a time, from the series' columns when it has
// them (Source), so that the per-bar choices run over contiguous values and only the total stays
// a serial chain.
#pragma once

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/passes/pairs.h"
#include "analysis/technique.h"

namespace running_total {

enum { kBlock = 256 };

// Where a pass reads bar t's price and volume: the close and volume columns when it has both (the
// price mode the close), else price(t) as the price mode gives it and the volumes of the records.
template <class Price>
struct Source {
    const Price& price;
    const double* prices;   // null: from price
    const double* volumes;  // null: from the records
    const KDATA* bars;
    bool Columns() const { return prices && volumes; }
    double Volume(int t) const { return volumes ? volumes[t] : double(bars[t].volume); }
    // Bars b0 .. b0 + count - 1 into p[0..] and v[0..].
    __attribute__((always_inline)) void Fill(int b0, int count, double* p, double* v) const {
        for (int j = 0; j < count; ++j) {
            CTechnique::PrefetchBar(bars, b0 + j);
            p[j] = price(b0 + j);
            v[j] = bars[b0 + j].volume;
        }
    }
    // The prices *p[0..count] (*p[0] the price before bar b0) and volumes *v[0..count - 1] of
    // bars b0 .. b0 + count - 1: the columns', or read into buffer (2 x kBlock + 1 values, the
    // price before at buffer[kBlock], where the caller puts the block's last price for the next).
    __attribute__((always_inline)) void Block(int b0, int count, double* buffer, const double** p,
                                              const double** v) const;
};

template <class Price>
__attribute__((always_inline)) inline void Source<Price>::Block(int b0, int count, double* buffer, const double** p,
                                                                const double** v) const {
    if (Columns()) {
        *p = prices + (b0 - 1), *v = volumes + b0;
        return;
    }
    double* const q = buffer + kBlock;
    Fill(b0, count, q + 1, buffer);
    *p = q, *v = buffer;
}

// The terms of count bars into d from their prices p[1..count] (p[0] the price before) and their
// volumes v, two bars a vector step (M::Term2) where M has one; returns x - x of every price and
// volume: 0, or NaN once one is not finite.
template <class M>
__attribute__((always_inline)) inline double Terms(const double* p, const double* v, int count, double* d) {
    int j = 0;
    double all = 0;
#if defined(__SSE2__)
    __m128d a = _mm_setzero_pd();
    for (; j + 1 < count; j += 2) {
        const __m128d now = _mm_loadu_pd(p + j + 1), volume = _mm_loadu_pd(v + j);
        _mm_storeu_pd(d + j, M::Term2(now, _mm_loadu_pd(p + j), volume));
        a = _mm_add_pd(a, _mm_add_pd(_mm_sub_pd(now, now), _mm_sub_pd(volume, volume)));
    }
    all = _mm_cvtsd_f64(a) + _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
#endif
    for (; j < count; ++j) {
        d[j] = M::Term(p[j + 1], p[j], v[j]);
        all += (p[j + 1] - p[j + 1]) + (v[j] - v[j]);
    }
    return all;
}

// The terms of bars from + 1 .. last, a block of bars at a time (from + 1 + k x kBlock on), to
// each(b0, count, terms, p, v, finite): the terms of bars b0 .. b0 + count - 1, their prices
// p[1..count] (p[0] the price before) and volumes v, finite x - x of them all (0, or NaN once
// one is not finite). terms may be changed.
template <class M, class Price, class Each>
void Blocks(const Source<Price>& src, int from, int last, Each&& each) {
    double buffer[2 * kBlock + 1], d[kBlock];
    buffer[kBlock] = src.price(from);  // the price before the block, at p[0]
    for (int b0 = from + 1; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        const double *p, *v;
        src.Block(b0, count, buffer, &p, &v);
        const double finite = Terms<M>(p, v, count, d);
        each(b0, count, d, p, v, finite);
        if (!src.Columns()) buffer[kBlock] = p[count];
    }
}

// The total stepped over bars from + 1 .. last from s, the total of bar from; returns the total of
// bar last. Each block goes to block(b0, count, totals, p, v, finite) as Blocks gives it, with
// the block's totals in place of its terms.
template <class M, class Price, class Block>
double Run(const Source<Price>& src, int from, int last, double s, Block&& block) {
    Blocks<M>(src, from, last, [&](int b0, int count, double* d, const double* p, const double* v, double finite) {
        for (int j = 0; j < count; ++j) d[j] = s += d[j];
        block(b0, count, d, p, v, finite);
    });
    return s;
}

// A block's totals with NaN for its bad bars (given Run's block arguments); true when it had one.
template <class M>
bool MaskBad(int count, double* totals, const double* p, const double* v, double finite) {
    if (finite - finite == 0) return false;
    bool bad = false;
    for (int j = 0; j < count; ++j) {
        if (!M::Bad(v[j], p[j + 1])) continue;
        totals[j] = std::numeric_limits<double>::quiet_NaN();
        bad = true;
    }
    return bad;
}

// As Terms, each total stepped from *s and written to out[j] as it comes: the terms' work
// overlaps the chain of totals instead of waiting for it. Returns x - x of every price and
// volume, as Terms.
template <class M>
__attribute__((always_inline)) inline double Totals(const double* p, const double* v, int count, double* s,
                                                    double* out) {
    int j = 0;
    double all = 0, t = *s;
#if defined(__SSE2__)
    __m128d a = _mm_setzero_pd();
    for (; j + 1 < count; j += 2) {
        const __m128d now = _mm_loadu_pd(p + j + 1), volume = _mm_loadu_pd(v + j);
        const __m128d d = M::Term2(now, _mm_loadu_pd(p + j), volume);
        const double x = t += _mm_cvtsd_f64(d);
        const double y = t += _mm_cvtsd_f64(_mm_unpackhi_pd(d, d));
        PutPair(out + j, x, y);
        a = _mm_add_pd(a, _mm_add_pd(_mm_sub_pd(now, now), _mm_sub_pd(volume, volume)));
    }
    all += _mm_cvtsd_f64(a) + _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
#endif
    for (; j < count; ++j) {
        t += M::Term(p[j + 1], p[j], v[j]);
        out[j] = t;
        all += (p[j + 1] - p[j + 1]) + (v[j] - v[j]);
    }
    *s = t;
    return all;
}

// The line of a running total over bars from .. last into line (bar t at line[t]), from s the
// total of bar from, NaN at its bad bars (*bad then set); returns the total of bar last.
template <class M, class Price>
double Line(const Source<Price>& src, int from, int last, double s, double* line, bool* bad) {
    bool masked = false;
    double buffer[2 * kBlock + 1];
    buffer[kBlock] = src.price(from);  // the price before the block, at p[0]
    for (int b0 = from + 1; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        const double *p, *v;
        src.Block(b0, count, buffer, &p, &v);
        const double finite = Totals<M>(p, v, count, &s, line + b0);
        masked |= MaskBad<M>(count, line + b0, p, v, finite);
        if (!src.Columns()) buffer[kBlock] = p[count];
    }
    *bad = masked;
    return s;
}

}  // namespace running_total

namespace running_total {

// The sums of the last days[c] values up to newest (C windows), each added newest first.
template <int C>
inline void Added(const double* newest, const int* days, int len, double* sums) {
    double a[C] = {};
    for (int j = 0; j < len; ++j) {
        const double x = newest[-j];
        for (int c = 0; c < C; ++c)
            if (j < days[c]) a[c] += x;
    }
    for (int c = 0; c < C; ++c) sums[c] = a[c];
}

// A running total and the means of its last days[c] values, C of them (MOBV): lines[0] the total,
// lines[1 + c] the means, for bars whole .. last, the totals of bars whole - len + 1 on read
// (len the longest window). The windows' sums step on from bar to bar: the totals are sums of
// float volumes, exact in double, and so are those steps. A block whose running sums end other
// than its last bar's added afresh (a step rounded: an absurd volume) is added afresh bar by bar.
// A bad bar gets NaN in every line. ring: room for len + kBlock values; left holding the last len
// totals, oldest first.
template <class M, int C, class Price>
class WindowMeans {
public:
    WindowMeans(const Source<Price>& src, const int* days, int len, double* ring, double* const* lines)
        : m_src(src), m_days(days), m_len(len), m_ring(ring), m_lines(lines) {}

    // From the total of bar 0 (seed); returns the total of bar last, *bad whether a bar got NaN.
    double Pass(double seed, int whole, int last, bool* bad) {
        const int from = whole - m_len + 1;
        double s = seed;
        if (from == 0) m_ring[0] = seed;
        // The checks cover the bars after the walk's start, as far as the totals are read.
        const int walk = from == 0 ? 0 : from - 1;
        if (from > 0) s = Run<M>(m_src, 0, walk, s, [](int, int, double*, const double*, const double*, double) {});
        s = Run<M>(m_src, walk, whole, s, [&](int b0, int count, double* totals, const double*, const double*, double finite) {
            m_noted |= !(finite == 0);
            std::copy(totals, totals + count, m_ring + (b0 - from));
        });
        double sums[C];
        Added<C>(m_ring + m_len - 1, m_days, m_len, sums);
        m_lines[0][whole] = m_ring[m_len - 1];
        for (int c = 0; c < C; ++c) m_lines[1 + c][whole] = sums[c] / double(m_days[c]);
        for (int c = 0; c < C; ++c) m_sums[c] = sums[c];
        Blocks<M>(m_src, whole, last, [&](int b0, int count, double* d, const double*, const double*, double finite) {
            m_noted |= !(finite == 0);
            s = Block(b0, count, d, s);
        });
        *bad = m_noted && MaskBad(whole, last);
        return s;
    }

private:
    // The lines of bars b0 .. b0 + count - 1 from their terms d and s, the total before them;
    // returns the total of the block's last bar. The ring moves on past them. The total and the
    // windows' sums step in one loop, so that their chains overlap.
    double Block(int b0, int count, const double* d, double s) {
        double* const o = m_ring + m_len;  // bar b0 + j at o[j], the len before it below
        double* const total = m_lines[0] + b0;
        double* mean[C];
        int days[C];
        double r[C];
        for (int c = 0; c < C; ++c) r[c] = m_sums[c], days[c] = m_days[c], mean[c] = m_lines[1 + c] + b0;
        auto step = [&](int j, double* sums) __attribute__((always_inline)) {
            const double now = s += d[j];
            o[j] = now;
            total[j] = now;
            for (int c = 0; c < C; ++c) sums[c] = r[c] += now - o[j - days[c]];
        };
        int j = 0;
#if defined(__SSE2__)
        // Two bars' means a vector division, beside the sums' chains rather than after them.
        for (; j + 1 < count; j += 2) {
            double first[C], second[C];
            step(j, first);
            step(j + 1, second);
            for (int c = 0; c < C; ++c)
                PutPair(mean[c] + j, _mm_div_pd(_mm_set_pd(second[c], first[c]), _mm_set1_pd(days[c])));
        }
#endif
        for (; j < count; ++j) {
            double sums[C];
            step(j, sums);
            for (int c = 0; c < C; ++c) mean[c][j] = sums[c] / days[c];
        }
        Added<C>(o + count - 1, m_days, m_len, m_sums);
        bool same = true;
        for (int c = 0; c < C; ++c) same &= r[c] == m_sums[c];
        if (!same)
            for (j = 0; j < count; ++j) {
                double sums[C];
                Added<C>(o + j, m_days, m_len, sums);
                for (int c = 0; c < C; ++c) mean[c][j] = sums[c] / days[c];
            }
        std::copy(m_ring + count, m_ring + count + m_len, m_ring);
        return s;
    }
    // NaN in every line of the bad bars of whole .. last; true when there was one.
    bool MaskBad(int whole, int last) const {
        bool bad = false;
        for (int i = whole; i <= last; ++i)
            if (M::Bad(m_src.Volume(i), m_src.price(i))) {
                for (int c = 0; c <= C; ++c) m_lines[c][i] = std::numeric_limits<double>::quiet_NaN();
                bad = true;
            }
        return bad;
    }

    const Source<Price>& m_src;
    const int* m_days;
    int m_len;
    double* m_ring;
    double* const* m_lines;
    double m_sums[C] = {};
    bool m_noted = false;
};

}  // namespace running_total
