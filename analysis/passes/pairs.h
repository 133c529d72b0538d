// Writing a whole-series pass's lines two bars at a time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bars i and i + 1 of a line, stepped together and stored together.
inline void PutPair(double* at, double a, double b) { at[0] = a, at[1] = b; }
#if defined(__SSE2__)
// Two bars' values already in one register, the first bar's in the low lane.
inline void PutPair(double* at, __m128d pair) { _mm_storeu_pd(at, pair); }
#endif
