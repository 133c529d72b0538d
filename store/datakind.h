// Every kind of file the data tree holds, each described once: where it lies, where the service
// keeps it, the records it holds and how they are checked, which lock guards it, how its download
// is recorded and which views reload when it lands. Everything that reads, writes, names, fetches
// or records a data file goes through this table.
//
// Adding a kind: one enumerator and one row below (the rows follow the enumeration, which a
// compile-time check holds), a record type in store/records.h, a validator in store/filecheck.cpp
// with its rows in tests/store/filecheck_test.cpp, and the kind's row in the path table of
// tests/store/stockcode_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum DataFileKind : int {  // fixed type: a kind out of range is a value the store refuses
    // One file per stock, in its market's folder.
    dataFileDay,         // <market>\day\SH<code>.day ("SZ" in Shenzhen)
    dataFileWeek,        // <market>\day\SH<code>.wek
    dataFileMonth,       // <market>\day\SH<code>.mnt
    dataFileMinute,      // <market>\min\<code>.min
    dataFileExRights,    // <market>\xdr\<code>.dat
    dataFileBaseText,    // <market>\bas\<code>.txt, the company text (F10)
    dataFileSignal,      // <market>\signal\<code>.sgn
    dataFileShortTicks,  // <market>\fenbi\<code>.fbs
    dataFileLongTicks,   // <market>\fenbi\<code>.fbl
    // One file per market.
    dataFileQuotes,      // the market's quote block file: shse.rpt, szse.rpt
    // One file of the whole tree: market and code play no part.
    dataFileOutline,     // clkoutln.out
    dataFileCodeList,    // codelist.dat
    dataFileCodeText,    // codelist.txt, the code list as text
    dataFileCodeState,   // codestate.dat, when each file was fetched
    dataFileWatchList,   // usrstock.dat
    dataFileGroups,      // group, the folder of the sector lists
    dataFileSectorMembers,  // a sector's member file beneath group\<category>\<sector>\ (named by the service)
    dataFileKindCount
};

// The service's folders of per-stock files: their positions in the shell's URL table, which
// names them by these too.
enum ServiceFolder : int {
    serviceDayFolder = 31,
    serviceMinuteFolder = 32,
    serviceTextFolder = 33,
    serviceSignalFolder = 34,
    serviceTickFolder = 35,
};

// Largest files the readers accept.
constexpr int64_t kMaxDataFileSize = 64 * 1024 * 1024;

// The file lock a kind's readers and writers take; no thread holds two.
enum DataFileLock : int { lockDayFiles, lockMinuteFiles, lockTextFiles, lockTickFiles, dataFileLockCount };

// The views that reload when a file of the kind lands for the stock on screen.
enum DataFileReload : int {
    reloadNone,
    reloadCharts,       // the intraday and K-line views (not the company page)
    reloadMinuteViews,  // the intraday view, and the K-line view's minute periods
    reloadCompanyPage,  // the company page (F10)
};

struct StoredDataCheck {
    bool whole;
    std::string reason;  // why not, naming the record and field; empty when whole
};
// A validator: whether the bytes can be a file of the kind; now is the service's clock.
typedef StoredDataCheck (*DataFileCheck)(const char* data, size_t size, int32_t now);

// How a whole reply meets the whole file it would replace (now: the service's clock): false
// refuses it (reason says why); otherwise the bytes to write go to out, left empty when they are
// the reply's own.
typedef bool (*DataFileJoin)(const std::string& stored, const char* data, size_t size, int32_t now, std::string* out,
                             std::string* reason);

struct DataKind {
    DataFileKind kind;
    const char* name;        // in log lines
    // The local file: per stock, folder beneath the market's folder, "SH"/"SZ" before the code
    // when marketPrefix, then the extension; per market or of the whole tree, the file's name.
    const char* folder;
    bool folderRequired;     // no store is opened on a tree without the Shanghai one
    bool marketPrefix;
    const char* local;
    // The service's copy, per stock: the URL table's folder (-1: never fetched per stock), then
    // the market as "SH", "sh" or "sh/", the plain code and the remote extension. Of the whole
    // tree: remote is the file's path beneath the service's root ("": never fetched).
    int urlFolder;           // a ServiceFolder
    const char* remoteMarket;  // "SH" (upper case), "sh" or "sh/" as written for Shanghai
    const char* remote;
    bool gzip;               // asked for compressed
    int recordSize;          // 0: a body of any length
    DataFileCheck check;     // null: only the record size is checked
    DataFileJoin join;       // null: a whole reply replaces the stored file
    DataFileLock lock;
    char stateSuffix;        // the code-state key's last digit ('0'..'3'); 0: downloads not recorded
    bool staleDuringSession; // while the market is open a record older than eight hours is stale
    DataFileReload reload;
};

// The kind's row; null for a value outside the enumeration.
const DataKind* FindDataKind(int kind);
// The row of a kind the caller knows to be valid.
const DataKind& DataKindOf(DataFileKind kind);
// A bit per kind, for sets of kinds.
constexpr unsigned DataKindBit(DataFileKind kind) { return 1u << unsigned(kind); }
static_assert(dataFileKindCount <= 32, "a set of kinds is one 32-bit word");

// The folders beneath each market's folder: every per-stock kind's, and "mon" and "wek"; with
// requiredOnly, those without which a tree is not taken for a store.
std::vector<const char*> MarketSubfolders(bool requiredOnly);

// The kind's file name at the service for a plain code ("SH600000.ldy", "sh/600000.min"); empty
// for a kind that is not fetched per stock.
std::string RemoteDataFileName(DataFileKind kind, bool shanghai, const std::string& plain);

// The path beneath the service's root of a file of the whole tree ("hqdatagzip/codelist/codelist.ldt");
// empty for a kind the service keeps per stock or not at all.
std::string RemoteTreeFileName(DataFileKind kind);

// The kind's verdict on a body: whole records of its size, then its validator.
StoredDataCheck CheckDataFile(DataFileKind kind, const void* data, size_t size, int32_t now);
