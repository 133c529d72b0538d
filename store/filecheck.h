// Whether a data file's bytes can be the records of its kind: the shape its writer gives it and
// fields a real file can hold. Every writer asks before it replaces a stored file (the service may
// send an uncompressed body of the right length that is no data at all), and every reader asks
// before anything of a stored file is shown (a cut write of an older build, a disk fault, a file
// copied in by hand): a file that fails is treated as missing and fetched again.
// Real files have odd bars (an open a cent above the high, a low a little above the close), so
// prices are held to a loose envelope of their own bar, never to each other's exact order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/log.h"
#include "store/datakind.h"

// Bounds of a field that can be real: prices (yuan or index points) and volumes or amounts.
constexpr float kMaxRecordPrice = 1.0e6f;
constexpr float kMaxRecordQuantity = 1.0e15f;
// No share or fund trades below a tenth of a cent; a price field is this or more, or zero where
// the record may leave it empty.
constexpr float kMinTradedPrice = 0.001f;
// No market data before this (1990-01-01 00:00 Beijing time).
constexpr int32_t kFirstRecordTime = 631123200;

// The kind's verdict (its row's record size and validator); now: the service's clock, after whose
// tomorrow (Beijing days) no time may lie.
StoredDataCheck CheckStoredData(const void* data, size_t size, DataFileKind kind, int32_t now);

// The validators of the kinds' rows.
StoredDataCheck CheckKRecords(const char* data, size_t size, int32_t now);      // day, week, month
StoredDataCheck CheckMinuteFile(const char* data, size_t size, int32_t now);    // one header, 241 minutes
StoredDataCheck CheckTickRecords(const char* data, size_t size, int32_t now);   // trades of one session
StoredDataCheck CheckCodeListRecords(const char* data, size_t size, int32_t now);
StoredDataCheck CheckTextFile(const char* data, size_t size, int32_t now);      // a company text
// The joins of the kinds' rows, for a reply and a stored file that both passed their check.
// Day, week and month: a reply whose last bar is on a day before the stored last bar's is older
// than what is kept, refused; the stored bars on days before the reply's first are put in front
// of it, so a reply of the latest bars never loses the history kept.
// Minutes: a minute file whose quote is older than the stored one's is refused.
// A stored file that runs past the service's clock (its check allows the service's tomorrow) is
// never preferred: the service's own time decides.
bool JoinKRecords(const std::string& stored, const char* data, size_t size, int32_t now, std::string* out,
                  std::string* reason);
bool JoinMinuteFile(const std::string& stored, const char* data, size_t size, int32_t now, std::string* out,
                    std::string* reason);

// A company text's pages start at the lines that hold this marker (GBK): a text without one has no
// page to show.
extern const char kCompanyTextHeading[];
StoredDataCheck CheckSectorMembers(const char* data, size_t size, int32_t now);

// One quote of a ".rpt" block file: a real time, real prices and quantities (the rules of a
// minute file's quote header), and no later than the clock's day. Such files come from outside;
// a quote that fails is skipped.
struct REPORT_FILE_RECORD;
StoredDataCheck CheckQuoteRecord(const REPORT_FILE_RECORD& quote, int32_t now);
// Against the store's clock (StoreClockNow).
bool IsWholeStoredData(const void* data, size_t size, DataFileKind kind);
// False for a missing or unreadable file too.
bool IsWholeStoredFile(const char* path, DataFileKind kind);
// IsWholeStoredFile, remembering a file found whole while its size and last write time stay the
// same (and the clock does not go back): every key that opens a share asks for the files of the
// share and its two neighbours, and reading and checking them all cost as much as the chart's own
// load under Wine. Any writer replaces a file whole, which gives it another stamp.
bool IsWholeStoredFileKnown(const char* path, DataFileKind kind);
// A stored file a read finds damaged, or reads only in part: the line "where: path: " and fmt's
// text, said once per file and line while the file stays as it is (its size and last write time).
// Views read their files at every reload, and some at every paint: the same line would come many
// times a minute. Once the file is written again its lines are said anew. The read changes
// nothing on disk: the file stays for a look, until a writer keeps it aside.
void LogStoredFileDamage(const char* where, const char* path, const char* fmt, ...) VELMORA_LOG_FORMAT(3, 4);
