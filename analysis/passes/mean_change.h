// A line that sets the mean of a per-bar term over n bars against the same mean m - 1 bars
// before, its passes instantiated from the maths M states once:
//   M::kDays, M::kMA           the indices of n and m among the parameters' ints
//   M::kColumnFields           the two bar fields the term reads, for the column pass
//   M::Term(bars, t)           the term of bar t, bars a RecordBars or a ColumnBars
//   M::Value(now, then, v)     the line from the two means; false for no value
//   M::TermPair(c, t)          Term's two-lane twin: bars t and t + 1 from the ColumnBars c
//   M::ValuePair(now, then, v) Value's twin: the lanes' values into v, the mask of those that have
//                              one (before a check of finite)
// The term must be a difference of single-precision fields (the column pass's sums are then exact
// in any order). The passes: the one-bar Line (running window sums), the range pass behind
// GetRange (the sums of the last m bars in a ring, one step a bar), the fresh whole-series pass
// (the same steps, two bars a store) and its column twin (two bars a vector step).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/passes/bars.h"
#include "analysis/passes/lines.h"
#include "analysis/passes/pairs.h"

namespace mean_change {

// The line of bars first..last (each with n + m - 2 bars before it) from the records, none of
// them cached yet: the term's sum over n bars stepped bar after bar (added afresh at the first
// bar, every 1024 steps, and when it shrank below 1/16 of its peak or is not finite, as the window
// sums take it), the sums of the last m bars in a ring, the line written two bars at a time.
// Returns whether a bar got no value.
template <class M>
bool RecordPass(const KDATA* b, int n, int m, int first, int last, double* line, double* ring) {
    auto term = [b](int t) __attribute__((always_inline)) { return M::Term(RecordBars{b}, t); };
    auto afresh = [&](int e) {
        double s = 0;
        for (int t = e - n + 1; t <= e; ++t) s += term(t);
        return s;
    };
    for (int e = first - m + 1; e < first; ++e) ring[e - (first - m + 1)] = afresh(e);
    int pos = m - 1, steps = 0;  // the slot of bar first
    double sum = 0, peak = 0;
    bool started = false, broken = false;
    const double none = std::numeric_limits<double>::quiet_NaN();
    auto value = [&](int i) __attribute__((always_inline)) {
        bool fresh = !started || ++steps >= 1024;
        if (!fresh) {
            sum -= term(i - n);
            sum += term(i);
            const double a = std::fabs(sum);
            peak = std::max(peak, a);
            fresh = !(a * 16 >= peak);  // true also for a NaN
        }
        if (__builtin_expect(fresh, 0)) {
            sum = afresh(i);
            peak = std::fabs(sum);
            steps = 0;
            started = true;
        }
        ring[pos] = sum;
        if (++pos == m) pos = 0;
        // The oldest of the m sums, now in the slot after this bar's.
        double v;
        if (!M::Value(sum / n, ring[pos] / n, &v) || !std::isfinite(v)) {
            broken = true;
            return none;
        }
        return v;
    };
    int i = first;
    for (; i + 1 <= last; i += 2) {
        __builtin_prefetch(b + i + 16);
        const double v0 = value(i);
        PutPair(line + i, v0, value(i + 1));
    }
    if (i <= last) line[i] = value(i);
    return broken;
}

#if defined(__SSE2__)
// The smallest magnitude above 0 and the largest of the fields a column block reads.
struct Spread {
    double lo = HUGE_VAL, hi = 0;
    __m128d small = _mm_set1_pd(HUGE_VAL), large = _mm_setzero_pd();
    void Scan(double f) {
        const double a = std::fabs(f);
        hi = std::max(hi, a), lo = a > 0 ? std::min(lo, a) : lo;
    }
    __attribute__((always_inline)) void ScanPair(__m128d f0, __m128d f1) {
        const __m128d sign = _mm_set1_pd(-0.0), zero = _mm_setzero_pd(), huge = _mm_set1_pd(HUGE_VAL);
        const __m128d m0 = _mm_andnot_pd(sign, f0), m1 = _mm_andnot_pd(sign, f1);
        large = _mm_max_pd(large, _mm_max_pd(m0, m1));
        small = _mm_min_pd(small, _mm_min_pd(_mm_or_pd(_mm_and_pd(_mm_cmpeq_pd(m0, zero), huge), m0),
                                             _mm_or_pd(_mm_and_pd(_mm_cmpeq_pd(m1, zero), huge), m1)));
    }
    // Folds the lanes into lo and hi.
    void Fold() {
        lo = std::min({lo, _mm_cvtsd_f64(small), _mm_cvtsd_f64(_mm_unpackhi_pd(small, small))});
        hi = std::max({hi, _mm_cvtsd_f64(large), _mm_cvtsd_f64(_mm_unpackhi_pd(large, large))});
    }
};

// The term's sum over n of the window ending at e, added in order.
template <class M>
double Afresh(const ColumnBars& c, int n, int e) {
    double s = 0;
    for (int t = e - n + 1; t <= e; ++t) s += M::Term(c, t);
    return s;
}

// The means over n of bars b0 .. b0 + len - 1 into now[0 ..], the sum moved two bars a vector
// step from bar b0's afresh; in a block that meets a field that is not finite each window is
// added afresh (such a window has no finite sum either way). Returns whether the block's fields
// lie within `spread` of each other.
template <class M>
bool BlockMeans(const ColumnBars& c, int n, int b0, int len, double spread, double* now) {
    const double* const f0 = c.c[M::kColumnFields[0]];
    const double* const f1 = c.c[M::kColumnFields[1]];
    Spread seen;
    for (int t = b0 - n + 1; t <= b0; ++t) seen.Scan(f0[t]), seen.Scan(f1[t]);
    double s = Afresh<M>(c, n, b0);
    now[0] = s / n;
    const __m128d days = _mm_set1_pd(n);
    __m128d sum = _mm_set1_pd(s);
    int j = 1;
    for (; j + 1 < len; j += 2) {
        const int t = b0 + j;
        const __m128d q = StepPair(sum, _mm_sub_pd(M::TermPair(c, t), M::TermPair(c, t - n)));
        _mm_storeu_pd(now + j, _mm_div_pd(q, days));
        seen.ScanPair(_mm_loadu_pd(f0 + t), _mm_loadu_pd(f1 + t));
    }
    s = _mm_cvtsd_f64(sum);
    for (; j < len; ++j) {
        const int t = b0 + j;
        s += M::Term(c, t) - M::Term(c, t - n);
        now[j] = s / n;
        seen.Scan(f0[t]), seen.Scan(f1[t]);
    }
    seen.Fold();
    // A field that is not finite leaves the last sum without a finite value.
    if (!std::isfinite(s)) {
        seen.lo = HUGE_VAL, seen.hi = 0;
        for (int t = b0 - n + 1; t < b0 + len; ++t) {
            if (std::isfinite(f0[t])) seen.Scan(f0[t]);
            if (std::isfinite(f1[t])) seen.Scan(f1[t]);
        }
        for (j = 0; j < len; ++j) now[j] = Afresh<M>(c, n, b0 + j) / n;
    }
    return seen.hi <= seen.lo * spread;
}

// The line of len bars into out: the mean at now[j] against that at then[j], two bars to a
// division. Returns whether every bar has a finite value.
template <class M>
bool BlockLine(const double* now, const double* then, int len, double* out) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const __m128d zero = _mm_setzero_pd(), nan = _mm_set1_pd(none);
    __m128d fine = _mm_cmpeq_pd(zero, zero);
    int j = 0;
    for (; j + 1 < len; j += 2) {
        __m128d v;
        const __m128d has = M::ValuePair(_mm_loadu_pd(now + j), _mm_loadu_pd(then + j), &v);
        const __m128d ok = _mm_and_pd(has, _mm_cmpeq_pd(_mm_sub_pd(v, v), zero));  // finite
        _mm_storeu_pd(out + j, _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, nan)));
        fine = _mm_and_pd(fine, ok);
    }
    bool all = _mm_movemask_pd(fine) == 3;
    for (; j < len; ++j) {
        double v;
        const bool ok = M::Value(now[j], then[j], &v) && std::isfinite(v);
        out[j] = ok ? v : none;
        all &= ok;
    }
    return all;
}

// The line of bars first..last (each with n + m - 2 bars before it) from the columns c, none of
// them cached yet: each block's means (BlockMeans), each bar's kept for the bar m - 1 later, then
// its line (BlockLine). *broken when a bar got no value. False (the caller then takes RecordPass)
// when some window's fields lie too far apart.
template <class M>
bool ColumnPass(const ColumnBars& c, int n, int m, int first, int last, double* x, bool* broken) {
    const double spread = std::ldexp(1.0, 27 - std::ilogb(double(n + 2)));
    enum { kBlock = 256 };
    // The mean of bar b0 - m + 1 + k at k (b0 the block's first bar).
    std::vector<double> nows(size_t(m - 1 + kBlock));
    for (int e = first - m + 1; e < first; ++e) nows[size_t(e - (first - m + 1))] = Afresh<M>(c, n, e) / n;
    for (int b0 = first; b0 <= last; b0 += kBlock) {
        const int len = std::min(int(kBlock), last - b0 + 1);
        double* const now = nows.data() + (m - 1);  // bar b0 + j's at j
        if (!BlockMeans<M>(c, n, b0, len, spread, now)) return false;
        *broken |= !BlockLine<M>(now, nows.data(), len, x + b0);
        std::copy(nows.begin() + len, nows.begin() + len + (m - 1), nows.begin());
    }
    return true;
}
#endif

}  // namespace mean_change

template <class M>
class CMeanChangeLine : public CLine1 {
public:
    // The term's sums of the last m bars kept in a ring, so that each bar takes one step of the
    // sum. As the base's window sums, the ring is taken afresh when the sum shrank far below its
    // peak or is not finite (a broken or absurd bar left the window, or is inside it).
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        if (m_pKData) {
            // Bars none of which is cached yet: the fresh pass, from the first bar with a value on.
            const int n = m_ints[M::kDays], m = m_ints[M::kMA];
            bool any = false;
            if (n >= 1 && m >= 1 &&
                FreshPass(1, std::max(start, n + m - 2), end, min, max, minBar, maxBar, &any,
                          [&](int first, int last, double* const* lines) { return FreshLine(first, last, lines); }))
                return any;
        }
        RangeStep step{this};
        return RangePass(1, start, end, min, max, minBar, maxBar, [&step](int i, double* v) { return step(i, v); });
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays], m = m_ints[M::kMA];
        if (i + 2 < n + m) return false;
        const RecordBars b{m_pKData->GetData()};
        auto term = [b](int t, double sign, double* out) { out[0] += sign * M::Term(b, t); };
        const double now = Sums(m_now, i, n, term)[0] / n;
        const double then = Sums(m_then, i - m + 1, n, term)[0] / n;
        return M::Value(now, then, v);
    }

private:
    // The fresh pass's line of bars first..last: from the columns when they are to be had and
    // allow it, else from the records. Returns whether a bar got no value.
    bool FreshLine(int first, int last, double* const* lines) {
        const int n = m_ints[M::kDays], m = m_ints[M::kMA];
        const CKData& k = *m_pKData;
#if defined(__SSE2__)
        ColumnBars c;
        bool broken = false;
        if (ColumnsFor(k, M::kColumnFields, first - n - m, last, &c) &&
            mean_change::ColumnPass<M>(c, n, m, first, last, lines[0], &broken))
            return broken;
#endif
        m_ring.assign(size_t(m), 0.0);
        // Through the const series: a writable bar would count as a change and drop the columns.
        const KDATA* const bars = k.GetData();
        return mean_change::RecordPass<M>(bars, n, m, first, last, lines[0], m_ring.data());
    }

    // The range pass's step of bar i: the sum moved one bar on where it can be, else the ring's m
    // windows added afresh.
    struct RangeStep {
        CMeanChangeLine* self;
        int last = -1, steps = 0, pos = 0;  // the ring's slot of bar last
        double sum = 0, peak = 0;

        bool operator()(int i, double* v) {
            const int n = self->m_ints[M::kDays], m = self->m_ints[M::kMA];
            if (i + 2 < n + m) return false;
            const RecordBars b{self->m_pKData->GetData()};
            auto term = [b](int t) { return M::Term(b, t); };
            std::vector<double>& ring = self->m_ring;
            bool stepped = false;
            if (last >= 0 && last == i - 1 && int(ring.size()) == m && steps < 1024) {
                sum -= term(i - n);
                sum += term(i);
                const double a = std::fabs(sum);
                peak = std::max(peak, a);
                stepped = a * 16 >= peak;  // false also for a NaN
            }
            if (stepped) {
                ++steps;
                if (++pos == m) pos = 0;
            } else {
                Afresh(i, n, m, term);
            }
            // The ring holds bars i - m + 1 .. i; the oldest is in the slot after this bar's.
            ring[size_t(pos)] = sum;
            last = i;
            return M::Value(sum / n, ring[size_t(pos + 1 == m ? 0 : pos + 1)] / n, v);
        }
        // Each of the m windows ending at bars i - m + 1 .. i added afresh.
        template <class Term>
        void Afresh(int i, int n, int m, const Term& term) {
            std::vector<double>& ring = self->m_ring;
            ring.assign(size_t(m), 0.0);
            peak = 0;
            for (int e = i - m + 1; e <= i; ++e) {
                sum = 0;
                for (int t = e - n + 1; t <= e; ++t) sum += term(t);
                ring[size_t(e - (i - m + 1))] = sum;
                if (std::fabs(sum) > peak) peak = std::fabs(sum);
            }
            pos = m - 1;
            steps = 0;
        }
    };

    WindowSums<1> m_now, m_then;
    std::vector<double> m_ring;  // the range pass's sums of the last m bars
};
