// The whole-series pass of a directional index (DMI): window sums of K per-bar terms over N bars
// give each bar its directions and its index (DX); the index is smoothed into an average (ADX)
// kept in a ring of N + 1 bars, so that its rating (ADXR, with the average N bars back) is at
// hand. Instantiated from the maths M states once:
//   M::kTerms                       K
//   M::Term(bars, t, x)             the terms of bar t into x[0..K-1], bars a RecordBars
//   M::Term2(columns, u, x)         Term's two-bar twin for bars u and u + 1 (x[k] both lanes of
//                                   term k) over the high, low and close columns
//   M::Directions(s, p, m)          the directions from the window's sums; false for none
//   M::Dx(s), M::Rating(adx, back)  the index, and the rating from the average and its value N back
//   M::Adx(n).Step(adx, dx)         one smoothing step of the average
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/passes/bars.h"
#include "analysis/technique.h"

template <class M>
class AdxFreshRun {
public:
    enum { K = M::kTerms, kBlock = 512 };
    // columns: the high, low and close columns when they are to be had (else null, and the terms
    // come from the records b); scratch: room for the terms, kept by the caller for the next pass.
    AdxFreshRun(int n, const KDATA* b, const ColumnBars* columns, std::vector<double>& scratch)
        : m_n(n), m_b(b), m_columns(columns) {
        // Each term's bars b0 - n..b0 + kBlock - 1, bar t at t - (b0 - n).
        const size_t span = size_t(n + kBlock);
        scratch.resize(span * K);
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) m_x[k] = scratch.data() + span * k;
    }

    // One run from bar N, the sums stepped on in locals as WindowSums steps them, the lines of
    // bars first..last (first >= 2N) written (NaN in all four where a bar has none): +DI, -DI,
    // ADX and ADXR. A block's terms are worked out first, each bar's rounded as the one-bar path
    // rounds it, so the sums' steps then only add. ring: the averages of the last N + 1 bars,
    // bar t's at t % (N + 1), and adx the last, for the bars after last. True when a bar got NaN.
    bool Run(int first, int last, double* const* lines, std::vector<double>& ring, double* adx) {
        const int n = m_n;
        const double none = std::numeric_limits<double>::quiet_NaN();
        ring.assign(size_t(n + 1), 0.0);
        double* const adxAt = ring.data();
        double* const l0 = lines[0];
        double* const l1 = lines[1];
        double* const l2 = lines[2];
        double* const l3 = lines[3];
        double s[K] = {}, peak = 0, a = 0;
        double* x[K];  // in locals: the line stores cannot make them reread
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) x[k] = m_x[k];
        const typename M::Adx smoothing(n);
        int moves = 0, slot = n - 1;  // bar t's average at t % (N + 1)
        bool broken = false;
        // Bars 1..N-1 stand before the first block (bar N) at 1..N-1.
        Terms(1, 1, n - 1);
        for (int b0 = n; b0 <= last; b0 += kBlock) {
            const int count = std::min(int(kBlock), last - b0 + 1);
            if (b0 > n)
#pragma GCC unroll 4
                for (int k = 0; k < K; ++k) std::memmove(x[k], x[k] + kBlock, sizeof(double) * size_t(n));
            Terms(n, b0, count);
            for (int j = 0; j < count; ++j) {
                const int i = b0 + j;
                Sums(x, n, i == n, n + j, s, &peak, &moves);
                double p = 0, m = 0;
                const bool has = M::Directions(s, &p, &m);
                if (has) a = smoothing.Step(a, M::Dx(s));
                slot = slot == n ? 0 : slot + 1;
                adxAt[slot] = a;
                if (i < first) continue;
                const double rating = M::Rating(a, adxAt[slot == n ? 0 : slot + 1]);  // with bar i - N's
                if (__builtin_expect(!has || !(std::isfinite(a) && std::isfinite(rating)), 0)) {
                    l0[i] = l1[i] = l2[i] = l3[i] = none;
                    broken = true;
                    continue;
                }
                l0[i] = p, l1[i] = m, l2[i] = a, l3[i] = rating;
            }
        }
        *adx = a;
        return broken;
    }

private:
    // The window sums s moved on to the bar whose terms are at `in` (the bar N back at in - n),
    // or taken afresh (at the run's first bar, after 1024 moves and when they shrink below 1/16
    // of their peak), as WindowSums moves them.
    static __attribute__((always_inline)) void Sums(double* const* x, int n, bool first, int in, double* s, double* peak,
                                                    int* moves) {
        bool afresh = first || *moves >= 1024;
        if (!afresh) {
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) s[k] += -1.0 * x[k][in - n];
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) s[k] += 1.0 * x[k][in];
            ++*moves;
            double a = 0;
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) a += std::fabs(s[k]);
            *peak = std::max(*peak, a);
            afresh = !(a * 16 >= *peak);
        }
        if (__builtin_expect(afresh, 0)) {
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) s[k] = 0;
            for (int j = in - n + 1; j <= in; ++j)
#pragma GCC unroll 4
                for (int k = 0; k < K; ++k) s[k] += 1.0 * x[k][j];
            double a = 0;
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) a += std::fabs(s[k]);
            *peak = a;
            *moves = 0;
        }
    }

    // Bars t..t+count-1's terms at m_x[k][at]..., two bars a vector step from the columns.
    // The pointers are held in locals: the vector stores may alias anything, and would make
    // members be read again at every step.
    __attribute__((always_inline)) void Terms(int at, int t, int count) {
        double* to[K];
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) to[k] = m_x[k] + at;
        int j = 0;
        if (m_columns) {
            const ColumnBars c = *m_columns;
            for (; j + 1 < count; j += 2) {
                __m128d x[K];
                M::Term2(c, t + j, x);
#pragma GCC unroll 4
                for (int k = 0; k < K; ++k) _mm_storeu_pd(to[k] + j, x[k]);
            }
        }
        const RecordBars b{m_b};
        for (; j < count; ++j) {
            const int u = t + j;
            CTechnique::PrefetchBar(b.b, u);
            double x[K];
            M::Term(b, u, x);
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) to[k][j] = x[k];
        }
    }

    int m_n;
    const KDATA* m_b;
    const ColumnBars* m_columns;
    double* m_x[K];
};
