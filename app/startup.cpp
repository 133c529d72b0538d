#include "app/startup.h"

#include <cstring>

#include "analysis/stprofile.h"
#include "app/urltable.h"
#include "base/fsutil.h"
#include "base/log.h"
#include "base/seams.h"
#include "net/download.h"
#include "net/services.h"
#include "store/codestate.h"
#include "store/database.h"
#include "store/filecheck.h"
#include "store/groups.h"
#include "store/stockcode.h"
#include "store/storeenv.h"

namespace {

const char kIndexCode[] = "1A0001_1";
const char kIndexPlainCode[] = "1A0001";

// True when the stored file already holds exactly these bytes: the code list comes back unchanged
// on most starts, and a rewrite costs a flush to disk. The read refuses a longer file by itself:
// a look-up of the size first would be one more round trip to Wine's server.
bool SameAsStored(const char* path, const void* data, size_t size) {
    if (!path) return false;
    std::string stored;
    return velmora::ReadWholeFile(path, stored, int64_t(size)) && stored.size() == size &&
           std::memcmp(stored.data(), data, size) == 0;
}

// What a checked download left: whether the body is stored, and where wanted, its bytes as the
// file now holds them.
struct Stored {
    bool stored = false;
    std::string* body = nullptr;
};

// Called with the unpacked body and the task's kind: the store's checked writer keeps a body of
// the wrong shape (an error page, a body that was not compressed after all, garbage) from
// replacing a good file, and logs it.
void StoreChecked(const char*, const char* path, void* context, const void* data, int size, int kind) {
    Stored* result = static_cast<Stored*>(context);
    const DataKind* row = FindDataKind(kind);
    if (!row || size <= 0 || !data) {
        LogError("StoreChecked", "%s: %s, refused; the stored file is kept", path ? path : "",
                 row ? "the body is empty" : "no kind of file");
        result->stored = false;
        return;
    }
    result->stored = (IsWholeStoredData(data, size_t(size), row->kind) && SameAsStored(path, data, size_t(size))) ||
                     GetDatabase().StoreDataFile(row->kind, path, data, size) > 0;
    if (result->stored && result->body) result->body->assign(static_cast<const char*>(data), size_t(size));
}

// One synchronous download, unpacked and stored only when whole and of the kind's shape; body, when
// given, receives the bytes stored.
bool DownloadChecked(DownloadManager* manager, const std::string& url, const char* key, const std::string& local,
                     DataFileKind kind, std::string* body = nullptr) {
    Stored result;
    result.body = body;
    return manager &&
           manager->DownloadNow(url.c_str(), key, local.c_str(), &StoreChecked, &result, false, false,
                                DataKindOf(kind).gzip, kind) &&
           result.stored;
}

// Fetches the file when it is missing, damaged or stale; records it once stored. A failure is not
// reported: the chart shows what the store has. A file found whole is remembered, so that the
// first frame's chart of the composite index, which asks again, does not read it a second time.
void FetchWhenNeeded(DownloadManager* manager, const IndexFile& file) {
    CodeStateMap* states = GetCodeStateMap();
    if (IsWholeStoredFileKnown(file.local.c_str(), file.kind) && states && !states->NeedsUpdate(kIndexCode, file.kind))
        return;
    if (DownloadChecked(manager, file.url, kIndexCode, file.local, file.kind)) {
        if (states) states->SetCodeState(kIndexCode, file.kind, ServerDataTime.load());
    }
}

// The composite index's file of the kind.
IndexFile IndexFileOf(DataFileKind kind) {
    return {GetServerRootUrl() + GetUrlTable().Get(DataKindOf(kind).urlFolder) +
                RemoteDataFileName(kind, true, kIndexPlainCode),
            JoinStorePath(GetProgramFolder(), DataFilePath(kind, true, kIndexCode).c_str()), kind};
}

}  // namespace

IndexFile IndexDayFile() { return IndexFileOf(dataFileDay); }

IndexFile IndexMinuteFile() { return IndexFileOf(dataFileMinute); }

bool LoadStartupData(ILoginView& view) {
    view.SetStatusText("初始化原始数据...");
    char error[1024] = {0};
    if (!InitializeDatabase(error, sizeof(error))) {
        view.Message(error, "ERROR", MB_ICONINFORMATION);
        view.FinishDialog(2);
        return false;
    }
    if (view.IsStopRequested()) return false;

    view.SetStatusText("下载股票代码....");
    DownloadManager* manager = GetDownloadManager();
    std::string url = GetServerRootUrl() + RemoteTreeFileName(dataFileCodeList);
    std::string local = JoinStorePath(GetProgramFolder(), DataFilePath(dataFileCodeList).c_str());
    // Kept to load the list from: reading the file just compared or written again costs a round
    // trip to the file system for nothing.
    std::string codeList;
    bool listed = false;
    for (int attempt = 0; attempt < 3 && manager && !listed; ++attempt) {
        if (view.IsStopRequested()) return false;
        listed = DownloadChecked(manager, url, "", local, dataFileCodeList, &codeList);
    }
    if (view.IsStopRequested()) return false;
    if (!listed) {
        view.Message("下载股票代码列表失败,程序有可能不能正常使用", "ERROR", MB_ICONINFORMATION);
        view.FinishDialog(2);
        return false;
    }

    view.SetStatusText("初始化资源文件....");
    view.SetStatusText("下载数据......");
    FetchWhenNeeded(manager, IndexDayFile());
    if (view.IsStopRequested()) return false;

    view.SetStatusText("初始化资源文件....");
    GetStockContainer().LoadCodeList(codeList.data(), codeList.size());
    std::string().swap(codeList);
    GetDomainContainer().LoadText(GetProfile().GetDomainFile().c_str());
    GetGroupContainer().LoadText(GetProfile().GetGroupFile().c_str());
    if (view.IsStopRequested()) return false;

    view.SetStatusText("下载数据......");
    FetchWhenNeeded(manager, IndexMinuteFile());
    if (view.IsStopRequested()) return false;

    view.SetStatusText("加载板块数据......");
    if (CGroupDownloader* groups = GetGroupDownloader()) groups->DownloadGroups(false, nullptr);
    if (view.IsStopRequested()) return false;

    view.FinishDialog(1);
    return true;
}
