// A bar's fields as a pass reads them: from the series' 52-byte records, or from its columns of
// contiguous doubles (CKData::GetColumn). An indicator's per-bar term is written once, against
// either, and every pass instantiates it with the source it reads: the same doubles either way.
#pragma once

#include "analysis/passes/lines.h"
#include "store/kdata.h"

// The fields as stored (float): a term converts where its arithmetic needs doubles
// (double(b.High(t)) - b.High(t - 2)), and a comparison of two fields costs no conversion. The
// same term over ColumnBars gives the same doubles and the same comparisons.
struct RecordBars {
    const KDATA* b;
    float Open(int t) const { return b[t].open; }
    float High(int t) const { return b[t].high; }
    float Low(int t) const { return b[t].low; }
    float Close(int t) const { return b[t].close; }
    float Volume(int t) const { return b[t].volume; }
    float Amount(int t) const { return b[t].amount; }
};

// Only the columns a term reads are set (ColumnsFor).
struct ColumnBars {
    const double* c[CKData::kBarFields] = {};
    double Open(int t) const { return c[CKData::fieldOpen][t]; }
    double High(int t) const { return c[CKData::fieldHigh][t]; }
    double Low(int t) const { return c[CKData::fieldLow][t]; }
    double Close(int t) const { return c[CKData::fieldClose][t]; }
    double Volume(int t) const { return c[CKData::fieldVolume][t]; }
    double Amount(int t) const { return c[CKData::fieldAmount][t]; }
};

// The weighted price of bar t, (high + low + 2 x close) / 4: CCI's term, HLC's and CDP's level.
template <class Bars>
inline __attribute__((always_inline)) double WeightedPriceAt(const Bars& b, int t) {
    return (double(b.High(t)) + b.Low(t) + 2.0 * b.Close(t)) / 4;
}

// The true range of bar t: its high and low, and the close before it (ATR's term, DMI's third).
template <class Bars>
inline double TrueRangeAt(const Bars& b, int t) {
    return TrueRange(b.High(t), b.Low(t), b.Close(t - 1));
}
