// A line for each day count of the class's list (its "A" parameter), each made from window sums of
// K per-bar terms over its days, its passes instantiated from the maths M states once:
//   M::kBack                 how many bars before its own the terms of a bar read
//   M::kTerms                K
//   M::Term(price, t, x)     the terms of bar t into x[0..K-1], price(t) the price of bar t by the
//                            price mode (always_inline: every pass calls it at every bar)
//   M::Value(s, v)           the line from the window's sums s; false for no value
//   M::Value2(s0, s1, v)     for two terms a bar: Value of two lines at once, lane by lane (their
//                            first sums in s0, second in s1): the mask of the lanes that have a
//                            value, NaN in *v's others
//   M::Term2(price, t)       for two terms a bar: Term's two as one vector
//   M::Share2(s0, s1, total) Value2's values where both totals (given back) are finite, the
//                            check left to the pass
// Each of the first day counts keeps its own cache line and running sums (DayCacheLine). The
// passes: the one-bar Value (running window sums), the range pass behind GetMinMaxInfo (Value bar
// after bar) and the fresh pass over every day count at once (FreshLines).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/passes/lines.h"
#include "analysis/windowsum.h"

template <class M>
class CDayLines : public CTechLines {
public:
    using CTechnique::Calculate;
    bool Calculate(double* v, int index, int days, bool) override {
        if (!CheckIndex(index)) return false;
        EnsureParameters();
        const int line = DayCacheLine(m_days, days);
        double x;
        if (line >= 0 && GetCached(line + 1, index, &x)) {
            if (v) *v = x;
            return true;
        }
        if (!Value(index, days, m_sums[line >= 0 ? line : kLines], &x)) return false;
        if (line >= 0) StoreLine(line, index, x);
        if (v) *v = x;
        return true;
    }

    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* = nullptr, int* = nullptr) override {
        EnsureParameters();
        double lo = 0, hi = 0;
        bool any = false;
        if (m_pKData && start >= 0) {
            end = std::min(end, m_pKData->GetSize() - 1);
            const bool fresh = start > m_nLastStored;  // no line has any bar of the range cached
            const bool range = min || max;  // the fresh passes keep the values' range only when asked
            const int count = m_days.GetSize();
            bool done = false;
            if (fresh)
                WithSumCount(count, [&](auto c) { done = FreshAll<decltype(c)::value>(start, end, &lo, &hi, &any, range); });
            for (int d = 0; d < count && !done; ++d) {
                const int days[1] = {int(m_days[d])}, line[1] = {DayCacheLine(m_days, days[0])};
                if (fresh && line[0] >= 0 && FreshLines<1>(days, line, start, end, &lo, &hi, &any, range)) continue;
                RangeOf(days[0], line[0], start, end, &lo, &hi, &any);
            }
        }
        PutRange(lo, hi, -1, -1, min, max);
        return any;
    }

protected:
    using CTechLines::CTechLines;

    // The line of bar i for the day count days from the sums' window ending there.
    bool Value(int i, int days, WindowSums<M::kTerms>& sums, double* v) {
        if (days < 1 || i + 1 < days + M::kBack || i < 1) return false;
        const CKData& k = *m_pKData;
        auto price = [&k](int t) { return Price(k, t); };
        const double* s = Sums(sums, i, days, [&price](int t, double sign, double* out) {
            double x[M::kTerms];
            M::Term(price, t, x);
            for (int j = 0; j < M::kTerms; ++j) out[j] += sign * x[j];
        });
        return M::Value(s, v);
    }

private:
    // The bars start..end of one day count bar after bar: cached, or Value and stored.
    void RangeOf(int days, int line, int start, int end, double* lo, double* hi, bool* any) {
        for (int i = start; i <= end; ++i) {
            double x;
            if (!(line >= 0 && GetCached(line + 1, i, &x))) {
                if (!Value(i, days, m_sums[line >= 0 ? line : kLines], &x)) continue;
                if (line >= 0) StoreLine(line, i, x);
            }
            if (!*any || x < *lo) *lo = x;
            if (!*any || x > *hi) *hi = x;
            *any = true;
        }
    }

    // FreshLines over every day count of the list; false (nothing done) as FreshLines.
    template <int C>
    bool FreshAll(int start, int end, double* lo, double* hi, bool* any, bool range) {
        int days[C], line[C];
        for (int j = 0; j < C; ++j) days[j] = int(m_days[j]), line[j] = DayCacheLine(m_days, days[j]);
        return FreshLines<C>(days, line, start, end, lo, hi, any, range);
    }

    // Where day count j first has its line, and whether its sums can step on there.
    struct Start {
        int from;
        bool afresh;  // false: the sums stand at that bar already
        bool steps;   // true: the sums stand at the bar before
    };

    // The bars start..end of the day counts days[j] (cache line line[j]) none of whose bars there
    // is cached, in one pass: each bar's terms worked out once and kept in a ring until the
    // longest window lets them go, every line's sums stepped in locals as Value steps them (the
    // window sums), so that each bar gets what Value gives it. False (nothing done) unless each day
    // count has a cache line of its own that can take the bars.
    template <int C>
    bool FreshLines(const int* days, const int* line, int start, int end, double* lo, double* hi, bool* any,
                    bool range) {
        constexpr int K = M::kTerms;
        int from[C];
        int most = 1, first = end + 1;
        if (!OpenLines(0) || start < m_nCacheStart || end >= CacheEnd()) return false;
        for (int j = 0; j < C; ++j) {
            if (days[j] < 1 || line[j] < 0 || !UseLine(line[j])) return false;
            for (int k = 0; k < j; ++k)
                if (line[k] == line[j]) return false;
            most = std::max(most, days[j]);
            from[j] = std::max({start, days[j] + M::kBack - 1, 1});
            first = std::min(first, from[j]);
        }
        if (first > end) return true;
        int size = 1;
        // Room for a long stretch of bars between two passes of the ring's end (FreshRun).
        while (size < 2 * most + 1 || size < 2048) size <<= 1;
        m_ring.resize(size_t(size) * K);
        bool broken[C];
        WithPriceSource(*m_pKData, first, end, [&](const auto& price, const KDATA* records) {
            if (range)
                FreshRun<C, true>(price, records, days, line, from, first, end, size - 1, lo, hi, any, broken);
            else
                FreshRun<C, false>(price, records, days, line, from, first, end, size - 1, lo, hi, any, broken);
        });
        for (int j = 0; j < C; ++j)
            if (from[j] <= end) MarkComputedFinite(line[j], from[j] - m_nCacheStart, end - m_nCacheStart, broken[j]);
        return true;
    }

    // A run's state (FreshRun): each line's window sums and their checks, where it writes, whether
    // it wrote a bar without a value, and the range of the values.
    template <int C>
    struct RunState {
        double s[C][M::kTerms], peak[C];
        int moves[C];
        bool steps[C];  // stands at the bar before: stepped on
        bool broken[C];
        double* out[C];
        double lo, hi;
        bool got;
    };

    // FreshLines' run over the bars first..end, bar t's terms in the ring at K * (t & mask); the
    // records asked for ahead unless bars is null (the prices from a column). Once every line has
    // its first bar behind it, stretches of bars none of whose sums is due to be added afresh
    // (moves below 1024) go to Steady, which keeps the values' range only when Range.
    template <int C, bool Range, class Price>
    void FreshRun(const Price& price, const KDATA* bars, const int* days, const int* line, const int* from, int first,
                  int end, int mask, double* lo, double* hi, bool* any, bool* broken) {
        RunState<C> r;
        int most = 1, started = first;  // every line steps after bar started
        for (int j = 0; j < C; ++j) {
            Load(line[j], r.s[j], &r.peak[j], &r.moves[j]);
            r.out[j] = m_pCache[line[j]] - m_nCacheStart;
            r.broken[j] = false;
            most = std::max(most, days[j]);
            started = std::max(started, from[j]);
        }
        r.lo = *lo, r.hi = *hi, r.got = *any;
        double* const ring = m_ring.data();
        for (int t = std::max(int(M::kBack), first - most); t < first; ++t) M::Term(price, t, ring + M::kTerms * (t & mask));
        for (int i = first; i <= end;) {
            // Not across the ring's end, the leaving bars' terms included: the steps find them
            // at fixed distances.
            int span = i > started && (i & mask) >= most ? std::min(end - i + 1, mask + 1 - (i & mask)) : 0;
            for (int j = 0; j < C; ++j) span = std::min(span, 1024 - r.moves[j]);
            if (span > 0) {
                Steady<C, Range>(price, bars, days, mask, i, i + span - 1, &r);
                i += span;
                continue;
            }
            AnyBar<C>(price, bars, days, line, from, mask, i, &r);
            ++i;
        }
        for (int j = 0; j < C; ++j) {
            broken[j] = r.broken[j];
            if (from[j] <= end) Keep(line[j], days[j], end, r.s[j], r.peak[j], r.moves[j]);
        }
        *lo = r.lo, *hi = r.hi, *any = r.got;
    }

    // Bar i of a run, whatever the lines stand at: a line starts at its first bar (as StartOf
    // finds its sums), steps its sums on, or adds them afresh.
    template <int C, class Price>
    void AnyBar(const Price& price, const KDATA* bars, const int* days, const int* line, const int* from, int mask,
                int i, RunState<C>* r) {
        constexpr int K = M::kTerms;
        double* const ring = m_ring.data();
        if (bars) PrefetchBar(bars, i);
        // The bar's terms in locals as well: the line stores could alias the ring.
        double x[K];
        M::Term(price, i, x);
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) ring[K * (i & mask) + k] = x[k];
        for (int j = 0; j < C; ++j) {
            const int n = days[j];
            bool afresh = true;
            if (i == from[j]) {
                const Start at = StartOf(line[j], n, i, r->moves[j]);
                r->steps[j] = at.steps;
                afresh = at.afresh;
            } else if (i < from[j]) {
                continue;
            }
            if (r->steps[j] && r->moves[j] < 1024)
                StepSums(ring, mask, i, n, x, r->s[j], &r->peak[j], &r->moves[j]);
            else if (afresh)
                Afresh(ring, mask, i, n, r->s[j], &r->peak[j], &r->moves[j]);
            r->steps[j] = true;
            Put<true>(r->s[j], r->out[j] + i, &r->broken[j], &r->lo, &r->hi, &r->got);
        }
    }

    // Bars first..last of a run whose lines all step on (AnyBar's steps, none at its first bar and
    // none due to be added afresh for its moves), the state in locals so that the sums stay in
    // registers.
    template <int C, bool Range, class Price>
    void Steady(const Price& price, const KDATA* bars, const int* days, int mask, int first, int last,
                RunState<C>* state) {
        constexpr int K = M::kTerms;
#if defined(__SSE2__)
        if constexpr (!Range && K == 2 && C >= 2) {
            // Without the values' checks first: a stretch whose values are all finite (the usual
            // one) needs none of them.
            if (bars) {
                if (!SteadyPairs<C, true, true>(price, bars, days, mask, first, last, state))
                    SteadyPairs<C, true, false>(price, bars, days, mask, first, last, state);
            } else if (!SteadyPairs<C, false, true>(price, bars, days, mask, first, last, state)) {
                SteadyPairs<C, false, false>(price, bars, days, mask, first, last, state);
            }
            return;
        }
#endif
        RunState<C> r = *state;
        double* const ring = m_ring.data();
        for (int i = first; i <= last; ++i) {
            if (bars) PrefetchBar(bars, i);
            double x[K];
            M::Term(price, i, x);
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) ring[K * (i & mask) + k] = x[k];
#pragma GCC unroll 8
            for (int j = 0; j < C; ++j) {
                StepSums(ring, mask, i, days[j], x, r.s[j], &r.peak[j], &r.moves[j]);
                Put<Range>(r.s[j], r.out[j] + i, &r.broken[j], &r.lo, &r.hi, &r.got);
            }
        }
        *state = r;
    }

#if defined(__SSE2__)
    // Two lines of a run side by side, each lane as its line alone: their first sums, their
    // second, their peaks, x - x of their values (0, or NaN once one had none; with Lite steps, of
    // their values less their totals), and where their moves count from (the moves after bar i
    // are from + i).
    struct Pair {
        __m128d first, second, peak, check;
        int from[2];
    };
    static double Lane(__m128d v, int l) { return _mm_cvtsd_f64(l ? _mm_unpackhi_pd(v, v) : v); }
    static __m128d WithLane(__m128d v, int l, double x) {
        return l ? _mm_unpacklo_pd(v, _mm_set_sd(x)) : _mm_move_sd(v, _mm_set_sd(x));
    }

    // Steady without the range, for two terms a bar: lines 2p and 2p + 1 a vector step (their
    // sums stepped as StepSums steps each, their values as M::Value2 gives both), a last odd line
    // alone; the records asked for ahead when Records. The bars' ring slots run straight on from
    // bar first's. Lite: the values taken as M::Share2 gives them, right only where their totals
    // are finite; false, with nothing kept but the ring's terms, when one is not.
    template <int C, bool Records, bool Lite, class Price>
    bool SteadyPairs(const Price& price, const KDATA* bars, const int* days, int mask, int first, int last,
                     RunState<C>* state) {
        constexpr int P = C / 2;
        RunState<C> r = *state;
        Pair pair[P];
        for (int p = 0; p < P; ++p) {
            Pair& q = pair[p];
            const int j = 2 * p;
            q.first = _mm_set_pd(r.s[j + 1][0], r.s[j][0]), q.second = _mm_set_pd(r.s[j + 1][1], r.s[j][1]);
            q.peak = _mm_set_pd(r.peak[j + 1], r.peak[j]), q.check = _mm_setzero_pd();
            for (int l = 0; l < 2; ++l) q.from[l] = r.moves[j + l] - (first - 1);
        }
        double* const ring = m_ring.data();
        const Price at = price;  // a copy in locals: the line stores cannot move it
        int n[C];                // nor the day counts, which the ring's vector stores could
        for (int j = 0; j < C; ++j) n[j] = days[j];
        for (int i = first; i <= last; ++i) {
            if (Records) PrefetchBar(bars, i);
            const __m128d x = M::Term2(at, i);
            double* const now = ring + 2 * ((first & mask) + (i - first));
            _mm_storeu_pd(now, x);
#pragma GCC unroll 8
            for (int p = 0; p < P; ++p) PairStep<Lite>(ring, mask, i, now, n + 2 * p, x, r.out + 2 * p, &pair[p]);
            if (C % 2) {
                StepSums(ring, mask, i, n[C - 1], now, r.s[C - 1], &r.peak[C - 1], &r.moves[C - 1]);
                Put<false>(r.s[C - 1], r.out[C - 1] + i, &r.broken[C - 1], &r.lo, &r.hi, &r.got);
            }
        }
        if (Lite)
            for (int p = 0; p < P; ++p)
                if (_mm_movemask_pd(_mm_cmpeq_pd(pair[p].check, _mm_setzero_pd())) != 3) return false;
        for (int p = 0; p < P; ++p)
            for (int l = 0; l < 2; ++l) {
                const Pair& q = pair[p];
                const int j = 2 * p + l;
                r.s[j][0] = Lane(q.first, l), r.s[j][1] = Lane(q.second, l), r.peak[j] = Lane(q.peak, l);
                r.moves[j] = q.from[l] + last;
                const bool all = Lane(q.check, l) == 0;  // every bar a finite value
                r.broken[j] |= !all;
                r.got = r.got || all || HasValue(r.out[j], first, last);
            }
        *state = r;
        return true;
    }

    // Whether a line has a value (not NaN) at a bar of first..last.
    static bool HasValue(const double* line, int first, int last) {
        for (int i = first; i <= last; ++i)
            if (line[i] == line[i]) return true;
        return false;
    }

    // Bar i of two lines (day counts n[0], n[1], lines out[0], out[1]) whose bar terms are x, in
    // the ring's slot now, the leaving bars' slots straight before it; Lite: SteadyPairs'.
    template <bool Lite>
    static __attribute__((always_inline)) void PairStep(const double* ring, int mask, int i, const double* now,
                                                       const int* n, __m128d x, double* const* out, Pair* q) {
        const __m128d g0 = _mm_loadu_pd(now - 2 * n[0]);
        const __m128d g1 = _mm_loadu_pd(now - 2 * n[1]);
        q->first = _mm_add_pd(_mm_sub_pd(q->first, _mm_unpacklo_pd(g0, g1)), _mm_unpacklo_pd(x, x));
        q->second = _mm_add_pd(_mm_sub_pd(q->second, _mm_unpackhi_pd(g0, g1)), _mm_unpackhi_pd(x, x));
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
        const __m128d a = _mm_add_pd(_mm_and_pd(q->first, magnitude), _mm_and_pd(q->second, magnitude));
        q->peak = _mm_max_pd(a, q->peak);
        const int held = _mm_movemask_pd(_mm_cmpge_pd(_mm_mul_pd(a, _mm_set1_pd(16)), q->peak));
        if (__builtin_expect(held != 3, 0)) *q = PairAfresh(ring, mask, i, n, held, *q);
        __m128d v, total;
        if (Lite) {
            v = M::Share2(q->first, q->second, &total);
            total = _mm_sub_pd(v, total);  // not finite where the value or the total is not
        } else {
            M::Value2(q->first, q->second, &v);
            total = v;
        }
        _mm_storel_pd(out[0] + i, v);
        _mm_storeh_pd(out[1] + i, v);
        q->check = _mm_add_pd(q->check, _mm_sub_pd(total, total));
    }

    // The pair q with its lanes not in held added afresh at bar i (Afresh). Out of line and by
    // value: the pair's address does not escape, so that the steps keep it in registers.
    static __attribute__((noinline)) Pair PairAfresh(const double* ring, int mask, int i, const int* n, int held,
                                                     Pair q) {
        for (int l = 0; l < 2; ++l) {
            if (held & (1 << l)) continue;
            double s[2], peak;
            int moves;
            Afresh(ring, mask, i, n[l], s, &peak, &moves);
            q.first = WithLane(q.first, l, s[0]), q.second = WithLane(q.second, l, s[1]);
            q.peak = WithLane(q.peak, l, peak);
            q.from[l] = moves - i;
        }
        return q;
    }
#endif

    // A line's sums s of the window of n bars ending at bar i - 1 stepped on to bar i, whose terms
    // are x: the terms of bar i - n taken off, x added; added afresh instead when the step leaves
    // them far below the largest they have been since they last were (a step's rounding then
    // weighs too much).
    static __attribute__((always_inline)) void StepSums(const double* ring, int mask, int i, int n, const double* x,
                                                        double* s, double* peak, int* moves) {
        constexpr int K = M::kTerms;
        const double* gone = ring + K * ((i - n) & mask);
        double t[K];
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) t[k] = s[k];
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) t[k] += -1.0 * gone[k];
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) t[k] += x[k];
        double a = 0;
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) s[k] = t[k], a += std::fabs(t[k]);
        ++*moves;
        *peak = std::max(*peak, a);
        if (__builtin_expect(!(a * 16 >= *peak), 0)) Afresh(ring, mask, i, n, s, peak, moves);
    }

    // A line's sums of the window of n bars ending at bar i added afresh, oldest first.
    static __attribute__((always_inline)) void Afresh(const double* ring, int mask, int i, int n, double* s,
                                                      double* peak, int* moves) {
        constexpr int K = M::kTerms;
        double a[K] = {};
        for (int u = i - n + 1; u <= i; ++u)
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) a[k] += ring[K * (u & mask) + k];
        double magnitude = 0;
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) s[k] = a[k], magnitude += std::fabs(a[k]);
        *peak = magnitude;
        *moves = 0;
    }

    // A line's value from its sums s into *at (NaN for none: *broken then set), and the range.
    template <bool Range>
    static __attribute__((always_inline)) void Put(const double* s, double* at, bool* broken, double* lo, double* hi,
                                                   bool* got) {
        double v;
        if (__builtin_expect(!M::Value(s, &v), 0)) {
            *at = std::numeric_limits<double>::quiet_NaN();
            *broken = true;
            return;
        }
        *at = v;
        *broken |= !std::isfinite(v);
        if (Range) {
            *lo = !*got || v < *lo ? v : *lo;
            *hi = !*got || v > *hi ? v : *hi;
        }
        *got = true;
    }

    // A line's window sums, into a run's locals. Inlined, as Keep: the locals' address must not
    // escape, so that the run keeps them in registers.
    __attribute__((always_inline)) void Load(int line, double* s, double* peak, int* moves) const {
        const WindowSums<M::kTerms>& w = m_sums[line];
#pragma GCC unroll 4
        for (int k = 0; k < M::kTerms; ++k) s[k] = w.s[k];
        *peak = w.peak, *moves = w.moves;
    }

    // The sums of a line's window of n bars ending at bar at, as a run left them, back into its
    // window sums.
    __attribute__((always_inline)) void Keep(int line, int n, int at, const double* s, double peak, int moves) {
        WindowSums<M::kTerms>& w = m_sums[line];
#pragma GCC unroll 4
        for (int k = 0; k < M::kTerms; ++k) w.s[k] = s[k];
        w.peak = peak, w.moves = moves;
        w.epoch = m_epoch, w.at = at, w.len = n;
    }

    // The state the window sums of a line stand in at its first bar i (as Value finds them).
    Start StartOf(int line, int n, int i, int moves) const {
        const WindowSums<M::kTerms>& w = m_sums[line];
        Start at{i, true, w.at == i - 1 && w.epoch == m_epoch && w.len == n && w.at >= 0};
        if (w.at == i && w.epoch == m_epoch && w.len == n && !(at.steps && moves < 1024)) at.afresh = false;
        return at;
    }

    WindowSums<M::kTerms> m_sums[kLines + 1];  // one per cached day count, the last for any other
};
