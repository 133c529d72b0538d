#include "store/filecheck.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

#include "base/fsutil.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/timestamp.h"
#include "store/records.h"
#include "store/stockcode.h"
#include "store/storeenv.h"

namespace {

// Collects the first fault of a body; each rule below says what it found and returns false.
class Verdict {
public:
    bool Fail(size_t record, const char* field, const char* what) {
        char text[160];
        if (record == kWholeFile)
            std::snprintf(text, sizeof text, "%s %s", field, what);
        else
            std::snprintf(text, sizeof text, "record %u: %s %s", unsigned(record), field, what);
        m_reason = text;
        return false;
    }
    bool Price(size_t record, const char* field, float v) { return Bounded(record, field, v, kMaxRecordPrice); }
    // A price that is zero (left empty) or one something can trade at.
    bool PriceOrEmpty(size_t record, const char* field, float v) {
        if (!Price(record, field, v)) return false;
        if (v != 0.0f && v < kMinTradedPrice) return Fail(record, field, "is below any traded price");
        return true;
    }
    bool TradedPrice(size_t record, const char* field, float v) {
        if (!Price(record, field, v)) return false;
        if (v < kMinTradedPrice) return Fail(record, field, "is below any traded price");
        return true;
    }
    bool Quantity(size_t record, const char* field, float v) {
        return Bounded(record, field, v, kMaxRecordQuantity);
    }
    // From 1990 on and before the day after the service's tomorrow, Beijing time.
    bool Time(size_t record, const char* field, int32_t t) {
        if (t < kFirstRecordTime) return Fail(record, field, "is before 1990");
        if (int64_t(t) >= m_end) return Fail(record, field, "is after the service's tomorrow");
        return true;
    }
    void SetNow(int32_t now) {
        m_end = (BeijingDayOf(now) + 2) * 86400 - CTimeStamp::kBeijingOffset;
    }
    const std::string& Reason() const { return m_reason; }

    static constexpr size_t kWholeFile = size_t(-1);

private:
    bool Bounded(size_t record, const char* field, float v, float bound) {
        if (!std::isfinite(v)) return Fail(record, field, "is not a finite number");
        if (v < 0.0f) return Fail(record, field, "is negative");
        if (v >= bound) return Fail(record, field, "is beyond any real value");
        return true;
    }

    int64_t m_end = 0;
    std::string m_reason;
};

template <class T>
T RecordAt(const char* p, size_t index) {
    T r;
    std::memcpy(&r, p + index * sizeof r, sizeof r);
    return r;
}

StoredDataCheck Result(bool whole, const Verdict& v) { return {whole, whole ? std::string() : v.Reason()}; }

// Whether a price lies near its bar's low-high range: real bars stray a few cents or a little
// over a percent outside it, random figures land anywhere. A bar without a range passes.
bool NearRange(float price, float low, float high) {
    if (high <= 0.0f) return true;
    const float slack = 0.02f + 0.05f * high;
    return price >= low - slack && price <= high + slack;
}

// Open, high, low and close of one bar: each empty or traded, not all empty, the high not far
// below the low and the open and close near the range.
bool BarPrices(Verdict& v, size_t i, float open, float high, float low, float close) {
    if (!v.PriceOrEmpty(i, "open", open) || !v.PriceOrEmpty(i, "high", high) || !v.PriceOrEmpty(i, "low", low) ||
        !v.PriceOrEmpty(i, "close", close))
        return false;
    if (open == 0.0f && high == 0.0f && low == 0.0f && close == 0.0f) return v.Fail(i, "the bar", "has no prices");
    if (!NearRange(low, low, high)) return v.Fail(i, "high", "lies far below the low");
    if (!NearRange(open, low, high)) return v.Fail(i, "open", "lies far outside the bar's range");
    if (!NearRange(close, low, high)) return v.Fail(i, "close", "lies far outside the bar's range");
    return true;
}

bool WholeRecords(Verdict& v, size_t size, size_t recordSize) {
    if (size == 0) return v.Fail(Verdict::kWholeFile, "the body", "is empty");
    if (size % recordSize != 0) return v.Fail(Verdict::kWholeFile, "the size", "is not whole records");
    return true;
}

bool DayRecords(Verdict& v, const char* p, size_t size) {
    if (!WholeRecords(v, size, sizeof(KFILE_RECORD))) return false;
    int64_t lastDay = -1;
    for (size_t i = 0; i < size / sizeof(KFILE_RECORD); ++i) {
        const KFILE_RECORD r = RecordAt<KFILE_RECORD>(p, i);
        if (!v.Time(i, "date", r.time)) return false;
        // One bar per Beijing day (or week, month), in order.
        const int64_t day = BeijingDayOf(r.time);
        if (day <= lastDay) return v.Fail(i, "date", "does not follow the bar before");
        lastDay = day;
        if (!BarPrices(v, i, r.open, r.high, r.low, r.close) || !v.Quantity(i, "volume", r.volume) ||
            !v.Quantity(i, "amount", r.amount))
            return false;
    }
    return true;
}

// A slot of the trading clock, or 0: a slot the service left empty (the loader drops it).
bool TradingMinute(int hhmm) {
    // 9:75 lies between 9:30 and 11:30 as a number, but the loader would read it as 10:15.
    if (hhmm % 100 >= 60) return false;
    return hhmm == 0 || (hhmm >= 930 && hhmm <= 1130) || (hhmm >= 1300 && hhmm <= 1500);
}

// The fields a quote has both as a minute file's header and as a block file's record. Before the
// open a quote has a previous close and nothing traded yet.
template <class Quote>
bool QuoteFields(Verdict& v, size_t record, const Quote& q, float price) {
    if (!v.Time(record, "the quote's time", q.time) || !v.PriceOrEmpty(record, "the previous close", q.prevClose) ||
        !v.PriceOrEmpty(record, "the open", q.open) || !v.PriceOrEmpty(record, "the high", q.high) ||
        !v.PriceOrEmpty(record, "the low", q.low) || !v.PriceOrEmpty(record, "the price", price) ||
        !v.Quantity(record, "the volume", q.volume) || !v.Quantity(record, "the amount", q.amount))
        return false;
    if (!NearRange(q.low, q.low, q.high)) return v.Fail(record, "the high", "lies far below the low");
    if ((q.open != 0.0f && !NearRange(q.open, q.low, q.high)) || (price != 0.0f && !NearRange(price, q.low, q.high)))
        return v.Fail(record, "the price", "lies far outside the day's range");
    for (int k = 0; k < 5; ++k) {
        if (!v.PriceOrEmpty(record, "a bid price", q.buyPrice[k]) ||
            !v.Quantity(record, "a bid volume", q.buyVolume[k]) ||
            !v.PriceOrEmpty(record, "an ask price", q.sellPrice[k]) ||
            !v.Quantity(record, "an ask volume", q.sellVolume[k]))
            return false;
    }
    return true;
}

bool MinuteRecords(Verdict& v, const char* p, size_t size) {
    if (size != size_t(kMinuteFileSize)) return v.Fail(Verdict::kWholeFile, "the size", "is not a minute file's");
    MINUTE_FILE_HEADER h;
    std::memcpy(&h, p, sizeof h);
    if (!QuoteFields(v, Verdict::kWholeFile, h, h.price)) return false;
    const char* minutes = p + sizeof h;
    for (size_t i = 0; i < size_t(kMinuteFileRecords); ++i) {
        const MINUTE_FILE_RECORD m = RecordAt<MINUTE_FILE_RECORD>(minutes, i);
        if (!TradingMinute(m.hhmm)) return v.Fail(i, "minute", "is not on the trading clock");
        // other2 is never read: whatever it holds shows nowhere.
        if (!v.PriceOrEmpty(i, "price", m.price) || !v.PriceOrEmpty(i, "high", m.high) ||
            !v.PriceOrEmpty(i, "low", m.low) || !v.Quantity(i, "average", m.other1) ||
            !v.Quantity(i, "volume", m.volume) || !v.Quantity(i, "amount", m.amount) ||
            !v.Quantity(i, "other", m.other3))
            return false;
        if (m.price != 0.0f && !NearRange(m.price, m.low, m.high))
            return v.Fail(i, "price", "lies far outside the minute's range");
    }
    return true;
}

// Seconds of the Beijing day a trade can carry: the opening call from 09:15, the morning to
// 11:30, the afternoon from 13:00 and the closing call at 15:00 (each to the end of its minute).
bool InSession(int second) {
    return (second >= velmora::kOpeningCallSecond && second < 11 * 3600 + 31 * 60) ||
           (second >= 13 * 3600 && second < 15 * 3600 + 60);
}

// Time (seconds), price, amount, volume and a direction that may hold anything. Every trade lies
// in the sessions of one Beijing weekday; their order is not checked: the opening call's trades
// may be listed after the first minute's.
bool TickRecords(Verdict& v, const char* p, size_t size) {
    if (!WholeRecords(v, size, sizeof(FENBI))) return false;
    int64_t firstDay = 0;
    for (size_t i = 0; i < size / sizeof(FENBI); ++i) {
        const FENBI r = RecordAt<FENBI>(p, i);
        int32_t time;
        float price, amount, volume;
        std::memcpy(&time, &r.values[0], 4);
        std::memcpy(&price, &r.values[1], 4);
        std::memcpy(&amount, &r.values[2], 4);
        std::memcpy(&volume, &r.values[3], 4);
        if (!v.Time(i, "time", time)) return false;
        const int64_t local = int64_t(time) + CTimeStamp::kBeijingOffset;
        const int64_t day = BeijingDayOf(time);
        if (i == 0) {
            firstDay = day;
            if (velmora::IsWeekendDay(day)) return v.Fail(i, "time", "falls on a weekend");
        } else if (day != firstDay) {
            return v.Fail(i, "time", "lies on another day than the first trade");
        }
        if (!InSession(int(local - day * 86400))) return v.Fail(i, "time", "lies outside the trading sessions");
        if (!v.TradedPrice(i, "price", price) || !v.Quantity(i, "amount", amount) || !v.Quantity(i, "volume", volume))
            return false;
        if (volume == 0.0f) return v.Fail(i, "volume", "is zero for a trade");
    }
    return true;
}

bool CodeListRecords(Verdict& v, const char* p, size_t size) {
    if (!WholeRecords(v, size, sizeof(CODELIST_RECORD))) return false;
    for (size_t i = 0; i < size / sizeof(CODELIST_RECORD); ++i) {
        const CODELIST_RECORD r = RecordAt<CODELIST_RECORD>(p, i);
        if (!((r.market[0] == 'S' && r.market[1] == 'H') || (r.market[0] == 'S' && r.market[1] == 'Z')))
            return v.Fail(i, "market", "is neither SH nor SZ");
        if (!r.code[0] || !std::memchr(r.code, 0, sizeof r.code)) return v.Fail(i, "code", "is not a code");
    }
    return true;
}

template <bool (*Rule)(Verdict&, const char*, size_t)>
StoredDataCheck Run(const char* data, size_t size, int32_t now) {
    Verdict v;
    v.SetNow(now);
    return Result(Rule(v, data, size), v);
}

}  // namespace

StoredDataCheck CheckKRecords(const char* data, size_t size, int32_t now) { return Run<DayRecords>(data, size, now); }
StoredDataCheck CheckMinuteFile(const char* data, size_t size, int32_t now) {
    return Run<MinuteRecords>(data, size, now);
}
StoredDataCheck CheckTickRecords(const char* data, size_t size, int32_t now) {
    return Run<TickRecords>(data, size, now);
}
StoredDataCheck CheckCodeListRecords(const char* data, size_t size, int32_t now) {
    return Run<CodeListRecords>(data, size, now);
}

const char kCompanyTextHeading[] = "、========";

StoredDataCheck CheckTextFile(const char* data, size_t size, int32_t) {
    // Text never starts with the gzip magic: such a body is a compressed one that did not unpack.
    if (size >= 2 && static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B)
        return {false, "the body is compressed data, not text"};
    // An error page from a proxy or the service's front end, or bytes of any other kind: kept, it
    // would count as fetched and the company page would wait for pages that never come.
    if (GbkFindIn(data, size, kCompanyTextHeading) == std::string::npos)
        return {false, "no page heading, not a company text"};
    return {true, std::string()};
}

StoredDataCheck CheckSectorMembers(const char* data, size_t size, int32_t) {
    // A 16-bit count, then that many 8-byte records (a longer body has room to spare).
    int16_t n = 0;
    if (size >= 2) std::memcpy(&n, data, 2);
    if (size < 2 || n < 0 || 2 + 8 * int64_t(n) > int64_t(size))
        return {false, "the member count does not match the records"};
    if (static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B)
        return {false, "the body is compressed data, not member records"};
    // Each record ends in a share's six-character code: a page of text or bytes of any other kind
    // whose first two bytes make a count that fits is no list of members.
    for (int16_t i = 0; i < n; ++i) {
        if (!IsPlainCodeText(data + 2 + 8 * size_t(i) + 2, 6))
            return {false, "record " + std::to_string(i) + ": the code is not a share's"};
    }
    return {true, std::string()};
}

StoredDataCheck CheckStoredData(const void* data, size_t size, DataFileKind kind, int32_t now) {
    const DataKind* row = FindDataKind(kind);
    if (!row) return {false, "the kind is unknown"};
    if (!data) return {false, "the body is missing"};
    if (size == 0) return {false, "the body is empty"};
    if (row->recordSize && size % size_t(row->recordSize) != 0) return {false, "the size is not whole records"};
    if (!row->check) return {true, std::string()};
    return row->check(static_cast<const char*>(data), size, now);
}

bool JoinKRecords(const std::string& stored, const char* data, size_t size, int32_t now, std::string* out,
                  std::string* reason) {
    out->clear();
    const size_t n = stored.size() / sizeof(KFILE_RECORD), m = size / sizeof(KFILE_RECORD);
    if (n == 0 || m == 0) return true;
    const int64_t storedLast = BeijingDayOf(RecordAt<KFILE_RECORD>(stored.data(), n - 1).time);
    const int64_t replyFirst = BeijingDayOf(RecordAt<KFILE_RECORD>(data, 0).time);
    const int64_t replyLast = BeijingDayOf(RecordAt<KFILE_RECORD>(data, m - 1).time);
    if (replyLast < storedLast && storedLast <= BeijingDayOf(now)) {
        *reason = "the last bar is older than the stored file's";
        return false;
    }
    size_t keep = 0;
    while (keep < n && BeijingDayOf(RecordAt<KFILE_RECORD>(stored.data(), keep).time) < replyFirst) ++keep;
    if (keep == 0) return true;
    out->reserve(keep * sizeof(KFILE_RECORD) + size);
    out->assign(stored.data(), keep * sizeof(KFILE_RECORD));
    out->append(data, size);
    return true;
}

bool JoinMinuteFile(const std::string& stored, const char* data, size_t size, int32_t now, std::string* out,
                    std::string* reason) {
    out->clear();
    if (stored.size() < sizeof(MINUTE_FILE_HEADER) || size < sizeof(MINUTE_FILE_HEADER)) return true;
    const int32_t storedTime = RecordAt<MINUTE_FILE_HEADER>(stored.data(), 0).time;
    if (RecordAt<MINUTE_FILE_HEADER>(data, 0).time < storedTime && storedTime <= now) {
        *reason = "the quote is older than the stored file's";
        return false;
    }
    return true;
}

StoredDataCheck CheckQuoteRecord(const REPORT_FILE_RECORD& quote, int32_t now) {
    Verdict v;
    v.SetNow(now);
    if (!QuoteFields(v, Verdict::kWholeFile, quote, quote.close)) return Result(false, v);
    // Quotes are taken in trading hours, so none lies after the clock's day; as the newest, a
    // damaged one would decide which day its file holds.
    if (BeijingDayOf(quote.time) > BeijingDayOf(now)) return {false, "the quote's time is after the service's today"};
    return {true, std::string()};
}

bool IsWholeStoredData(const void* data, size_t size, DataFileKind kind) {
    return CheckStoredData(data, size, kind, StoreClockNow()).whole;
}

bool IsWholeStoredFile(const char* path, DataFileKind kind) {
    std::string data;
    if (!velmora::ReadWholeFile(path, data, kMaxDataFileSize)) return false;
    return IsWholeStoredData(data.data(), data.size(), kind);
}

bool IsWholeStoredFileKnown(const char* path, DataFileKind kind) {
    struct Known {
        DataFileKind kind;
        velmora::FileStamp stamp;
        int32_t now;  // the clock when it was found whole: a later one finds it whole too
    };
    static CriticalSection lock;
    static std::unordered_map<std::string, Known> known;
    const size_t kMostKnown = 8192;  // a few times the files of the shares a session opens
    if (!path || !*path) return false;
    velmora::FileStamp stamp;
    if (!velmora::GetFileStamp(path, &stamp)) return false;
    const int32_t now = StoreClockNow();
    {
        SingleLock hold(&lock);
        auto it = known.find(path);
        if (it != known.end() && it->second.kind == kind && it->second.stamp == stamp && now >= it->second.now)
            return true;
    }
    std::string data;
    if (!velmora::ReadWholeFile(path, data, kMaxDataFileSize)) return false;
    velmora::FileStamp read;
    // Changed while read: not remembered, whatever the verdict.
    const bool same = velmora::GetFileStamp(path, &read) && read == stamp;
    if (!IsWholeStoredData(data.data(), data.size(), kind)) {
        SingleLock hold(&lock);
        known.erase(path);
        return false;
    }
    if (same) {
        SingleLock hold(&lock);
        if (known.size() >= kMostKnown) known.clear();
        known[path] = Known{kind, stamp, now};
    }
    return true;
}

void LogStoredFileDamage(const char* where, const char* path, const char* fmt, ...) {
    char text[kLogLineSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    va_end(args);
    if (!path) path = "";
    velmora::FileStamp stamp;
    // A file whose state cannot be told (gone meanwhile) is said each time.
    if (*path && velmora::GetFileStamp(path, &stamp)) {
        struct Said {
            velmora::FileStamp stamp;
            std::set<std::string> lines;
        };
        static CriticalSection lock;
        static std::unordered_map<std::string, Said> said;
        const size_t kMostFiles = 8192;  // far more damaged files than a session meets
        SingleLock hold(&lock);
        if (said.size() >= kMostFiles && !said.count(path)) said.clear();
        Said& file = said[path];
        if (!(file.stamp == stamp)) {
            file.stamp = stamp;
            file.lines.clear();
        }
        if (!file.lines.insert(std::string(where ? where : "") + '\n' + text).second) return;
    }
    LogError(where, "%s: %s", path, text);
}
