#include "store/stdb.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fsutil.h"
#include "base/inflate.h"
#include "base/log.h"
#include "base/savefile.h"
#include "base/text.h"
#include "base/thread.h"
#include "base/timestamp.h"
#include "net/failurelog.h"
#include "store/codestate.h"
#include "store/container.h"
#include "store/filecheck.h"
#include "store/stock.h"
#include "store/stockcode.h"
#include "store/storeenv.h"
#include "store/tskfile.h"

using velmora::FileExists;
using velmora::FolderExists;
using velmora::ReadWholeFile;

namespace {

// The file of a day, week or month series (any other period reads the day file).
DataFileKind KFileKind(int period) {
    return period == ktypeWeek ? dataFileWeek : period == ktypeMonth ? dataFileMonth : dataFileDay;
}

// The file of the long or the short tick list.
DataFileKind TickFileKind(int type) { return type == dataFenbiL ? dataFileLongTicks : dataFileShortTicks; }

// Folder test that accepts a trailing separator on every host.
bool FolderExistsLoose(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return FolderExists(path.c_str());
}

// Copy of a fixed text field that may be filled to its end, trimmed of white space.
std::string FieldText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    size_t b = 0, e = n;
    auto space = [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
    };
    while (b < e && space(field[b])) ++b;
    while (e > b && space(field[e - 1])) --e;
    return std::string(field + b, e - b);
}

void CopyCode(char* out, size_t size, const char* code) {
    std::memset(out, 0, size);
    size_t n = std::strlen(code);
    if (n > size - 1) n = size - 1;
    std::memcpy(out, code, n);
}

// YYYYMMDD of times in UTC+8, remembering the month of the last answer: the bars of a K file
// run in date order, so most lookups stay within one month.
class DateCache {
public:
    DWORD Date(int32_t time) {
        if (time <= 0) return 0;
        const int64_t day = BeijingDayOf(time);
        if (day >= m_first && day < m_first + m_length) return DWORD(m_base + (day - m_first) + 1);
        const int date = CTimeStamp(time).GetDateNumber();
        if (date <= 0) return 0;
        const int y = date / 10000, m = date / 100 % 100, d = date % 100;
        static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        m_first = day - (d - 1);
        m_length = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
        m_base = y * 10000 + m * 100;
        return DWORD(date);
    }

private:
    int64_t m_first = 0;
    int64_t m_length = 0;
    int m_base = 0;
};

// Control characters in a name field would reach the windows: blanks. They are never GBK trail
// bytes, and a NUL still ends the field.
void BlankControls(char* field, size_t n) {
    for (size_t k = 0; k < n; ++k)
        if ((field[k] > 0 && field[k] < 0x20) || field[k] == 0x7F) field[k] = ' ';
}

// A quote's name as the market list draws it: control characters blanked and half a character
// cut off at the field's end left out.
void CleanQuoteName(char (&name)[16]) {
    char text[sizeof name + 1] = {0};
    std::memcpy(text, name, sizeof name);
    BlankControls(text, sizeof name);
    const size_t n = GbkSafeLength(text, sizeof name);
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, n);
}

}  // namespace

void ConvertKFileRecords(const KFILE_RECORD* in, int count, DWORD market, const char* code, KDATA* out) {
    char field[sizeof(KDATA::code)];
    CopyCode(field, sizeof field, code ? code : "");
    DateCache dates;
    for (int i = 0; i < count; ++i) {
        const KFILE_RECORD& r = in[i];
        KDATA& b = out[i];
        b.market = market;
        std::memcpy(b.code, field, sizeof field);
        b.date = dates.Date(r.time);
        b.time = r.time;
        b.open = r.open;
        b.high = r.high;
        b.low = r.low;
        b.close = r.close;
        FillEmptyPrices(b.open, b.high, b.low, b.close);
        b.volume = r.volume;
        b.amount = r.amount;
        std::memcpy(b.extra, &r.last, sizeof b.extra);
    }
}

int IStStore::StoreDataFile(DataFileKind kind, const char* path, const void* data, int size) {
    switch (kind) {
    case dataFileDay:
    case dataFileWeek:
    case dataFileMonth: return StoreDay(path, data, size);
    case dataFileMinute: return StoreMinute(path, data, size);
    case dataFileSignal: return StoreSignal(path, data, size);
    case dataFileShortTicks:
    case dataFileLongTicks: return StoreFenbi(path, data, size);
    default: return StoreFile(path, data, size);
    }
}

int FindRootPath(const char* path, char* buffer, int size) {
    if (!path || !*path || !buffer || size <= 0) return 0;
    std::string root(path);
    if (root.back() != '\\' && root.back() != '/') root += velmora::kPathSep;
    std::vector<std::string> required = {DataTreePath(), DataFolderPath(true)};
    for (const char* sub : MarketSubfolders(true)) required.push_back(DataFolderPath(true, sub));
    for (const std::string& rel : required)
        if (!FolderExistsLoose(JoinStorePath(root, rel.c_str()))) return 0;
    // One that does not fit is refused, never cut: a cut root names another folder.
    if (root.size() >= size_t(size)) return 0;
    std::memcpy(buffer, root.c_str(), root.size() + 1);
    return 1;
}

std::unique_ptr<IStStore> CreateStore(const char* path, int type) {
    if (!path) return nullptr;
    size_t len = std::strlen(path);
    if (len < 1 || len > 1023 || !FolderExistsLoose(path)) return nullptr;
    if (type != 1 && type != 2) return nullptr;
    char root[1024];
    if (!FindRootPath(path, root, sizeof root)) return nullptr;
    return std::make_unique<CSelfDB>(root, true);
}

CSelfDB::CSelfDB(const char* path, bool explicitRoot) {
    std::memset(m_szRoot, 0, sizeof m_szRoot);
    if (explicitRoot) {
        // A root too long to hold is refused, never cut: a cut one names another folder.
        const size_t length = path ? std::strlen(path) : 0;
        m_bIsOK = length < sizeof m_szRoot;
        if (m_bIsOK && path) std::memcpy(m_szRoot, path, length + 1);
        if (!m_bIsOK) LogError("CSelfDB", "a store root of %u characters is too long, refused", unsigned(length));
    } else {
        m_bIsOK = FindRootPath(path, m_szRoot, sizeof m_szRoot);
    }
    size_t n = std::strlen(m_szRoot);
    if (n > 0 && n < sizeof m_szRoot - 1 && m_szRoot[n - 1] != '\\' && m_szRoot[n - 1] != '/')
        m_szRoot[n] = velmora::kPathSep;
}

CSelfDB::~CSelfDB() {}

std::string CSelfDB::Path(const char* relative) const { return JoinStorePath(m_szRoot, relative); }

int CSelfDB::GetFileName(std::string& path, int type, const CStockInfo* info, int period) {
    path.clear();
    if (!m_bIsOK) return 0;
    if (type == dataOutline) {
        path = Path(DataFilePath(dataFileOutline).c_str());
        return 1;
    }
    if (!info) return 0;
    const char* code = info->GetStockCode();
    if (!code[0] || !IsSafeCode(code)) return 0;
    bool shenzhen = info->IsShenZhen();
    if (info->GetMarket() == kMarketUnknown) {
        CStockInfo resolved;
        resolved.SetStockCode(kMarketUnknown, code);
        shenzhen = resolved.IsShenZhen();
    }
    const bool shanghai = !shenzhen;
    auto file = [&](DataFileKind kind) { return Path(DataFilePath(kind, shanghai, code).c_str()); };
    switch (type) {
    case dataK:
        if (period == ktypeMin5) {
            path = file(dataFileMinute);
            return 1;
        }
        if (IsDayOrLonger(period)) {
            path = file(KFileKind(period));
            return 1;
        }
        return 0;
    case dataDR: {
        path = file(dataFileExRights);
        if (!FileExists(path.c_str())) {
            std::string sh = Path(DataFilePath(dataFileExRights, true, code).c_str());
            if (FileExists(sh.c_str())) path = sh;
        }
        return 1;
    }
    case dataBaseText:
        path = file(dataFileBaseText);
        return FileExists(path.c_str()) ? 1 : 0;
    case dataReport:
        path = file(dataFileQuotes);
        return 1;
    case dataMinute:
        path = file(dataFileMinute);
        return 1;
    case dataSignal:
        path = file(dataFileSignal);
        return FileExists(path.c_str()) ? 1 : 0;
    case dataFenbiL:
    case dataFenbiS:
        path = file(TickFileKind(type));
        return FileExists(path.c_str()) ? 1 : 0;
    default:
        return 0;
    }
}

namespace {

// Up to the cap of whole records (a cut last record may follow); a longer list is refused.
constexpr int64_t kMaxCodeListSize = int64_t(kMaxCodeListRecords + 1) * int64_t(sizeof(CODELIST_RECORD)) - 1;

}  // namespace

int CSelfDB::LoadCodeListFile(const char* path, CStockContainer& container) {
    std::string data;
    if (!ReadWholeFile(path, data, kMaxCodeListSize)) return 0;
    return LoadCodeList(data.data(), data.size(), container);
}

int CSelfDB::LoadCodeList(const char* data, size_t size, CStockContainer& container) {
    if (!data || int64_t(size) > kMaxCodeListSize) return 0;
    const size_t count = size / sizeof(CODELIST_RECORD);
    // Room for every record (and the composite index's second copy) before the first is added.
    container.Reserve(int(count) + 1);
    int dropped = 0;
    for (size_t i = 0; i < count; ++i) {
        CODELIST_RECORD rec;
        std::memcpy(&rec, data + i * sizeof rec, sizeof rec);
        std::string code = FieldText(rec.code, sizeof rec.code);
        // A share's code is six letters and digits ("SH600001" would name files no service has).
        if (code.size() != 6 || !IsPlainCodeText(code.data(), code.size())) {
            ++dropped;
            continue;
        }
        // Control characters would reach the windows' titles: blanks, trimmed with the others.
        BlankControls(rec.name, sizeof rec.name);
        BlankControls(rec.shortName, sizeof rec.shortName);
        std::string name = FieldText(rec.name, sizeof rec.name);
        std::string shortName = FieldText(rec.shortName, sizeof rec.shortName);
        DWORD market = kMarketUnknown;
        int kind = -1;
        auto at = [&](size_t k) { return k < code.size() ? code[k] : '\0'; };
        if (rec.market[0] == 'S' && rec.market[1] == 'H') {
            market = kMarketShangHai;
            kind = kindUnknown;
            char c0 = at(0), c1 = at(1), c2 = at(2);
            if (c0 == '0') kind = (c1 == '0' && c2 == '0') ? kindShIndex : kindUnknown;
            else if (c0 == '1') kind = (c1 == 'A' || c1 == 'B' || c1 == 'C') ? kindShIndex : kindUnknown;
            else if (c0 == '5') kind = kindShFund;
            else if (c0 == '6') kind = kindShA;
            else if (c0 == '9') kind = kindShB;
            code = MakeStockCode(code, true);
        } else if (rec.market[0] == 'S' && rec.market[1] == 'Z') {
            market = kMarketShenZhen;
            kind = kindUnknown;
            char c0 = at(0), c1 = at(1);
            if (c0 == '0' && c1 == '0') kind = kindSzA;
            else if (c0 == '2' && c1 == '0') kind = kindSzB;
            else if (c0 == '3' && c1 == '0') kind = kindSzA;
            else if (c0 == '3' && c1 == '9') kind = kindSzIndex;
            code = MakeStockCode(code, false);
        } else {
            code = MakeStockCode(code, true);
        }
        // A code that could not name a file never enters the list; a code listed twice keeps its
        // first record, the one the search line shows (the table is empty when a list loads).
        if (!IsSafeCode(code.c_str()) || container.LookupMarketAndKind(code.c_str(), nullptr, nullptr)) {
            ++dropped;
            continue;
        }
        const int added = container.AddFilled([&](CStockInfo& info) {
            info.SetStockCode(market, code.c_str());
            if (market == kMarketUnknown) info.SetMarket(kMarketUnknown);
            else info.SetType(kind);
            info.SetStockName(name.c_str());
            info.SetStockShortName(shortName.c_str());
            return info.IsValidStock();
        });
        if (added >= 0 && code == "1A0001_1") container.Add(container[added]);
    }
    if (dropped > 0)
        LogError("CSelfDB::LoadCodeList", "%d of %d records name no share or repeat one, left out", dropped,
                 int(count));
    return container.GetSize();
}

int CSelfDB::LoadCodeTable(CStockContainer& container) {
    SingleLock lock(&container.GetLock());
    // Emptied, code map and all: the list's repeated codes are found in the map.
    container.Clear();
    container.SetSize(0, 2000);
    if (!m_bIsOK) return 0;
    LoadCodeListFile(Path(DataFilePath(dataFileCodeList).c_str()).c_str(), container);
    return container.GetSize();
}

int CSelfDB::StoreCodeTable(CStockContainer& container) {
    if (!m_bIsOK) return 0;
    std::string text;
    int count = 0;
    {
        SingleLock lock(&container.GetLock());
        count = container.GetSize();
        if (count == 0) return 0;
        for (int i = 0; i < count; ++i) {
            const CStockInfo& s = container[i];
            text += StringPrintf("%s,%s,%d,%s,\"%s\"\r\n", s.GetStockCode(), s.GetStockName(), s.GetType(),
                                 s.GetStockShortName(), s.GetTextField());
        }
    }
    // Beside the code list, never over it.
    const std::string path = Path(DataFilePath(dataFileCodeText).c_str());
    return StoreDataFile(dataFileCodeText, path.c_str(), text.data(), int(text.size())) > 0 ? count : 0;
}

namespace {

// Reads to the end whatever the size was, so that a file changed meanwhile gives only the bytes
// really read. The bytes go to storage that is not cleared first (a scan reads thousands of files).
// False for a missing file, a read error or more than maxSize bytes.
bool ReadFileBytes(const char* where, const char* path, std::unique_ptr<char[]>& bytes, int64_t maxSize,
                   size_t* size, bool* tooLarge) {
    *size = 0;
    *tooLarge = false;
    // The size first: a missing file (most shares have no signal file) is not opened, and a failed
    // open costs many times a look-up under Wine.
    const int64_t known = velmora::GetFileSize(path);
    if (known < 0) return false;
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    size_t room = size_t(std::max<int64_t>(0, std::min(known, maxSize))) + 1;
    size_t got = 0;
    bool ok = true;
    try {
        bytes.reset(new char[room]);
        for (;;) {
            if (got == room) {
                if (int64_t(got) > maxSize) {
                    *tooLarge = true;
                    ok = false;
                    break;
                }
                std::unique_ptr<char[]> more(new char[room * 2]);
                std::memcpy(more.get(), bytes.get(), got);
                bytes.swap(more);
                room *= 2;
            }
            const size_t n = std::fread(bytes.get() + got, 1, room - got, f);
            got += n;
            if (n == 0) {
                ok = !std::ferror(f);
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Memory the process cannot have ends this read only.
        LogError(where, "%s: no memory for its bytes", path);
        ok = false;
    }
    std::fclose(f);
    if (ok && int64_t(got) > maxSize) {
        *tooLarge = true;
        ok = false;
    }
    if (!ok) bytes.reset();
    *size = ok ? got : 0;
    return ok;
}

}  // namespace

bool CSelfDB::ReadDataBytes(DataFileKind kind, const char* path, const char* code, std::unique_ptr<char[]>& bytes,
                            size_t* size, const char* where) {
    bytes.reset();
    *size = 0;
    const DataKind* row = FindDataKind(kind);
    if (!row || !path) return false;
    size_t got = 0;
    bool tooLarge = false;
    if (!ReadFileBytes(where, path, bytes, kMaxDataFileSize, &got, &tooLarge)) {
        if (tooLarge)
            LogStoredFileDamage(where, path, "more bytes than any %s file holds, not read", row->name);
        return false;
    }
    if (got == 0) return false;
    const StoredDataCheck check = CheckStoredData(bytes.get(), got, kind, StoreClockNow());
    if (!check.whole) {
        // Shown as no file, never as figures: the file stays on disk for a look, and the next
        // look for the stock's files fetches a new one over it.
        LogStoredFileDamage(where, path, "%s, not a whole %s file: read as missing", check.reason.c_str(), row->name);
        if (code && *code)
            if (CodeStateMap* states = FindCodeStateMap()) states->ForgetCodeState(code, kind);
        bytes.reset();
        return false;
    }
    *size = got;
    return true;
}

bool CSelfDB::ReadDataFile(DataFileKind kind, const char* path, const char* code, std::string& out) {
    out.clear();
    std::unique_ptr<char[]> data;
    size_t size = 0;
    if (!ReadDataBytes(kind, path, code, data, &size)) return false;
    try {
        out.assign(data.get(), size);
    } catch (const std::bad_alloc&) {
        LogError("CSelfDB::ReadDataFile", "%s: no memory for %u bytes", path, unsigned(size));
        return false;
    }
    return true;
}

int CSelfDB::LoadKDataFile(const char* path, CStock* stock, int period) {
    if (!IsValidKType(period)) return 0;
    CKData& series = stock->GetKData(period);
    int priceMode = series.GetPriceMode();
    series.Clear();
    series.SetPriceMode(priceMode);
    series.SetKType(period);
    const CStockInfo& info = stock->GetStockInfo();
    std::unique_ptr<char[]> data;
    size_t size = 0;
    if (!ReadDataBytes(KFileKind(period), path, info.GetStockCode(), data, &size, "CSelfDB::LoadKDataFile")) return 0;
    const int count = int(size / sizeof(KFILE_RECORD));
    try {
        series.SetSize(count);
    } catch (const std::bad_alloc&) {
        // Memory the process cannot have ends this load only.
        LogCaughtException("CSelfDB::LoadKDataFile", path);
        series.SetSize(0);
        return 0;
    }
    char code[sizeof(KDATA::code)];
    CopyCode(code, sizeof code, info.GetStockCode());
    // The bytes are chars: their records are copied out, never read through a pointer of the
    // record type.
    KDATA* out = series.GetData();
    KFILE_RECORD piece[1024];
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, 1024);
        std::memcpy(piece, data.get() + size_t(done) * sizeof(KFILE_RECORD), size_t(n) * sizeof(KFILE_RECORD));
        ConvertKFileRecords(piece, n, info.GetMarket(), code, out + done);
        done += n;
    }
    return series.GetSize();
}

int CSelfDB::LoadKData(CStock* stock, int period) {
    if (!m_bIsOK || !stock) return 0;
    if (period == ktypeMin5) {
        // The minute file is never read as K records: the five-minute series is today's bars
        // built from the minutes.
        CKData& series = stock->GetKData(ktypeMin5);
        int priceMode = series.GetPriceMode();
        series.Clear();
        series.SetPriceMode(priceMode);
        series.SetKType(ktypeMin5);
        if (LoadMinute(stock) > 0) {
            CKData built;
            stock->GetMinute().BuildKData(built);
            if (built.GetKType() == ktypeMin5) series.Merge(&built);
        }
        return series.GetSize();
    }
    std::string path;
    if (!GetFileName(path, dataK, &stock->GetStockInfo(), period) || path.empty()) return 0;
    SingleLock lock(&DataFileLock(KFileKind(period)));
    return LoadKDataFile(path.c_str(), stock, period);
}

int CSelfDB::LoadMinuteFile(const char* path, CStock* stock) {
    ReportArray& reports = stock->GetReport();
    MinuteArray& minutes = stock->GetMinute();
    reports.RemoveAll();
    minutes.RemoveAll();
    const CStockInfo& info = stock->GetStockInfo();
    std::string data;
    // Only a whole minute file is read: a short one would give stale or missing minutes.
    if (!ReadDataFile(dataFileMinute, path, info.GetStockCode(), data)) return 0;
    MINUTE_FILE_HEADER h;
    std::memcpy(&h, data.data(), sizeof h);

    REPORT q;
    std::memset(&q, 0, sizeof q);
    q.market = info.GetMarket();
    CopyCode(q.code, sizeof q.code, info.GetStockCode());
    CopyCode(q.name, sizeof q.name, info.GetStockName());
    q.time = h.time;
    q.prevClose = h.prevClose;
    q.open = h.open;
    q.high = h.high;
    q.low = h.low;
    q.close = h.price;
    q.volume = h.volume;
    q.amount = h.amount;
    for (int k = 0; k < 5; ++k) {
        q.buyPrice[k] = h.buyPrice[k];
        q.buyVolume[k] = h.buyVolume[k];
        q.sellPrice[k] = h.sellPrice[k];
        q.sellVolume[k] = h.sellVolume[k];
    }
    reports.Add(q);

    // The minutes lie on the header's Beijing day.
    CTimeStamp head(h.time);
    const int year = head.GetYear(), month = head.GetMonth(), day = head.GetDay();
    const int second = int(((int64_t(h.time) % 60) + 60) % 60);
    minutes.SetSize(kMinuteFileRecords);
    for (int k = 0; k < kMinuteFileRecords; ++k) {
        MINUTE_FILE_RECORD r;
        std::memcpy(&r, data.data() + sizeof h + size_t(k) * sizeof r, sizeof r);
        MINUTE& m = minutes[k];
        std::memset(&m, 0, sizeof m);
        m.period = 1;
        m.market = info.GetMarket();
        CopyCode(m.code, sizeof m.code, info.GetStockCode());
        m.time = CTimeStamp(year, month, day, r.hhmm / 100, r.hhmm % 100, second).GetTime();
        m.price = r.price;
        m.other1 = r.other1;
        m.volume = r.volume;
        m.other2 = 0;
        m.amount = r.amount;
        m.other3 = r.other3;
        m.high = r.high;
        m.low = r.low;
    }
    minutes.Sort();
    minutes.CleanUp();
    return minutes.GetSize();
}

int CSelfDB::LoadMinute(CStock* stock) {
    if (!m_bIsOK || !stock) return 0;
    std::string path;
    if (!GetFileName(path, dataMinute, &stock->GetStockInfo(), 0)) {
        stock->GetReport().RemoveAll();
        stock->GetMinute().RemoveAll();
        return 0;
    }
    SingleLock lock(&DataFileLock(dataFileMinute));
    return LoadMinuteFile(path.c_str(), stock);
}

int CSelfDB::LoadKDataEx(CStock* stock) {
    if (!m_bIsOK || !stock) return 0;
    if (LoadMinute(stock) <= 0) return 0;
    CKData today;
    stock->GetMinute().BuildDayBar(today, stock->GetReport());
    CKData& day = stock->GetKDataDay();
    // A minute file older than the day file's last bar may hold the morning of a day the day file
    // has closed: it never replaces that day's bar. On that same day the file that saw more of the
    // day's volume (which only grows) is the later one.
    if (today.GetKType() == ktypeDay && today.GetSize() > 0) {
        const int n = day.GetSize();
        if (n == 0 || today[0].date > day[n - 1].date ||
            (today[0].date == day[n - 1].date && today[0].volume >= day[n - 1].volume))
            day.Merge(&today);
    }
    return day.GetSize();
}

int CSelfDB::LoadReport(CStock* stock) {
    if (!m_bIsOK || !stock) return 0;
    ReportArray& reports = stock->GetReport();
    reports.RemoveAll();
    std::string path;
    const CStockInfo& info = stock->GetStockInfo();
    if (!GetFileName(path, dataReport, &info, 0)) return 0;
    // The whole load runs under the block-file lock: the file's header is cached from Open to
    // Close, and another load in between would work on a stale copy.
    SingleLock lock(&BlockFileLock());
    CTSKFile file;
    if (!file.Open(path.c_str(), true)) {
        // Kept as it is: the next quote block from the service replaces it.
        if (velmora::FileExists(path.c_str()))
            LogStoredFileDamage("CSelfDB::LoadReport", path.c_str(), "not a whole quote block file, read as missing");
        return 0;
    }
    DWORD market = info.GetMarket();
    if (market == kMarketUnknown) market = info.IsShenZhen() ? kMarketShenZhen : kMarketShangHai;
    const char* code = info.GetStockCode();
    // A record too short for a quote, or more quotes than one stock can have, is refused and the
    // file left exactly as it was. Every refusal and every quote left out is said.
    const int recordSize = file.GetHeader().recordSize;
    if (recordSize < int(sizeof(REPORT_FILE_RECORD))) {
        LogStoredFileDamage("CSelfDB::LoadReport", path.c_str(),
                            "records of %d bytes are too short for a quote, read as missing", recordSize);
        file.Discard();
        return 0;
    }
    int stated = 0;
    const int n = file.GetRecordCount(market, code, &stated);
    if (n > kMaxReportRecords) {
        LogStoredFileDamage("CSelfDB::LoadReport", path.c_str(),
                            "%s: %d quotes, more than one share can have, read as missing", code, n);
        file.Discard();
        return 0;
    }
    if (stated < 0)
        LogStoredFileDamage("CSelfDB::LoadReport", path.c_str(), "%s: a count of %d quotes, read as none", code,
                            stated);
    try {
        if (n > 0) {
            // Straight from the file's blocks into the quotes, without a second copy of them all.
            reports.SetSize(n);
            REPORT* out = reports.GetData();
            int read = 0, got = 0;
            std::string firstRefused;
            const int32_t now = StoreClockNow();
            file.ForEachRecord(market, code, n, [&](const char* records, int count) {
                for (int k = 0; k < count && read < n; ++k, ++read) {
                    REPORT_FILE_RECORD r;
                    std::memcpy(&r, records + size_t(k) * size_t(recordSize), sizeof r);
                    // A quote that cannot be real never reaches the views. It stays in the file:
                    // a read never erases, whatever the clock says today.
                    const StoredDataCheck check = CheckQuoteRecord(r, now);
                    if (check.whole) {
                        ReportFromFileRecord(r, out[got]);
                        CleanQuoteName(out[got++].name);
                    } else if (firstRefused.empty()) {
                        firstRefused = "quote " + std::to_string(read) + ": " + check.reason;
                    }
                }
                return true;
            });
            if (read < stated)
                LogStoredFileDamage("CSelfDB::LoadReport", path.c_str(), "%s: %d quotes stated, %d in the file",
                                    code, stated, read);
            if (got < read)
                LogStoredFileDamage("CSelfDB::LoadReport", path.c_str(),
                                    "%s: %d of %d quotes cannot be real and are left out (%s)", code, read - got, read,
                                    firstRefused.c_str());
            reports.SetSize(got);
            reports.Sort();
            reports.CleanUp();
        }
    } catch (const std::bad_alloc&) {
        // Memory the process cannot have ends this load only.
        LogCaughtException("CSelfDB::LoadReport", path.c_str());
        reports.RemoveAll();
        file.Discard();
        return 0;
    }
    // Only read: the file stays byte for byte as it was.
    file.Discard();
    return reports.GetSize();
}

int CSelfDB::LoadSignal(CStock* stock) {
    if (!m_bIsOK || !stock) return 0;
    std::string path;
    CSignalStore& signals = stock->GetSignal();
    if (!GetFileName(path, dataSignal, &stock->GetStockInfo(), 0)) {
        signals.Clear();
        return 0;
    }
    std::string data;
    {
        SingleLock lock(&DataFileLock(dataFileSignal));
        signals.Clear();
        if (!ReadDataFile(dataFileSignal, path.c_str(), stock->GetStockInfo().GetStockCode(), data)) return 0;
    }
    const size_t n = data.size() / sizeof(SIGNAL_RECORD);
    try {
        for (size_t i = 0; i < n; ++i) {
            SIGNAL_RECORD r;
            std::memcpy(&r, data.data() + i * sizeof r, sizeof r);
            signals.Insert(r.key, r.value);
        }
    } catch (const std::bad_alloc&) {
        LogCaughtException("CSelfDB::LoadSignal", path.c_str());
        signals.Clear();
        return 0;
    }
    return int(n);
}

int CSelfDB::LoadFenbi(CStock* stock, int type) {
    if (!m_bIsOK || !stock) return 0;
    CArray20& ticks = type == dataFenbiL ? stock->GetFenbiL() : stock->GetFenbiS();
    ticks.RemoveAll();
    std::string path;
    if (!GetFileName(path, type, &stock->GetStockInfo(), 0)) return 0;
    std::string data;
    const DataFileKind kind = TickFileKind(type);
    {
        SingleLock lock(&DataFileLock(kind));
        if (!ReadDataFile(kind, path.c_str(), stock->GetStockInfo().GetStockCode(), data)) return 0;
    }
    const int n = int(data.size() / sizeof(FENBI));
    if (n == 0) return 0;
    ticks.SetSize(n);
    std::memcpy(ticks.GetData(), data.data(), size_t(n) * sizeof(FENBI));
    return n;
}

int CSelfDB::LoadFenbiL(CStock* stock) { return LoadFenbi(stock, dataFenbiL); }
int CSelfDB::LoadFenbiS(CStock* stock) { return LoadFenbi(stock, dataFenbiS); }

int CSelfDB::LoadOutline(CStock* stock) {
    if (!m_bIsOK || !stock) return 0;
    COutlineArray& outline = stock->GetOutline();
    outline.RemoveAll();
    std::string data;
    if (!ReadDataFile(dataFileOutline, Path(DataFilePath(dataFileOutline).c_str()).c_str(), nullptr, data)) return 0;
    const int n = int(data.size() / sizeof(OUTLINE));
    if (n == 0) return 0;
    outline.SetSize(n, n + 10);
    std::memcpy(outline.GetData(), data.data(), size_t(n) * sizeof(OUTLINE));
    return outline.GetSize();
}

int CSelfDB::LoadBaseText(CStock* stock) {
    if (!m_bIsOK || !stock) return 0;
    std::string path;
    if (!GetFileName(path, dataBaseText, &stock->GetStockInfo(), 0)) return 0;
    std::unique_ptr<char[]> data;
    size_t size = 0;
    {
        SingleLock lock(&DataFileLock(dataFileBaseText));
        if (!ReadDataBytes(dataFileBaseText, path.c_str(), stock->GetStockInfo().GetStockCode(), data, &size))
            return 0;
    }
    // A text the writer took and kept is shown, however long: read as missing, it would count as
    // fetched and never be asked for again. Past what a stock holds it is shown up to a line break
    // near the end of what fits (one far back would cut the page short), or else the last whole
    // character.
    size_t keep = size;
    const size_t cap = size_t(CStock::kMaxBaseText);
    if (size > cap) {
        keep = 0;
        for (size_t i = cap; i > cap - 65536 && keep == 0; --i)
            if (data[i - 1] == '\n') keep = i;
        if (keep == 0) {
            for (size_t i = 0;;) {
                const unsigned char c = static_cast<unsigned char>(data[i]);
                const size_t next = i + (c >= 0x81 && c <= 0xFE ? 2 : 1);
                if (next > cap) break;
                keep = i = next;
            }
        }
        LogStoredFileDamage("CSelfDB::LoadBaseText", path.c_str(),
                            "%llu bytes, more than a company text holds, the first %llu shown",
                            static_cast<unsigned long long>(size), static_cast<unsigned long long>(keep));
    }
    if (!stock->AllocBaseText(int(keep))) return 0;
    std::memcpy(stock->GetBaseText(), data.get(), keep);
    return int(keep);
}

bool CSelfDB::IsInsideRoot(const char* path) const {
    const size_t rootLen = std::strlen(m_szRoot);
    if (!path || rootLen == 0 || std::strncmp(path, m_szRoot, rootLen) != 0) return false;
    // Downloads land in the data tree only.
    const char* rest = path + rootLen;
    const size_t tree = std::strlen(kDataFolderName);
    if (std::strncmp(rest, kDataFolderName, tree) != 0 || (rest[tree] != '\\' && rest[tree] != '/')) return false;
    if (std::strstr(rest, "..") || std::strchr(rest, ':')) return false;
    return true;
}

namespace {

// Whether the body is a compressed stream that unpacks: such a body was never unpacked and is no
// file of any kind. Bytes that merely start like one (a tick file whose first time begins 1F 8B)
// are judged by their kind's check instead.
bool UnpacksAsGzip(const void* data, int size) {
    if (!HasGzipMagic(data, size_t(size))) return false;
    unsigned char* out = nullptr;
    size_t length = 0;
    const int rc = InflateBuffer(data, size_t(size), &out, &length, true);
    std::free(out);
    return rc == 0;
}

}  // namespace

CriticalSection& DataFileLock(DataFileKind kind) {
    static CriticalSection locks[dataFileLockCount];
    const DataKind* row = FindDataKind(kind);
    return locks[row ? row->lock : lockTextFiles];
}

namespace {

// A refused reply comes again at every refresh: said once per file and reason while it keeps coming.
bool IsNewRefusal(const char* path, const std::string& reason) {
    return !path || IsNewDownloadFailure(path, kStageReply, reason);
}

// What a write found of the stored file, and the temporary file holding the bytes to put in its place.
struct PreparedWrite {
    bool storedExists = false;
    velmora::FileStamp stored;
    bool damaged = false;  // the stored file failed its check: kept aside before the rename
    std::string temp;
};

// Reads and checks the stored file, meets the reply with it by the kind's join, and writes the
// bytes to put in its place to a temporary file; false (logged, no temporary left) on a refusal.
bool PrepareWrite(const DataKind& row, const char* path, const void* data, int size, PreparedWrite* out) {
    const char* where = "WriteDataFile";
    *out = PreparedWrite();
    out->storedExists = velmora::GetFileStamp(path, &out->stored);
    std::string joined;
    if ((row.check || row.recordSize) && out->storedExists) {
        std::string stored;
        const int32_t now = StoreClockNow();
        const bool whole = ReadWholeFile(path, stored, kMaxDataFileSize) &&
                           CheckStoredData(stored.data(), stored.size(), row.kind, now).whole;
        out->damaged = !whole;
        std::string reason;
        if (whole && row.join &&
            !row.join(stored, static_cast<const char*>(data), size_t(size), now, &joined, &reason)) {
            if (IsNewRefusal(path, reason))
                LogError(where, "%s: %s, refused; the stored file is kept", path, reason.c_str());
            return false;
        }
        // Past the size a reader takes the joined file would be unreadable: the reply goes alone.
        if (int64_t(joined.size()) > kMaxDataFileSize) {
            LogError(where, "%s: the reply and the stored history before it are too long together; the reply "
                            "alone is stored", path);
            joined.clear();
        }
    }
    const bool written = joined.empty() ? WriteTemporaryFor(path, data, size_t(size), &out->temp)
                                        : WriteTemporaryFor(path, joined.data(), joined.size(), &out->temp);
    if (!written) LogError(where, "%s: saving failed", path);
    return written;
}

}  // namespace

int WriteDataFile(DataFileKind kind, const char* path, const void* data, int size) {
    // Every refusal leaves the stored file as it was, and a trace of why.
    const char* where = "WriteDataFile";
    const DataKind* row = FindDataKind(kind);
    if (!row || !path || !data || size <= 0) {
        const char* why = !row ? "no kind of file" : "no body";
        if (IsNewRefusal(path, why)) LogError(where, "%s: %s, refused", path ? path : "(no path)", why);
        return 0;
    }
    if (UnpacksAsGzip(data, size)) {
        if (IsNewRefusal(path, "compressed")) LogError(where, "%s: the body is still compressed, refused", path);
        return 0;
    }
    // An uncompressed body is taken as sent, so it must be records of the kind before it
    // replaces any.
    const StoredDataCheck check = CheckStoredData(data, size_t(size), kind, StoreClockNow());
    if (!check.whole) {
        if (IsNewRefusal(path, check.reason))
            LogError(where, "%s: %s, not a %s file, refused; the stored file is kept", path, check.reason.c_str(),
                     row->name);
        return 0;
    }
    // Prepared before the lock: the stored file read and checked, the reply joined to it, and the
    // bytes to write written and flushed. A reader of the kind (a view loading its share) waits for
    // the rename alone, unless the stored file changed meanwhile and the work is done again.
    PreparedWrite prepared;
    if (!PrepareWrite(*row, path, data, size, &prepared)) return 0;
    velmora::HeldFileWait wait;
    bool saidHeld = false;
    for (;;) {
        bool held = false;
        {
            SingleLock guard(&DataFileLock(kind));
            velmora::FileStamp now;
            const bool exists = velmora::GetFileStamp(path, &now);
            if (exists != prepared.storedExists || (exists && !(now == prepared.stored))) {
                velmora::RemoveFile(prepared.temp.c_str());
                if (!PrepareWrite(*row, path, data, size, &prepared)) return 0;
            }
            if (prepared.damaged) {
                // A damaged file that cannot be kept aside is not written over either.
                std::string aside;
                if (!SetAsideAsBad(path, &aside)) {
                    LogError(where, "%s: the stored file is damaged and could not be kept aside, refused; the "
                                    "stored file is kept", path);
                    velmora::RemoveFile(prepared.temp.c_str());
                    return 0;
                }
                LogError(where, "%s: the stored file was damaged, kept as %s", path, aside.c_str());
                prepared.damaged = prepared.storedExists = false;
            }
            if (velmora::ReplaceFileOnce(prepared.temp.c_str(), path, &held)) {
                ForgetDownloadFailure(path, kStageReply);
                return size;
            }
        }
        // Another program holds the file for a moment: waited for without the lock, so that the
        // kind's readers go on meanwhile.
        if (!held) break;
        if (!saidHeld) LogError(where, "%s: another program holds the file; trying again", path);
        saidHeld = true;
        if (!wait.Next()) break;
    }
    velmora::RemoveFile(prepared.temp.c_str());
    LogError(where, "%s: saving failed", path);
    return 0;
}

int CSelfDB::StoreDataFile(DataFileKind kind, const char* path, const void* data, int size) {
    if (!m_bIsOK || !IsInsideRoot(path)) {
        LogError("CSelfDB::StoreDataFile", "%s: %s, refused", path ? path : "(no path)",
                 !m_bIsOK ? "the store is not open" : "outside the store's hqdata folder");
        return 0;
    }
    return WriteDataFile(kind, path, data, size);
}

int CSelfDB::StoreMinute(const char* path, const void* data, int size) {
    return StoreDataFile(dataFileMinute, path, data, size);
}
int CSelfDB::StoreDay(const char* path, const void* data, int size) {
    return StoreDataFile(dataFileDay, path, data, size);
}
int CSelfDB::StoreSignal(const char* path, const void* data, int size) {
    return StoreDataFile(dataFileSignal, path, data, size);
}
int CSelfDB::StoreFenbi(const char* path, const void* data, int size) {
    return StoreDataFile(dataFileShortTicks, path, data, size);
}
int CSelfDB::StoreFile(const char* path, const void* data, int size) {
    return StoreDataFile(dataFileBaseText, path, data, size);
}
