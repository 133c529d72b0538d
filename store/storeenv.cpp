/*
 * Keeps the store's process-wide settings, most in atomics and the program folder under a critical
 * section, so any thread can read them while their owners set them. StoreClockNow takes the later
 * of this machine's time and an optional registered clock, and a shared latest value keeps its
 * answers from going back; SetStoreClock resets that value. JoinStorePath builds file paths, and
 * the two checks vet codes and names taken from data before they become part of one.
 */
#include "store/storeenv.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <cstring>

#include "base/fsutil.h"
#include "base/platform.h"
#include "base/text.h"
#include "base/thread.h"
#include "store/records.h"

std::atomic<int32_t> ServerDataTime{0};
std::atomic<int> MarketOpenFlag{0};

namespace {

CriticalSection g_folderLock;
std::string g_folder;
std::atomic<int> g_baseDate{kDefaultExrightBaseDate};
std::atomic<int> g_threshold{kDefaultGapThresholdPercent};
std::atomic<bool> g_sectorUtf8{false};
std::atomic<StoreClock> g_clock{nullptr};
// The latest time StoreClockNow gave since the clock was set.
std::atomic<int32_t> g_latest{0};

}  // namespace

std::string GetProgramFolder() {
    SingleLock lock(&g_folderLock);
    // Filled lazily on the first read. An empty SetProgramFolder clears it, so the next read loads
    // the executable's folder again.
    if (g_folder.empty()) g_folder = velmora::GetExecutableFolder();
    return g_folder;
}

void SetProgramFolder(const char* folder) {
    SingleLock lock(&g_folderLock);
    g_folder = folder ? folder : "";
    // For example "data" becomes "data" plus the host separator, while "data/" or "data\" stays as
    // given.
    if (!g_folder.empty() && g_folder.back() != '\\' && g_folder.back() != '/') g_folder += velmora::kPathSep;
}


void SetStoreClock(StoreClock clock) {
    g_clock.store(clock);
    // A new clock starts afresh, so a time raised by the old clock no longer holds the answers up.
    g_latest.store(0);
}

int32_t StoreClockNow() {
    const int64_t machine = int64_t(std::time(nullptr));
    // time_t is clamped into int32 range: past 2038 it stays at INT32_MAX, and a negative time
    // becomes 0.
    int32_t now = machine > INT32_MAX ? INT32_MAX : machine < 0 ? 0 : int32_t(machine);
    // A service clock behind this machine's (or a machine clock behind the service's) must not
    // refuse real records: the later of the two judges.
    if (const StoreClock clock = g_clock.load()) now = std::max(now, clock());
    // Nor does a clock that steps back: the latest time seen stays.
    int32_t latest = g_latest.load();
    // The exchange only raises g_latest. If another thread stored more, latest reloads and the
    // loop ends once now is no longer larger. With latest 100 and now 90 the call answers 100.
    while (now > latest && !g_latest.compare_exchange_weak(latest, now)) {
    }
    return std::max(now, latest);
}

int32_t GetServerDataTime() { return ServerDataTime.load(); }
bool GetServerStatusFlag() { return MarketOpenFlag.load() != 0; }
void SetServerDataState(int32_t time, bool statusFlag) {
    ServerDataTime.store(time);
    MarketOpenFlag.store(statusFlag ? 1 : 0);
}

int GetExrightBaseDate() { return g_baseDate.load(); }
int GetExrightThreshold() { return g_threshold.load(); }
void SetExrightSettings(int baseDate, int thresholdPercent) {
    g_baseDate.store(baseDate);
    g_threshold.store(thresholdPercent);
}

bool IsSectorListUtf8() { return g_sectorUtf8.load(); }
void SetSectorListUtf8(bool on) { g_sectorUtf8.store(on); }

std::string JoinStorePath(const std::string& folder, const char* relative) {
    std::string out = folder;
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += velmora::kPathSep;
    // Only the relative part after this point has its backslashes converted; the folder keeps its
    // own separators.
    size_t start = out.size();
    out += relative ? relative : "";
#ifndef _WIN32
    // Only our own relative parts hold backslashes here; names from data are checked to have none.
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == '\\') out[i] = '/';
#else
    (void)start;
#endif
    return out;
}

bool IsSafeCode(const char* code) {
    if (!code || !*code) return false;
    size_t n = 0;
    for (const char* p = code; *p; ++p, ++n) {
        char c = *p;
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        // n counts the characters before this one, so a 16th character (n == 15) fails. That gives
        // at most 15 characters.
        if (!ok || n >= 15) return false;
    }
    return true;
}

bool IsSafePathComponent(const char* name) {
    if (!name || !*name) return false;
    const size_t total = std::strlen(name);
    if (total > 200) return false;
    // Any ".." anywhere is refused, which also covers the name "..". A lone "." fails the
    // trailing-dot check below.
    if (std::strstr(name, "..")) return false;
    for (size_t i = 0; i < total;) {
        // Separator and control checks apply only to one-byte characters, so a GBK trail byte
        // equal to '\' or '|' is not mistaken for one.
        size_t len = GbkCharLength(name + i);
        if (len == 0) break;
        if (len == 1) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == 0x7F) return false;
            if (std::strchr("\\/:*?\"<>|", c)) return false;
        }
        i += len;
    }
    char last = name[total - 1];
    if (last == '.' || last == ' ') return false;
    // Reserved device names, also with an extension.
    std::string stem(name);
    // The stem ends at the first dot, so "con.txt" gives "CON" and is refused.
    size_t dot = stem.find('.');
    if (dot != std::string::npos) stem.resize(dot);
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    static const char* const kReserved[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* r : kReserved)
        if (stem == r) return false;
    // COM and LPT followed by any single digit, as in "lpt3.log", are refused.
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
        stem[3] <= '9')
        return false;
    return true;
}
