/*
 * Moves quotes between their in-memory and block-file layouts, keeps a share's signals with their
 * key bounds, and does the work on a day's minutes and quotes. A loader fills a MinuteArray or
 * ReportArray, calls Sort and then CleanUp, whose duplicate and growth tests rely on that order.
 * The statistics and the bar builders then read the cleaned records. Minute volumes and amounts
 * are cumulative for the day, so each minute's own share is taken as the step from the record
 * before (OwnVolume, MinuteOwnVolume). BuildKData and BuildDayBar turn the minutes into
 * five-minute bars and today's day bar.
 */
#include "store/recarrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "base/timestamp.h"
#include "store/kdata.h"

namespace {

// The quote fields shared by the record in memory and the record of the block files.
template <class From, class To>
void CopyReportFields(const From& in, To& out) {
    out.market = in.market;
    // The arrays are copied whole at the destination's size; both layouts give code 10 bytes and
    // name 16, so no terminating NUL is needed.
    std::memcpy(out.code, in.code, sizeof out.code);
    std::memcpy(out.name, in.name, sizeof out.name);
    out.time = in.time;
    out.prevClose = in.prevClose;
    out.open = in.open;
    out.high = in.high;
    out.low = in.low;
    out.close = in.close;
    out.volume = in.volume;
    out.amount = in.amount;
    std::memcpy(out.buyPrice, in.buyPrice, sizeof out.buyPrice);
    std::memcpy(out.buyVolume, in.buyVolume, sizeof out.buyVolume);
    std::memcpy(out.sellPrice, in.sellPrice, sizeof out.sellPrice);
    std::memcpy(out.sellVolume, in.sellVolume, sizeof out.sellVolume);
}

}  // namespace

void ReportToFileRecord(const REPORT& in, REPORT_FILE_RECORD& out) { CopyReportFields(in, out); }

void ReportFromFileRecord(const REPORT_FILE_RECORD& in, REPORT& out) {
    // Zeroed first: REPORT is naturally aligned and has padding after name, which the packed file
    // record lacks, so those bytes would otherwise stay stale.
    std::memset(&out, 0, sizeof out);
    CopyReportFields(in, out);
}

void CArray42::Sort() {
    SortBy([](const DRDATA& a, const DRDATA& b) { return a.date < b.date; });
}

void CSignalStore::Insert(DWORD key, DWORD value) {
    // The first key sets both bounds. A repeated key overwrites its value and leaves the bounds as
    // they were.
    if (m_map.empty()) {
        m_minKey = m_maxKey = key;
    } else {
        m_minKey = std::min(m_minKey, key);
        m_maxKey = std::max(m_maxKey, key);
    }
    m_map[key] = value;
}

void CSignalStore::Clear() {
    m_map.clear();
    // Back to 0, as the constructor sets them, so an empty store reports 0 for both bounds.
    m_minKey = m_maxKey = 0;
}

bool CSignalStore::Lookup(DWORD key, DWORD* value) const {
    auto it = m_map.find(key);
    if (it == m_map.end()) return false;
    if (value) *value = it->second;
    return true;
}

// ---- Minutes ----

void MinuteArray::Sort() {
    SortBy([](const MINUTE& a, const MINUTE& b) { return a.time < b.time; });
}

void MinuteArray::CleanUp() {
    if (m_nSize == 0) return;
    const CTimeStamp last(m_pData[m_nSize - 1].time);
    CTimeStamp anchor;
    // The array is sorted, so the last record lies on the latest day, and its midnight is the
    // cut-off. When the date cannot be built the anchor is 0 and no record is dropped for being
    // early.
    if (!anchor.FromDate(uint32_t(last.GetDateNumber()))) anchor = CTimeStamp(0);
    // Decide on the original neighbours, then keep the survivors in order.
    int kept = 0;
    // Compared with the previous record as read, whether kept or not. Equal times are adjacent
    // after Sort, so for 09:31, 09:31, 09:32 only the second record goes.
    int32_t previousTime = 0;
    for (int i = 0; i < m_nSize; ++i) {
        const MINUTE m = m_pData[i];
        bool remove = m.time <= 0 || m.price < kPriceEpsilon || m.volume < kPriceEpsilon ||
                      !IsTradingTime(CTimeStamp(m.time), 60) || m.time < anchor.GetTime() ||
                      (i >= 1 && m.time == previousTime);
        previousTime = m.time;
        if (!remove) m_pData[kept++] = m;
    }
    // The freed tail is zeroed so that no stale minute stays past the new size.
    if (kept < m_nSize) std::memset(static_cast<void*>(m_pData + kept), 0, sizeof(MINUTE) * size_t(m_nSize - kept));
    m_nSize = kept;
}

bool MinuteArray::GetOuterInnerVolume(double* lastVolume, double* outer, double* inner) const {
    double last = 0, out = 0, in = 0;
    int32_t latest = 0;
    for (int i = 0; i < m_nSize; ++i) {
        // The latest time wins, and a tie goes to the later index. Because the volumes are
        // cumulative, this is the day's volume so far.
        if (i == 0 || m_pData[i].time >= latest) {
            latest = m_pData[i].time;
            last = m_pData[i].volume;
        }
    }
    // An unchanged price keeps the last direction, which starts as rising. Prices 10.00, 10.05,
    // 10.05, 10.02 with own volumes 100, 200, 50 give outer 300 and inner 50. Minute 0's volume is
    // counted on neither side.
    bool rising = true;
    for (int i = 1; i < m_nSize; ++i) {
        const double step = OwnVolume(i);
        double change = double(m_pData[i].price) - m_pData[i - 1].price;
        if (change > kPriceEpsilon) rising = true;
        else if (change < -kPriceEpsilon) rising = false;
        if (rising) out += step;
        else in += step;
    }
    if (lastVolume) *lastVolume = last;
    if (outer) *outer = out;
    if (inner) *inner = in;
    return true;
}

bool MinuteArray::GetDiffPercentMin5(double* out) const {
    if (m_nSize < 2) return false;
    const MINUTE& last = m_pData[m_nSize - 1];
    // Scans backwards, so the nearest record 200 to 600 seconds before the last is used. With a
    // reference of 10 and a last price of 10.5 the result is 5.
    for (int i = m_nSize - 2; i >= 0; --i) {
        int32_t gap = last.time - m_pData[i].time;
        if (gap >= 200 && gap <= 600) {
            double ref = m_pData[i].price;
            if (ref <= kPriceEpsilon || last.price <= kPriceEpsilon) return false;
            if (out) *out = last.price * 100 / ref - 100;
            return true;
        }
    }
    return false;
}

bool MinuteArray::SumPriceChanges(double* out, int end) const {
    double sum = 0;
    // The steps telescope. For end 20 the sum is price[20] minus price[7]; indexes outside 1 to
    // size-1 add nothing.
    for (int k = end - 12; k <= end; ++k) {
        if (k >= 1 && k <= m_nSize - 1) sum += double(m_pData[k].price) - m_pData[k - 1].price;
    }
    if (out) *out = sum;
    return true;
}

bool MinuteArray::GetPriceVolumeDistribution(CSPDWordArray& prices, CSPDWordArray& volumes, DWORD* maxVolume) const {
    prices.RemoveAll();
    volumes.RemoveAll();
    std::vector<DWORD> keys(static_cast<size_t>(m_nSize));
    // The nearest thousandth: a float price such as 1.002 lies a hair below it, and cut off it would
    // read as 1.001 and join that price's row.
    for (int i = 0; i < m_nSize; ++i) keys[size_t(i)] = DWORD(TruncateToInteger(double(m_pData[i].price) * 1000 + 0.5));
    // The distinct keys, ascending. lower_bound always finds each key because every key is in this
    // list.
    std::vector<DWORD> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<DWORD> sums(sorted.size(), 0);
    for (int i = 0; i < m_nSize; ++i) {
        const double step = OwnVolume(i);
        size_t slot = size_t(std::lower_bound(sorted.begin(), sorted.end(), keys[size_t(i)]) - sorted.begin());
        sums[slot] += DWORD(TruncateToInteger(step));
    }
    const int n = int(sorted.size());
    prices.SetSize(n, n);
    volumes.SetSize(n, n);
    DWORD most = 0;
    for (int k = 0; k < n; ++k) {
        prices[k] = sorted[size_t(k)];
        volumes[k] = sums[size_t(k)];
        most = std::max(most, sums[size_t(k)]);
    }
    if (maxVolume) *maxVolume = most;
    // False only when there are no minutes.
    return n > 0;
}

bool MinuteArray::GetVolumeRatioStatistic(double averageVolume, double* minimum, double* maximum) const {
    if (averageVolume < kPriceEpsilon) return false;
    double lo = 0, hi = 1;
    for (int i = 0; i < m_nSize; ++i) {
        CTimeStamp t(m_pData[i].time);
        // Each minute's cumulative volume is set against the average scaled by the share of the
        // trading day passed at its time. With no minutes the range is 0 to 1.
        double ratio = m_pData[i].volume / averageVolume / GetTradeDayFraction(t, t);
        if (i == 0 || ratio < lo) lo = ratio;
        if (i == 0 || ratio > hi) hi = ratio;
    }
    if (hi < kPriceEpsilon) hi = 1;
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return true;
}

namespace {
DWORD MinuteStampOf(int32_t time) {
    uint32_t s = CTimeStamp(time).GetMinuteStamp();
    // The no-stamp value is mapped to 0, which BuildKData tests before it builds five-minute bars.
    return s == CTimeStamp::kNoMinuteStamp ? 0 : s;
}

void CopyCode(char (&to)[10], const char (&from)[10]) {
    std::memset(to, 0, sizeof to);
    // Nine bytes and a zeroed tenth, so the code always ends with a NUL.
    std::memcpy(to, from, 9);
}
}  // namespace

int MinuteArray::BuildKData(CKData& series) const {
    series.Clear();
    if (m_nSize == 0) return 0;
    const DWORD period = m_pData[0].period;
    // The period of the first record decides the path. Records of 5, 15, 30 or 60 minutes are bars
    // already; any other period is gathered into five-minute bars.
    if (period == 5 || period == 15 || period == 30 || period == 60) {
        series.SetKType(period == 5 ? ktypeMin5 : period == 15 ? ktypeMin15 : period == 30 ? ktypeMin30 : ktypeMin60);
        series.SetGrowBy(m_nSize + 1);
        for (int i = 0; i < m_nSize; ++i) {
            const MINUTE& m = m_pData[i];
            KDATA b;
            std::memset(&b, 0, sizeof b);
            b.market = m.market;
            CopyCode(b.code, m.code);
            b.time = m.time;
            b.date = MinuteStampOf(m.time);
            b.high = m.high;
            b.low = m.low;
            b.close = m.price;
            b.open = m.price;
            FillEmptyPrices(b.open, b.high, b.low, b.close);
            // After the fill, open becomes the mean of high, low and close. High 10.2, low 9.9 and
            // close 10.0 give 10.033.
            b.open = (b.high + b.low + b.close) / 3;
            b.volume = m.volume;
            b.amount = m.amount;
            series.Add(b);
        }
        return series.GetSize();
    }

    series.SetKType(ktypeMin5);
    // The packed minute stamp ends with 2032: later minutes would each close an undated bar.
    // Until the stamp is wider, such a day gives no bars rather than wrong ones.
    if (MinuteStampOf(m_pData[m_nSize - 1].time) == 0) return 0;
    series.SetGrowBy(m_nSize / 5 + 5);
    KDATA bar;
    std::memset(&bar, 0, sizeof bar);
    bool open = false;
    for (int i = 0; i < m_nSize; ++i) {
        const MINUTE& m = m_pData[i];
        // The minute file carries cumulative figures: a minute's own share is the step.
        double volume = MinuteOwnVolume(m_pData, i);
        double amount = MinuteOwnAmount(m_pData, i);
        if (!open) {
            std::memset(&bar, 0, sizeof bar);
            bar.market = m.market;
            CopyCode(bar.code, m.code);
            bar.open = bar.high = bar.low = bar.close = m.price;
            // Only the first minute brings its own high and low. Later bars are built from prices
            // alone.
            if (i == 0) {
                bar.high = m.high;
                bar.low = m.low;
                FillEmptyPrices(bar.open, bar.high, bar.low, bar.close);
            }
            bar.volume = float(volume);
            bar.amount = float(amount);
            open = true;
        } else {
            if (m.price > bar.high) bar.high = m.price;
            if (m.price < bar.low) bar.low = m.price;
            bar.close = m.price;
            bar.volume = float(bar.volume + volume);
            bar.amount = float(bar.amount + amount);
        }
        DWORD stamp = MinuteStampOf(m.time);
        bar.date = stamp;
        bar.time = m.time;
        // The stamp's last two digits are the minute, so the bar closes at minutes 35, 40 and so
        // on: 09:31 to 09:35 form one bar.
        if (stamp % 5 == 0) {
            series.Add(bar);
            open = false;
        }
    }
    if (open) {
        // The period still running: shown at the end of its five minutes.
        int minute = int(bar.date % 100);
        // A bar left open at minute 33 moves 2 minutes, or 120 seconds, ahead and is stamped 35. A
        // minute that is a multiple of 5 would already have closed its bar.
        int ahead = (5 - minute % 5) % 5;
        bar.time += ahead * 60;
        bar.date = MinuteStampOf(bar.time);
        series.Add(bar);
    }
    return series.GetSize();
}

int MinuteArray::BuildDayBar(CKData& series, const ReportArray& quotes) const {
    // Set before the empty check, so the caller sees a day type even when no bar is built.
    series.SetKType(ktypeDay);
    series.SetGrowBy(1);
    if (m_nSize == 0) return 0;
    KDATA bar;
    std::memset(&bar, 0, sizeof bar);
    if (quotes.GetSize() > 0) {
        const REPORT& q = quotes[0];
        bar.market = q.market;
        std::memcpy(bar.code, q.code, 9);
        bar.open = q.open;
        bar.high = q.high;
        bar.low = q.low;
        // A starting value only. The loop below sets close from the last minute whenever there is
        // a minute.
        bar.close = q.prevClose;
        bar.volume = q.volume;
        bar.amount = q.amount;
    } else {
        bar.market = m_pData[0].market;
        std::memcpy(bar.code, m_pData[0].code, 9);
    }
    // A quote from before the open has no prices yet: the first traded minute gives them.
    for (int i = 0; i < m_nSize; ++i) {
        float p = m_pData[i].price;
        if (p <= kPriceEpsilon) continue;
        if (bar.open <= kPriceEpsilon) bar.open = p;
        if (bar.high <= kPriceEpsilon) bar.high = p;
        if (bar.low <= kPriceEpsilon) bar.low = p;
        break;
    }
    for (int i = 0; i < m_nSize; ++i) {
        const MINUTE& m = m_pData[i];
        if (m.price > bar.high) bar.high = m.price;
        // The low ignores empty prices. The volume and amount of the last minute are the day's
        // totals, because they are cumulative.
        if (m.price > kPriceEpsilon && m.price < bar.low) bar.low = m.price;
        bar.close = m.price;
        bar.volume = m.volume;
        bar.amount = m.amount;
    }
    const MINUTE& last = m_pData[m_nSize - 1];
    int date = CTimeStamp(last.time).GetDateNumber();
    bar.date = date > 0 ? DWORD(date) : 0;
    bar.time = last.time;
    series.InsertOrReplace(bar);
    return series.GetSize();
}

// ---- Quotes ----

void ReportArray::Sort() {
    SortBy([](const REPORT& a, const REPORT& b) {
        // Within one second the lower cumulative volume comes first, which CleanUp's growth test
        // needs.
        if (a.time != b.time) return a.time < b.time;
        return a.volume < b.volume;
    });
}

void ReportArray::CleanUp() {
    int kept = 0;
    float previousVolume = 0;
    for (int i = 0; i < m_nSize; ++i) {
        const REPORT q = m_pData[i];
        bool remove = q.time <= 0 || q.close < kPriceEpsilon || q.volume < kPriceEpsilon ||
                      !IsTradingTime(CTimeStamp(q.time), 60) ||
                      (i >= 1 && double(q.volume) - previousVolume < kPriceEpsilon);
        previousVolume = q.volume;
        if (!remove) m_pData[kept++] = q;
    }
    if (kept < m_nSize) std::memset(static_cast<void*>(m_pData + kept), 0, sizeof(REPORT) * size_t(m_nSize - kept));
    m_nSize = kept;
}

bool ReportArray::GetBuySellVolume(int index, double* buySum, double* sellSum, double* difference) const {
    if (index < 0 || index >= m_nSize) return false;
    const REPORT& q = m_pData[index];
    double buy = 0, sell = 0;
    // The five levels of each side are summed.
    for (int k = 0; k < 5; ++k) {
        buy += q.buyVolume[k];
        sell += q.sellVolume[k];
    }
    if (buySum) *buySum = buy;
    if (sellSum) *sellSum = sell;
    if (difference) *difference = buy - sell;
    return true;
}

bool ReportArray::GetBuySellStatistics(double* minimum, double* maximum) const {
    double lo = 0, hi = 0;
    for (int i = 0; i < m_nSize; ++i) {
        double buy = 0, sell = 0;
        GetBuySellVolume(i, &buy, &sell, nullptr);
        double a = std::min(buy, sell), b = std::max(buy, sell);
        if (i == 0 || a < lo) lo = a;
        if (i == 0 || b > hi) hi = b;
    }
    // The upper bound never goes below 500. With no quotes the range is 0 to 500.
    if (hi < 500) hi = 500;
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return true;
}

bool BuildKDataFromReport(KDATA& bar, const REPORT* quote) {
    if (!quote) return false;
    std::memset(&bar, 0, sizeof bar);
    bar.market = quote->market;
    std::memcpy(bar.code, quote->code, 9);
    // std::time rather than CTimeStamp::GetCurrentTime, which windows.h renames by a macro.
    bar.time = (quote->time == 0 || quote->time == -1) ? int32_t(std::time(nullptr)) : quote->time;
    int date = CTimeStamp(bar.time).GetDateNumber();
    bar.date = date > 0 ? DWORD(date) : 0;
    bar.open = quote->open;
    bar.high = quote->high;
    bar.low = quote->low;
    bar.close = quote->close;
    bar.volume = quote->volume;
    bar.amount = quote->amount;
    return true;
}
