#include "app/downloadroute.h"

#include <cstring>

#include "app/urltable.h"
#include "base/text.h"
#include "base/thread.h"
#include "net/services.h"
#include "store/codestate.h"
#include "store/database.h"
#include "store/stockcode.h"

DownloadRouter::DownloadRouter(CStDatabase* database, CodeStateMap* states)
    : m_database(database), m_states(states), m_view(kViewRealTime) {}

void DownloadRouter::SetCurrentCode(const std::string& code) {
    SingleLock hold(&m_codeLock);
    m_currentCode = code;
}

std::string DownloadRouter::GetCurrentCode() const {
    SingleLock hold(&m_codeLock);
    return m_currentCode;
}

bool DownloadRouter::IsCurrentCode(const char* code) const {
    if (!code) return false;
    SingleLock hold(&m_codeLock);
    return !m_currentCode.empty() && GbkCompareNoCase(code, m_currentCode.c_str()) == 0;
}

ReloadRequest DownloadRouter::OnDownloadFileDone(const char* key, DataFileKind kind, const char* path, const void* data,
                                                 int size, int32_t serverTime) {
    ReloadRequest none = {false, 0, 0};
    const DataKind* row = FindDataKind(kind);
    // An empty download stores nothing and reloads as a day file would.
    DataFileReload reload = reloadCharts;
    if (size > 0 && data && path) {
        if (!row) return none;
        reload = row->reload;
        const int stored = m_database ? m_database->StoreDataFile(kind, path, data, size) : 0;
        // A refused body stays unrecorded, so the next open fetches it again, and the view keeps
        // what it shows: the stored file did not change.
        if (!stored) return none;
        if (row->stateSuffix && m_states && key && *key) m_states->SetCodeState(key, kind, serverTime);
    }
    if (!IsCurrentCode(key)) return none;
    const int view = GetCurrentView();
    switch (reload) {
    case reloadMinuteViews:
        if (view == kViewGraph) return {true, 0, 1};
        if (view == kViewRealTime) return {true, 4, 0};
        return none;
    case reloadCompanyPage: return view == kViewF10 ? ReloadRequest{true, 1, kReloadKeepPage} : none;
    case reloadCharts: return view != kViewF10 ? ReloadRequest{true, 1, 0} : none;
    default: return none;
    }
}

bool GetDataPaths(const std::string& code, bool shanghai, DataFileKind kind, const std::string& dataHost,
                  const std::string& programFolder, StockDataPaths* out) {
    std::string plain;
    int market = 0;
    if (dataHost.empty() || !SplitStockCode(code, &plain, &market)) return false;
    const std::string remote = RemoteDataFileName(kind, shanghai, plain);
    if (remote.empty()) return false;
    out->url = ServerRootUrlOf(dataHost) + GetUrl(DataKindOf(kind).urlFolder) + remote;
    // The store names the local file, as it does when it reads the file back.
    out->localPath = programFolder + DataFilePath(kind, shanghai, code);
    return true;
}
