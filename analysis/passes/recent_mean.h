// A value of the sum of a per-bar term over the last n bars, each window added afresh, oldest
// first (no running sum: nothing to refresh, nothing a bad term leaves behind), instantiated from
// the maths M states once:
//   M::Value(sum, n)   the value of the sum of n terms
// The passes: one bar's value (every term of its window computed), and the values of bars in
// increasing order with each term computed once, kept in a ring until it leaves the window.
#pragma once

// The value of the n terms term(t) ending at bar i.
template <class M, class Term>
inline __attribute__((always_inline)) double RecentValue(const Term& term, int i, int n) {
    double sum = 0;
    for (int t = i - n + 1; t <= i; ++t) sum += term(t);
    return M::Value(sum, n);
}

// The values of bars first, first + 1, ... asked in that order (first >= n - 1): the terms of the
// n - 1 bars before first are taken when made. The ring's n slots are the caller's; copies share them.
template <class M, class Term>
struct RecentValues {
    Term term;
    double* ring;
    int n;

    RecentValues(const Term& t, double* slots, int days, int first) : term(t), ring(slots), n(days) {
        for (int u = first - n + 1; u < first; ++u) ring[u % n] = term(u);
    }
    __attribute__((always_inline)) double operator()(int t) const {
        ring[t % n] = term(t);
        const double* const r = ring;
        const int m = n;
        return RecentValue<M>([r, m](int u) __attribute__((always_inline)) { return r[u % m]; }, t, n);
    }
};
