/*
 * Keeps, per stock code and data-file kind, the server data time at which a file was last fetched,
 * in a map guarded by its own lock. MakeKey turns a code and kind into the key that every setter
 * and getter uses. NeedsUpdate and RecordedBeforeOpeningCall compare a stored time against the
 * login reply's times. GetCodeStateMap creates one process-wide map on first use and loads it from
 * the program folder, and SaveAndFreeCodeStateMap writes it back and destroys it.
 */
#include "store/codestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/fsutil.h"
#include "base/log.h"
#include "base/savefile.h"
#include "base/timestamp.h"
#include "base/text.h"
#include "base/thread.h"
#include "store/stockcode.h"
#include "store/storeenv.h"

std::string CodeStateMap::MakeKey(const char* code, DataFileKind kind) {
    const DataKind* row = FindDataKind(kind);
    // A kind with no table row, or with a zero suffix, gets '2': code "600000" gives "600000_2",
    // and a null code gives "_2".
    const char digit = row && row->stateSuffix ? row->stateSuffix : '2';
    std::string key(code ? code : "");
    key += '_';
    key += digit;
    return key;
}

int CodeStateMap::LoadCodeStateFile(const char* path) {
    std::string data;
    if (!velmora::ReadWholeFile(path, data, kMaxDataFileSize)) {
        // The records only save fetching again: a file that does not read counts as none.
        if (velmora::FileExists(path))
            LogError("CodeStateMap::LoadCodeStateFile", "%s: does not read, no records taken", path);
        // An unreadable file also returns 1, so callers cannot tell it from an empty one.
        return 1;
    }
    SingleLock lock(&m_lock);
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        size_t end = nl == std::string::npos ? data.size() : nl;
        std::string line = data.substr(pos, end - pos);
        pos = nl == std::string::npos ? data.size() : nl + 1;
        // The key runs to the first ';' or line end: "600000_1;1700" gives key "600000_1" and
        // value 1700, and a line without ';' gives value 0.
        size_t cut = line.find_first_of(";\r\n");
        std::string key = line.substr(0, cut);
        if (key.empty()) continue;
        long value = 0;
        if (cut != std::string::npos && line[cut] == ';') value = std::strtol(line.c_str() + cut + 1, nullptr, 10);
        // emplace leaves a key already in the map untouched, so records set before the load win
        // over the file's.
        m_map.emplace(key, int32_t(value));
    }
    return 1;
}

int CodeStateMap::SaveToFile(const char* path) {
    std::string text;
    {
        SingleLock lock(&m_lock);
        // The text is built under the lock and written after the lock is released, so setters are
        // not held up while the disk is written.
        for (const auto& e : m_map) text += StringPrintf("%s;%d\n", e.first.c_str(), int(e.second));
    }
    // A null or empty path writes nothing but still reports success.
    if (!path || !*path) return 1;
    if (!SaveFileReplacing(path, text.data(), text.size())) {
        LogError("CodeStateMap::SaveToFile", "%s: saving failed, the file is kept as it was", path);
        return 0;
    }
    return 1;
}

void CodeStateMap::SetCodeState(const char* code, DataFileKind kind, int32_t time) {
    std::string key = MakeKey(code, kind);
    SingleLock lock(&m_lock);
    m_map[key] = time;
}

bool CodeStateMap::GetCodeState(const char* code, DataFileKind kind, int32_t* time) {
    std::string key = MakeKey(code, kind);
    SingleLock lock(&m_lock);
    auto it = m_map.find(key);
    if (it == m_map.end()) return false;
    if (time) *time = it->second;
    return true;
}

void CodeStateMap::ForgetCodeState(const char* code, DataFileKind kind) {
    std::string key = MakeKey(code, kind);
    SingleLock lock(&m_lock);
    m_map.erase(key);
}

bool CodeStateMap::NeedsUpdate(const char* code, DataFileKind kind) {
    return NeedsUpdate(code, kind, GetServerDataTime(), GetServerStatusFlag());
}

bool CodeStateMap::NeedsUpdate(const char* code, DataFileKind kind, int32_t serverTime, bool statusFlag) {
    int32_t stored = 0;
    if (!GetCodeState(code, kind, &stored)) return true;
    // A record stamped more than a day after the service's time came from a time that ran ahead
    // (a wrong heartbeat): trusted, it would keep the file from ever being fetched again until
    // that day. It is fetched again, and the new record replaces it.
    if (serverTime > 0 && int64_t(stored) > int64_t(serverTime) + kAheadTrusted) return true;
    const DataKind* row = FindDataKind(kind);
    // Kinds without a row, or not stale during a session, are fresh once stored reaches
    // serverTime: stored 1000 against serverTime 1000 needs no fetch.
    if (!row || !row->staleDuringSession) return stored < serverTime;
    // With the flag set, the same stored 1000 against serverTime 1000 is fetched again, because
    // 1000 is below serverTime + 28800.
    if (statusFlag) return stored < serverTime || int64_t(stored) < int64_t(serverTime) + 28800;
    return stored < serverTime;
}

namespace {

// The latest 09:15 Beijing time of a weekday at or before the time.
int64_t LatestOpeningCall(int32_t time) {
    const int64_t call = velmora::kOpeningCallSecond;
    int64_t day = BeijingDayOf(time);
    // When the time falls before the call's second of its Beijing day, the previous day is taken.
    // At 08:00 on a Monday that gives Sunday, and the weekend loop then steps back to Friday.
    if (int64_t(time) + CTimeStamp::kBeijingOffset - day * 86400 < call) --day;
    while (velmora::IsWeekendDay(day)) --day;
    return day * 86400 + call - CTimeStamp::kBeijingOffset;
}

}  // namespace

bool CodeStateMap::RecordedBeforeOpeningCall(const char* code, DataFileKind kind) {
    return RecordedBeforeOpeningCall(code, kind, GetServerDataTime());
}

bool CodeStateMap::RecordedBeforeOpeningCall(const char* code, DataFileKind kind, int32_t serverTime) {
    int32_t stored = 0;
    // An unrecorded file counts as recorded before the call, so it is fetched.
    if (!GetCodeState(code, kind, &stored)) return true;
    return int64_t(stored) < LatestOpeningCall(serverTime);
}

size_t CodeStateMap::GetCount() {
    SingleLock lock(&m_lock);
    return m_map.size();
}

void CodeStateMap::Clear() {
    SingleLock lock(&m_lock);
    m_map.clear();
}

namespace {
// Guards creating, finding and destroying g_map; the map's own lock guards its contents.
CriticalSection g_mapLock;
std::unique_ptr<CodeStateMap> g_map;

std::string StateFilePath() { return JoinStorePath(GetProgramFolder(), DataFilePath(dataFileCodeState).c_str()); }
}  // namespace

CodeStateMap* GetCodeStateMap() {
    SingleLock lock(&g_mapLock);
    if (!g_map) {
        // With nothrow, a failed allocation leaves g_map null, and every caller below checks for
        // that.
        g_map.reset(new (std::nothrow) CodeStateMap);
        if (g_map) g_map->LoadCodeStateFile(StateFilePath().c_str());
    }
    return g_map.get();
}

CodeStateMap* FindCodeStateMap() {
    SingleLock lock(&g_mapLock);
    return g_map.get();
}

void SaveAndFreeCodeStateMap() {
    SingleLock lock(&g_mapLock);
    if (!g_map) return;
    g_map->SaveToFile(StateFilePath().c_str());
    g_map.reset();
}

int LoadCodeStateFile(const char* path) {
    CodeStateMap* map = GetCodeStateMap();
    // Returns 0 only when the map could not be allocated; otherwise path's entries are added to
    // the already loaded map.
    return map ? map->LoadCodeStateFile(path) : 0;
}

void SetCodeState(const char* code, DataFileKind kind, int32_t time) {
    CodeStateMap* map = GetCodeStateMap();
    if (map) map->SetCodeState(code, kind, time);
}
