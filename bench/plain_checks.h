// The record checks of a day file written as one plain loop over the records: the same rules as
// the store's check (real dates in order, finite prices that something can trade at, not all
// empty, open and close near the bar's range, real quantities), with no reasons kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/filecheck.h"
#include "store/records.h"

namespace velmora_bench {

inline bool PlainPrice(float p) { return p >= 0.0f && p < kMaxRecordPrice && (p == 0.0f || p >= kMinTradedPrice); }
inline bool PlainQuantity(float q) { return q >= 0.0f && q < kMaxRecordQuantity; }

inline bool PlainDayRecordsWhole(const KFILE_RECORD* r, size_t n, int32_t now) {
    const int64_t end = ((int64_t(now) + 28800) / 86400 + 2) * 86400 - 28800;
    int64_t last = -1;
    for (size_t i = 0; i < n; ++i) {
        const int64_t t = r[i].time;
        if (t < kFirstRecordTime || t >= end) return false;
        const int64_t day = (t + 28800) / 86400;
        if (day <= last) return false;
        last = day;
        const float o = r[i].open, h = r[i].high, l = r[i].low, c = r[i].close;
        if (!PlainPrice(o) || !PlainPrice(h) || !PlainPrice(l) || !PlainPrice(c)) return false;
        if (o == 0.0f && h == 0.0f && l == 0.0f && c == 0.0f) return false;
        if (h > 0.0f) {
            const float slack = 0.02f + 0.05f * h, lo = l - slack, hi = h + slack;
            if (l > hi || o < lo || o > hi || c < lo || c > hi) return false;
        }
        if (!PlainQuantity(r[i].volume) || !PlainQuantity(r[i].amount)) return false;
    }
    return true;
}

}  // namespace velmora_bench
