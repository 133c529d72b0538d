// Eight consecutive windows of w values summed side by side: the windows ending at x[0] .. x[7],
// each added oldest first from 0, as a one-bar loop adds it (`s = 0; s += ...`), so every sum is
// bit for bit that loop's. The windows' chains of adds are independent, so the adds overlap, and
// each value is loaded once for all the windows that hold it: w + 6 loads for eight sums instead
// of 4w. W is w when known at compile time (the loop then unrolls to straight adds).
#pragma once

#include <emmintrin.h>

namespace side_sums {

// s[k] gets the sums of the windows ending at x[2k] and x[2k + 1] (x[1 - w] .. x[7] are read).
template <int W>
__attribute__((always_inline)) inline void Eight(const double* x, int w, __m128d* s) {
    const int n = W > 0 ? W : w;
    __m128d s0 = _mm_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    // Value pair r (x[r], x[r + 1]) belongs to window pair k when 1 - n <= r - 2k <= 0; in the
    // order of r each window takes its values oldest first.
#pragma GCC unroll 40
    for (int r = 1 - n; r <= 6; ++r) {
        const __m128d v = _mm_loadu_pd(x + r);
        if (r <= 0) s0 = _mm_add_pd(s0, v);
        if (r - 2 >= 1 - n && r <= 2) s1 = _mm_add_pd(s1, v);
        if (r - 4 >= 1 - n && r <= 4) s2 = _mm_add_pd(s2, v);
        if (r - 6 >= 1 - n) s3 = _mm_add_pd(s3, v);
    }
    s[0] = s0, s[1] = s1, s[2] = s2, s[3] = s3;
}

}  // namespace side_sums
