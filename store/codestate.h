// Per stock code and kind of data file, the server data time of the file's last download, so
// that a file is fetched again only when stale. Kept in hqdata\codestate.dat between runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/thread.h"
#include "store/datakind.h"

// Written by download workers and read by the user-interface thread: every call takes its lock.
class CodeStateMap {
public:
    // The code followed by "_" and the kind's state digit ("600000_1_1" for a day file). Kinds
    // whose downloads are not recorded share the digit of company texts, "2".
    static std::string MakeKey(const char* code, DataFileKind kind);

    // Adds the file's entries (an existing key keeps its value); a missing file adds nothing.
    int LoadCodeStateFile(const char* path);
    // One "%s;%d\n" line per entry in key order, written whole or not at all: 0 when it was not.
    int SaveToFile(const char* path);
    void SetCodeState(const char* code, DataFileKind kind, int32_t time);
    bool GetCodeState(const char* code, DataFileKind kind, int32_t* time);
    // The file no longer counts as fetched (it was found damaged): the next look fetches it.
    void ForgetCodeState(const char* code, DataFileKind kind);
    // How far after the service's time a record may be stamped and still count.
    static constexpr int32_t kAheadTrusted = 24 * 3600;
    // Against the server data time and status flag of the login reply (GetServerDataTime).
    bool NeedsUpdate(const char* code, DataFileKind kind);
    bool NeedsUpdate(const char* code, DataFileKind kind, int32_t serverTime, bool statusFlag);
    // Whether the file's download is unrecorded or was recorded before the latest opening call
    // (09:15 Beijing time on a weekday) at or before serverTime (the login reply's, by default):
    // a fetch made earlier, in the night, may have come before the service put the day before
    // into its files.
    bool RecordedBeforeOpeningCall(const char* code, DataFileKind kind);
    bool RecordedBeforeOpeningCall(const char* code, DataFileKind kind, int32_t serverTime);
    size_t GetCount();
    void Clear();

private:
    CriticalSection m_lock;
    std::map<std::string, int32_t> m_map;
};

// The process-wide map, loaded from hqdata\codestate.dat under the program folder on first use.
CodeStateMap* GetCodeStateMap();
// The process-wide map when it has been loaded, else null (nothing is loaded).
CodeStateMap* FindCodeStateMap();
// Saves the map to that file and destroys it; the next GetCodeStateMap loads it again.
void SaveAndFreeCodeStateMap();
// Free function forms used by the download callback.
int LoadCodeStateFile(const char* path);
void SetCodeState(const char* code, DataFileKind kind, int32_t time);
