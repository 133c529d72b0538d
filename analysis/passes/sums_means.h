// A value from window sums of K per-bar terms with the means of its newest values over four
// counts (CR and its four averages), its passes instantiated from the maths M states once:
//   M::kDays                   the index of the window's days among the parameters' ints
//   M::kBack                   how many bars before its own the terms of a bar read
//   M::kTerms                  K
//   M::kCounts[4]              the indices of the four counts among the ints
//   M::kWalkFactor             the means take their values from at most this many times the
//                              largest count bars back
//   M::Term(bars, t, x)        the terms of bar t into x[0..K-1], bars a RecordBars
//   M::Value(s), M::Has(s)     the value of the window sums s, and whether the bar has it
// The passes: the one-bar Lines (running window sums, the newest values in a ring), the range
// pass (Lines bar after bar) and the fresh whole-series pass (the sums' steps in SumsKernel, the
// values kept in a sliding buffer, several bars' means side by side where they allow it).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"

template <class M>
class CSumsMeansLines : public CTechLines {
public:
    void Clear() override {
        CTechLines::Clear();
        m_at = -1;
    }
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, double* v3, double* v4, double* v5, int index, bool) override {
        double* out[5] = {v1, v2, v3, v4, v5};
        return CalcBar(index, 5, out, [this](int i, double* v) { return Lines(i, v); });
    }
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        const int n = m_ints[M::kDays], most = Most();
        bool fresh = false;
        // From the first bar that can have lines, Lines would collect its means' values afresh
        // there: the fresh pass does the same.
        if (n >= 1 && most >= 1 && start <= n + most - 1 &&
            FreshPass(5, n + most - 1, end, min, max, minBar, maxBar, &fresh,
                      [this](int first, int last, double* const* lines) { return Fresh(this, first, last, lines).Run(); }))
            return fresh;
        return RangePass(5, start, end, min, max, minBar, maxBar, [this](int i, double* v) { return Lines(i, v); });
    }

protected:
    using CTechLines::CTechLines;

    // The value of bar i by the window sums; false for none.
    bool Value(int i, double* v) {
        const RecordBars b{m_pKData->GetData()};
        const double* s = DaySums(m_sums, i, M::kDays, M::kBack,
                                  [b](int t, double sign, double* out) __attribute__((always_inline)) {
                                      double x[M::kTerms];
                                      M::Term(b, t, x);
                                      for (int k = 0; k < M::kTerms; ++k) out[k] += sign * x[k];
                                  });
        if (!s || !M::Has(s)) return false;
        *v = M::Value(s);
        return true;
    }

    // The means take the values of the bars that have one, walking back from the bar; the largest
    // count of them are enough, and they must lie within kWalkFactor x that count bars.
    bool Lines(int i, double* v) {
        const int n = m_ints[M::kDays], most = Most();
        if (i + 1 < n + most) return false;
        const int oldest = i - M::kWalkFactor * most + 1;
        double now;
        const bool has = Value(i, &now);
        if (m_at == i - 1 && m_at >= 0 && int(m_val.size()) == most) {
            if (has) {
                m_bar[size_t(m_head)] = i;
                m_val[size_t(m_head)] = now;
                if (++m_head == most) m_head = 0;
                if (m_count < most) ++m_count;
            }
        } else if (m_at != i || int(m_val.size()) != most) {
            // Collected afresh, walking back; held oldest first from slot 0.
            std::vector<std::pair<int, double>> newest;
            for (int t = i; t >= std::max(n, oldest) && int(newest.size()) < most; --t) {
                double x;
                if (t == i ? has : Value(t, &x)) newest.emplace_back(t, t == i ? now : x);
            }
            HoldNewest(newest, most);
        }
        m_at = i;
        // The oldest held value sits at the head once the ring is full.
        if (!has || m_count < most || m_bar[size_t(m_head)] < oldest) return false;
        v[0] = now;
        Means(most, v + 1);
        return true;
    }

private:
    int Most() const {
        int most = m_ints[M::kCounts[0]];
        for (int k = 1; k < 4; ++k) most = std::max(most, m_ints[M::kCounts[k]]);
        return most;
    }
    // The four means from the ring: running sums newest first, the head's slot back to 0, then
    // from the end.
    void Means(int most, double* v) {
        double sum = 0;
        int taken = 0;
        double* partial = m_partial.data();
        if (int(m_partial.size()) != most) m_partial.assign(size_t(most), 0.0), partial = m_partial.data();
        for (int at = m_head - 1; at >= 0; --at) partial[taken++] = sum += m_val[size_t(at)];
        for (int at = most - 1; at >= m_head; --at) partial[taken++] = sum += m_val[size_t(at)];
        for (int k = 0; k < 4; ++k) {
            const int count = m_ints[M::kCounts[k]];
            v[k] = partial[count - 1] / count;
        }
    }
    // Holds the values collected newest first (at most `most` of them) in the ring, oldest first.
    void HoldNewest(const std::vector<std::pair<int, double>>& newest, int most) {
        m_bar.assign(size_t(most), 0);
        m_val.assign(size_t(most), 0.0);
        m_count = int(newest.size());
        for (int k = 0; k < m_count; ++k) {
            m_bar[size_t(k)] = newest[size_t(m_count - 1 - k)].first;
            m_val[size_t(k)] = newest[size_t(m_count - 1 - k)].second;
        }
        m_head = m_count == most ? 0 : m_count;
    }

    struct Fresh;

    WindowSums<M::kTerms> m_sums;
    // Values of the last bars that have one, up to bar m_at: a ring of their bars and values, the
    // next slot to write at m_head.
    std::vector<int> m_bar;
    std::vector<double> m_val;
    std::vector<double> m_partial;  // sums of the newest 1, 2, ... values
    int m_head = 0;
    int m_count = 0;
    int m_at = -1;
};

// Lines' steps over bars first..last, first the first bar that can have lines, none of them
// cached: the value by the window sums as Value steps them (its values before first each taken
// afresh, as Lines' walk back takes them), kept with whether the bar has one in a buffer that
// slides along a block at a time; the means sum the newest values first as Lines does, several bars
// at once where the last `most` bars all have finite values. Lines' state is left at last.
template <class M>
struct CSumsMeansLines<M>::Fresh {
    enum { kBlock = 2048 };
    // Bars whose means are summed side by side: as many vector chains as the registers hold.
#if defined(__x86_64__)
    enum { kPairs = 8 };
#else
    enum { kPairs = 4 };
#endif
    enum { kSide = 2 * kPairs };
    CSumsMeansLines* self;
    const KDATA* b;
    int first, last, n, most, walk;
    int counts[4];
    double* const* lines;
    // The sliding buffer: bar t at t - origin, bars origin .. origin + walk + kBlock - 1.
    std::vector<double> raw;
    std::vector<unsigned char> has;
    int origin;
    // The count boundaries in increasing order, each count's sum taken at its own.
    int bound[4], nb = 0, segOf[4];
    int walked = -1, dirty = 0;
    bool broken = false;

    Fresh(CSumsMeansLines* owner, int from, int to, double* const* out)
        : self(owner), b(owner->m_pKData->GetData()), first(from), last(to), lines(out) {
        n = self->m_ints[M::kDays];
        for (int k = 0; k < 4; ++k) counts[k] = self->m_ints[M::kCounts[k]];
        most = std::max(std::max(counts[0], counts[1]), std::max(counts[2], counts[3]));
        walk = M::kWalkFactor * most;
        raw.resize(size_t(walk + kBlock));
        has.resize(raw.size());
        origin = first - walk;
        for (int k = 0; k < 4; ++k) bound[nb++] = counts[k];
        std::sort(bound, bound + nb);
        nb = int(std::unique(bound, bound + nb) - bound);
        for (int k = 0; k < 4; ++k) segOf[k] = int(std::lower_bound(bound, bound + nb, counts[k]) - bound);
    }

    // Returns whether a bar got no value.
    bool Run() {
        Start();
        for (int b0 = first; b0 <= last; b0 += kBlock) Block(b0, std::min(last, b0 + kBlock - 1));
        // Lines' ring at last: the newest `most` values with their bars, oldest first from slot 0.
        std::vector<std::pair<int, double>> newest;
        for (int t = last; t >= std::max(n, last - walk + 1) && int(newest.size()) < most; --t)
            if (has[size_t(t - origin)]) newest.emplace_back(t, raw[size_t(t - origin)]);
        self->HoldNewest(newest, most);
        self->m_at = last;
        return broken;
    }

    __attribute__((always_inline)) void Term(int t, double* x) const { M::Term(RecordBars{b}, t, x); }
    // Keeps bar i's value of the sums s in the buffer.
    __attribute__((always_inline)) bool Keep(int i, const double* s, double* v) {
        return Kept(raw.data(), has.data(), origin, i, s, v);
    }
    static __attribute__((always_inline)) bool Kept(double* value, unsigned char* got, int at, int i, const double* s,
                                                    double* v) {
        const bool ok = M::Has(s);
        const double x = M::Value(s);
        value[size_t(i - at)] = x;
        got[size_t(i - at)] = ok;
        *v = x;
        return ok;
    }
    // Bars from..to by the window sums, into the buffer (and line 1 as scratch). The lambdas hold
    // copies of the pointers: through this they would be read again after every byte stored.
    void Sums(int from, int to) {
        const KDATA* const bars = b;
        double* const value = raw.data();
        unsigned char* const got = has.data();
        const int at = origin;
        self->SumsKernel(
            self->m_sums, n, M::kBack, from, to, lines[1],
            [bars](int t, double* x) __attribute__((always_inline)) { M::Term(RecordBars{bars}, t, x); },
            [value, got, at](int i, const double* s, double* v)
                __attribute__((always_inline)) { return Kept(value, got, at, i, s, v); });
    }
    bool Clean(int t) const { return has[size_t(t - origin)] && std::isfinite(raw[size_t(t - origin)]); }
    bool AllClean(int t, int count) const {
        bool all = true;
        for (int q = 0; q < count; ++q) all &= Clean(t + q);
        return all;
    }

    // Bar first by the window sums as they stand, then the walk back, each bar afresh; the last
    // bar before first without a finite value (one the walk did not reach counts) into dirty.
    void Start() {
        Sums(first, first);
        int held = has[size_t(first - origin)] ? 1 : 0;
        for (int t = first - 1; t >= std::max(n, first - walk + 1) && held < most; --t) {
            double x[M::kTerms], sum[M::kTerms] = {};
            for (int j = t - n + 1; j <= t; ++j) {
                Term(j, x);
                for (int k = 0; k < M::kTerms; ++k) sum[k] += 1.0 * x[k];
            }
            Keep(t, sum, x);
            held += has[size_t(t - origin)];
            walked = t;
        }
        if (walked >= 0) self->m_sums.at = walked;  // as the walk left them: the next bar takes its sums afresh
        dirty = first - most;
        for (int t = first - 1; t > first - most; --t)
            if (walked < 0 || t < walked || !Clean(t)) {
                dirty = t;
                break;
            }
    }

    // Bars b0..b1: the buffer slid on and filled, then the lines, several bars at once where they can.
    void Block(int b0, int b1) {
        if (b0 > first) {
            // Slide: the last `walk` bars before b0 to the front.
            std::memmove(raw.data(), raw.data() + (b0 - walk - origin), sizeof(double) * size_t(walk));
            std::memmove(has.data(), has.data() + (b0 - walk - origin), size_t(walk));
            origin = b0 - walk;
            Sums(b0, b1);
        } else if (first < b1) {
            Sums(first + 1, b1);
        }
        int i = b0;
        while (i <= b1) {
            PrefetchBar(b, i);
            if (i + kSide - 1 <= b1 && dirty < i - most + 1 && AllClean(i, kSide)) {
                Side(i);
                i += kSide;
                continue;
            }
            if (!Clean(i)) dirty = i;
            Single(i);
            ++i;
        }
    }

    void Put(int i, const double* v) {
        for (int k = 0; k < 5; ++k) lines[k][i] = v[k];
    }
    void NoValue(int i) {
        const double none = std::numeric_limits<double>::quiet_NaN();
        for (int k = 0; k < 5; ++k) lines[k][i] = none;
        broken = true;
    }
    // Bar i by Lines' walk back over the buffer.
    void Single(int i) {
        if (!has[size_t(i - origin)]) return NoValue(i);
        const int oldest = i - walk + 1;
        double sum = 0, part[4] = {0, 0, 0, 0};
        int taken = 0;
        for (int t = i; t >= std::max(n, oldest) && taken < most; --t) {
            if (!has[size_t(t - origin)]) continue;
            sum += raw[size_t(t - origin)];
            ++taken;
            for (int k = 0; k < 4; ++k)
                if (taken == counts[k]) part[k] = sum;
        }
        if (taken < most) return NoValue(i);
        double v[5] = {raw[size_t(i - origin)]};
        for (int k = 0; k < 4; ++k) v[1 + k] = part[k] / counts[k];
        if (!AllFinite(v, 5)) return NoValue(i);
        Put(i, v);
    }
    // Bars i..i + kSide - 1, whose last `most` bars all have finite values: their sums side by
    // side, two bars to a vector (each lane one bar's chain of adds, newest first, as Single adds).
    __attribute__((always_inline)) void Side(int i) {
        const double* p = raw.data() + (i - origin);
        __m128d acc[kPairs], part[4][kPairs];
        for (int q = 0; q < kPairs; ++q) acc[q] = _mm_setzero_pd();
        int j = 0;
        for (int g = 0; g < nb; ++g) {
            for (; j < bound[g]; ++j) {
                // Hidden from the compiler: it would keep each load for the step two on, and run
                // out of registers for them.
                const double* at = p - j;
                asm("" : "+r"(at));
                for (int q = 0; q < kPairs; ++q) acc[q] = _mm_add_pd(acc[q], _mm_loadu_pd(at + 2 * q));
            }
            for (int q = 0; q < kPairs; ++q) part[g][q] = acc[q];
        }
        // Copies: through this they would be read again after every store.
        double* const out[5] = {lines[0], lines[1], lines[2], lines[3], lines[4]};
        __m128d per[4];
        for (int k = 0; k < 4; ++k) per[k] = _mm_set1_pd(counts[k]);
        for (int q = 0; q < kPairs; ++q) {
            __m128d v[5] = {_mm_loadu_pd(p + 2 * q)};
            for (int k = 0; k < 4; ++k) v[1 + k] = _mm_div_pd(part[segOf[k]][q], per[k]);
            PutPair(out, i + 2 * q, v);
        }
    }
    // Bars i and i + 1 from their lines' vectors; a bar with a value not finite has none.
    __attribute__((always_inline)) void PutPair(double* const* out, int i, const __m128d* v) {
        __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(v[0], v[0]), _mm_setzero_pd());
        for (int k = 1; k < 5; ++k) finite = _mm_and_pd(finite, _mm_cmpeq_pd(_mm_sub_pd(v[k], v[k]), _mm_setzero_pd()));
        if (__builtin_expect(_mm_movemask_pd(finite) == 3, 1)) {
            for (int k = 0; k < 5; ++k) _mm_storeu_pd(out[k] + i, v[k]);
            return;
        }
        double lane[5][2];
        for (int k = 0; k < 5; ++k) _mm_storeu_pd(lane[k], v[k]);
        for (int q = 0; q < 2; ++q) {
            double x[5];
            for (int k = 0; k < 5; ++k) x[k] = lane[k][q];
            if (AllFinite(x, 5))
                Put(i + q, x);
            else
                NoValue(i + q);
        }
    }
};
