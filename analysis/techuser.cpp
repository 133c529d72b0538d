/*
 * Binds the plug-in indicator library once per process, reads one indicator's fixed-size record,
 * and runs the library's calculation and signal entry points one bar at a time. Ids are library
 * numbers offset by kTechUserIdBase. CTechUser keeps the record that SetTechUserID filled, so that
 * call comes before any calculation. Every Calculate overload goes through CalculateLines: cache,
 * then the library through a packed call block, then the cache again. A one-line indicator with
 * auto MA gains a second line, its moving average, which the base class computes rather than the
 * library.
 */
#include "analysis/techuser.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/fsutil.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Stops at the first zero byte or at size, so a field filled to its end without a terminator gives
// all size characters; e.g. 16 for a full short name.
std::string TechUserText(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    return std::string(field, n);
}

bool TechUserBindLibrary(const char* path, TechUserFunctions* out) {
    // Zeroed first, so on failure, or for any entry point the library lacks, that pointer is null,
    // and every caller tests it before a call.
    std::memset(out, 0, sizeof *out);
#ifdef _WIN32
    // The full path, and the library's own folder for what it needs in turn.
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    // The stdcall-decorated name (underscore, name, @ and the argument bytes) is tried before the
    // plain export, so a library built either way binds.
    auto find = [module](const char* decorated, const char* plain) {
        FARPROC f = GetProcAddress(module, decorated);
        return reinterpret_cast<void*>(f ? f : GetProcAddress(module, plain));
    };
    out->module = module;
    out->getCount = reinterpret_cast<TechUserCountFunc>(find("_GetTechUserCount@0", "GetTechUserCount"));
    out->getInfo = reinterpret_cast<TechUserInfoFunc>(find("_GetTechUserInfo@8", "GetTechUserInfo"));
    out->calculate = reinterpret_cast<TechUserCalcFunc>(find("_Calculate@8", "Calculate"));
    out->getSignal = reinterpret_cast<TechUserCalcFunc>(find("_GetSignal@8", "GetSignal"));
    return true;
#else
    (void)path;
    return false;
#endif
}

const TechUserFunctions& TechUserLibrary() {
    // Used from the user-interface thread only; the library is never freed.
    static TechUserFunctions functions = {nullptr, nullptr, nullptr, nullptr, nullptr};
#ifdef _WIN32
    // Tried again on each call while module is null, so a library placed beside the program later
    // is bound by the next call.
    if (!functions.module) {
        // Beside the program, never through the search path.
        std::string path = velmora::GetExecutableFolder() + "RerEdoz.dll";
        TechUserBindLibrary(path.c_str(), &functions);
    }
#endif
    return functions;
}

namespace {

// The record is zeroed and given its size before the call; false for a missing entry point, an id
// below the base, or a zero return. Id 10003 asks for library number 3.
bool FillInfo(const TechUserFunctions& f, int id, TECHUSER_INFO* info) {
    std::memset(info, 0, sizeof *info);
    info->m_nStructSize = sizeof(TECHUSER_INFO);
    if (!f.getInfo || id < kTechUserIdBase) return false;
    if (f.getInfo(uint32_t(id - kTechUserIdBase), info) == 0) return false;
    // An average over a day count no indicator takes is no average: the line stands alone.
    if (info->m_nMADays < 1 || info->m_nMADays > kMaxTechUserMADays) info->m_bAutoMA = 0;
    return true;
}

// The library's count within what ids can number (kTechUserIdBase + count stays an int).
int CountOf(const TechUserFunctions& f) {
    const int n = f.getCount ? f.getCount() : 0;
    // A negative count becomes 0 and 5000 becomes kMaxTechUserCount.
    return n < 0 ? 0 : n > kMaxTechUserCount ? kMaxTechUserCount : n;
}

}  // namespace

int TechUserGetCount() { return CountOf(TechUserLibrary()); }

std::string TechUserGetName(int id) {
    TECHUSER_INFO info;
    if (!FillInfo(TechUserLibrary(), id, &info)) return std::string();
    return TechUserText(info.m_szName, sizeof info.m_szName);
}

std::string TechUserGetShortName(int id) {
    TECHUSER_INFO info;
    if (!FillInfo(TechUserLibrary(), id, &info)) return std::string();
    return TechUserText(info.m_szShortName, sizeof info.m_szShortName);
}

CTechUser::CTechUser() : CTechUser(nullptr) {}

CTechUser::CTechUser(CKData* series)
    : CTechnique(series), m_nTechUserID(-1), m_pStock(nullptr), m_pStockInfo(nullptr), m_pFunctions(nullptr) {
    std::memset(&m_info, 0, sizeof m_info);
}

void CTechUser::SetDefaultParameters() {
    // With id -1 IsValidParameters fails until SetTechUserID picks an indicator.
    m_nTechUserID = -1;
    std::memset(&m_info, 0, sizeof m_info);
}

bool CTechUser::IsValidParameters() {
    const TechUserFunctions& f = Functions();
    int count = f.getCount ? f.getCount() : 0;
    // With three indicators in the library, only ids 10000..10002 pass.
    return m_nTechUserID >= kTechUserIdBase && m_nTechUserID - kTechUserIdBase < count;
}

bool CTechUser::SetTechUserID(int id) {
    // The id is kept even when rejected below, so GetTechUserID reports what was asked.
    m_nTechUserID = id;
    Clear();
    if (id < kTechUserIdBase) return false;
    const TechUserFunctions& f = Functions();
    if (id - kTechUserIdBase >= CountOf(f)) return false;
    return FillInfo(f, id, &m_info);
}

// The library's count, kept inside 0..5.
int CTechUser::RecordLines() const {
    // Keeps indexing into the five line names and outputs in bounds whatever the library wrote.
    int n = m_info.m_nLineCount;
    return n < 0 ? 0 : n > kLines ? kLines : n;
}

int CTechUser::GetLineCount() const {
    if (RecordLines() == 1 && m_info.m_bAutoMA) return 2;
    return RecordLines();
}

std::string CTechUser::GetLineName(int n) const {
    if (n < 1 || n > kLines) return std::string();
    // The record has no name for the added average line, so it is named here.
    if (n == 2 && RecordLines() == 1 && m_info.m_bAutoMA) return "MA";
    return TechUserText(m_info.m_aszLineName[n - 1], sizeof m_info.m_aszLineName[n - 1]);
}

TECHUSER_CALCULATE_INFO CTechUser::CallInfo(int index) const {
    TECHUSER_CALCULATE_INFO calc;
    std::memset(&calc, 0, sizeof calc);
    // The size lets the library check the layout it was given.
    calc.m_nStructSize = sizeof calc;
    calc.m_pStock = m_pStock;
    calc.m_pStockInfo = m_pStockInfo;
    // The plugin interface's field is not const, as its callers have always passed it.
    calc.m_pKData = const_cast<CKData*>(m_pKData);
    calc.m_nIndex = index;
    return calc;
}

bool CTechUser::CalculateLines(int n, double* const* out, int index, bool useLast) {
    if (!CheckIndex(index)) return false;
    EnsureParameters();
    // The average line comes from the base class over m_nMADays bars; the library is not asked.
    if (n == 2 && RecordLines() == 1 && m_info.m_bAutoMA)
        return GetValueAndMA(out[0], out[1], index, useLast, m_info.m_nMADays);
    // The overload used must match the record's count: a three-line indicator asked through the
    // two-value overload gets false.
    if (RecordLines() != n) return false;
    double* o[kLines] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    for (int k = 0; k < n; ++k) o[k] = out[k];
    // A cached bar returns without calling the library.
    if (LoadFromCache(index, o[0], o[1], o[2], o[3], o[4])) return true;
    const TechUserFunctions& f = Functions();
    if (!f.calculate) return false;
    TECHUSER_CALCULATE_INFO calc = CallInfo(index);
    calc.m_bUseLast = useLast;
    // The block is packed: its values are copied in and out, never read through a double*.
    void* values[kLines] = {&calc.m_dValue1, &calc.m_dValue2, &calc.m_dValue3, &calc.m_dValue4, &calc.m_dValue5};
    // With useLast the caller's current values go in as starting values; a null output sends 0.
    if (useLast) {
        for (int k = 0; k < n; ++k) {
            const double given = o[k] ? *o[k] : 0;
            std::memcpy(values[k], &given, sizeof given);
        }
    }
    // A zero return means no value at this bar; nothing is cached or written.
    if (!f.calculate(uint32_t(m_nTechUserID - kTechUserIdBase), &calc)) return false;
    // A value that is not a number is no value: the bar has none, as with every built-in line.
    double got[kLines] = {0, 0, 0, 0, 0};
    for (int k = 0; k < n; ++k) {
        std::memcpy(&got[k], values[k], sizeof got[k]);
        if (!std::isfinite(got[k])) return false;
    }
    StoreToCache(index, n > 0 ? &got[0] : nullptr, n > 1 ? &got[1] : nullptr, n > 2 ? &got[2] : nullptr,
                 n > 3 ? &got[3] : nullptr, n > 4 ? &got[4] : nullptr);
    // Outputs are written only once every value proved finite, so on failure the caller's values
    // stay untouched.
    for (int k = 0; k < n; ++k)
        if (o[k]) *o[k] = got[k];
    return true;
}

bool CTechUser::Calculate(double* v1, double* v2, double* v3, double* v4, double* v5, int index, bool useLast) {
    double* out[] = {v1, v2, v3, v4, v5};
    return CalculateLines(5, out, index, useLast);
}
bool CTechUser::Calculate(double* v1, double* v2, double* v3, double* v4, int index, bool useLast) {
    double* out[] = {v1, v2, v3, v4};
    return CalculateLines(4, out, index, useLast);
}
bool CTechUser::Calculate(double* v1, double* v2, double* v3, int index, bool useLast) {
    double* out[] = {v1, v2, v3};
    return CalculateLines(3, out, index, useLast);
}
bool CTechUser::Calculate(double* v1, double* v2, int index, bool useLast) {
    double* out[] = {v1, v2};
    return CalculateLines(2, out, index, useLast);
}
bool CTechUser::Calculate(double* v1, int index, bool useLast) {
    double* out[] = {v1};
    return CalculateLines(1, out, index, useLast);
}

bool CTechUser::GetMinMaxInfo(int start, int end, double* min, double* max, int* minBar, int* maxBar) {
    // Only the three-line case passes the bar outputs on; a record with no lines gives false.
    switch (RecordLines()) {
    case 1: return GetMinMaxInfo1(start, end, min, max);
    case 2: return GetMinMaxInfo2(start, end, min, max);
    case 3: return GetMinMaxInfo3(start, end, min, max, minBar, maxBar);
    case 4: return GetMinMaxInfo4(start, end, min, max);
    case 5: return GetMinMaxInfo5(start, end, min, max);
    }
    return false;
}

int CTechUser::GetSignal(int index, int* reason) {
    // Cleared first so every early return reports no reason.
    if (reason) *reason = reasonNone;
    if (!CheckIndex(index)) return 0;
    EnsureParameters();
    const int lines = RecordLines();
    const bool withMA = lines == 1 && m_info.m_bAutoMA;
    // The cross rule needs two lines (or one with auto MA) and at least one nonzero cross level.
    if ((lines == 2 || withMA) && (m_info.m_itsGoldenFork != 0 || m_info.m_itsDeadFork != 0)) {
        // For auto MA the average's length is passed as the bar minimum of the range check; a
        // two-line record passes 0.
        const int minBars = withMA ? m_info.m_nMADays : 0;
        double low, high, a, b;
        // Two earlier bars are needed; low and high come from GetRangeLevels at fractions 0.3 and
        // 0.7.
        if (index < 2 || !GetRangeLevels(index, reason, minBars, kRangeWindow, &low, &high, 0.3, 0.7) ||
            !Calculate(&a, &b, index, false))
            return 0;
        int r = reasonNone;
        int d = GetCrossSignal(index, m_info.m_itsGoldenFork, m_info.m_itsDeadFork, &r);
        if (a < low && d == 10) {
            if (reason) *reason = reasonGoldenCross;
            return 10;
        }
        if (a > high && d == -10) {
            if (reason) *reason = reasonDeadCross;
            return -10;
        }
    }
    const TechUserFunctions& f = Functions();
    if (!f.getSignal) return 0;
    TECHUSER_CALCULATE_INFO calc = CallInfo(index);
    if (!f.getSignal(uint32_t(m_nTechUserID - kTechUserIdBase), &calc)) return 0;
    // The reason follows the sign, and the value returns as given: 5 gives bull trend and 5.
    if (calc.m_nSignal != 0 && reason) *reason = calc.m_nSignal > 0 ? reasonBullTrend : reasonBearTrend;
    return calc.m_nSignal;
}
