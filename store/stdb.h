// The market-data store over the folder tree hqdata beside the program: file names, the readers
// of every data file and the writers of downloaded files.
#pragma once

#include <memory>
#include <string>

#include "base/thread.h"
#include "store/datakind.h"
#include "store/stockinfo.h"

class CStock;
class CStockContainer;

// Data kinds, shared with CStock::PrepareData.
enum StoreDataType {
    dataCode = 1,
    dataK = 2,
    dataDR = 3,
    dataCodeInfo = 4,
    dataBaseText = 5,
    dataReport = 7,
    dataMinute = 8,
    dataOutline = 9,
    dataSignal = 13,
    dataFenbiL = 14,
    dataFenbiS = 15,
};

// Most records a code list may hold: a generous bound (the two markets list a few thousand
// codes) that keeps a bogus list from the service from stalling the start-up. A longer list is
// refused as a whole.
constexpr int kMaxCodeListRecords = 100000;
// Most quotes one stock's chain may give (about 28 MB in memory; a trading day at one quote a
// second has 14,400): a count above it is refused rather than allocated.
constexpr int kMaxReportRecords = 200000;

class IStStore {
public:
    IStStore() : m_bIsOK(0) { m_szRoot[0] = 0; }
    virtual ~IStStore() {}
    IStStore(const IStStore&) = delete;
    IStStore& operator=(const IStStore&) = delete;

    virtual bool IsOK() { return m_bIsOK != 0; }
    virtual const char* GetRootPath() { return m_szRoot; }
    virtual int GetDBType() = 0;
    virtual const char* GetDBTypeName() = 0;
    // Adds every stock through the container's Add or AddFilled, which keep its code map.
    virtual int LoadCodeTable(CStockContainer& container) = 0;
    virtual int StoreCodeTable(CStockContainer& container) = 0;
    virtual int LoadBaseText(CStock* stock) = 0;
    virtual int LoadKData(CStock* stock, int period) = 0;
    virtual int LoadReport(CStock* stock) = 0;
    virtual int LoadMinute(CStock* stock) = 0;
    virtual int LoadOutline(CStock* stock) = 0;
    virtual int LoadSignal(CStock* stock) = 0;
    virtual int LoadFenbiL(CStock* stock) = 0;
    virtual int LoadFenbiS(CStock* stock) = 0;
    // The path of one data file; see CSelfDB.
    virtual int GetFileName(std::string& path, int type, const CStockInfo* info, int period) = 0;
    virtual int StoreMinute(const char* path, const void* data, int size) = 0;
    virtual int StoreDay(const char* path, const void* data, int size) = 0;
    virtual int StoreSignal(const char* path, const void* data, int size) = 0;
    virtual int StoreFenbi(const char* path, const void* data, int size) = 0;
    virtual int LoadKDataEx(CStock* stock) = 0;
    virtual int StoreFile(const char* path, const void* data, int size) = 0;
    // A downloaded file of the kind: the writer of its row (StoreDay for a day file, ...). A
    // store that checks bodies by kind overrides it, and its writers come here.
    virtual int StoreDataFile(DataFileKind kind, const char* path, const void* data, int size);

protected:
    int m_bIsOK;
    char m_szRoot[1024];
};

// The bars of count K file records of one stock: its market and code, the record's fields and
// the date of its time in UTC+8.
void ConvertKFileRecords(const KFILE_RECORD* in, int count, DWORD market, const char* code, KDATA* out);

// The lock of the kind's file group (DataKind::lock), one per process; no thread holds two.
CriticalSection& DataFileLock(DataFileKind kind);
// The one checked writer of data files: a body that unpacks (it is still compressed) or that fails
// the kind's check (CheckStoredData) is refused with 0 and logged, and the stored file stays;
// else, under the kind's lock, a stored file that fails the check is first kept aside as
// "<name>.bad" (SetAsideAsBad: an earlier copy is never replaced) and the body replaces the file whole (temporary file, checked writes, rename).
// Returns size on success. The store's writers and the sector download write through it.
int WriteDataFile(DataFileKind kind, const char* path, const void* data, int size);

// Requires the Shanghai folders beneath path; on success copies the path with its trailing
// separator into buffer and returns 1.
int FindRootPath(const char* path, char* buffer, int size);
// A new store over the folder, or null.
std::unique_ptr<IStStore> CreateStore(const char* path, int type);

class CSelfDB : public IStStore {
public:
    CSelfDB(const char* path, bool explicitRoot);
    ~CSelfDB() override;

    int GetDBType() override { return 2; }
    const char* GetDBTypeName() override { return "Velmora"; }
    int LoadCodeTable(CStockContainer& container) override;
    int StoreCodeTable(CStockContainer& container) override;
    int LoadBaseText(CStock* stock) override;
    int LoadKData(CStock* stock, int period) override;
    int LoadReport(CStock* stock) override;
    int LoadMinute(CStock* stock) override;
    int LoadOutline(CStock* stock) override;
    int LoadSignal(CStock* stock) override;
    int LoadFenbiL(CStock* stock) override;
    int LoadFenbiS(CStock* stock) override;
    // 0 for an unknown type or period, an empty or unsafe code; for types 5, 13, 14 and 15
    // whether the file exists; else 1.
    int GetFileName(std::string& path, int type, const CStockInfo* info, int period) override;
    // Writers: WriteDataFile for a path inside the store's hqdata folder; any other path is
    // refused with 0 and logged.
    int StoreDataFile(DataFileKind kind, const char* path, const void* data, int size) override;
    int StoreMinute(const char* path, const void* data, int size) override;
    int StoreDay(const char* path, const void* data, int size) override;
    int StoreSignal(const char* path, const void* data, int size) override;
    int StoreFenbi(const char* path, const void* data, int size) override;
    int LoadKDataEx(CStock* stock) override;
    int StoreFile(const char* path, const void* data, int size) override;

    // The readers of the files, without locks. A file that fails its kind's check is read as no
    // file: nothing of it is loaded, it is logged and the stock's download record of it is
    // dropped, so that the next look fetches it again.
    static int LoadCodeListFile(const char* path, CStockContainer& container);
    // The code list's records as the file holds them (a list just downloaded and stored), added
    // as LoadCodeListFile adds the file's.
    static int LoadCodeList(const char* data, size_t size, CStockContainer& container);
    static int LoadKDataFile(const char* path, CStock* stock, int period);
    static int LoadMinuteFile(const char* path, CStock* stock);
    // The checked read of one data file into out; false (out empty) for a missing, oversized or
    // damaged file. code: the stock whose download record a damaged file loses, or null.
    static bool ReadDataFile(DataFileKind kind, const char* path, const char* code, std::string& out);
    // The same into storage of the file's size that is not cleared first; where: the operation
    // its log lines name.
    static bool ReadDataBytes(DataFileKind kind, const char* path, const char* code, std::unique_ptr<char[]>& bytes,
                              size_t* size, const char* where = "CSelfDB::ReadDataFile");

private:
    std::string Path(const char* relative) const;
    bool IsInsideRoot(const char* path) const;
    int LoadFenbi(CStock* stock, int type);

};
