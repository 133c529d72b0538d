// The highest high and the lowest low of a window of bars ending at each bar (KDJ, R): one bar's
// window, and every bar's of a range in one pass; and a line made from them, its passes
// instantiated from the maths M states once:
//   M::kDays                     the index of the window's days among the parameters' ints
//   M::Value(close, high, low)   the line of a bar from its close and its window's extremes
// (SmoothedExtremes below: lines smoothed from such a value, as KDJ's).
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "analysis/passes/lines.h"

// Highest high and lowest low of the n bars ending at i; NaN for both when a bar of the window
// has a high or low that is not finite (a bad bar is never passed over).
inline void WindowHighLow(const KDATA* b, int i, int n, double* high, double* low) {
    double h = b[i].high, l = b[i].low;
    bool finite = h - h == 0 && l - l == 0;
    for (int t = i - n + 1; t < i; ++t) {
        const double x = b[t].high, y = b[t].low;
        h = std::max(h, x);
        l = std::min(l, y);
        finite &= x - x == 0 && y - y == 0;
    }
    *high = finite ? h : std::numeric_limits<double>::quiet_NaN();
    *low = finite ? l : std::numeric_limits<double>::quiet_NaN();
}

// The highest high and lowest low of the n bars ending at each bar first..last (first >= n - 1),
// given to emit(i, high, low) in increasing bar order, equal to what WindowHighLow gives. The bars
// go in segments of n (bar t in segment t / n): a window is the tail of one segment and the head
// of the next, whose extremes run from the segment's ends inward, so that each bar costs three
// comparisons an extreme and no branch. A window touching a segment with a high or low that is not finite is taken by
// WindowHighLow itself, which gives NaN when the window holds a bad bar.
template <class Emit>
void WindowExtremes(const KDATA* b, int n, int first, int last, Emit&& emit) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    std::vector<float> buffer(4 * size_t(n) + 2);
    // Extremes from bar k of the previous segment to its end; past its end, none.
    float* const tailHigh = buffer.data();
    float* const tailLow = tailHigh + n + 1;
    tailHigh[n] = -inf, tailLow[n] = inf;
    float* const headHigh = tailLow + n + 1;  // extremes from the current segment's start to bar k
    float* const headLow = headHigh + n;
    bool broken[2] = {false, false};  // the previous segment's, the current's
    // A segment's head and whether it holds a bad bar. The running extremes stay in registers (a
    // store and reload would lengthen each step); x - x is 0 for a finite x, NaN otherwise.
    auto load = [&](int segment) {
        const int from = segment * n, count = std::min(from + n - 1, last) - from + 1;
        const KDATA* const s = b + from;
        CTechnique::PrefetchBar(b, from);
        float high = s[0].high, low = s[0].low, bad = (high - high) + (low - low);
        headHigh[0] = high, headLow[0] = low;
        for (int k = 1; k < count; ++k) {
            CTechnique::PrefetchBar(b, from + k);
            const float x = s[k].high, y = s[k].low;
            bad += (x - x) + (y - y);
            high = std::max(high, x), low = std::min(low, y);
            headHigh[k] = high, headLow[k] = low;
        }
        broken[1] = !(bad == 0);
    };
    const int firstSegment = first / n;
    if (firstSegment > 0) load(firstSegment - 1);
    for (int segment = firstSegment; segment <= last / n; ++segment) {
        broken[0] = broken[1];
        load(segment);
        const int base = segment * n, to = std::min(base + n - 1, last);
        if (segment > 0) {
            // The previous segment's records are at hand still.
            const KDATA* const s = b + (base - n);
            float high = s[n - 1].high, low = s[n - 1].low;
            tailHigh[n - 1] = high, tailLow[n - 1] = low;
            for (int k = n - 2; k >= 0; --k) {
                high = std::max(s[k].high, high), low = std::min(s[k].low, low);
                tailHigh[k] = high, tailLow[k] = low;
            }
        }
        const int from = std::max(first, base);
        if (!broken[0] && !broken[1]) {
            // No bad bar in either segment: each window the tail and the head, a full segment's
            // the head alone (the tail past the segment has none).
            for (int i = from; i <= to; ++i) {
                const int k = i - base;
                emit(i, double(std::max(tailHigh[k + 1], headHigh[k])), double(std::min(tailLow[k + 1], headLow[k])));
            }
            continue;
        }
        for (int i = from; i <= to; ++i) {
            const int k = i - base;
            double high, low;
            if (broken[1] || (broken[0] && k < n - 1)) {
                WindowHighLow(b, i, n, &high, &low);
            } else {
                high = std::max(tailHigh[k + 1], headHigh[k]), low = std::min(tailLow[k + 1], headLow[k]);
            }
            emit(i, high, low);
        }
    }
}

template <class M>
class CExtremesLine : public CLine1 {
public:
    // The window extremes of the whole range when nothing of it is computed yet.
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override {
        EnsureParameters();
        const int n = m_ints[M::kDays];
        const KDATA* const b = m_pKData ? m_pKData->GetData() : nullptr;
        bool any;
        if (FreshPass(1, std::max(start, n - 1), end, min, max, minBar, maxBar, &any,
                      [&](int first, int last, double* const* lines) {
                          double* const line = lines[0];
                          bool broken = false;
                          WindowExtremes(b, n, first, last, [&](int i, double h, double l) {
                              const double v = M::Value(b[i].close, h, l);
                              line[i] = v;
                              broken |= !std::isfinite(v);
                          });
                          return broken;
                      }))
            return any;
        return RangePass(1, start, end, min, max, minBar, maxBar,
                         [this](int i, double* v) { return CExtremesLine::Line(i, v); });
    }

protected:
    using CLine1::CLine1;

    bool Line(int i, double* v) override {
        const int n = m_ints[M::kDays];
        if (i + 1 < n) return false;
        const KDATA* b = m_pKData->GetData();
        double h, l;
        WindowHighLow(b, i, n, &h, &l);
        *v = M::Value(b[i].close, h, l);
        return true;
    }
};

// The whole-series pass of three lines smoothed from a value of each bar's window extremes (KDJ)
// over bars first..last none of which is cached, instantiated from the maths M:
//   M::Value(close, high, low, &x)   the value of a bar; false for a broken bar (NaN in its lines;
//                                    the smoothing passes over it)
//   maths.Step(x, &k, &d, &j)        the first two lines smoothed on from the bar before's, and the
//                                    third from them
// known: k0, d0 are the first two lines of the bar before first; until a bar has them, each bar
// gets its lines in full from full(i, v) (its own warm-up; false for none). True when a bar got NaN.
template <class M, class Full>
bool SmoothedExtremes(const KDATA* b, int n, const M& maths, bool known, double k0, double d0, int first, int last,
                      double* const* lines, const Full& full) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    double* const l0 = lines[0];
    double* const l1 = lines[1];
    double* const l2 = lines[2];
    bool broken = false;
    int from = first;
    for (; from <= last && !known; ++from)
        WindowExtremes(b, n, from, from, [&](int i, double h, double l) {
            double x, v[3];
            if (!M::Value(b[i].close, h, l, &x) || !full(i, v)) {
                l0[i] = l1[i] = l2[i] = none;
                broken = true;
                return;
            }
            k0 = v[0], d0 = v[1], known = true;
            l0[i] = v[0], l1[i] = v[1], l2[i] = v[2];
        });
    // Then the smoothing alone, with no call in the loop that would make the lines leave the
    // registers (kk, dd: locals whose address never escapes).
    double kk = k0, dd = d0;
    if (from <= last)
        WindowExtremes(b, n, from, last, [&](int i, double h, double l) {
            double x;
            if (__builtin_expect(!M::Value(b[i].close, h, l, &x), 0)) {
                l0[i] = l1[i] = l2[i] = none;
                broken = true;
                return;
            }
            double j;
            maths.Step(x, &kk, &dd, &j);
            l0[i] = kk, l1[i] = dd, l2[i] = j;
        });
    return broken;
}
