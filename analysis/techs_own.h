// Own signal indicators (FXKP, JPBD, DKNL and JPTD; HDLY is with KDJ in techs_momentum), relative
// turnover (HSL), DPER and the cycle oscillators CYO and DCYO. Each class's parameters and computation are in techs_own.cpp.
#pragma once

#include <initializer_list>
#include <vector>

#include <emmintrin.h>

#include "analysis/passes/column_term_line.h"
#include "analysis/passes/lines.h"
#include "analysis/passes/price_pass.h"
#include "analysis/passes/rank_line.h"
#include "analysis/passes/recent_mean.h"
#include "analysis/passes/stepmacd.h"
#include "store/kdata.h"
#include "store/stockinfo.h"

// CYO's maths: the weighted mean of the price against each of its day counts before (days(m) the
// m-th of count), in percent, the m-th weighing m + 1; 100 against a price not above 0.
struct CyoMaths {
    template <class Price, class Days>
    static __attribute__((always_inline)) double Value(const Price& p, const Days& days, int count, int t) {
        const double now = p(t);
        double sum = 0, weights = 0;
        for (int m = 0; m < count; ++m) {
            const double then = p(t - days(m));
            // + 0, or NaN for a bad price then (+inf would give 0, -inf 100).
            sum += (m + 1) * ((then <= 0 ? 100 : now * 100 / then) + (then - then));
            weights += m + 1;
        }
        return sum / weights;
    }
    // Value of bars t and t + 1 at once, each lane rounded as Value rounds it: p(t) gives the
    // prices of bars t and t + 1.
    template <class Pair, class Days>
    static __attribute__((always_inline)) __m128d ValuePair(const Pair& p, const Days& days, int count, int t) {
        const __m128d now = p(t), hundred = _mm_set1_pd(100), zero = _mm_setzero_pd();
        __m128d sum = zero;
        double weights = 0;
        for (int m = 0; m < count; ++m) {
            const __m128d then = p(t - days(m));
            const __m128d low = _mm_cmple_pd(then, zero);
            const __m128d ratio = _mm_or_pd(_mm_and_pd(low, hundred),
                                            _mm_andnot_pd(low, _mm_div_pd(_mm_mul_pd(now, hundred), then)));
            sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(m + 1), _mm_add_pd(ratio, _mm_sub_pd(then, then))));
            weights += m + 1;
        }
        return _mm_div_pd(sum, _mm_set1_pd(weights));
    }
};

class CCYO : public CColumnTermLineMA {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    enum { kMA, kBuy, kSell };
    CCYO();
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
    int MaDays() const override { return m_ints[kMA]; }
    // CYO of bar i (i at least the largest day count).
    double Cyo(int i) const;
};

// DCYO's maths: the mean of the last MA CYO values (CyoMaths' Value the term), each window
// added afresh.
struct DcyoMaths {
    enum { kDays = 0 };  // the index of MA among the parameters' ints
    static double Value(double sum, int n) { return sum / n; }
    static __attribute__((always_inline)) __m128d ValuePair(__m128d sum, int n) { return _mm_div_pd(sum, _mm_set1_pd(n)); }
};

class CDCYO : public CCYO {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    CDCYO();
    int GetSignal(int index, int* reason) override;

protected:
    bool Line(int i, double* v) override;
};

class CHSL : public CTechLines {
public:
    enum { kDays, kMA, kBuy, kSell };
    CHSL();
    CStockInfo m_stockinfo;  // filled by the caller with the stock being drawn
    // The index series whose turnover the stock's is set against; null (the default) takes the
    // composite index stock's series of the bound series' period.
    void SetIndexKData(const CKData* series);
    using CTechnique::Calculate;
    bool Calculate(double* v, int index, int days, bool useLast) override;
    bool Calculate(double* v1, int index, bool useLast) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
    // Estimated circulating value factor s of the index for a day count t from 2004-05-19.
    static double CirculatingShares(double t);

private:
    struct Scan;
    bool Held(const Scan& s, int k, int i) const;
    void ScanValues(Scan& s);
    void OneEach(Scan& s, const double* volume, const KDATA* bars, RunMarks& marks);
    void ScanAverage(Scan& s, int n, int k, CWindowSum& run, RunMarks& marks);
    const CKData* IndexSeries() const;
    bool Value(int i, const CKData* index, double* v);
    bool Average(int i, int days, double* v);
    const CKData* m_pIndexKData = nullptr;
    int m_nIndexHint = 0;  // where the last date was found in the index series
    // Scratch of the range pass: the HSL of its bars and the running count of bars without one.
    std::vector<double> m_value;
    std::vector<int> m_missing;
};

// DPER's maths: a price less the mean of the 2 x detrend prices before it, ranked among those of
// the count bars before, in percent.
struct DperMaths {
    static double Detrended(double price, double sum, int d) { return price - sum / d; }
    static double Percent(double below, int count) { return below * 100.0 / count; }
#if defined(__SSE2__)
    static __attribute__((always_inline)) __m128d DetrendedPair(__m128d price, __m128d sum, __m128d d) {
        return _mm_sub_pd(price, _mm_div_pd(sum, d));
    }
#endif
};

class CDPER : public CLineMA {
public:
    enum { kCount, kMA, kDetrend, kBuy, kSell };
    CDPER();
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

protected:
    bool Line(int i, double* v) override;
    int MaDays() const override { return m_ints[kMA]; }

private:
    double Detrended(int j);
    WindowSums<1> m_sums;
    std::vector<double> m_block;  // the column blocks' detrended prices
    int m_blockEnd = -1;          // the last bar of the last column block (-1: none)
    // Detrended prices of the last bars, newest at m_at.
    std::vector<double> m_detrended;
    int m_at = -1;
    unsigned m_detrendedEpoch = 0;
};

// Ids 8 and 55-57: the step MACD over the prices.
class CSelfMACD : public CStepMACD {
public:
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;

protected:
    CSelfMACD(const char* layout, std::initializer_list<int> ints, const char* caption);
    // Stores the fifth line of a bar.
    void StoreStop(int index, double x) { StoreLine(4, index, x); }
    // GetMinMaxInfo's pass filling the cache alone over bars none of which is cached yet; false
    // (nothing done) when the request is not one. With stop it also writes the fifth line (the
    // low x 0.95) of the bars it steps, from *stepped on (end + 1 when none; line 5 was then left
    // as it was).
    bool StepPass(int start, int end, bool stop, int* stepped);
};

class CSelfTechnique1 : public CSelfMACD {
public:
    CSelfTechnique1();
    using CTechnique::Calculate;
    bool Calculate(double* v1, double* v2, double* v3, double* v4, double* v5, int index, bool useLast) override;
    int GetSignal(int index, int* reason) override;
    bool GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar = nullptr,
                       int* maxBar = nullptr) override;
};

class CSelfTechnique2 : public CSelfMACD {
public:
    CSelfTechnique2();
};

class CSelfTechnique3 : public CSelfMACD {
public:
    CSelfTechnique3();
};

class CSelfTechnique4 : public CSelfMACD {
public:
    CSelfTechnique4();
};
