/*
 * Describes each data file kind once in a constant table whose rows follow the enumeration's
 * order, which two compile-time checks enforce, so a kind's value indexes its row directly. The
 * lookups, the service file names and the list of market subfolders all read only this table.
 */
#include "store/datakind.h"

#include <algorithm>
#include <cstring>

#include "store/filecheck.h"
#include "store/records.h"

namespace {

// Sizes are held as int, the type of the table's recordSize field.
constexpr int kK = int(sizeof(KFILE_RECORD)), kTick = int(sizeof(FENBI)), kSignal = int(sizeof(SIGNAL_RECORD));

// A row out of place would give its fields to another kind, because FindDataKind and DataKindOf
// index by the kind's value; the checks below make such a build fail.
constexpr DataKind kKinds[] = {
    // kind, name, folder, required, prefix, local, urlFolder, remoteMarket, remote, gzip, recordSize, check, join,
    // lock, stateSuffix, staleDuringSession, reload
    {dataFileDay, "day", "day", true, true, ".day", serviceDayFolder, "SH", ".ldy", true, kK,
     CheckKRecords, JoinKRecords, lockDayFiles, '1', false, reloadCharts},
    {dataFileWeek, "week", "day", true, true, ".wek", -1, "", "", false, kK,
     CheckKRecords, JoinKRecords, lockDayFiles, 0, false, reloadCharts},
    {dataFileMonth, "month", "day", true, true, ".mnt", -1, "", "", false, kK,
     CheckKRecords, JoinKRecords, lockDayFiles, 0, false, reloadCharts},
    {dataFileMinute, "minute", "min", true, false, ".min", serviceMinuteFolder, "sh/", ".min", true, 0,
     CheckMinuteFile, JoinMinuteFile, lockMinuteFiles, '0', true, reloadMinuteViews},
    {dataFileExRights, "ex-rights", "xdr", true, false, ".dat", -1, "", "", false, 0,
     nullptr, nullptr, lockDayFiles, 0, false, reloadNone},
    {dataFileBaseText, "company text", "bas", true, false, ".txt", serviceTextFolder, "sh", ".txt", true, 0,
     CheckTextFile, nullptr, lockTextFiles, '2', false, reloadCompanyPage},
    {dataFileSignal, "signal", "signal", false, false, ".sgn", serviceSignalFolder, "sh", ".sgn", true, kSignal,
     nullptr, nullptr, lockDayFiles, 0, false, reloadCharts},
    {dataFileShortTicks, "tick", "fenbi", false, false, ".fbs", serviceTickFolder, "sh", ".fbs", false, kTick,
     CheckTickRecords, nullptr, lockTickFiles, '3', true, reloadCharts},
    {dataFileLongTicks, "long tick", "fenbi", false, false, ".fbl", serviceTickFolder, "sh", ".fbl", false, kTick,
     CheckTickRecords, nullptr, lockTickFiles, '3', true, reloadCharts},
    {dataFileQuotes, "quote block", nullptr, false, false, nullptr, -1, "", "", false, 0,
     nullptr, nullptr, lockTextFiles, 0, false, reloadNone},
    {dataFileOutline, "outline", nullptr, false, false, "clkoutln.out", -1, "", "", false, int(sizeof(OUTLINE)),
     nullptr, nullptr, lockTextFiles, 0, false, reloadNone},
    {dataFileCodeList, "code list", nullptr, false, false, "codelist.dat", -1, "", "hqdatagzip/codelist/codelist.ldt",
     true, int(sizeof(CODELIST_RECORD)), CheckCodeListRecords, nullptr, lockTextFiles, 0, false, reloadNone},
    {dataFileCodeText, "code text", nullptr, false, false, "codelist.txt", -1, "", "", false, 0,
     nullptr, nullptr, lockTextFiles, 0, false, reloadNone},
    {dataFileCodeState, "code state", nullptr, false, false, "codestate.dat", -1, "", "", false, 0,
     nullptr, nullptr, lockTextFiles, 0, false, reloadNone},
    {dataFileWatchList, "watch list", nullptr, false, false, "usrstock.dat", -1, "", "", false, 0,
     nullptr, nullptr, lockTextFiles, 0, false, reloadNone},
    {dataFileGroups, "sector folder", nullptr, false, false, "group", -1, "", "", false, 0,
     nullptr, nullptr, lockTextFiles, 0, false, reloadNone},
    {dataFileSectorMembers, "sector members", nullptr, false, false, nullptr, -1, "", "", false, 0,
     CheckSectorMembers, nullptr, lockTextFiles, 0, false, reloadNone},
};
static_assert(sizeof kKinds / sizeof kKinds[0] == dataFileKindCount, "one row per kind");

// Each row's kind must equal its position, so a swapped pair fails the build even when the count
// is right.
constexpr bool RowsFollowTheEnumeration() {
    for (int i = 0; i < int(dataFileKindCount); ++i)
        if (kKinds[i].kind != i) return false;
    return true;
}
static_assert(RowsFollowTheEnumeration(), "the rows stand in the enumeration's order");

}  // namespace

const DataKind* FindDataKind(int kind) {
    // Any int outside 0 to dataFileKindCount - 1 returns null.
    return kind >= 0 && kind < int(dataFileKindCount) ? &kKinds[kind] : nullptr;
}

// The caller must pass a valid kind; nothing here checks it.
const DataKind& DataKindOf(DataFileKind kind) { return kKinds[kind]; }

std::string RemoteDataFileName(DataFileKind kind, bool shanghai, const std::string& plain) {
    const DataKind* row = FindDataKind(kind);
    // Kinds with urlFolder -1, such as week, month and ex-rights, and an empty code all give an
    // empty name.
    if (!row || row->urlFolder < 0 || plain.empty()) return std::string();
    std::string market = row->remoteMarket;
    // The Shenzhen prefix takes its case from the first letter of Shanghai's. Only the first two
    // characters are replaced, so a trailing slash stays: the day row gives "SZ000001.ldy" and the
    // minute row "sz/000001.min".
    const bool upper = market[0] == 'S';
    if (!shanghai) market.replace(0, 2, upper ? "SZ" : "sz");
    return market + plain + row->remote;
}

std::string RemoteTreeFileName(DataFileKind kind) {
    const DataKind* row = FindDataKind(kind);
    // Only rows with no local folder that are never fetched per stock qualify; of these, only the
    // code list has a non-empty remote path, and the rest return "".
    return row && !row->folder && row->urlFolder < 0 ? row->remote : "";
}

std::vector<const char*> MarketSubfolders(bool requiredOnly) {
    // The week and month files lie in the day folder now; the store still asks for the two folders
    // it has always kept for them.
    std::vector<const char*> subs = {"mon", "wek"};
    for (const DataKind& row : kKinds) {
        if (!row.folder || (requiredOnly && !row.folderRequired)) continue;
        auto same = [&](const char* sub) { return std::strcmp(sub, row.folder) == 0; };
        // Folders already listed are skipped, so neither the two tick kinds sharing one folder nor
        // the week and month rows in the day folder add a folder twice. Without requiredOnly the
        // list is mon, wek, day, min, xdr, bas, signal, fenbi; with it, signal and fenbi drop out.
        if (std::none_of(subs.begin(), subs.end(), same)) subs.push_back(row.folder);
    }
    return subs;
}
