/*
 * Keeps the process-wide store behind CStDatabase, which passes each load and store call to the
 * current IStStore and returns 0 or an empty path when there is none. Also holds the shared
 * singletons: the two stock lists, the sector and group lists, the database and two index stocks.
 * Start-up creates the data folders first, then opens the store over them. PrepareStockData loads
 * a stock's day series and builds or adjusts the requested period from it.
 */
#include "store/database.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fsutil.h"
#include "base/text.h"
#include "base/timestamp.h"
#include "store/datakind.h"
#include "store/stockcode.h"
#include "store/storeenv.h"

CStDatabase::CStDatabase() = default;

CStDatabase::~CStDatabase() = default;

// Null when no store is open or the open one reports not OK; every forwarding method below then
// returns 0 or an empty result.
IStStore* CStDatabase::Ready() { return m_pStore && m_pStore->IsOK() ? m_pStore.get() : nullptr; }

bool CStDatabase::Open(const char* path, int type) {
    // Resetting first destroys the old store before the new one is created, so the two never exist
    // at once; if CreateStore fails, no store is left.
    m_pStore.reset();  // the old store goes before the new one opens
    m_pStore = CreateStore(path, type);
    return m_pStore != nullptr;
}

void CStDatabase::SetStore(std::unique_ptr<IStStore> store) {
    // Assigning a pointer that is already owned would delete the object the database goes on
    // holding, so the second owner gives it up instead.
    if (store.get() == m_pStore.get()) {
        (void)store.release();  // the same store again: it is already ours
        return;
    }
    m_pStore = std::move(store);
}

std::string CStDatabase::GetFileName(int type, const CStockInfo& info, int period) {
    std::string path;
    IStStore* s = Ready();
    if (!s || !s->GetFileName(path, type, &info, period)) path.clear();
    return path;
}

int CStDatabase::GetTempPath(char* buffer, int size) {
    // Emptied up front, so every failing path below leaves an empty string in the buffer.
    if (buffer && size > 0) buffer[0] = 0;
    IStStore* s = Ready();
    if (!s || !buffer || size <= 0) return 0;
    std::string temp = JoinStorePath(s->GetRootPath(), "temp\\");
    // The path must fit with its terminator: with size 10, a 10-character path returns 0, as does
    // any path longer than 260.
    if (temp.size() > 260 || int(temp.size()) >= size) return 0;
    std::string folder = temp.substr(0, temp.size() - 1);
    if (!velmora::CreateFolder(folder.c_str())) return 0;
    std::memcpy(buffer, temp.c_str(), temp.size() + 1);
    return int(temp.size());
}

int CStDatabase::GetDBName(char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
}

int CStDatabase::LoadCodeTable(CStockContainer& c) {
    IStStore* s = Ready();
    return s ? s->LoadCodeTable(c) : 0;
}
int CStDatabase::StoreCodeTable(CStockContainer& c) {
    IStStore* s = Ready();
    return s ? s->StoreCodeTable(c) : 0;
}

// A null stock returns 0 without reaching the store.
#define FORWARD_STOCK(name)                    \
    int CStDatabase::name(CStock* stock) {     \
        IStStore* s = Ready();                 \
        return s && stock ? s->name(stock) : 0; \
    }
FORWARD_STOCK(LoadBaseText)
FORWARD_STOCK(LoadReport)
FORWARD_STOCK(LoadMinute)
FORWARD_STOCK(LoadSignal)
FORWARD_STOCK(LoadFenbiL)
FORWARD_STOCK(LoadFenbiS)
FORWARD_STOCK(LoadOutline)
FORWARD_STOCK(LoadKDataEx)
#undef FORWARD_STOCK

int CStDatabase::LoadKData(CStock* stock, int ktype) {
    IStStore* s = Ready();
    return s && stock ? s->LoadKData(stock, ktype) : 0;
}

// A negative result from the store comes back as 0, so callers see 0 for every failure.
#define FORWARD_WRITE(name)                                                   \
    int CStDatabase::name(const char* path, const void* data, int size) {     \
        IStStore* s = Ready();                                                \
        int r = s ? s->name(path, data, size) : 0;                            \
        return r < 0 ? 0 : r;                                                 \
    }
FORWARD_WRITE(StoreMinute)
FORWARD_WRITE(StoreDay)
FORWARD_WRITE(StoreSignal)
FORWARD_WRITE(StoreFile)
FORWARD_WRITE(StoreFenbi)
#undef FORWARD_WRITE

int CStDatabase::StoreDataFile(DataFileKind kind, const char* path, const void* data, int size) {
    IStStore* s = Ready();
    int r = s ? s->StoreDataFile(kind, path, data, size) : 0;
    return r < 0 ? 0 : r;
}

namespace {
bool MainLookup(const char* code, DWORD* market, int* kind) {
    return GetStockContainer().LookupMarketAndKind(code, market, kind);
}
}  // namespace

CStockContainer& GetStockContainer() {
    // The lambda runs once, on the first call: it builds the container and then installs it as the
    // target of the stock lookup hook, so the hook reads only this main list.
    static CStockContainer* container = [] {
        static CStockContainer c;
        SetStockLookup(&MainLookup);
        return &c;
    }();
    return *container;
}

CStockContainer& GetStockContainer2() {
    static CStockContainer c;
    return c;
}

CDomainContainer& GetDomainContainer() {
    static CDomainContainer c;
    return c;
}

CDomainContainer& GetGroupContainer() {
    static CDomainContainer c;
    // Checked on every call, so after the last group is removed, the next call adds the default
    // group again.
    if (c.GetSize() == 0) {
        CDomain d;
        d.m_strName = "自选股";
        c.AddDomain(d);
    }
    return c;
}

CStDatabase& GetDatabase() {
    static CStDatabase db;
    return db;
}

CStock& GetIndexStock() {
    static CStock stock;
    if (!stock.GetStockCode()[0]) stock.SetStockCode(kMarketShangHai, "1A0001_1");
    return stock;
}

CStock& GetShenzhenIndexStock() {
    static CStock stock;
    if (!stock.GetStockCode()[0]) stock.SetStockCode(kMarketShenZhen, "399001_0");
    return stock;
}

int CreateDataFolders(const char* folder) {
    // A null, empty or nonexistent folder returns 0 before anything is created.
    if (!folder || !*folder || !velmora::FolderExists(folder)) return 0;
    std::string root(folder);
    if (root.back() != '\\' && root.back() != '/') root += velmora::kPathSep;
    auto make = [&](const std::string& rel) {
        std::string p = JoinStorePath(root, rel.c_str());
        while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
        return velmora::CreateFolder(p.c_str());
    };
    bool ok = make(DataTreePath());
    const std::vector<const char*> subs = MarketSubfolders(false);
    for (bool shanghai : {true, false}) {
        // make is called before the &&, so every folder is still attempted after a failure; ok
        // only records that one failed.
        ok = make(DataFolderPath(shanghai)) && ok;
        for (const char* sub : subs) ok = make(DataFolderPath(shanghai, sub)) && ok;
    }
    ok = make(DataTreePath()) && ok;
    // The Shenzhen tree is not required by the store itself, so a failure there is caught here.
    return ok ? 1 : 0;
}

int InitializeDatabase(char* errorText, int size) {
    auto fail = [&](const char* text) {
        if (errorText && size > 0) {
            // The text is cut to the length GbkSafeLength gives within size-1 bytes, so the
            // terminator always fits.
            size_t n = GbkSafeLength(text, size_t(size - 1));
            std::memcpy(errorText, text, n);
            errorText[n] = 0;
        }
        return 0;
    };
    if (errorText && size > 0) errorText[0] = 0;
    std::string folder = GetProgramFolder();
    if (!CreateDataFolders(folder.c_str())) return fail("创建数据文件失败，请重新安装本软件，或者与软件供应商联系");
    if (!GetDatabase().Open(folder.c_str(), 2)) return fail("初始化数据失败，请重新安装本软件，或者与软件供应商联系");
    return 1;
}

int PrepareStockData(CStDatabase* database, CStock* stock, int ktype, int exrightMode, int priceMode,
                     bool fillWithIndex, bool reload) {
    if (!database || !stock) return 1;
    CStockInfo info;
    // The main list's copy of the stock is preferred; a code missing from the list falls back to
    // the stock's own info.
    if (!GetStockContainer().GetStockInfo(stock->GetStockCode(), &info, nullptr)) info = stock->GetStockInfo();
    stock->SetDatabase(database);
    stock->PrepareData(dataK, ktypeDay, reload);
    CKData& day = stock->GetKDataDay();
    // The list's records are merged into the day series only when reloading or while the series is
    // unadjusted.
    if (reload || day.GetExrightMode() == exrightNone) day.Merge(&info.m_kdata);
    day.SetDRData(stock->GetDRData());
    CKData& series = stock->GetKData(ktype);
    series.SetDRData(stock->GetDRData());
    if (fillWithIndex) {
        CStock& index = GetIndexStock();
        // Skipped when the stock is the index itself, so it is never filled from its own series.
        if (&index != stock) day.FillSuspendedDays(index.GetKDataDay(), false);
    }
    const int baseDate = GetExrightBaseDate();
    const int threshold = GetExrightThreshold();
    // Adjusted before the week and month branch below, which rebuilds those bars from this day
    // series.
    day.SetExrightMode(exrightMode, baseDate, threshold);
    if (ktype == ktypeWeek || ktype == ktypeMonth) {
        // Loaded afresh in plain mode, so that bars built earlier from an adjusted day series
        // never stay; adjusted, always rebuilt from the adjusted day series.
        if (exrightMode == exrightNone) stock->PrepareData(dataK, ktype, true);
        else stock->ExtractKData(ktype, true);
    } else if (ktype >= ktypeMin5 && ktype <= ktypeMin60) {
        // The 15-, 30- and 60-minute bars are built from the five-minute ones: from adjusted bars
        // (kept from a five-minute chart) the plain mode would show adjusted prices.
        if (ktype != ktypeMin5) stock->GetKData(ktypeMin5).SetExrightMode(exrightNone);
        // The series' mode is set after its bars are prepared, so the adjustment applies to the
        // bars just loaded.
        stock->PrepareData(dataK, ktype, reload);
        series.SetExrightMode(exrightMode, baseDate, threshold);
    }
    series.SetPriceMode(priceMode);
    return 1;
}

std::string GetPathFolder(const char* path) {
    if (!path || !*path) return std::string();
    std::string s(path);
    size_t back = std::string::npos, slash = std::string::npos;
    // Stepping by GBK character length stops a second byte inside a double-byte character from
    // being taken as a separator; a length of 0 ends the scan.
    for (size_t i = 0; i < s.size();) {
        size_t len = GbkCharLength(s.c_str() + i);
        if (len == 0) break;
        if (len == 1 && s[i] == '\\') back = i;
        if (len == 1 && s[i] == '/') slash = i;
        i += len;
    }
    // The last backslash wins over any slash, wherever that slash stands: "a\\b/c" gives "a\\",
    // while "a/b" gives "a/".
    size_t cut = back != std::string::npos ? back : slash;
    if (cut == std::string::npos) return s + "\\";
    return s.substr(0, cut + 1);
}

int GetWeekday(int32_t time) {
    int64_t t = time > 0 ? int64_t(time) + 28800 : int64_t(time);
    // Positive times are shifted by 28800 seconds (eight hours) before the day is taken; the
    // division floors, so t = -1 gives days = -(86400 / 86400) = -1, not 0.
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    return velmora::WeekdayFromDays(days) + 1;
}

std::string AppendWeekdayName(int32_t time, const char* format, ...) {
    if (!format || !*format) return std::string();
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string out(buffer);
    if (out.empty()) return out;
    static const char* const kNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    // GetWeekday returns 1 to 7, so subtracting one indexes the seven names, which start at
    // Sunday.
    out += kNames[GetWeekday(time) - 1];
    return out;
}
