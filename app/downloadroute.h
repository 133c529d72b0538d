// Where a finished download of the content panel goes: the store's checked writer for the task's
// kind of file, the code-state record, and whether the view on screen should reload. Download
// workers call it while the user-interface thread changes the current code and view.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/thread.h"
#include "charts/message.h"
#include "store/datakind.h"

class CStDatabase;
class CodeStateMap;

// The reload the panel asks of its own acceptor with message 4029.
struct ReloadRequest {
    bool reload;
    int wParam;
    int lParam;
};

class DownloadRouter {
public:
    // Neither is owned; both outlive the router (the download manager stops first).
    DownloadRouter(CStDatabase* database, CodeStateMap* states);

    // The code with market suffix of the last reload, and the view on screen.
    void SetCurrentCode(const std::string& code);
    std::string GetCurrentCode() const;
    // Case-insensitive: the service's keys and the profile's codes may differ in case.
    bool IsCurrentCode(const char* code) const;
    void SetCurrentView(int viewId) { m_view.store(viewId); }
    int GetCurrentView() const { return m_view.load(); }

    // Stores a finished download of the kind (key: the stock code with suffix) and records its
    // code state with the server time when the store took it whole (kinds whose downloads are
    // recorded). A reload of the kind's views is asked only when the key is still the current
    // code and the store took the body (a refused one changed nothing); an empty download stores
    // nothing and reloads the charts.
    ReloadRequest OnDownloadFileDone(const char* key, DataFileKind kind, const char* path, const void* data, int size,
                                     int32_t serverTime);

private:
    CStDatabase* m_database;
    CodeStateMap* m_states;
    mutable CriticalSection m_codeLock;
    std::string m_currentCode;
    std::atomic<int> m_view;
};

struct StockDataPaths {
    std::string url;        // data-server root + folder + remote name
    std::string localPath;  // program folder + local folder + local name
};
// A stock's file of the kind for a code with market suffix ("600000_1"), both named by the kind's
// row; false for a kind the service does not keep per stock, an empty host or a code that is not
// letters and digits followed by "_0" or "_1" (it names a local file).
bool GetDataPaths(const std::string& code, bool shanghai, DataFileKind kind, const std::string& dataHost,
                  const std::string& programFolder, StockDataPaths* out);
