// A line from a per-bar term, its window's mean and its window's mean deviation about that mean
// (CCI), with the line's average; its passes instantiated from the maths M states once:
//   M::kDays, M::kMA                 the indices of the window's days and the average's days
//   M::kFactor                       the index of the line's factor among the parameters' doubles
//   M::Term(bars, t)                 the term of bar t, bars a RecordBars (passes/bars.h)
//   M::Value(x, mean, deviation, factor, v)  the line of a bar from its term; false for none
// The passes: the one-bar Line (running window sums, each bar's deviation added afresh) and the
// range pass, a block at a time: the terms read once into contiguous doubles, the window sum
// stepped as the one-bar path's window sums step it (taken afresh at the first bar, after 1024
// moves and when it shrinks below 1/16 of its peak), so both give the same mean; each bar's
// deviation added exactly as the one-bar path adds it, oldest first, eight bars at a time in
// vector lanes.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

template <class M>
class CDeviationLine : public CLineMA {
public:
    __attribute__((flatten)) bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                                                int* maxBar = nullptr) override {
        if (!m_pKData) return LineMAPass(start, end, min, max, minBar, maxBar, [](int, double*) { return false; });
        EnsureParameters();
        Run run(m_ints[M::kDays]);
        return LineMABlocks(start, end, min, max, minBar, maxBar,
                            [&](int b0, int b1, double* xs, unsigned char* got) { Block(run, b0, b1, xs, got); });
    }

protected:
    using CLineMA::CLineMA;

    // The deviation is taken about this window's own mean, so each bar reads its window afresh.
    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays];
        const RecordBars b{m_pKData->GetData()};
        const double* s = DaySums(m_sums, i, M::kDays, 0, [b](int t, double sign, double* out)
                                      __attribute__((always_inline)) { out[0] += sign * M::Term(b, t); });
        if (!s) return false;
        const double mean = s[0] / n;
        double deviation = 0;
        for (int t = i - n + 1; t <= i; ++t) deviation += std::fabs(M::Term(b, t) - mean);
        return M::Value(M::Term(b, i), mean, deviation / n, m_doubles[M::kFactor], v);
    }
    int MaDays() const override { return m_ints[M::kMA]; }

private:
    // The range pass's state from block to block.
    struct Run {
        explicit Run(int days) : n(days), terms(size_t(days) + kLineBlock) {}
        int n;
        std::vector<double> terms;  // the terms of the n bars before the block, then the block's
        int next = -1;              // the bar after the last block
        double sum = 0, peak = 0;   // the window sum, as WindowSums steps it
        int at = -1, moves = 0;
    };

    // The lines of bars b0..b1 for LineMABlocks.
    void Block(Run& r, int b0, int b1, double* xs, unsigned char* got) {
        const int n = r.n;
        const RecordBars b{m_pKData->GetData()};
        double* const x = r.terms.data() + n;  // x[i - b0]: bar i
        if (b0 != r.next)
            for (int t = b0 - n; t < b0; ++t) x[t - b0] = t >= 0 ? M::Term(b, t) : 0.0;
        for (int i = b0; i <= b1; ++i) {
            PrefetchBar(b.b, i);
            x[i - b0] = M::Term(b, i);
        }
        r.next = b1 + 1;
        const int from = std::max(b0, n - 1);  // the first bar with a whole window
        for (int i = b0; i < std::min(from, b1 + 1); ++i) got[i - b0] = 0;
        if (from <= b1) {
            double mean[kLineBlock], dev[kLineBlock];  // [i - b0]: bar i
            Means(r, x, b0, from, b1, mean);
            Deviations(x, mean, n, b0, from, b1, dev);
            const double factor = m_doubles[M::kFactor];
            for (int k = from; k <= b1; ++k)
                got[k - b0] = M::Value(x[k - b0], mean[k - b0], dev[k - b0] / n, factor, &xs[k - b0]);
        }
        // The n bars before the next block.
        std::copy(r.terms.begin() + (b1 - b0 + 1), r.terms.begin() + (b1 - b0 + 1) + n, r.terms.begin());
    }

    // The window means of bars from..to (x[t - b0], mean[i - b0]: bar t's term, bar i's mean), the
    // sum stepped as WindowSums steps it.
    static void Means(Run& r, const double* x, int b0, int from, int to, double* mean) {
        const int n = r.n;
        for (int i = from; i <= to; ++i) {
            bool afresh = true;
            if (r.at == i - 1 && r.at >= 0 && r.moves < 1024) {
                double t = r.sum;
                t += -1.0 * x[i - n - b0];
                t += x[i - b0];
                r.sum = t;
                ++r.moves;
                r.at = i;
                const double a = std::fabs(t);
                r.peak = std::max(r.peak, a);
                afresh = !(a * 16 >= r.peak);
            }
            if (afresh) {
                double t = 0;
                for (int j = i - n + 1; j <= i; ++j) t += x[j - b0];
                r.sum = t;
                r.peak = std::fabs(t);
                r.moves = 0;
                r.at = i;
            }
            mean[i - b0] = r.sum / n;
        }
    }

    // Each bar's deviation sum over from..to (indexed as Means): lanes of bars side by side, every lane adding its
    // window in the one-bar order.
    static void Deviations(const double* x, const double* mean, int n, int b0, int from, int to, double* dev) {
        const __m128d sign = _mm_set1_pd(-0.0);
        int i = from;
        for (; i + 7 <= to; i += 8) {
            const int k = i - b0;
            const __m128d a0 = _mm_loadu_pd(mean + k), a1 = _mm_loadu_pd(mean + k + 2);
            const __m128d a2 = _mm_loadu_pd(mean + k + 4), a3 = _mm_loadu_pd(mean + k + 6);
            __m128d d0 = _mm_setzero_pd(), d1 = d0, d2 = d0, d3 = d0;
            const double* w = x + k - n + 1;
            for (int q = 0; q < n; ++q, ++w) {
                d0 = _mm_add_pd(d0, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(w), a0)));
                d1 = _mm_add_pd(d1, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(w + 2), a1)));
                d2 = _mm_add_pd(d2, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(w + 4), a2)));
                d3 = _mm_add_pd(d3, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(w + 6), a3)));
            }
            _mm_storeu_pd(dev + k, d0), _mm_storeu_pd(dev + k + 2, d1);
            _mm_storeu_pd(dev + k + 4, d2), _mm_storeu_pd(dev + k + 6, d3);
        }
        for (; i <= to; ++i) {
            double d = 0;
            for (int t = i - n + 1; t <= i; ++t) d += std::fabs(x[t - b0] - mean[i - b0]);
            dev[i - b0] = d;
        }
    }

    WindowSums<1> m_sums;
};
