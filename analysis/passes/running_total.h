// A running total from bar 0 of a per-bar term read from the bar's price, the price before and
// its own volume (OBV's), its whole-series pass instantiated from the maths M states once:
//   M::Term(now, before, volume)  the bar's term (its choices made without a branch where it can)
//   M::Seed(volume)               the total at bar 0
//   M::Bad(volume, price)         whether the bar is a bad one: no value there, the total going on
// The pass reads its prices and volumes a block at a time, from the series' columns when it has
// them (Source), so that the per-bar choices run over contiguous values and only the total stays
// a serial chain.
#pragma once

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/passes/stream.h"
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
    // Bars b0 .. b0 + count - 1 into p[0..] and v[0..].
    __attribute__((always_inline)) void Fill(int b0, int count, double* p, double* v) const {
        for (int j = 0; j < count; ++j) {
            CTechnique::PrefetchBar(bars, b0 + j);
            p[j] = price(b0 + j);
            v[j] = bars[b0 + j].volume;
        }
    }
};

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

// The total stepped over bars from + 1 .. last from s, the total of bar from; each bar's is
// written to out[t - base] when out is given (NaN for a bad bar when Mask, *bad then set). With
// Note alone, *bad tells whether a bar was bad, out keeping the total. Returns the total of bar
// last. Stream: out's stores go past the caches (stream.h), from a 16-byte boundary.
template <class M, bool Mask = false, bool Note = false, bool Stream = false, class Price>
double Run(const Source<Price>& src, int from, int last, double s, double* out, int base, bool* bad = nullptr) {
    double buffer[2 * kBlock + 1], d[kBlock];
    bool noted = false;
    buffer[kBlock] = src.price(from);  // the price before the block, at p[0]
    for (int b0 = from + 1; b0 <= last; b0 += kBlock) {
        const int count = std::min(int(kBlock), last - b0 + 1);
        const double* p = src.prices + (b0 - 1);
        const double* v = src.volumes + b0;
        if (!src.Columns()) {
            double* const q = buffer + kBlock;
            src.Fill(b0, count, q + 1, buffer);
            p = q, v = buffer;
        }
        const double all = Terms<M>(p, v, count, d);
        if (Note && !(all == 0)) noted = true;
        if (out) {
            // The totals in place of the terms, a bad bar's masked, then written.
            for (int j = 0; j < count; ++j) d[j] = s += d[j];
            if (Mask && !(all - all == 0))
                for (int j = 0; j < count; ++j)
                    if (M::Bad(v[j], p[j + 1])) d[j] = std::numeric_limits<double>::quiet_NaN(), noted = true;
            double* const o = out + (b0 - base);
            int j = 0;
            if (Stream && !PairAligned(o)) o[0] = d[0], j = 1;
            for (; j + 1 < count; j += 2) PutPair<Stream>(o + j, d[j], d[j + 1]);
            if (j < count) o[j] = d[j];
        } else {
            for (int j = 0; j < count; ++j) s += d[j];
        }
        if (!src.Columns()) buffer[kBlock] = p[count];
    }
    if (Stream) StreamDone();
    if (bad) *bad = noted;
    return s;
}

}  // namespace running_total
