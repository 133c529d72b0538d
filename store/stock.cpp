/*
 * CStock holds one stock's info, base text, seven bar series and record arrays, and fills them
 * lazily: PrepareData asks the database facade m_pDatabase to load only what is missing (or
 * everything on reload) and returns a count. Week, month and 15-, 30- and 60-minute bars are never
 * read from a file but built by ExtractKData from the day and five-minute series. Freshly loaded
 * ticks are pruned against the latest trading day known from minutes, quotes, the code list and
 * the service clock. Setting a different code clears all loaded data first, and without a database
 * every Prepare call returns 0.
 */
#include "store/stock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/timestamp.h"
#include "store/container.h"
#include "store/database.h"
#include "store/storeenv.h"

// SetKDataPeriods tags each series with its period before anything is loaded; the base text starts
// null with length 0.
CStock::CStock() : m_pDatabase(nullptr), m_nBaseTextLen(0), m_pBaseText(nullptr) { SetKDataPeriods(); }

CStock::~CStock() {
    // Clear frees the base text, which AllocBaseText took with calloc.
    Clear();
}

void CStock::SetKDataPeriods() {
    m_kdMonth.SetKType(ktypeMonth);
    m_kdWeek.SetKType(ktypeWeek);
    m_kdDay.SetKType(ktypeDay);
    m_kdMin60.SetKType(ktypeMin60);
    m_kdMin30.SetKType(ktypeMin30);
    m_kdMin15.SetKType(ktypeMin15);
    m_kdMin5.SetKType(ktypeMin5);
}

void CStock::FreeBaseText() {
    // Resetting the length with the pointer keeps CopyBaseText and GetHeldBytes from counting text
    // that is gone.
    std::free(m_pBaseText);
    m_pBaseText = nullptr;
    m_nBaseTextLen = 0;
}

void CStock::Clear() {
    m_stockinfo.Clear();
    FreeBaseText();
    CKData* all[] = {&m_kdMonth, &m_kdWeek, &m_kdDay, &m_kdMin60, &m_kdMin30, &m_kdMin15, &m_kdMin5};
    for (CKData* k : all) k->Clear();
    // The periods are set again after the series are cleared, so each series stays tagged with its
    // own period.
    SetKDataPeriods();
    m_drdata.RemoveAll();
    m_report.RemoveAll();
    m_minute.RemoveAll();
    m_outline.RemoveAll();
    m_fenbiL.RemoveAll();
    m_fenbiS.RemoveAll();
    m_signal.Clear();
}

void CStock::SetStockCode(DWORD market, const char* code) {
    // IsEqualTo also matches when either market is unknown or 0, so re-setting the same code under
    // a vaguer market keeps the loaded data.
    if (m_stockinfo.IsEqualTo(market, code)) return;
    Clear();
    m_stockinfo.SetStockCode(market, code);
}

bool CStock::SetStockInfo(const CStockInfo* info) {
    if (!info) {
        Clear();
        return false;
    }
    // Data is cleared only for a different code; the info is still copied for the same code so its
    // fields refresh, and copying onto itself is skipped.
    if (!m_stockinfo.IsEqualTo(info->GetMarket(), info->GetStockCode())) Clear();
    if (info != &m_stockinfo) m_stockinfo = *info;
    // For example "600000_1" (8 characters) gives true.
    return std::strlen(m_stockinfo.GetStockCode()) > 5;
}

const char* CStock::GetPlainCode() {
    // The plain code is kept in a member so the returned pointer stays valid until the next call.
    m_strPlainCode = m_stockinfo.GetPlainCode();
    return m_strPlainCode.c_str();
}

CKData& CStock::GetKData(int ktype) {
    switch (ktype) {
    case ktypeMin5: return m_kdMin5;
    case ktypeMin15: return m_kdMin15;
    case ktypeMin30: return m_kdMin30;
    case ktypeMin60: return m_kdMin60;
    case ktypeWeek: return m_kdWeek;
    case ktypeMonth: return m_kdMonth;
    default: return m_kdDay;
    }
}

bool CStock::AllocBaseText(int length) {
    if (length < 0 || length > kMaxBaseText) return false;
    // The old text is freed before allocating, so on a failed calloc the stock holds no text and
    // length 0.
    FreeBaseText();
    // One byte more than length keeps the text NUL-terminated; length 0 gives a single zero byte
    // and true.
    m_pBaseText = static_cast<char*>(std::calloc(size_t(length) + 1, 1));
    if (!m_pBaseText) return false;
    m_nBaseTextLen = length;
    return true;
}

int CStock::CopyBaseText(CStock& other) {
    // Text already held is kept and its length returned; nothing is copied over it.
    if (m_pBaseText) return m_nBaseTextLen;
    if (!other.m_pBaseText) return 0;
    if (!AllocBaseText(other.m_nBaseTextLen)) return 0;
    std::memcpy(m_pBaseText, other.m_pBaseText, size_t(other.m_nBaseTextLen));
    return other.m_nBaseTextLen;
}

int CStock::PrepareBaseText(bool reload) {
    if (!m_pDatabase) return 0;
    if (m_pBaseText && !reload) return m_nBaseTextLen;
    return m_pDatabase->LoadBaseText(this);
}

int CStock::PrepareData(int type, int ktype, bool reload) {
    if (!m_pDatabase) return 0;
    switch (type) {
    case dataCode:
    case dataCodeInfo: {
        CStockInfo info;
        // Both kinds refresh the info from the container by code; an unknown code returns 0 and
        // leaves the info as it was.
        if (!GetStockContainer().GetStockInfo(m_stockinfo.GetStockCode(), &info, nullptr)) return 0;
        m_stockinfo = info;
        return 1;
    }
    case dataK: {
        if (!IsValidKType(ktype)) return 0;
        // No file holds the 15-, 30- and 60-minute bars: they are built from the five-minute ones,
        // loaded first, and built again on a reload (the last bar moves while the market is open).
        if (ktype >= ktypeMin15 && ktype <= ktypeMin60) {
            PrepareData(dataK, ktypeMin5, reload);
            return ExtractKData(ktype, reload);
        }
        CKData& series = GetKData(ktype);
        // Even without loading, ExtractKData runs so that week and month bars are rebuilt when the
        // day series has moved ahead of them.
        if (!reload && series.GetSize() > 0) return ExtractKData(ktype, false);
        m_pDatabase->LoadKData(this, ktype);
        // A day load is followed by LoadKDataEx, and only then are derived periods checked.
        if (ktype == ktypeDay) m_pDatabase->LoadKDataEx(this);
        return ExtractKData(ktype, false);
    }
    case dataBaseText:
        if (reload || !m_pBaseText) return m_pDatabase->LoadBaseText(this);
        return m_nBaseTextLen;
    case dataReport:
        if (!reload && m_report.GetSize() > 0) return m_report.GetSize();
        return m_pDatabase->LoadReport(this);
    case dataMinute:
        if (!reload && m_minute.GetSize() > 0) return m_minute.GetSize();
        return m_pDatabase->LoadMinute(this);
    case dataOutline:
        if (!reload && m_outline.GetSize() > 0) return m_outline.GetSize();
        return m_pDatabase->LoadOutline(this);
    case dataSignal:
        if (!reload && m_signal.GetCount() > 0) return m_signal.GetCount();
        return m_pDatabase->LoadSignal(this);
    case dataFenbiL:
        if (!reload && m_fenbiL.GetSize() > 0) return m_fenbiL.GetSize();
        m_pDatabase->LoadFenbiL(this);
        // The ticks just loaded are pruned, and the count kept is returned rather than the
        // loader's result.
        return KeepTicksOfTheLatestDay(m_fenbiL);
    case dataFenbiS:
        if (!reload && m_fenbiS.GetSize() > 0) return m_fenbiS.GetSize();
        m_pDatabase->LoadFenbiS(this);
        return KeepTicksOfTheLatestDay(m_fenbiS);
    default:
        return 0;
    }
}

int CStock::KeepTicksOfTheLatestDay(CArray20& ticks) {
    const int n = ticks.GetSize();
    if (n == 0) return n;
    // A tick file that failed to download today still holds an earlier day's trades: listed beside
    // today's chart they would read as today's.
    int32_t last = 0;
    // The last tick's first four value bytes are read as its int32 time; memcpy avoids depending
    // on the field's alignment.
    std::memcpy(&last, &ticks[n - 1].values[0], sizeof last);
    // Ticks of a later day stay: the minute download may be the one that failed.
    if (BeijingDayOf(last) >= LatestTradingDayKnown()) return n;
    // For example ticks ending on a day before the minutes' day are all dropped and 0 is returned.
    ticks.RemoveAll();
    return 0;
}

int64_t CStock::LatestTradingDayKnown() const {
    // The last minute's day decides alone; quotes, the code list and the service are consulted
    // only when no minutes are loaded.
    if (m_minute.GetSize() > 0) return BeijingDayOf(m_minute[m_minute.GetSize() - 1].time);
    // Without minutes (none stored, a damaged file, none traded yet) the latest day the share or
    // the market is known to have traded judges: its quote's, the code list's, or the service's.
    int64_t day = 0;
    if (m_report.GetSize() > 0) day = BeijingDayOf(m_report[m_report.GetSize() - 1].time);
    CTimeStamp listed;
    // A zero date or one CTimeStamp cannot convert is skipped.
    if (m_stockinfo.m_dwDate && listed.FromDate(m_stockinfo.m_dwDate))
        day = std::max(day, BeijingDayOf(listed.GetTime()));
    // The service's clock tells a trading day only while its market is open.
    const int32_t server = GetServerDataTime();
    if (server > 0 && GetServerStatusFlag()) day = std::max(day, BeijingDayOf(server));
    return day;
}

int CStock::ExtractKData(int ktype, bool force) {
    // The day and five-minute series are the loaded ones and are returned as they are.
    if (ktype == ktypeMin5) return m_kdMin5.GetSize();
    if (ktype == ktypeDay) return m_kdDay.GetSize();
    CKData* source = nullptr;
    int k = 0;
    switch (ktype) {
    // k is the number of source bars one target bar is taken to cover, used only to judge whether
    // the target is stale.
    case ktypeMin15: source = &m_kdMin5; k = 3; break;
    case ktypeMin30: source = &m_kdMin5; k = 6; break;
    case ktypeMin60: source = &m_kdMin5; k = 12; break;
    case ktypeWeek: source = &m_kdDay; k = 5; break;
    case ktypeMonth: source = &m_kdDay; k = 18; break;
    default: return 0;
    }
    CKData& target = GetKData(ktype);
    if (!force) {
        int cmp = target.CompareLatest(*source);
        // A target is kept when CompareLatest gives 1, or gives 0 and k times its size covers the
        // source: 100 fifteen-minute bars cover 290 five-minute bars (300 ≥ 290) and are kept, but
        // not 310, so they are rebuilt. The product is taken in 64 bits so it cannot overflow.
        if (cmp == 1 || (cmp == 0 && int64_t(target.GetSize()) * k >= source->GetSize())) return target.GetSize();
    }
    switch (ktype) {
    case ktypeMin15: Convert5To15Minute(*source, target); break;
    case ktypeMin30: Convert5To30Minute(*source, target); break;
    case ktypeMin60: Convert5To60Minute(*source, target); break;
    case ktypeWeek: ConvertDayToWeek(*source, target); break;
    case ktypeMonth: ConvertDayToMonth(*source, target); break;
    default: break;
    }
    return target.GetSize();
}

int CStock::MergeKData(CStock* other, int ktype) {
    if (!other || !IsValidKType(ktype)) return 0;
    // Merges the other stock's series of the same period into this one; a null stock or invalid
    // period gives 0.
    return GetKData(ktype).Merge(&other->GetKData(ktype));
}

size_t CStock::GetHeldBytes() const {
    size_t bytes = m_stockinfo.GetHeldBytes();
    for (const CKData* series : {&m_kdMonth, &m_kdWeek, &m_kdDay, &m_kdMin60, &m_kdMin30, &m_kdMin15, &m_kdMin5})
        bytes += sizeof(KDATA) * size_t(series->GetSize());
    bytes += sizeof(DRDATA) * size_t(m_drdata.GetSize()) + sizeof(REPORT) * size_t(m_report.GetSize()) +
             sizeof(MINUTE) * size_t(m_minute.GetSize()) + sizeof(OUTLINE) * size_t(m_outline.GetSize()) +
             sizeof(FENBI) * size_t(m_fenbiL.GetSize() + m_fenbiS.GetSize()) +
             2 * sizeof(DWORD) * size_t(m_signal.GetCount());
    // The base text's terminating byte is counted too.
    if (m_pBaseText) bytes += size_t(m_nBaseTextLen) + 1;
    return bytes;
}
