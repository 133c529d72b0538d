// Writing a whole-series pass's lines: two bars at a time, past the caches for a long pass.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Whole-series passes write their lines two bars at a time
// with PutPair. A pass over more than kStreamBars bars writes lines larger than the processor's
// caches: those stores go past the caches (non-temporal), so that writing a line costs no read of
// the memory it replaces, and StreamDone orders them before anything later. A shorter pass keeps
// its lines in the caches for the pane that reads them next.
constexpr int kStreamBars = 1 << 17;
// Whether a pass writing count bars of the n lines from bar first streams them: a long pass,
// with every line's entry of bar first equally placed within 16 bytes. The pass then writes bar
// first alone when that entry is not on a 16-byte boundary, and pairs of bars from there.
inline bool StreamLines(double* const* lines, int n, int first, int count) {
#if defined(__SSE2__)
    if (count < kStreamBars) return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(lines[0] + first) & 15;
    if (at & 7) return false;
    for (int k = 1; k < n; ++k)
        if ((reinterpret_cast<uintptr_t>(lines[k] + first) & 15) != at) return false;
    return true;
#else
    (void)lines, (void)n, (void)first, (void)count;
    return false;
#endif
}
inline bool PairAligned(const double* at) { return (reinterpret_cast<uintptr_t>(at) & 15) == 0; }
template <bool Stream>
inline void PutPair(double* at, double a, double b) {
#if defined(__SSE2__)
    if (Stream) {
        _mm_stream_pd(at, _mm_set_pd(b, a));
        return;
    }
#endif
    at[0] = a, at[1] = b;
}
#if defined(__SSE2__)
// Two bars' values already in one register, the first bar's in the low lane.
template <bool Stream>
inline void PutPair(double* at, __m128d pair) {
    if (Stream)
        _mm_stream_pd(at, pair);
    else
        _mm_storeu_pd(at, pair);
}
#endif
inline void StreamDone() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// A line streamed a block at a time, each block from the bar after the last one's. A plain store
// into a 64-byte line that streamed stores have partly filled waits until they have reached
// memory: once a block, that made AD's pass half as slow again and MOBV's over twice as slow, in
// the placements of their lines where a block ended so. So only whole pairs from 16-byte
// boundaries are streamed, a block's odd last value kept to go with the next block's first; only
// the pass's first bar (before any streamed store near it) and last bar (Done) take plain stores.
class BlockStream {
public:
    // x[0..count) to to[0..count).
    void Put(double* to, const double* x, int count) {
        if (count <= 0) return;
        // A block that does not follow the last one: the value kept goes out alone.
        if (m_at && m_at + 1 != to) *m_at = m_keep, m_at = nullptr;
        int j = 0;
        if (!PairAligned(to)) Lead(to, x[0]), j = 1;
        for (; j + 1 < count; j += 2) PutPair<true>(to + j, x[j], x[j + 1]);
        if (j < count) Tail(to + j, x[j]);
    }
    // The first bar of a block that starts mid-pair: with the value kept, or alone.
    void Lead(double* to, double x) {
        if (m_at)
            PutPair<true>(m_at, m_keep, x), m_at = nullptr;
        else
            *to = x;
    }
    // A block's last bar when it starts a pair: kept for the next block's first.
    void Tail(double* to, double x) { m_at = to, m_keep = x; }
    // A bar's value set again after its block went out.
    void Set(double* at, double x) {
        if (at == m_at)
            m_keep = x;
        else
            *at = x;
    }
    // The value kept, then every store ordered before anything later.
    void Done() {
        if (m_at) *m_at = m_keep, m_at = nullptr;
        StreamDone();
    }

private:
    double* m_at = nullptr;  // where m_keep goes
    double m_keep = 0;
};
