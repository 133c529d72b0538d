#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/fsutil.h"
#include "base/log.h"
#include "base/text.h"
#include "store/codestate.h"
#include "store/database.h"
#include "store/datakind.h"
#include "store/filecheck.h"
#include "store/stockcode.h"
#include "store/storeenv.h"
#include "store/tskfile.h"
#include "store_files.h"

#include <zlib.h>

using namespace store_test;

namespace {

CODELIST_RECORD CodeRecord(const char* market, const char* code, const char* name, const char* shortName) {
    CODELIST_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.market, market, 2);
    std::memcpy(r.code, code, std::min(std::strlen(code), sizeof r.code));
    std::memcpy(r.name, name, std::min(std::strlen(name), sizeof r.name));
    std::memcpy(r.shortName, shortName, std::min(std::strlen(shortName), sizeof r.shortName));
    return r;
}

// A stock bound to the store with the given code.
struct Loaded {
    explicit Loaded(CStDatabase& db, DWORD market, const char* code) {
        stock.SetStockCode(market, code);
        stock.SetDatabase(&db);
    }
    CStock stock;
};

const int32_t kHeaderTime = CTimeStamp(2026, 12, 10, 15, 0, 0).GetTime();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Store layout and file names

TEST(StoreLayout, CreatedTreeOpensAndMissingFolderIsRefused) {
    TempRoot root;
    EXPECT_TRUE(root.Db().GetStore()->IsOK());
    EXPECT_EQ(root.Db().GetStore()->GetDBType(), 2);
    EXPECT_STREQ(root.Db().GetStore()->GetDBTypeName(), "Velmora");
    for (const char* sub : {"hqdata\\sz\\fenbi", "hqdata\\sh\\signal", "hqdata\\sz\\xdr"})
        EXPECT_TRUE(velmora::FolderExists(root.Path(sub).c_str())) << sub;

    // A root that does not fit is refused, never cut: a cut one names another folder.
    char buffer[1024], tiny[8];
    EXPECT_EQ(FindRootPath(root.Folder().c_str(), buffer, sizeof buffer), 1);
    EXPECT_EQ(FindRootPath(root.Folder().c_str(), tiny, sizeof tiny), 0);
    EXPECT_FALSE(CSelfDB(std::string(2000, 'a').c_str(), true).IsOK());

    std::filesystem::remove(root.Path("hqdata\\sh\\wek"));
    EXPECT_EQ(FindRootPath(root.Folder().c_str(), buffer, sizeof buffer), 0);
    EXPECT_EQ(CreateStore(root.Folder().c_str(), 2), nullptr);
    EXPECT_EQ(CreateStore(root.Folder().c_str(), 3), nullptr);

    // Start-up creates the missing folder again and opens the store.
    SetProgramFolder(root.Folder().c_str());
    char error[64] = "x";
    EXPECT_EQ(InitializeDatabase(error, sizeof error), 1);
    EXPECT_STREQ(error, "");
    EXPECT_TRUE(velmora::FolderExists(root.Path("hqdata\\sh\\wek").c_str()));

    SetProgramFolder((root.Folder() + "missing").c_str());
    char small[10];
    EXPECT_EQ(InitializeDatabase(small, sizeof small), 0);
    EXPECT_EQ(std::strlen(small), 8u);  // cut to whole characters within size - 1
    EXPECT_EQ(std::string(small), std::string("创建数据文件失败").substr(0, 8));
    SetProgramFolder(nullptr);
}

// A tree is taken for a store only with the Shanghai folders the store has always asked for; the
// signal and tick folders are not among them. Start-up makes each again, in both markets.
TEST(StoreLayout, FoldersATreeNeedsToBeAStore) {
    TempRoot root;
    const struct {
        const char* sub;
        bool required;
    } cases[] = {{"bas", true},  {"mon", true}, {"wek", true},     {"day", true},
                 {"min", true},  {"xdr", true}, {"signal", false}, {"fenbi", false}};
    char buffer[1024];
    for (const auto& c : cases) {
        const std::string shanghai = root.Path((std::string("hqdata\\sh\\") + c.sub).c_str());
        const std::string shenzhen = root.Path((std::string("hqdata\\sz\\") + c.sub).c_str());
        ASSERT_TRUE(std::filesystem::remove(shanghai)) << c.sub;
        ASSERT_TRUE(std::filesystem::remove(shenzhen)) << c.sub;
        EXPECT_EQ(FindRootPath(root.Folder().c_str(), buffer, sizeof buffer), c.required ? 0 : 1) << c.sub;
        ASSERT_EQ(CreateDataFolders(root.Folder().c_str()), 1);
        EXPECT_TRUE(velmora::FolderExists(shanghai.c_str())) << c.sub;
        EXPECT_TRUE(velmora::FolderExists(shenzhen.c_str())) << c.sub;
        EXPECT_EQ(FindRootPath(root.Folder().c_str(), buffer, sizeof buffer), 1) << c.sub;
    }
}

// A file of any per-stock kind lands in a folder the start-up has made, in either market.
TEST(StoreLayout, EveryPerStockKindsFolderIsMade) {
    TempRoot root;
    for (int k = 0; k < int(dataFileKindCount); ++k) {
        const DataKind& row = DataKindOf(DataFileKind(k));
        if (!row.folder) continue;
        for (bool shanghai : {true, false}) {
            const std::string file = root.Path(DataFilePath(row.kind, shanghai, "600000_1").c_str());
            const std::string folder = file.substr(0, file.find_last_of("\\/"));
            EXPECT_TRUE(velmora::FolderExists(folder.c_str())) << row.name << ": " << folder;
        }
    }
}

TEST(StoreLayout, FileNamesFollowTheLayout) {
    TempRoot root;
    CStDatabase& db = root.Db();
    CStockInfo sh, sz, unknown;
    sh.SetStockCode(kMarketShangHai, "600000_1");
    sz.SetStockCode(kMarketShenZhen, "000001_0");
    unknown.SetStockCode(kMarketUnknown, "000002");
    ASSERT_EQ(unknown.GetMarket(), kMarketShenZhen);
    struct Case {
        const CStockInfo* info;
        int type, period;
        const char* expected;
    } cases[] = {
        {&sh, 2, 5, "hqdata\\sh\\day\\SH600000_1.day"}, {&sz, 2, 6, "hqdata\\sz\\day\\SZ000001_0.wek"},
        {&sz, 2, 7, "hqdata\\sz\\day\\SZ000001_0.mnt"}, {&sh, 2, 1, "hqdata\\sh\\min\\600000_1.min"},
        {&sh, 2, 2, nullptr}, {&sh, 2, 3, nullptr}, {&sh, 2, 4, nullptr},
        {&sz, 3, 0, "hqdata\\sz\\xdr\\000001_0.dat"}, {&sh, 7, 0, "hqdata\\shse.rpt"},
        {&sz, 7, 0, "hqdata\\szse.rpt"}, {&sz, 8, 0, "hqdata\\sz\\min\\000001_0.min"},
        {&sh, 9, 0, "hqdata\\clkoutln.out"}, {&sh, 5, 0, nullptr /* missing file */},
        {&unknown, 8, 0, "hqdata\\sz\\min\\000002.min"}, {&sh, 11, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string got = db.GetFileName(c.type, *c.info, c.period);
        EXPECT_EQ(got, c.expected ? root.Path(c.expected) : std::string()) << c.type << "/" << c.period;
    }
    // Existing files are named for the kinds that ask for existence; the Shanghai ex-rights file
    // stands in for a missing Shenzhen one.
    WriteBytes(root.Path("hqdata\\sh\\bas\\600000_1.txt"), "text");
    EXPECT_EQ(db.GetFileName(5, sh, 0), root.Path("hqdata\\sh\\bas\\600000_1.txt"));
    WriteBytes(root.Path("hqdata\\sh\\xdr\\000001_0.dat"), "x");
    EXPECT_EQ(db.GetFileName(3, sz, 0), root.Path("hqdata\\sh\\xdr\\000001_0.dat"));
}

// ---------------------------------------------------------------------------------------------
// Round trips of every format

TEST(StoreFiles, CodeListSuffixKindAndTrimming) {
    TempRoot root;
    std::string bytes;
    struct Row {
        const char* market;
        const char* code;
        const char* expectCode;
        DWORD expectMarket;
        int expectKind;
    } rows[] = {
        {"SH", "000001", "000001_1", kMarketShangHai, 16}, {"SH", "010001", "010001_1", kMarketShangHai, 0},
        {"SH", "1A0001", "1A0001_1", kMarketShangHai, 16}, {"SH", "1B0002", "1B0002_1", kMarketShangHai, 16},
        {"SH", "110001", "110001_1", kMarketShangHai, 0},  {"SH", "500001", "500001_1", kMarketShangHai, 20},
        {"SH", " 600000 ", "600000_1", kMarketShangHai, 17}, {"SH", "900901", "900901_1", kMarketShangHai, 18},
        {"SH", "700001", "700001_1", kMarketShangHai, 0},  {"SZ", "000002", "000002_0", kMarketShenZhen, 33},
        {"SZ", "200002", "200002_0", kMarketShenZhen, 34}, {"SZ", "300001", "300001_0", kMarketShenZhen, 33},
        {"SZ", "399001", "399001_0", kMarketShenZhen, 32}, {"SZ", "100001", "100001_0", kMarketShenZhen, 0},
        {"XX", "123456", "123456_1", kMarketUnknown, -1},
    };
    for (const Row& r : rows) AppendPod(bytes, CodeRecord(r.market, r.code, "\t名称 ", " PF"));
    // Codes that cannot name a file, and a code too short to be valid, never enter the list.
    AppendPod(bytes, CodeRecord("SH", "../x", "bad", ""));
    AppendPod(bytes, CodeRecord("SZ", "00\\01", "bad", ""));
    AppendPod(bytes, CodeRecord("SH", "", "empty", ""));
    // A code listed twice keeps its first record (the rows' names); a code with its market written
    // in names no share; control characters in a name would reach the windows' titles.
    AppendPod(bytes, CodeRecord("SH", "600000", "second", ""));
    AppendPod(bytes, CodeRecord("SZ", "SZ000002", "prefixed", ""));
    AppendPod(bytes, CodeRecord("SH", "600005", "A\aB\r\nC", "\x7F"));
    // A record filled to its end has no terminator.
    CODELIST_RECORD full = CodeRecord("SH", "600004", "", "");
    std::memset(full.name, 'N', sizeof full.name);
    std::memset(full.shortName, 'S', sizeof full.shortName);
    AppendPod(bytes, full);
    bytes += "partial";  // a trailing partial record is ignored
    WriteBytes(root.Path("hqdata\\codelist.dat"), bytes);

    CStockContainer c;
    const int expected = int(sizeof rows / sizeof rows[0]) + 1 /* 1A0001 twice */ + 2;
    EXPECT_EQ(root.Db().LoadCodeTable(c), expected);
    ASSERT_EQ(c.GetSize(), expected);
    int at = 0;
    for (const Row& r : rows) {
        const CStockInfo& s = c[at++];
        EXPECT_STREQ(s.GetStockCode(), r.expectCode);
        EXPECT_EQ(s.GetMarket(), r.expectMarket) << r.code;
        if (r.expectKind >= 0) {
            EXPECT_EQ(s.GetType(), r.expectKind) << r.code;
        }
        EXPECT_STREQ(s.GetStockName(), "名称");
        EXPECT_STREQ(s.GetStockShortName(), "PF");
        if (std::strcmp(r.expectCode, "1A0001_1") == 0) {
            EXPECT_STREQ(c[at++].GetStockCode(), "1A0001_1");
        }
    }
    EXPECT_STREQ(c[at].GetStockCode(), "600005_1");
    EXPECT_STREQ(c[at].GetStockName(), "A B  C");
    EXPECT_STREQ(c[at++].GetStockShortName(), "");  // a blank, trimmed
    EXPECT_STREQ(c[at].GetStockCode(), "600004_1");
    EXPECT_EQ(std::strlen(c[at].GetStockName()), 15u);
    int index = -1;
    ASSERT_TRUE(c.GetStockInfo("1A0001_1", nullptr, &index));
    EXPECT_EQ(index, 3);  // the second copy
    // Loaded again into the same table, no share counts as listed twice.
    EXPECT_EQ(root.Db().LoadCodeTable(c), expected);

    // An empty code list gives an empty container.
    WriteBytes(root.Path("hqdata\\codelist.dat"), "");
    EXPECT_EQ(root.Db().LoadCodeTable(c), 0);
}

TEST(StoreFiles, LongCodeListsLoadWholeUpToTheCap) {
    TempRoot root;
    // Distinct codes of both markets; the composite index comes twice as in every list.
    auto listOf = [](int n) {
        std::string bytes;
        bytes.reserve(size_t(n) * sizeof(CODELIST_RECORD));
        AppendPod(bytes, CodeRecord("SH", "1A0001", "上证指数", "SZZS"));
        for (int i = 1; i < n; ++i) {
            char code[24];
            std::snprintf(code, sizeof code, "%c%05d", i % 2 ? '6' : '0', i / 2);
            AppendPod(bytes, CodeRecord(i % 2 ? "SH" : "SZ", code, "名称", "MC"));
        }
        return bytes;
    };
    struct Case {
        int records;
        int loaded;  // 0: refused as a whole
    } cases[] = {{80000, 80001}, {kMaxCodeListRecords, kMaxCodeListRecords + 1}, {kMaxCodeListRecords + 1, 0}};
    for (const Case& c : cases) {
        const std::string bytes = listOf(c.records);
        WriteBytes(root.Path("hqdata\\codelist.dat"), bytes);
        CStockContainer container;
        ASSERT_EQ(container.LoadFromDatabase(&root.Db(), 0, 10000), 1);
        ASSERT_EQ(container.GetSize(), c.loaded) << c.records;
        // The bytes just stored, as start-up loads them, give the same list (a cut last record
        // ignored, a list past the cap refused).
        for (const std::string& held : {bytes, bytes + "partial"}) {
            CStockContainer fromBytes;
            ASSERT_EQ(fromBytes.LoadCodeList(held.data(), held.size()), 1);
            ASSERT_EQ(fromBytes.GetSize(), c.loaded) << c.records;
            for (int i = 0; i < c.loaded; i += 991)
                ASSERT_STREQ(fromBytes[i].GetStockCode(), container[i].GetStockCode()) << i;
        }
        if (!c.loaded) continue;
        // Every code is found at its own place in the list.
        for (int i = 1; i < c.records; i += 997) {
            char code[24];
            std::snprintf(code, sizeof code, "%c%05d_%c", i % 2 ? '6' : '0', i / 2, i % 2 ? '1' : '0');
            int index = -1;
            ASSERT_TRUE(container.GetStockInfo(code, nullptr, &index)) << code;
            EXPECT_EQ(index, i + 1);
        }
        int index = -1;
        EXPECT_TRUE(container.GetStockInfo("1A0001_1", nullptr, &index));
        EXPECT_EQ(index, 1);
    }
}

TEST(StoreFiles, DayFileRecordsAndPartialTail) {
    TempRoot root;
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    // A cut last record makes the file damaged: nothing of it is shown, and it stays on disk.
    std::string bytes = DayFile(3) + std::string(4, '\x7F');  // 100 bytes
    ASSERT_EQ(bytes.size(), 100u);
    WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), bytes);
    EXPECT_EQ(root.Db().LoadKData(&s.stock, 5), 0);
    EXPECT_EQ(ReadBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day")), bytes);
    bytes = DayFile(3);
    WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), bytes);
    EXPECT_EQ(root.Db().LoadKData(&s.stock, 5), 3);
    const CKData& k = s.stock.GetKDataDay();
    ASSERT_EQ(k.GetSize(), 3);
    EXPECT_EQ(k[0].date, 20200101u);
    EXPECT_EQ(k[2].date, 20200103u);
    EXPECT_EQ(k[1].time, CTimeStamp(2020, 1, 2, 0, 0, 0).GetTime());
    EXPECT_FLOAT_EQ(k[1].close, 11);
    EXPECT_FLOAT_EQ(k[1].open, 10.5f);
    EXPECT_FLOAT_EQ(k[1].amount, 10011);
    DWORD last;
    std::memcpy(&last, k[1].extra, 4);
    EXPECT_EQ(last, 0x01020304u);
    EXPECT_STREQ(k[0].code, "600000_1");
    EXPECT_EQ(k[0].market, kMarketShangHai);

    WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), bytes.substr(0, 31));
    EXPECT_EQ(root.Db().LoadKData(&s.stock, 5), 0);
    EXPECT_EQ(s.stock.GetKDataDay().GetSize(), 0);
    // Periods without a file of their own load nothing.
    for (int period : {2, 3, 4}) EXPECT_EQ(root.Db().LoadKData(&s.stock, period), 0);
}

// The files may hold bars with some prices empty (0; an empty open or close with a range is
// refused by the file's check): each is loaded with the prices it has, so that no chart draws a
// price of 0 (a wick to the axis, a scale squashed down to it).
TEST(StoreFiles, BarsWithEmptyPricesKeepThePricesTheyHave) {
    struct Case {
        float open, high, low, close;  // as stored
        float wantOpen, wantHigh, wantLow, wantClose;
    } cases[] = {
        {12, 13.5f, 0, 12.5f, 12, 13.5f, 12, 12.5f},     // no low
        {12, 0, 11, 12.5f, 12, 12.5f, 11, 12.5f},        // no high
        {12, 0, 0, 12.5f, 12, 12.5f, 12, 12.5f},         // no range
        {0, 0, 0, 12.5f, 12.5f, 12.5f, 12.5f, 12.5f},    // a close alone (a day without trades)
        {12, 0, 0, 0, 12, 12, 12, 12},                   // an open alone
        {12, 13.5f, 11, 12.5f, 12, 13.5f, 11, 12.5f},    // whole
    };
    TempRoot root;
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    std::string bytes;
    const int32_t t0 = CTimeStamp(2020, 1, 1, 0, 0, 0).GetTime();
    int day = 0;
    for (const Case& c : cases) {
        KFILE_RECORD r = DayRecord(t0 + 86400 * day++, c.close);
        r.open = c.open, r.high = c.high, r.low = c.low, r.close = c.close;
        AppendPod(bytes, r);
    }
    WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), bytes);
    ASSERT_EQ(root.Db().LoadKData(&s.stock, 5), int(day));
    const CKData& k = s.stock.GetKDataDay();
    for (int i = 0; i < day; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(k[i].open, c.wantOpen) << i;
        EXPECT_EQ(k[i].high, c.wantHigh) << i;
        EXPECT_EQ(k[i].low, c.wantLow) << i;
        EXPECT_EQ(k[i].close, c.wantClose) << i;
    }
    // The stored file is as it was.
    EXPECT_EQ(ReadBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day")), bytes);

    // A day's first minute without a range: its bar (09:30 stands alone) is its price.
    std::string minutes = MinuteFile(kHeaderTime, 10);
    MINUTE_FILE_RECORD first;
    std::memcpy(&first, &minutes[sizeof(MINUTE_FILE_HEADER)], sizeof first);
    first.high = first.low = 0;
    std::memcpy(&minutes[sizeof(MINUTE_FILE_HEADER)], &first, sizeof first);
    WriteBytes(root.Path("hqdata\\sh\\min\\600000_1.min"), minutes);
    ASSERT_GT(root.Db().LoadKData(&s.stock, 1), 0);
    const CKData& m5 = s.stock.GetKDataMin5();
    const float price = first.price;  // out of the packed record
    EXPECT_EQ(m5[0].low, price);
    EXPECT_EQ(m5[0].high, price);
    EXPECT_EQ(m5[0].open, price);
}

TEST(StoreFiles, MinuteFileGivesOneQuoteAnd241MinutesOnTheHeadersDay) {
    TempRoot root;
    Loaded s(root.Db(), kMarketShenZhen, "000001_0");
    s.stock.GetStockInfo().SetStockName("平安银行");
    WriteBytes(root.Path("hqdata\\sz\\min\\000001_0.min"), MinuteFile(kHeaderTime, 10));
    EXPECT_EQ(root.Db().LoadMinute(&s.stock), 241);
    const ReportArray& q = s.stock.GetReport();
    ASSERT_EQ(q.GetSize(), 1);
    EXPECT_EQ(q[0].time, kHeaderTime);
    EXPECT_STREQ(q[0].code, "000001_0");
    EXPECT_STREQ(q[0].name, "平安银行");
    EXPECT_FLOAT_EQ(q[0].prevClose, 9);
    EXPECT_FLOAT_EQ(q[0].close, 12.4f);
    EXPECT_FLOAT_EQ(q[0].sellVolume[4], 1000);
    const MinuteArray& m = s.stock.GetMinute();
    ASSERT_EQ(m.GetSize(), 241);
    std::vector<int> hhmm = TradingMinutes();
    for (int k = 0; k < 241; ++k) {
        CTimeStamp t(m[k].time);
        ASSERT_EQ(t.GetDateNumber(), 20261210) << k;
        ASSERT_EQ(t.GetBeijingHour() * 100 + t.GetBeijingMinute(), hhmm[size_t(k)]) << k;
        EXPECT_FLOAT_EQ(m[k].price, 10 + float(k) / 100);
        EXPECT_FLOAT_EQ(m[k].volume, float(1000 * (k + 1)));
        EXPECT_FLOAT_EQ(m[k].other2, 0);  // the slot the loader leaves out
        EXPECT_FLOAT_EQ(m[k].low, m[k].price - 0.05f);
    }
    // Today's day bar merges into the day series; the five-minute series is built from the
    // minutes alone (the minute file is never read as K records).
    WriteBytes(root.Path("hqdata\\sz\\day\\SZ000001_0.day"), DayFile(5));
    EXPECT_EQ(s.stock.PrepareData(dataK, ktypeDay, true), 6);
    EXPECT_EQ(s.stock.GetKDataDay()[5].date, 20261210u);
    EXPECT_EQ(root.Db().LoadKData(&s.stock, 1), 49);
    const CKData& m5 = s.stock.GetKDataMin5();
    for (int i = 0; i < m5.GetSize(); ++i) EXPECT_EQ(CTimeStamp(m5[i].time).GetDateNumber(), 20261210);
}

// Today's bar comes from the minute file, but a minute file older than the day file's last bar
// (a morning fetched days ago) never replaces a bar the day file has closed.
TEST(StoreFiles, TheMinuteFileAddsTodayButNeverRewritesAClosedDay) {
    TempRoot root;
    WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), DayFile(4));  // 2020-01-01 to 01-04
    for (int day : {1, 6}) {  // a Wednesday the day file holds, and the Monday after it
        WriteBytes(root.Path("hqdata\\sh\\min\\600000_1.min"),
                   MinuteFile(CTimeStamp(2020, 1, day, 15, 0, 0).GetTime(), 50));
        Loaded s(root.Db(), kMarketShangHai, "600000_1");
        ASSERT_EQ(s.stock.PrepareData(dataK, ktypeDay, true), day == 1 ? 4 : 5) << day;
        const CKData& k = s.stock.GetKDataDay();
        EXPECT_EQ(k[0].close, 10.f) << day;
        if (day == 6) {
            EXPECT_GT(k[4].close, 50.f);
        }
    }
}

// On the day file's own last day the two files may be of different hours: the one that saw more
// of the day's volume gives the bar. A morning's minute file kept while the day file was fetched
// after the close must not put the morning's figures over the closed day.
TEST(StoreFiles, TodaysBarComesFromTheFileThatSawMoreOfTheDay) {
    const int32_t monday = CTimeStamp(2020, 1, 6, 0, 0, 0).GetTime();
    struct Case {
        const char* what;
        float storedVolume;   // the day file's bar of that Monday
        int tradedMinutes;    // minutes the minute file has seen (volume 1000 each, cumulative)
        bool fromMinutes;     // whether the bar shown is the minutes' own
    } cases[] = {
        {"day file closed, minute file of the morning", 500000, 61, false},
        {"day file of the morning, minute file later", 30000, 61, true},
        {"both closed", 241000, 241, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        std::string day = DayFile(3);  // 2020-01-01 to 01-03
        KFILE_RECORD closed = DayRecord(monday, 20);
        closed.volume = c.storedVolume;
        closed.amount = c.storedVolume * 20;
        AppendPod(day, closed);
        WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), day);
        // Minutes after the last one seen are slots the service left empty.
        const int hhmm = TradingMinutes()[size_t(c.tradedMinutes - 1)];
        std::string minutes = MinuteFile(CTimeStamp(2020, 1, 6, hhmm / 100, hhmm % 100, 0).GetTime(), 15);
        for (int k = c.tradedMinutes; k < kMinuteFileRecords; ++k) {
            MINUTE_FILE_RECORD empty;
            std::memset(&empty, 0, sizeof empty);
            std::memcpy(&minutes[sizeof(MINUTE_FILE_HEADER) + size_t(k) * sizeof empty], &empty, sizeof empty);
        }
        WriteBytes(root.Path("hqdata\\sh\\min\\600000_1.min"), minutes);
        Loaded s(root.Db(), kMarketShangHai, "600000_1");
        ASSERT_EQ(s.stock.PrepareData(dataK, ktypeDay, true), 4);
        const KDATA& shown = s.stock.GetKDataDay()[3];
        EXPECT_EQ(shown.date, 20200106u);
        if (c.fromMinutes) {
            EXPECT_EQ(shown.volume, float(1000 * c.tradedMinutes));
            EXPECT_FLOAT_EQ(shown.close, 15 + float(c.tradedMinutes - 1) / 100);
        } else {
            EXPECT_EQ(shown.volume, c.storedVolume);
            EXPECT_EQ(shown.close, 20.f);
        }
    }
}

TEST(StoreFiles, SignalsTicksOutlineAndBaseText) {
    TempRoot root;
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    std::string sgn;
    for (DWORD k : {20200101u, 20200105u, 20200103u}) AppendPod(sgn, SIGNAL_RECORD{k, k % 2 + 1});
    WriteBytes(root.Path("hqdata\\sh\\signal\\600000_1.sgn"), sgn);
    EXPECT_EQ(s.stock.PrepareData(dataSignal, 0, false), 3);
    DWORD v = 0;
    EXPECT_TRUE(s.stock.GetSignal().Lookup(20200105, &v));
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(s.stock.GetSignal().GetMinKey(), 20200101u);

    const int32_t morning = CTimeStamp(2020, 1, 2, 10, 0, 0).GetTime();
    const std::string fbl = TickFile(morning, 2), fbs = TickFile(morning + 600, 3);
    WriteBytes(root.Path("hqdata\\sh\\fenbi\\600000_1.fbl"), fbl);
    WriteBytes(root.Path("hqdata\\sh\\fenbi\\600000_1.fbs"), fbs);
    EXPECT_EQ(s.stock.PrepareData(dataFenbiL, 0, false), 2);
    EXPECT_EQ(s.stock.PrepareData(dataFenbiS, 0, false), 3);
    EXPECT_EQ(s.stock.GetFenbiS()[2].values[0], DWORD(morning + 606));
    EXPECT_EQ(std::memcmp(s.stock.GetFenbiL().GetData(), fbl.data(), fbl.size()), 0);
    // Beside the minutes of a later day (today's tick download failed), the stored trades are
    // another day's: none are listed. Those of the minutes' day are.
    WriteBytes(root.Path("hqdata\\sh\\min\\600000_1.min"), MinuteFile(CTimeStamp(2020, 1, 3, 15, 0, 0).GetTime(), 10));
    ASSERT_GT(s.stock.PrepareData(dataMinute, 0, true), 0);
    EXPECT_EQ(s.stock.PrepareData(dataFenbiS, 0, true), 0);
    EXPECT_EQ(s.stock.PrepareData(dataFenbiL, 0, true), 0);
    EXPECT_EQ(ReadBytes(root.Path("hqdata\\sh\\fenbi\\600000_1.fbs")), fbs) << "kept on disk";
    WriteBytes(root.Path("hqdata\\sh\\min\\600000_1.min"), MinuteFile(CTimeStamp(2020, 1, 2, 15, 0, 0).GetTime(), 10));
    ASSERT_GT(s.stock.PrepareData(dataMinute, 0, true), 0);
    EXPECT_EQ(s.stock.PrepareData(dataFenbiS, 0, true), 3);
    // Beside minutes of an earlier day (today's minute download failed), today's trades stay.
    WriteBytes(root.Path("hqdata\\sh\\min\\600000_1.min"),
               MinuteFile(CTimeStamp(2019, 12, 31, 15, 0, 0).GetTime(), 10));
    ASSERT_GT(s.stock.PrepareData(dataMinute, 0, true), 0);
    EXPECT_EQ(s.stock.PrepareData(dataFenbiS, 0, true), 3);

    std::string outline;
    for (DWORD i = 0; i < 2; ++i) {
        OUTLINE o;
        for (DWORD j = 0; j < 13; ++j) o.values[j] = i * 100 + j;
        AppendPod(outline, o);
    }
    WriteBytes(root.Path("hqdata\\clkoutln.out"), outline + "xx");
    EXPECT_EQ(s.stock.PrepareData(dataOutline, 0, false), 0);  // not whole records: read as no file
    WriteBytes(root.Path("hqdata\\clkoutln.out"), outline);
    EXPECT_EQ(s.stock.PrepareData(dataOutline, 0, false), 2);
    EXPECT_EQ(s.stock.GetOutline()[1].values[12], 112u);

    const char text[] = "一、========公司概况\r\n上海";
    WriteBytes(root.Path("hqdata\\sh\\bas\\600000_1.txt"), text);
    EXPECT_EQ(s.stock.PrepareData(dataBaseText, 0, false), int(sizeof text - 1));
    EXPECT_STREQ(s.stock.GetBaseText(), text);
    // A text without a page heading (a proxy's error page) has nothing to show: read as missing.
    WriteBytes(root.Path("hqdata\\sh\\bas\\600000_1.txt"), "<html>502 Bad Gateway</html>");
    EXPECT_EQ(s.stock.PrepareData(dataBaseText, 0, true), 0);
}

// Without minutes to compare with (no minute file, a damaged one, or one whose header came before
// any minute traded), a tick file left from an earlier day is judged against the latest day the
// share is known to have traded: its quote's, its code-list quote's, or the service's day while the
// market is open. Trades of that day or a later one stay.
TEST(StoreFiles, TicksOfADayBeforeTheLatestKnownTradingDayAreNotListedWithoutMinutes) {
    const auto at = [](int day, int hour) { return CTimeStamp(2020, 1, day, hour, 0, 0).GetTime(); };
    enum Minutes { noMinutes, minutesOfDay, quoteOnly };
    struct Case {
        const char* what;
        Minutes minutes;
        int minuteDay;   // the minute file's day
        DWORD listDate;  // the code list's quote date
        int32_t server;  // the service's time
        bool open;       // its market flag
        int tickDay;
        int listed;
    } cases[] = {
        {"nothing known", noMinutes, 0, 0, 0, false, 2, 3},
        {"the code list's quote is of a later day", noMinutes, 0, 20200103, 0, false, 2, 0},
        {"the code list's quote is of the ticks' day", noMinutes, 0, 20200102, 0, false, 2, 3},
        {"the service's market is open on a later day", noMinutes, 0, 20200102, at(3, 10), true, 2, 0},
        {"the service's market is open on the ticks' day", noMinutes, 0, 0, at(3, 10), true, 3, 3},
        // A later day on the service's clock with its market shut (a night, a holiday) traded nothing.
        {"the service's later day, market shut", noMinutes, 0, 0, at(4, 10), false, 2, 3},
        {"a quote of a later day, no minute traded yet", quoteOnly, 3, 0, 0, false, 2, 0},
        {"a quote of the ticks' day, no minute traded yet", quoteOnly, 2, 0, 0, false, 2, 3},
        {"ticks later than the quote", quoteOnly, 2, 0, 0, false, 3, 3},
        // Loaded minutes judge alone, as before.
        {"minutes of the ticks' day, the service's later day open", minutesOfDay, 2, 0, at(3, 10), true, 2, 3},
        {"minutes of a later day", minutesOfDay, 3, 0, 0, false, 2, 0},
    };
    struct ServerReset {
        ~ServerReset() { SetServerDataState(0, false); }
    } reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        Loaded s(root.Db(), kMarketShangHai, "600000_1");
        s.stock.GetStockInfo().m_dwDate = c.listDate;
        SetServerDataState(c.server, c.open);
        if (c.minutes != noMinutes) {
            std::string file = MinuteFile(at(c.minuteDay, 15), 10);
            // Every slot left empty: the header's quote, no minute.
            if (c.minutes == quoteOnly) std::fill(file.begin() + sizeof(MINUTE_FILE_HEADER), file.end(), '\0');
            WriteBytes(root.Path("hqdata\\sh\\min\\600000_1.min"), file);
        }
        const std::string ticks = TickFile(at(c.tickDay, 10), 3);
        WriteBytes(root.Path("hqdata\\sh\\fenbi\\600000_1.fbs"), ticks);
        WriteBytes(root.Path("hqdata\\sh\\fenbi\\600000_1.fbl"), ticks);
        s.stock.PrepareData(dataK, ktypeDay, true);
        ASSERT_EQ(s.stock.GetMinute().GetSize(), c.minutes == minutesOfDay ? kMinuteFileRecords : 0);
        ASSERT_EQ(s.stock.GetReport().GetSize(), c.minutes == noMinutes ? 0 : 1);
        EXPECT_EQ(s.stock.PrepareData(dataFenbiS, 0, true), c.listed);
        EXPECT_EQ(s.stock.PrepareData(dataFenbiL, 0, true), c.listed);
        EXPECT_EQ(ReadBytes(root.Path("hqdata\\sh\\fenbi\\600000_1.fbs")), ticks) << "kept on disk";
    }
}

// A company text the writer stored is shown, however long: one longer than a stock holds is shown up
// to the last whole line that fits, and the file stays as it was.
TEST(StoreFiles, ALongCompanyTextIsShownUpToTheLastLineThatFits) {
    TempRoot root;
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    const std::string path = root.Path("hqdata\\sh\\bas\\600000_1.txt");
    const int cap = CStock::kMaxBaseText;
    // Lines of 62 bytes: 30 GBK characters and a CR LF.
    std::string line;
    for (int i = 0; i < 30; ++i) line += "股";
    line += "\r\n";
    auto text = [&](size_t bytes) {
        std::string t = "一、========最新提示========\r\n";
        while (t.size() < bytes) t += line;
        return t;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"just under the cap", text(size_t(cap) - 100)},
        {"just over the cap", text(size_t(cap) + 10)},
        {"three megabytes", text(3u << 20)},
        {"one line past the cap, no line break in it", "一、========最新提示========\r\n" + std::string(size_t(cap), 'x')},
    };
    for (const Case& c : cases) {
        const int size = int(c.bytes.size());
        ASSERT_EQ(root.Db().StoreFile(path.c_str(), c.bytes.data(), size), size) << c.name;
        const int n = s.stock.PrepareData(dataBaseText, 0, true);
        EXPECT_GT(n, 0) << c.name << ": stored, so shown";
        EXPECT_LE(n, cap) << c.name;
        const std::string shown(s.stock.GetBaseText(), size_t(std::max(n, 0)));
        EXPECT_EQ(c.bytes.compare(0, shown.size(), shown), 0) << c.name << ": the text's own start";
        if (c.bytes.size() <= size_t(cap)) {
            EXPECT_EQ(shown.size(), c.bytes.size()) << c.name;
        } else if (n > 0) {
            // Cut where a line ends, or else between two characters, near the end of what fits.
            EXPECT_TRUE(shown.back() == '\n' || shown.back() == 'x') << c.name;
            EXPECT_GT(n, cap - 65536) << c.name << ": the page is not cut short";
        }
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.name << ": a read changes nothing on disk";
    }
}

TEST(StoreFiles, WritersReplaceWholeFilesAndRefuseBadBodies) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string day = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    const std::string good = DayFile(4);
    EXPECT_EQ(db.StoreDay(day.c_str(), good.data(), int(good.size())), int(good.size()));
    EXPECT_EQ(ReadBytes(day), good);
    const std::string gz = std::string("\x1f\x8b\x08\x00", 4) + std::string(28, '\0');
    struct Bad {
        const char* what;
        std::string body;
    } bad[] = {{"empty", ""},
               {"short", good.substr(0, 40)},
               {"gzip", gz},
               {"garbage of whole records", GarbageBytes(4000, 7)},
               {"bars not in date order", DayFile(2) + DayFile(2)}};
    for (const Bad& b : bad) {
        EXPECT_EQ(db.StoreDay(day.c_str(), b.body.data(), int(b.body.size())), 0) << b.what;
        EXPECT_EQ(ReadBytes(day), good) << b.what;
    }
    const std::string min = root.Path("hqdata\\sh\\min\\600000_1.min");
    const std::string minute = MinuteFile(kHeaderTime, 10);
    EXPECT_EQ(db.StoreMinute(min.c_str(), minute.data(), int(minute.size())), 8314);
    EXPECT_EQ(db.StoreMinute(min.c_str(), minute.data(), 8000), 0);
    const std::string minuteGarbage = GarbageBytes(8314, 11);
    EXPECT_EQ(db.StoreMinute(min.c_str(), minuteGarbage.data(), 8314), 0);
    EXPECT_EQ(ReadBytes(min), minute);
    const std::string sgn = root.Path("hqdata\\sh\\signal\\600000_1.sgn");
    EXPECT_EQ(db.StoreSignal(sgn.c_str(), "12345678", 8), 8);
    EXPECT_EQ(db.StoreSignal(sgn.c_str(), "1234567", 7), 0);
    // A damaged signal file (a cut record) is kept aside when replaced, as every kind's is.
    WriteBytes(sgn, "1234567");
    EXPECT_EQ(db.StoreSignal(sgn.c_str(), "ABCDEFGH", 8), 8);
    EXPECT_EQ(ReadBytes(sgn + ".bad"), "1234567");
    const std::string fbs = root.Path("hqdata\\sh\\fenbi\\600000_1.fbs");
    const std::string ticks = TickFile(kHeaderTime - 3600, 40);
    EXPECT_EQ(db.StoreFenbi(fbs.c_str(), ticks.data(), int(ticks.size())), int(ticks.size()));
    EXPECT_EQ(db.StoreFenbi(fbs.c_str(), ticks.data(), 30), 0);
    const std::string tickGarbage = GarbageBytes(4000, 13);
    EXPECT_EQ(db.StoreFenbi(fbs.c_str(), tickGarbage.data(), 4000), 0);
    EXPECT_EQ(ReadBytes(fbs), ticks);
    const std::string txt = root.Path("hqdata\\sh\\bas\\600000_1.txt");
    const std::string text = "一、========公司概况\r\n上海";
    EXPECT_EQ(db.StoreFile(txt.c_str(), text.data(), int(text.size())), int(text.size()));
    // An error page or bytes of another kind in place of the company text would count as fetched.
    for (const std::string& page : {std::string("<html><title>502 Bad Gateway</title></html>"), GarbageBytes(3000, 5)})
        EXPECT_EQ(db.StoreFile(txt.c_str(), page.data(), int(page.size())), 0) << page.substr(0, 20);
    EXPECT_EQ(ReadBytes(txt), text);
    // Paths that leave the store are refused, whatever the body.
    const std::string outside = root.Folder() + "evil.day";
    const std::string climbing = root.Path("hqdata\\..\\evil.day");
    EXPECT_EQ(db.StoreDay(outside.c_str(), good.data(), int(good.size())), 0);
    EXPECT_EQ(db.StoreFile(climbing.c_str(), "abc", 3), 0);
    EXPECT_FALSE(velmora::FileExists(outside.c_str()));
    // No temporary file stays behind.
    std::vector<std::string> files;
    ListDirectory(root.Path("hqdata\\sh\\day").c_str(), files, kListFiles);
    EXPECT_EQ(files, std::vector<std::string>{"SH600000_1.day"});
    // Without a store nothing is written.
    CStDatabase none;
    EXPECT_EQ(none.StoreDay(day.c_str(), good.data(), int(good.size())), 0);
}

// Bytes of the right length that are no data, put on disk and recorded fresh (a cut write of an
// older build, a disk fault, a file copied in by hand): every reader shows nothing of them, the
// file stays as it is, and its download record goes, so the next look fetches it again.
TEST(StoreFiles, ADamagedStoredFileIsReadAsMissingAndLosesItsRecord) {
    TempRoot root;
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    // The process-wide map, which the store's readers look at, loaded from the test's folder.
    SetProgramFolder(root.Folder().c_str());
    CodeStateMap* states = GetCodeStateMap();
    ASSERT_NE(states, nullptr);
    const int32_t fresh = 2000000000;
    struct Case {
        const char* file;
        DataFileKind kind;
        std::string bytes;
        std::function<int()> load;
    } cases[] = {
        {"hqdata\\sh\\day\\SH600000_1.day", dataFileDay, GarbageBytes(32 * 100, 21),
         [&] { return s.stock.PrepareData(dataK, ktypeDay, true); }},
        {"hqdata\\sh\\day\\SH600000_1.day", dataFileDay, std::string(32, '0'),
         [&] { return s.stock.PrepareData(dataK, ktypeDay, true); }},
        {"hqdata\\sh\\min\\600000_1.min", dataFileMinute, GarbageBytes(8314, 22),
         [&] { return s.stock.PrepareData(dataMinute, 0, true); }},
        {"hqdata\\sh\\fenbi\\600000_1.fbs", dataFileShortTicks, GarbageBytes(4000, 23),
         [&] { return s.stock.PrepareData(dataFenbiS, 0, true); }},
        {"hqdata\\sh\\fenbi\\600000_1.fbs", dataFileShortTicks, std::string(4000, '0'),
         [&] { return s.stock.PrepareData(dataFenbiS, 0, true); }},
    };
    for (const Case& c : cases) {
        const std::string path = root.Path(c.file);
        WriteBytes(path, c.bytes);
        states->SetCodeState("600000_1", c.kind, fresh);
        EXPECT_EQ(c.load(), 0) << c.file;
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.file << ": a read changes nothing on disk";
        EXPECT_FALSE(states->GetCodeState("600000_1", c.kind, nullptr)) << c.file << ": still recorded fresh";
    }
    EXPECT_EQ(s.stock.GetKDataDay().GetSize(), 0);
    EXPECT_EQ(s.stock.GetMinute().GetSize(), 0);
    EXPECT_EQ(s.stock.GetReport().GetSize(), 0);
    EXPECT_EQ(s.stock.GetFenbiS().GetSize(), 0);
    SaveAndFreeCodeStateMap();
    SetProgramFolder(nullptr);
}

// Whether a body is still compressed is decided by unpacking it: a real trade whose time begins
// with the gzip magic's bytes is stored, a compressed stream is not, nor is text that starts so.
TEST(StoreFiles, CompressedIsDecidedByUnpacking) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const int32_t resumed = CTimeStamp(2026, 12, 11, 13, 33, 19).GetTime();  // bytes 1F 8B 1B 6B
    const std::string ticks = TickFile(resumed, 50);
    ASSERT_EQ(ticks.substr(0, 2), std::string("\x1f\x8b", 2));
    const std::string fbs = root.Path("hqdata\\sh\\fenbi\\600000_1.fbs");
    EXPECT_EQ(db.StoreDataFile(dataFileShortTicks, fbs.c_str(), ticks.data(), int(ticks.size())), int(ticks.size()));
    EXPECT_EQ(ReadBytes(fbs), ticks);

    // A whole day file, compressed: the records are there but were never unpacked.
    const std::string day = DayFile(50);
    std::string packed(day.size() + 64, '\0');
    z_stream z;
    std::memset(&z, 0, sizeof z);
    ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(day.data()));
    z.avail_in = uInt(day.size());
    z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
    z.avail_out = uInt(packed.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(z.total_out);
    deflateEnd(&z);
    const std::string dayPath = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    EXPECT_EQ(db.StoreDataFile(dataFileDay, dayPath.c_str(), packed.data(), int(packed.size())), 0);
    EXPECT_FALSE(velmora::FileExists(dayPath.c_str()));
    const std::string txt = root.Path("hqdata\\sh\\bas\\600000_1.txt");
    EXPECT_EQ(db.StoreDataFile(dataFileBaseText, txt.c_str(), packed.data(), int(packed.size())), 0);
    const std::string brokenText = std::string("\x1f\x8b", 2) + "公司概况";
    EXPECT_EQ(db.StoreDataFile(dataFileBaseText, txt.c_str(), brokenText.data(), int(brokenText.size())), 0);
    EXPECT_FALSE(velmora::FileExists(txt.c_str()));
}

// A stored file that fails its check is kept aside, never written over, when a good one replaces it.
TEST(StoreFiles, ADamagedStoredFileIsKeptAsideWhenReplaced) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string day = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    const std::string damaged = GarbageBytes(32 * 10, 31), earlier = "an earlier copy";
    WriteBytes(day, damaged);
    WriteBytes(day + ".bad", earlier);
    const std::string good = DayFile(5);
    EXPECT_EQ(db.StoreDay(day.c_str(), good.data(), int(good.size())), int(good.size()));
    EXPECT_EQ(ReadBytes(day), good);
    EXPECT_EQ(ReadBytes(day + ".bad"), earlier);
    EXPECT_EQ(ReadBytes(day + ".bad2"), damaged);
    // A whole stored file is simply replaced.
    const std::string newer = DayFile(6);
    EXPECT_EQ(db.StoreDay(day.c_str(), newer.data(), int(newer.size())), int(newer.size()));
    EXPECT_FALSE(velmora::FileExists((day + ".bad3").c_str()));
}

// A damaged stored file that cannot be kept aside (every copy's name taken) is not written over:
// the new body is refused and the damaged file stays for a look.
TEST(StoreFiles, ADamagedStoredFileThatCannotBeKeptAsideIsNotWrittenOver) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string day = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    const std::string damaged = GarbageBytes(32 * 10, 31);
    WriteBytes(day, damaged);
    for (int n = 1; n <= 1000; ++n) WriteBytes(day + ".bad" + (n > 1 ? std::to_string(n) : std::string()), "taken");
    const std::string good = DayFile(5);
    EXPECT_EQ(db.StoreDay(day.c_str(), good.data(), int(good.size())), 0);
    EXPECT_EQ(ReadBytes(day), damaged);
}

namespace {

void TakeLine(const char* line, void* lines) { static_cast<std::vector<std::string>*>(lines)->push_back(line); }

}  // namespace

// A reply that passes its check still meets the file it would replace: one older than the stored
// file is refused, and a reply of the latest bars keeps the history before its first day. Each
// refusal keeps the stored file and says why.
TEST(StoreFiles, AWholeReplyMeetsTheWholeStoredFile) {
    const int32_t thursday = CTimeStamp(2026, 12, 10, 15, 0, 0).GetTime();
    const std::string days171to200 = DayFile(200).substr(170 * 32);
    // Around the service's clock: a stored file may run into its tomorrow (the check allows it),
    // and is then no reason to refuse a reply that ends today.
    const int32_t now = StoreClockNow();
    const int64_t today = BeijingDayOf(now);
    auto days = [](int64_t from, int64_t to, float close) {
        std::string out;
        for (int64_t d = from; d <= to; ++d)
            AppendPod(out, DayRecord(int32_t(d * 86400 - 8 * 3600 + 15 * 3600), close));
        return out;
    };
    struct Case {
        const char* what;
        DataFileKind kind;
        const char* file;
        std::string stored, reply, after, log;  // after: the file once stored; log: the line's end
    } cases[] = {
        {"an older, shorter day file", dataFileDay, "hqdata\\sh\\day\\SH600000_1.day", DayFile(200), DayFile(50),
         DayFile(200), "the last bar is older than the stored file's, refused; the stored file is kept"},
        {"the latest bars, with new ones", dataFileDay, "hqdata\\sh\\day\\SH600000_1.day", DayFile(200),
         DayFile(205).substr(170 * 32), DayFile(205), ""},
        {"the same bars again", dataFileDay, "hqdata\\sh\\day\\SH600000_1.day", DayFile(200), days171to200,
         DayFile(200), ""},
        {"a whole longer history", dataFileDay, "hqdata\\sh\\day\\SH600000_1.day", DayFile(200).substr(100 * 32),
         DayFile(201, 20), DayFile(201, 20), ""},
        {"yesterday's minutes", dataFileMinute, "hqdata\\sh\\min\\600000_1.min", MinuteFile(thursday, 10),
         MinuteFile(thursday - 86400, 20), MinuteFile(thursday, 10),
         "the quote is older than the stored file's, refused; the stored file is kept"},
        {"a stored day file that runs into tomorrow", dataFileDay, "hqdata\\sh\\day\\SH600000_1.day",
         days(today - 9, today + 1, 10), days(today - 9, today, 11), days(today - 9, today, 11), ""},
        {"a stored minute file ahead of the clock", dataFileMinute, "hqdata\\sh\\min\\600000_1.min",
         MinuteFile(now + 3600, 10), MinuteFile(now - 600, 20), MinuteFile(now - 600, 20), ""},
        {"later minutes", dataFileMinute, "hqdata\\sh\\min\\600000_1.min", MinuteFile(thursday - 600, 10),
         MinuteFile(thursday, 20), MinuteFile(thursday, 20), ""},
    };
    for (const Case& c : cases) {
        TempRoot root;
        const std::string path = root.Path(c.file);
        WriteBytes(path, c.stored);
        std::vector<std::string> lines;
        void* previousContext = nullptr;
        LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
        const int got = root.Db().StoreDataFile(c.kind, path.c_str(), c.reply.data(), int(c.reply.size()));
        SetLogSink(previous, previousContext);
        EXPECT_EQ(got, c.log.empty() ? int(c.reply.size()) : 0) << c.what;
        EXPECT_TRUE(ReadBytes(path) == c.after) << c.what << ": " << ReadBytes(path).size() << " bytes";
        if (c.log.empty()) {
            EXPECT_TRUE(lines.empty()) << c.what;
        } else {
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0], "WriteDataFile: " + path + ": " + c.log) << c.what;
        }
    }
}

TEST(StoreFiles, ARefusedBodyLeavesATraceNamingFileAndReason) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string day = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    std::vector<std::string> lines;
    void* previousContext = nullptr;
    LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
    const std::string unordered = DayFile(2) + DayFile(2);
    EXPECT_EQ(db.StoreDay(day.c_str(), unordered.data(), int(unordered.size())), 0);
    const std::string good = DayFile(4);
    EXPECT_EQ(db.StoreDay(day.c_str(), good.data(), int(good.size())), int(good.size()));
    SetLogSink(previous, previousContext);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "WriteDataFile: " + day +
                  ": record 2: date does not follow the bar before, not a day file, refused; the stored file is kept");
}

// The same refused reply comes again at every refresh, all day: it is said once per file and reason,
// and again when the reason changes or after a good reply was stored. The stored file stays.
TEST(StoreFiles, ARefusalRepeatedIsSaidOncePerFileUntilItChangesOrAGoodReplyCame) {
    TempRoot root;
    const std::string minute = root.Path("hqdata\\sh\\min\\600000_1.min");
    const std::string other = root.Path("hqdata\\sz\\min\\000001_0.min");
    const std::string garbage(777, '\x7f');
    const std::string good = MinuteFile(kHeaderTime, 10);
    const std::string before1990 = MinuteFile(0, 10);  // of the right size
    struct Step {
        const std::string& path;
        const std::string& reply;
        bool said;
    } steps[] = {
        {minute, garbage, true}, {minute, garbage, false}, {minute, garbage, false}, {minute, garbage, false},
        {other, garbage, true}, {other, garbage, false},
        {minute, before1990, true}, {minute, before1990, false}, {minute, garbage, true}, {minute, garbage, false},
        {minute, good, false}, {minute, garbage, true}, {minute, garbage, false},
    };
    std::string stored = "<missing>";  // what the minute file holds: nothing until the good reply
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        std::vector<std::string> lines;
        void* previousContext = nullptr;
        LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
        const int got = root.Db().StoreDataFile(dataFileMinute, s.path.c_str(), s.reply.data(), int(s.reply.size()));
        SetLogSink(previous, previousContext);
        const bool isGood = &s.reply == &good;
        EXPECT_EQ(got, isGood ? int(good.size()) : 0) << i;
        if (isGood) stored = good;
        EXPECT_TRUE(ReadBytes(minute) == stored) << i;
        EXPECT_EQ(lines.size(), s.said ? 1u : 0u) << i << ": " << (lines.empty() ? "" : lines[0]);
        if (s.said && !lines.empty()) {
            EXPECT_EQ(lines[0].rfind("WriteDataFile: " + s.path + ": ", 0), 0u) << i << ": " << lines[0];
        }
    }
    std::filesystem::directory_iterator folder(root.Path("hqdata\\sh\\min"));
    EXPECT_EQ(std::distance(begin(folder), end(folder)), 1);  // nothing kept aside, no temporary left
}

// ---------------------------------------------------------------------------------------------
// Bad input: each reader answers 0, and no stored file changes.

TEST(StoreFiles, BadInputTable) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string garbage = [] {
        std::string g;
        uint32_t x = 12345;
        for (int i = 0; i < 8314; ++i) {
            x = x * 1103515245u + 12345u;
            g += char(x >> 24);
        }
        return g;
    }();
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;
        int type;  // StoreDataType loaded through the stock
        int64_t sparseSize;
    } cases[] = {
        {"truncated day", "hqdata\\sh\\day\\SH600000_1.day", DayFile(1).substr(0, 31), dataK, 0},
        {"empty day", "hqdata\\sh\\day\\SH600000_1.day", "", dataK, 0},
        {"oversized day", "hqdata\\sh\\day\\SH600000_1.day", "", dataK, kMaxDataFileSize + 32},
        {"truncated minute", "hqdata\\sh\\min\\600000_1.min", MinuteFile(kHeaderTime, 10).substr(0, 8000), dataMinute, 0},
        {"long minute", "hqdata\\sh\\min\\600000_1.min", MinuteFile(kHeaderTime, 10) + "x", dataMinute, 0},
        {"garbage minute", "hqdata\\sh\\min\\600000_1.min", garbage, dataMinute, 0},
        {"empty minute", "hqdata\\sh\\min\\600000_1.min", "", dataMinute, 0},
        {"truncated signal", "hqdata\\sh\\signal\\600000_1.sgn", "1234567", dataSignal, 0},
        {"truncated ticks", "hqdata\\sh\\fenbi\\600000_1.fbs", std::string(19, 'x'), dataFenbiS, 0},
        {"truncated outline", "hqdata\\clkoutln.out", std::string(51, 'x'), dataOutline, 0},
        {"oversized text", "hqdata\\sh\\bas\\600000_1.txt", "", dataBaseText, CStock::kMaxBaseText + 1},
        {"garbage block file", "hqdata\\shse.rpt", garbage, dataReport, 0},
        {"empty block file", "hqdata\\shse.rpt", "", dataReport, 0},
    };
    for (const Case& c : cases) {
        const std::string path = root.Path(c.file);
        if (c.sparseSize) {
            WriteBytes(path, "");
            std::filesystem::resize_file(path, uintmax_t(c.sparseSize));
        } else {
            WriteBytes(path, c.bytes);
        }
        const std::string before = c.sparseSize ? std::string() : ReadBytes(path);
        Loaded s(db, kMarketShangHai, "600000_1");
        EXPECT_EQ(s.stock.PrepareData(c.type, ktypeDay, true), 0) << c.what;
        if (c.type == dataMinute && c.bytes.size() != 8314) {
            EXPECT_EQ(s.stock.GetReport().GetSize(), 0) << c.what;
        }
        if (!c.sparseSize) {
            EXPECT_EQ(ReadBytes(path), before) << c.what;
        }
        std::filesystem::remove(path);
    }
    // A code list of garbage and one too large.
    WriteBytes(root.Path("hqdata\\codelist.dat"), std::string(67, 'S'));
    CStockContainer c;
    EXPECT_EQ(db.LoadCodeTable(c), 0);

    // Hostile codes never become paths, for reads or writes.
    const std::string target = root.Folder() + "secret.day";
    WriteBytes(target, DayFile(3));
    for (const char* code : {"..", "../secret", "..\\secret", "a/b", "c:x", "60 00", "名称"}) {
        CStockInfo info;
        info.SetStockCode(kMarketShangHai, code);
        EXPECT_EQ(db.GetFileName(dataK, info, ktypeDay), "") << code;
        CStock stock;
        stock.SetStockInfo(&info);
        stock.SetDatabase(&db);
        EXPECT_EQ(stock.PrepareData(dataK, ktypeDay, true), 0) << code;
        EXPECT_EQ(stock.PrepareData(dataMinute, 0, true), 0) << code;
    }
    EXPECT_EQ(ReadBytes(target), DayFile(3));
}

TEST(StoreNames, SafePathComponents) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"行业板块", true}, {"g001.dat", true}, {"A B", true}, {"", false}, {".", false}, {"..", false},
        {"a..b", false}, {"a\\b", false}, {"a/b", false}, {"c:", false}, {"x*", false}, {"nul", false},
        {"COM1.txt", false}, {"LPT9", false}, {"trail.", false}, {"trail ", false}, {"tab\t", false},
        // A GBK character whose trail byte is a backslash is one character, not a separator.
        {"\xD5\x5C", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafePathComponent(c.name), c.safe) << c.name;
    EXPECT_TRUE(IsSafeCode("1A0001_1"));
    EXPECT_FALSE(IsSafeCode("1A0001.1"));
    EXPECT_FALSE(IsSafeCode("0123456789012345"));
}

// ---------------------------------------------------------------------------------------------
// Block file of quote reports

namespace {

// The first bytes of a file, without reading a long one whole.
std::string HeadBytes(const std::string& path, size_t n) {
    std::string out(n, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string();
    out.resize(std::fread(&out[0], 1, n, f));
    std::fclose(f);
    return out;
}

REPORT_FILE_RECORD Quote(const char* code, int32_t time, float volume) {
    REPORT_FILE_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.market = kMarketShangHai;
    std::strncpy(r.code, code, sizeof r.code - 1);
    r.time = time;
    r.prevClose = 9;
    r.open = r.high = r.low = r.close = 10;
    r.volume = volume;
    r.amount = volume * 10;
    return r;
}

}  // namespace

// The file system's identity of the file at path (0 when missing): a new one after a replacement.
static uint64_t FileIdentity(const std::string& path) {
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    uint64_t id = GetFileInformationByHandle(h, &info) ? (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
    CloseHandle(h);
    return id;
#else
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
#endif
}

TEST(BlockFile, RoundTripRewriteAndCollisions) {
    TempRoot root;
    const std::string path = root.Path("hqdata\\shse.rpt");
    MakeBlockFile(path, 3, 16);
    const int32_t t0 = CTimeStamp(2026, 12, 10, 9, 31, 0).GetTime();
    // 120 valid quotes and 60 without a time: the load gives the 120 and leaves the file alone.
    std::vector<REPORT_FILE_RECORD> quotes;
    for (int i = 0; i < 180; ++i) quotes.push_back(i % 3 == 2 ? Quote("600000_1", 0, 1) : Quote("600000_1", t0 + i * 30, float(100 + i)));
    {
        SingleLock lock(&BlockFileLock());
        CTSKFile f;
        ASSERT_TRUE(f.Open(path.c_str()));
        EXPECT_EQ(f.WriteRecords(kMarketShangHai, "600000_1", quotes.data(), 142, 180, false), 180);
        // Three codes in three slots: every slot taken, the index probes across its end.
        std::vector<REPORT_FILE_RECORD> other{Quote("600001_1", t0, 5), Quote("600001_1", t0 + 60, 6)};
        EXPECT_EQ(f.WriteRecords(kMarketShangHai, "600001_1", other.data(), 142, 2, false), 2);
        EXPECT_EQ(f.WriteRecords(kMarketShangHai, "600002_1", other.data(), 142, 1, false), 1);
        EXPECT_EQ(f.WriteRecords(kMarketShangHai, "600003_1", other.data(), 142, 1, false), 0);  // index full
        EXPECT_EQ(f.GetRecordCount(kMarketShangHai, "600001_1"), 2);
        EXPECT_EQ(f.GetHeader().usedCount, 3);
        f.Close();
    }
    // A read writes nothing: the same file, byte for byte, and nothing else in the folder.
    const uint64_t before = FileIdentity(path);
    const std::string bytes = ReadBytes(path);
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    EXPECT_EQ(s.stock.PrepareData(dataReport, 0, false), 120);
    EXPECT_EQ(s.stock.GetReport()[0].time, t0);
    EXPECT_EQ(FileIdentity(path), before) << "replaced by a read";
    EXPECT_TRUE(ReadBytes(path) == bytes) << "changed by a read";
    std::vector<std::string> names;
    ListDirectory(root.Path("hqdata").c_str(), names, kListFiles);
    EXPECT_EQ(names, std::vector<std::string>{"shse.rpt"});
    CTSKFile f;
    ASSERT_TRUE(f.Open(path.c_str()));
    EXPECT_EQ(f.GetRecordCount(kMarketShangHai, "600000_1"), 180);
    EXPECT_EQ(f.GetHeader().freeHead, -1);  // no block of the chain was given up
    EXPECT_GT(f.GetHeader().closeTime, 0);
    std::vector<REPORT_FILE_RECORD> back(2);
    EXPECT_EQ(f.ReadRecords(kMarketShangHai, "600001_1", back.data(), 142, 2), 2);
    EXPECT_EQ(back[1].volume, 6);
    EXPECT_EQ(f.ReadRecords(kMarketShangHai, "600001_1", back.data(), 142, 1), 0);  // too small
    f.Close();
    // A second load drops nothing and leaves the records as they are.
    EXPECT_EQ(s.stock.PrepareData(dataReport, 0, true), 120);
}

// Quotes that cannot be real (a NaN or huge price, a negative volume, a time after the
// service's tomorrow) among real ones: the load gives the real ones alone.
TEST(BlockFile, QuotesThatCannotBeRealAreDropped) {
    TempRoot root;
    const std::string path = root.Path("hqdata\\shse.rpt");
    MakeBlockFile(path, 4, 16);
    const int32_t t0 = CTimeStamp(2026, 12, 10, 9, 31, 0).GetTime();
    std::vector<REPORT_FILE_RECORD> quotes;
    for (int i = 0; i < 30; ++i) quotes.push_back(Quote("600000_1", t0 + i * 60, float(100 + i)));
    quotes[3].close = std::nanf("");
    quotes[7].high = 7337288.0f * 1000;
    quotes[11].sellPrice[2] = INFINITY;
    quotes[15].buyVolume[4] = -100;
    quotes[19].time = StoreClockNow() + 3 * 86400;
    {
        SingleLock lock(&BlockFileLock());
        CTSKFile f;
        ASSERT_TRUE(f.Open(path.c_str()));
        ASSERT_EQ(f.WriteRecords(kMarketShangHai, "600000_1", quotes.data(), 142, 30, false), 30);
        f.Close();
    }
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    std::vector<std::string> lines;
    void* previousContext = nullptr;
    LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
    EXPECT_EQ(s.stock.PrepareData(dataReport, 0, false), 25);
    SetLogSink(previous, previousContext);
    // Said once for the load, with the first quote left out.
    EXPECT_EQ(lines, std::vector<std::string>{"CSelfDB::LoadReport: " + path +
                                              ": 600000_1: 5 of 30 quotes cannot be real and are left out "
                                              "(quote 3: the price is not a finite number)"});
    const ReportArray& loaded = s.stock.GetReport();
    for (int i = 0; i < loaded.GetSize(); ++i) {
        const REPORT& q = loaded[i];
        EXPECT_TRUE(std::isfinite(q.close) && q.high < 1000 && q.time < t0 + 30 * 60) << i;
        for (int k = 0; k < 5; ++k) {
            EXPECT_TRUE(std::isfinite(q.sellPrice[k]) && q.buyVolume[k] >= 0) << i;
        }
    }
}

namespace {

int32_t g_testClock = 0;
int32_t TestClock() { return g_testClock; }

// Sets the store's clock for a test and puts this machine's back after it.
struct StoreClockFor {
    explicit StoreClockFor(int32_t now) {
        g_testClock = now;
        SetStoreClock(&TestClock);
    }
    ~StoreClockFor() { SetStoreClock(nullptr); }
};

}  // namespace

// 120 quotes over four trading days (Monday to Thursday). Loading them under a clock that is
// wrong, or with quotes every clock refuses, never changes the file, header included; a sane
// clock then gives every quote it gave before.
TEST(BlockFile, AReadNeverErasesQuotesWhateverTheClock) {
    const int32_t monday = CTimeStamp(2026, 12, 7, 0, 0, 0).GetTime();
    const int32_t now = int32_t(std::time(nullptr));
    // Whole weeks that take a day of that week more than a month past this machine's today.
    const int32_t weeks = ((now - monday) / (7 * 86400) + 6) * 7 * 86400;
    struct Case {
        const char* what;
        int32_t clock;      // the service clock the store is given (0: none)
        int32_t laterDays;  // the last days of the four moved on by the weeks
        int loaded;
    } cases[] = {
        // Its tomorrow is Tuesday: Wednesday's and Thursday's quotes lie after it.
        {"a service clock three days behind", monday + 12 * 3600, 0, 120},
        {"a service clock a year behind", monday - 365 * 86400, 0, 120},
        {"half of them after every clock's tomorrow", monday + 12 * 3600, 2, 60},
        {"all of them after every clock's tomorrow", 0, 4, 0},
        {"this machine's clock", 0, 0, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        const std::string path = root.Path("hqdata\\shse.rpt");
        MakeBlockFile(path, 4, 16);
        std::vector<REPORT_FILE_RECORD> quotes;
        for (int day = 0; day < 4; ++day) {
            const int32_t midnight = monday + day * 86400 + (day >= 4 - c.laterDays ? weeks : 0);
            for (int i = 0; i < 30; ++i)
                quotes.push_back(Quote("600000_1", midnight + 9 * 3600 + 1860 + i * 60, float(100 + day * 30 + i)));
        }
        {
            SingleLock lock(&BlockFileLock());
            CTSKFile f;
            ASSERT_TRUE(f.Open(path.c_str()));
            ASSERT_EQ(f.WriteRecords(kMarketShangHai, "600000_1", quotes.data(), 142, 120, false), 120);
            f.Close();
        }
        // A closing time long past: a read that stamps the header shows too.
        std::string bytes = ReadBytes(path);
        const int32_t longAgo = 1;
        std::memcpy(&bytes[offsetof(TSK_HEADER, closeTime)], &longAgo, sizeof longAgo);
        WriteBytes(path, bytes);
        Loaded s(root.Db(), kMarketShangHai, "600000_1");
        {
            std::unique_ptr<StoreClockFor> clock(c.clock ? new StoreClockFor(c.clock) : nullptr);
            EXPECT_EQ(s.stock.PrepareData(dataReport, 0, true), c.loaded);
            EXPECT_EQ(s.stock.PrepareData(dataReport, 0, true), c.loaded);  // and again
        }
        EXPECT_TRUE(ReadBytes(path) == bytes) << "the file changed on a read";
        // A sane clock: every quote up to today is there.
        StoreClockFor sane(now);
        EXPECT_EQ(s.stock.PrepareData(dataReport, 0, true), 120 - 30 * c.laterDays);
        EXPECT_TRUE(ReadBytes(path) == bytes);
    }
}

// The clock records are judged by: the later of the service's and this machine's, and never
// earlier than it was.
TEST(StoreClock, TheLaterClockJudgesAndItNeverStepsBack) {
    const int32_t machine = int32_t(std::time(nullptr));
    {
        StoreClockFor behind(machine - 3 * 86400);
        EXPECT_GE(StoreClockNow(), machine);
        EXPECT_LE(StoreClockNow(), int32_t(std::time(nullptr)) + 1);
        g_testClock = machine + 86400;  // a heartbeat a day ahead
        EXPECT_EQ(StoreClockNow(), machine + 86400);
        g_testClock = machine - 5 * 86400;  // then one far behind: the clock stays
        EXPECT_EQ(StoreClockNow(), machine + 86400);
        g_testClock = 0;  // a service without a time
        EXPECT_EQ(StoreClockNow(), machine + 86400);
        // A quote of that clock's tomorrow is still refused; one of its day, this machine's tomorrow, is not.
        REPORT_FILE_RECORD late = Quote("600000_1", machine + 2 * 86400, 1);
        EXPECT_FALSE(CheckQuoteRecord(late, StoreClockNow()).whole);
        late.time = machine + 86400;
        EXPECT_TRUE(CheckQuoteRecord(late, StoreClockNow()).whole);
    }
    // A clock set afresh starts afresh.
    SetStoreClock(nullptr);
    EXPECT_LE(StoreClockNow(), int32_t(std::time(nullptr)) + 1);
}

// The market list shows each quote's name as the file has it: control characters and half of a
// character cut off at the field's end never reach it.
TEST(BlockFile, QuoteNamesAreWholeCharactersWithoutControls) {
    struct Case {
        std::string stored;  // the name field's bytes, 16 at most
        std::string shown;
    } cases[] = {
        {"上证指数", "上证指数"},
        {"上证\x07指数\t", "上证 指数 "},
        {"深证成份指数样本", "深证成份指数样本"},  // the whole field, no terminator
        {"ABCDEFGHIJKLMNO\xC9", "ABCDEFGHIJKLMNO"},
        {"ST\x7F\xB9\xFA\xBB", "ST \xB9\xFA"},
    };
    TempRoot root;
    const std::string path = root.Path("hqdata\\shse.rpt");
    MakeBlockFile(path, 4, 16);
    const int32_t t0 = CTimeStamp(2026, 12, 10, 9, 31, 0).GetTime();
    std::vector<REPORT_FILE_RECORD> quotes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        REPORT_FILE_RECORD q = Quote("000000_0", t0 + int32_t(i) * 60, float(100 + i));
        ASSERT_LE(cases[i].stored.size(), sizeof q.name);
        std::memcpy(q.name, cases[i].stored.data(), cases[i].stored.size());
        quotes.push_back(q);
    }
    {
        CTSKFile f;
        ASSERT_TRUE(f.Open(path.c_str()));
        ASSERT_EQ(f.WriteRecords(kMarketShangHai, "000000_0", quotes.data(), 142, int(quotes.size()), false),
                  int(quotes.size()));
        f.Close();
    }
    Loaded s(root.Db(), kMarketShangHai, "000000_0");
    ASSERT_EQ(s.stock.PrepareData(dataReport, 0, true), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const REPORT& q = s.stock.GetReport()[int(i)];
        EXPECT_EQ(std::string(q.name, strnlen(q.name, sizeof q.name)), cases[i].shown) << i;
    }
}

// Holds a file from writing for as long as it lives: the read-only mark of a copy from a disc, or
// (under Windows) another program that has it open for writing and lets others only read.
class HeldFromWriting {
public:
    HeldFromWriting(const std::string& path, bool byAWriter) : m_path(path), m_byAWriter(byAWriter) {
#ifdef _WIN32
        if (byAWriter) {
            m_handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   0, nullptr);
            m_held = m_handle != INVALID_HANDLE_VALUE;
        } else {
            m_held = SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY) != 0;
        }
#else
        m_held = !byAWriter && ::chmod(path.c_str(), 0444) == 0;
#endif
    }
    ~HeldFromWriting() {
#ifdef _WIN32
        if (m_byAWriter && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
        if (!m_byAWriter) SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        if (!m_byAWriter) ::chmod(m_path.c_str(), 0644);
#endif
    }
    bool Held() const { return m_held; }

private:
    std::string m_path;
    bool m_byAWriter;
    bool m_held = false;
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#endif
};

// A load only reads: a file that cannot be written at the moment gives its quotes all the same.
TEST(BlockFile, AFileThatCannotBeWrittenIsStillRead) {
    struct Case {
        const char* what;
        bool byAWriter;
    } cases[] = {
        {"marked read-only", false},
        {"open in a program that writes it", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRoot root;
        const std::string path = root.Path("hqdata\\shse.rpt");
        MakeBlockFile(path, 4, 16);
        const int32_t t0 = CTimeStamp(2026, 12, 10, 9, 31, 0).GetTime();
        std::vector<REPORT_FILE_RECORD> quotes;
        for (int i = 0; i < 40; ++i) quotes.push_back(Quote("600000_1", t0 + i * 60, float(100 + i)));
        {
            CTSKFile f;
            ASSERT_TRUE(f.Open(path.c_str()));
            ASSERT_EQ(f.WriteRecords(kMarketShangHai, "600000_1", quotes.data(), 142, 40, false), 40);
            f.Close();
        }
        const std::string bytes = ReadBytes(path);
        Loaded s(root.Db(), kMarketShangHai, "600000_1");
        {
            HeldFromWriting held(path, c.byAWriter);
#ifndef _WIN32
            if (c.byAWriter) continue;  // no program here can keep others from writing
#endif
            ASSERT_TRUE(held.Held());
            std::vector<std::string> lines;
            void* previousContext = nullptr;
            LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
            EXPECT_EQ(s.stock.PrepareData(dataReport, 0, true), 40);
            SetLogSink(previous, previousContext);
            EXPECT_EQ(lines, std::vector<std::string>{});
        }
        EXPECT_TRUE(ReadBytes(path) == bytes);
    }
}

TEST(BlockFile, CorruptFilesEndCleanly) {
    TempRoot root;
    const std::string path = root.Path("hqdata\\shse.rpt");
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    auto patchHeader = [&](auto change) {
        std::string bytes = ReadBytes(path);
        TSK_HEADER h;
        std::memcpy(&h, bytes.data(), sizeof h);
        change(h);
        std::memcpy(&bytes[0], &h, sizeof h);
        WriteBytes(path, bytes);
    };
    // Wrong tag, zero slots, an index past the end, a zero block size: refused.
    MakeBlockFile(path, 4, 8);
    patchHeader([](TSK_HEADER& h) { h.tag[0] = 'X'; });
    CTSKFile f;
    EXPECT_FALSE(f.Open(path.c_str()));
    MakeBlockFile(path, 4, 8);
    patchHeader([](TSK_HEADER& h) { h.slotCount = 0; });
    EXPECT_FALSE(f.Open(path.c_str()));
    {
        // Read as missing, kept, and said.
        std::vector<std::string> lines;
        void* previousContext = nullptr;
        LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
        EXPECT_EQ(s.stock.PrepareData(dataReport, 0, true), 0);
        SetLogSink(previous, previousContext);
        EXPECT_EQ(lines, std::vector<std::string>{"CSelfDB::LoadReport: " + path +
                                                  ": not a whole quote block file, read as missing"});
        EXPECT_TRUE(velmora::FileExists(path.c_str()));
    }
    MakeBlockFile(path, 4, 8);
    patchHeader([](TSK_HEADER& h) { h.slotCount = 1000; });
    EXPECT_FALSE(f.Open(path.c_str()));
    MakeBlockFile(path, 4, 8);
    patchHeader([](TSK_HEADER& h) { h.recordsPerBlock = 0; });
    EXPECT_FALSE(f.Open(path.c_str()));

    // A chain that loops back on itself and a record count far beyond the file.
    MakeBlockFile(path, 4, 8);
    const int32_t t0 = CTimeStamp(2026, 12, 10, 9, 31, 0).GetTime();
    std::vector<REPORT_FILE_RECORD> quotes;
    for (int i = 0; i < 20; ++i) quotes.push_back(Quote("600000_1", t0 + i * 30, float(100 + i)));
    ASSERT_TRUE(f.Open(path.c_str()));
    ASSERT_EQ(f.WriteRecords(kMarketShangHai, "600000_1", quotes.data(), 142, 20, false), 20);
    f.Close();
    std::string bytes = ReadBytes(path);
    const size_t block = sizeof(TSK_BLOCK) + 8 * 142;
    const size_t first = sizeof(TSK_HEADER) + 4 * sizeof(TSK_ENTRY);
    TSK_BLOCK last;
    std::memcpy(&last, &bytes[first + 2 * block], sizeof last);
    last.next = int32_t(first);
    std::memcpy(&bytes[first + 2 * block], &last, sizeof last);
    for (size_t at = sizeof(TSK_HEADER); at < first; at += sizeof(TSK_ENTRY)) {
        TSK_ENTRY e;
        std::memcpy(&e, &bytes[at], sizeof e);
        if (e.code[0]) e.recordCount = 0x7FFFFFFF;
        std::memcpy(&bytes[at], &e, sizeof e);
    }
    WriteBytes(path, bytes);
    int n = s.stock.PrepareData(dataReport, 0, true);
    EXPECT_GE(n, 20);
    EXPECT_LT(n, 100);
}

TEST(BlockFile, NewEntryKeepsTheSlotsLastField) {
    TempRoot root;
    const std::string path = root.Path("hqdata\\shse.rpt");
    MakeBlockFile(path, 4, 8);
    // Free slots whose last field and code bytes hold something already.
    std::string bytes = ReadBytes(path);
    for (int k = 0; k < 4; ++k) {
        TSK_ENTRY e;
        const size_t at = sizeof(TSK_HEADER) + size_t(k) * sizeof e;
        std::memcpy(&e, &bytes[at], sizeof e);
        e.kept = 0xA5A50000u + DWORD(k);
        std::memset(e.code + 1, 'Z', sizeof e.code - 1);
        std::memcpy(&bytes[at], &e, sizeof e);
    }
    WriteBytes(path, bytes);
    const int32_t t0 = CTimeStamp(2026, 12, 10, 9, 31, 0).GetTime();
    REPORT_FILE_RECORD q = Quote("600000_1", t0, 100);
    {
        CTSKFile f;
        ASSERT_TRUE(f.Open(path.c_str()));
        ASSERT_EQ(f.WriteRecords(kMarketShangHai, "600000_1", &q, 142, 1, false), 1);
        f.Close();
    }
    bytes = ReadBytes(path);
    const uint32_t slot = TskHashCode("600000_1") % 4;
    TSK_ENTRY e;
    std::memcpy(&e, &bytes[sizeof(TSK_HEADER) + slot * sizeof e], sizeof e);
    EXPECT_EQ(e.kept, 0xA5A50000u + slot);
    EXPECT_EQ(std::string(e.code, sizeof e.code), std::string("600000_1") + std::string(8, '\0'));
    EXPECT_EQ(e.market, kMarketShangHai);
    EXPECT_EQ(e.recordCount, 1);
    EXPECT_GT(e.firstBlock, 0);
}

TEST(BlockFile, QuoteCountsBeyondBlocksOrMemoryAreRefused) {
    TempRoot root;
    const std::string path = root.Path("hqdata\\shse.rpt");
    Loaded s(root.Db(), kMarketShangHai, "600000_1");
    const int32_t t0 = CTimeStamp(2026, 12, 10, 9, 31, 0).GetTime();
    // One stock with one block of records, a stated count and a file length; the file is sparse
    // past the block, so even the long ones cost neither disk nor time.
    struct Case {
        const char* what;
        int32_t recordSize, perBlock, used, count;
        int64_t length;
        int loaded;     // quotes the load gives
        int refused;    // 1 when the file must stay byte for byte as it was
        const char* said;  // the one line logged after the file's path ("": none)
    } cases[] = {
        {"record size 1, huge count, 16 MB", 1, 1, 1, 0x7FFFFFFF, 16 << 20, 0, 1,
         "records of 1 bytes are too short for a quote, read as missing"},
        {"record too short for a quote", 100, 8, 8, 8, 0, 0, 1,
         "records of 100 bytes are too short for a quote, read as missing"},
        {"more quotes than one stock may have", 142, 250000, 250000, kMaxReportRecords + 1, 0, 0, 1,
         "600000_1: 200001 quotes, more than one share can have, read as missing"},
        {"count beyond the blocks", 142, 16, 10, 0x7FFFFFFF, 0, 10, 0,
         "600000_1: 2147483647 quotes stated, 10 in the file"},
        {"negative count", 142, 16, 10, -5, 0, 0, 0, "600000_1: a count of -5 quotes, read as none"},
        {"a block that claims more than it holds", 142, 16, 1000, 12, 0, 12, 0, ""},
    };
    for (const Case& c : cases) {
        std::string bytes;
        TSK_HEADER h = BlockFileHeader(4, c.recordSize, c.perBlock);
        h.usedCount = 1;
        AppendPod(bytes, h);
        const int32_t firstBlock = int32_t(sizeof h + 4 * sizeof(TSK_ENTRY));
        const uint32_t slot = TskHashCode("600000_1") % 4;
        for (uint32_t k = 0; k < 4; ++k) {
            TSK_ENTRY e = FreeBlockFileEntry();
            if (k == slot) {
                e.market = kMarketShangHai;
                std::strcpy(e.code, "600000_1");
                e.firstBlock = firstBlock;
                e.recordCount = c.count;
            }
            AppendPod(bytes, e);
        }
        TSK_BLOCK b;
        std::memcpy(b.tag, "BLCK", 4);
        b.inUse = 1;
        b.dataOffset = firstBlock + int32_t(sizeof b);
        b.used = c.used;
        b.next = -1;
        b.reserved = 0;
        AppendPod(bytes, b);
        const int whole = std::min(c.used, c.perBlock);
        if (c.recordSize == 142) {
            for (int i = 0; i < std::min(whole, 64); ++i) AppendPod(bytes, Quote("600000_1", t0 + i * 30, float(100 + i)));
        }
        WriteBytes(path, bytes);
        const int64_t blockEnd = int64_t(firstBlock) + int64_t(sizeof b) + int64_t(c.perBlock) * c.recordSize;
        std::filesystem::resize_file(path, uintmax_t(std::max(c.length, blockEnd)));
        const std::string before = HeadBytes(path, 4096);

        s.stock.GetReport().SetSize(3);
        std::vector<std::string> lines;
        void* previousContext = nullptr;
        LogSink previous = SetLogSink(&TakeLine, &lines, &previousContext);
        EXPECT_EQ(s.stock.PrepareData(dataReport, 0, true), c.loaded) << c.what;
        SetLogSink(previous, previousContext);
        if (*c.said)
            EXPECT_EQ(lines, std::vector<std::string>{"CSelfDB::LoadReport: " + path + ": " + c.said}) << c.what;
        else
            EXPECT_TRUE(lines.empty()) << c.what;
        EXPECT_EQ(s.stock.GetReport().GetSize(), c.loaded) << c.what;
        if (c.refused) {
            EXPECT_EQ(HeadBytes(path, 4096), before) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Code-state map

TEST(CodeState, KeysFileRoundTripAndStaleness) {
    TempRoot root;
    const std::string path = root.Path("hqdata\\codestate.dat");
    CodeStateMap map;
    map.SetCodeState("600000_1", dataFileDay, 100);
    map.SetCodeState("600000_1", dataFileMinute, 200);
    map.SetCodeState("600000_1", dataFileShortTicks, 300);
    map.SetCodeState("600000_1", dataFileBaseText, 400);
    map.SetCodeState("600000_1", dataFileSignal, 401);  // a kind that is not recorded shares "_2"
    EXPECT_EQ(map.SaveToFile(path.c_str()), 1);
    EXPECT_EQ(ReadBytes(path), "600000_1_0;200\n600000_1_1;100\n600000_1_2;401\n600000_1_3;300\n");
    EXPECT_EQ(map.SaveToFile(root.Path("no such folder\\codestate.dat").c_str()), 0);  // a failed save says so

    WriteBytes(path, ReadBytes(path) + "600000_1_1;999\r\nno-separator\n;5\n" + std::string(300, 'k') + ";7\n");
    CodeStateMap loaded;
    EXPECT_EQ(loaded.LoadCodeStateFile(path.c_str()), 1);
    int32_t t = 0;
    EXPECT_TRUE(loaded.GetCodeState("600000_1", dataFileDay, &t));
    EXPECT_EQ(t, 100);  // the first entry of a key wins
    // Four keys, the line without a separator, and the long line as one entry (an empty key and
    // the repeated key add nothing).
    EXPECT_EQ(loaded.GetCount(), 6u);
    EXPECT_EQ(CodeStateMap().LoadCodeStateFile(root.Path("hqdata\\none.dat").c_str()), 1);

    const int32_t S = 1000000;
    struct Case {
        DataFileKind kind;
        bool flag;
        int64_t stored;  // -1: no entry
        bool stale;
    } cases[] = {
        {dataFileDay, false, -1, true},       {dataFileDay, false, S - 1, true},
        {dataFileDay, true, S, false},        {dataFileBaseText, true, S, false},
        {dataFileMinute, true, S, true},      {dataFileMinute, true, S + 28799, true},
        {dataFileMinute, true, S + 28800, false}, {dataFileMinute, false, S, false},
        {dataFileMinute, false, S - 1, true}, {dataFileShortTicks, true, S, true},
        {dataFileShortTicks, false, S + 1, false},
        // Stamped more than a day ahead of the service's time (a heartbeat that ran ahead): fetched again.
        {dataFileDay, false, S + 86400, false},       {dataFileDay, false, S + 86401, true},
        {dataFileMinute, true, S + 86401, true},      {dataFileBaseText, false, 2100000000, true},
    };
    for (const Case& c : cases) {
        CodeStateMap m;
        if (c.stored >= 0) m.SetCodeState("X", c.kind, int32_t(c.stored));
        EXPECT_EQ(m.NeedsUpdate("X", c.kind, S, c.flag), c.stale) << c.kind << " " << c.flag << " " << c.stored;
    }

    // The process-wide map lives in hqdata\codestate.dat under the program folder.
    SetProgramFolder(root.Folder().c_str());
    WriteBytes(path, "A_1;5\n");
    ASSERT_NE(GetCodeStateMap(), nullptr);
    EXPECT_TRUE(GetCodeStateMap()->GetCodeState("A", dataFileDay, &t));
    SetCodeState("B", dataFileMinute, 6);
    SaveAndFreeCodeStateMap();
    EXPECT_EQ(ReadBytes(path), "A_1;5\nB_0;6\n");
    SetProgramFolder(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Stock container and domain files

TEST(Container, CursorStepsAndDisplayOrder) {
    CStockContainer c;
    for (const char* code : {"600000_1", "600001_1", "600002_1"}) {
        CStockInfo s;
        s.SetStockCode(kMarketShangHai, code);
        c.Add(s);
    }
    CStockInfo out;
    for (int expected : {0, 1, 2}) {
        EXPECT_EQ(c.GetNextStock(&out), 1);
        EXPECT_EQ(c.GetCurrentIndex(), expected);
    }
    EXPECT_EQ(c.GetNextStock(&out), 0);
    EXPECT_EQ(c.GetCurrentIndex(), -1);
    EXPECT_EQ(c.GetPrevStock(&out), 1);
    EXPECT_EQ(c.GetCurrentIndex(), 2);

    c.SetCurrentStockIndex(1);
    std::vector<CStockInfo> next;
    EXPECT_EQ(c.GetNextStocks(next, 4), 1);
    ASSERT_EQ(next.size(), 4u);
    EXPECT_STREQ(next[0].GetStockCode(), "600002_1");
    EXPECT_STREQ(next[1].GetStockCode(), "600000_1");
    EXPECT_STREQ(next[3].GetStockCode(), "600002_1");

    c.SetDisplayOrder({2, 0, 1});
    c.SetCurrentStockIndex(0);
    EXPECT_EQ(c.GetNextStock(&out), 1);
    EXPECT_EQ(c.GetCurrentIndex(), 1);
    EXPECT_EQ(c.GetNextStock(&out), 0);

    EXPECT_EQ(c.SetCurrentStock("000002_0"), 0);
    EXPECT_EQ(c.GetCurrentStock(&out), 1);
    EXPECT_STREQ(out.GetStockCode(), "000002_0");
    EXPECT_EQ(out.GetMarket(), kMarketShenZhen);

    // After a failed step the current code names the stock the cursor was on, never a code set
    // before the cursor moved.
    c.SetDisplayOrder({});
    struct Step {
        int from;
        bool next;
        const char* code;
    } steps[] = {{2, true, "600002_1"}, {0, false, "600000_1"}};
    for (const Step& st : steps) {
        EXPECT_EQ(c.SetCurrentStock("000002_0"), 0);
        EXPECT_EQ(c.SetCurrentStockIndex(st.from), 1);
        EXPECT_EQ(st.next ? c.GetNextStock(&out) : c.GetPrevStock(&out), 0);
        EXPECT_EQ(c.GetCurrentIndex(), -1);
        EXPECT_EQ(c.GetCurrentStock(&out), 1);
        EXPECT_STREQ(out.GetStockCode(), st.code);
        EXPECT_EQ(out.GetMarket(), kMarketShangHai);
    }
    // A list loaded anew under the cursor: the failed step names the stock now under it.
    EXPECT_EQ(c.SetCurrentStockIndex(2), 1);
    c.Clear();
    for (const char* code : {"000001_0", "000002_0", "000003_0"}) {
        CStockInfo s;
        s.SetStockCode(kMarketShenZhen, code);
        c.Add(s);
    }
    EXPECT_EQ(c.GetNextStock(&out), 0);
    EXPECT_EQ(c.GetCurrentStock(&out), 1);
    EXPECT_STREQ(out.GetStockCode(), "000003_0");
}

TEST(Container, AggregatesArePlainAndShareWeighted) {
    CStockContainer c;
    const float prices[2] = {10, 20};
    const float shares[2] = {1, 3};
    for (int i = 0; i < 3; ++i) {
        CStockInfo s;
        s.SetStockCode(kMarketShangHai, i == 2 ? "600009_1" : i ? "600001_1" : "600000_1");
        s.SetType(i == 2 ? 19 : 17);  // the bond is skipped
        s.m_fClose = i == 2 ? 1000 : prices[i];
        s.m_fBase[baseTotalShares - 1] = i == 2 ? 5 : shares[i];
        s.m_fBeta = i == 1 ? float(kNotComputed) : 1.5f;
        KDATA bar;
        std::memset(&bar, 0, sizeof bar);
        bar.date = 20261210;
        bar.close = s.m_fClose;
        s.m_kdata.Add(bar);
        c.Add(s);
    }
    c.ComputeAggregates();
    EXPECT_FLOAT_EQ(c.GetAverage().m_fClose, 15);
    EXPECT_FLOAT_EQ(c.GetWeightedAverage().m_fClose, 17.5f);
    EXPECT_FLOAT_EQ(c.GetAverage().m_fBeta, 1.5f);
    ASSERT_EQ(c.GetAverage().m_kdata.GetSize(), 1);
    EXPECT_FLOAT_EQ(c.GetAverage().m_kdata[0].close, 15);
    EXPECT_FLOAT_EQ(c.GetWeightedAverage().m_kdata[0].close, 17.5f);
    EXPECT_STREQ(c.GetAverage().GetStockCode(), "AVR");

    // Stocks without shares leave the weighted figures at 0, never NaN.
    CStockContainer z;
    for (int i = 0; i < 2; ++i) {
        CStockInfo s;
        s.SetStockCode(kMarketShangHai, i ? "600001_1" : "600000_1");
        s.m_fClose = 10;
        z.Add(s);
    }
    z.ComputeAggregates();
    EXPECT_EQ(z.GetWeightedAverage().m_fClose, 0);
}

TEST(Domains, DomainFileParsing) {
    TempRoot root;
    const std::string path = root.Path("history.dat");
    CDomainContainer d;
    WriteBytes(path, "  板块A \r\n600000_1\n600000_1\n\n板块A\r\n000001_0");
    EXPECT_EQ(d.LoadText(path.c_str()), 1);
    ASSERT_EQ(d.GetSize(), 2);
    EXPECT_EQ(d[0].m_strName, "板块A");
    EXPECT_EQ(d[0].GetSize(), 1);
    EXPECT_EQ(d[1].GetAt(0), "000001_0");
    WriteBytes(path, "板块A\n600000_1\n\n板块a\n000001_0\n\n");
    EXPECT_EQ(d.LoadText(path.c_str()), 1);
    EXPECT_EQ(d.GetSize(), 1);  // a name already present is refused
    WriteBytes(path, "");
    EXPECT_EQ(d.LoadText(path.c_str()), 0);
    EXPECT_EQ(d.LoadText(root.Path("missing.dat").c_str()), 0);
    EXPECT_EQ(d.LoadText(""), 0);

    // A long list: duplicates in any letter case are found through the folded set, which
    // follows removals, clearing and copies.
    std::string text = "大盘\n";
    const int kCodes = 40000;
    for (int i = 0; i < kCodes; ++i) text += StringPrintf("A%05d_%d\n", i, i % 2);
    for (int i = 0; i < kCodes; i += 7) text += StringPrintf("a%05d_%d\n", i, i % 2);
    WriteBytes(path, text);
    ASSERT_EQ(d.LoadText(path.c_str()), 1);
    ASSERT_EQ(d.GetSize(), 1);
    CDomain big = d[0];
    ASSERT_EQ(big.GetSize(), kCodes);
    EXPECT_EQ(big[kCodes - 1], StringPrintf("A%05d_%d", kCodes - 1, (kCodes - 1) % 2));
    CDomain copy = big;
    struct Op {
        const char* what;
        std::function<int(CDomain&)> run;
        int result, size;
    } ops[] = {
        {"add again, other case", [](CDomain& x) { return x.AddStock("a00005_1"); }, 0, kCodes},
        {"add a new code", [](CDomain& x) { return x.AddStock("B00001_1"); }, 1, kCodes + 1},
        {"remove in other case", [](CDomain& x) { return x.RemoveStock("a00005_1"); }, 1, kCodes},
        {"removed code is gone", [](CDomain& x) { return int(x.HasStock("A00005_1")); }, 0, kCodes},
        {"and can come back", [](CDomain& x) { return x.AddStock("A00005_1"); }, 1, kCodes + 1},
        {"remove by index", [](CDomain& x) { return int(x.RemoveAt(0)); }, 1, kCodes},
        {"its code can come back", [](CDomain& x) { return x.AddStock("a00000_0"); }, 1, kCodes + 1},
        {"index outside", [](CDomain& x) { return int(x.RemoveAt(kCodes + 1)); }, 0, kCodes + 1},
        {"remove a missing code", [](CDomain& x) { return x.RemoveStock("C00001_1"); }, 0, kCodes + 1},
        {"empty code", [](CDomain& x) { return x.AddStock(""); }, 0, kCodes + 1},
        {"clear", [](CDomain& x) { return x.RemoveAll(), 1; }, 1, 0},
        {"a cleared code is new", [](CDomain& x) { return x.AddStock("A00005_1"); }, 1, 1},
    };
    for (const Op& op : ops) {
        EXPECT_EQ(op.run(big), op.result) << op.what;
        EXPECT_EQ(big.GetSize(), op.size) << op.what;
    }
    // The copy kept its own codes and set.
    EXPECT_EQ(copy.GetSize(), kCodes);
    EXPECT_EQ(copy.AddStock("a00005_1"), 0);
    EXPECT_EQ(copy.AddStock("B00001_1"), 1);
    copy = big;
    EXPECT_EQ(copy.AddStock("A00006_0"), 1);
    EXPECT_EQ(copy.AddStock("a00005_1"), 0);
    // GBK names: a trail byte that looks like a letter is not folded.
    EXPECT_EQ(big.AddStock("\x81\x41"), 1);
    EXPECT_EQ(big.AddStock("\x81\x61"), 1);
    EXPECT_EQ(big.AddStock("\x81\x41"), 0);

    CDomainContainer& groups = GetGroupContainer();
    ASSERT_EQ(groups.GetSize(), 1);
    EXPECT_EQ(groups[0].m_strName, "自选股");
    groups.RemoveAll();
    EXPECT_EQ(GetGroupContainer().GetSize(), 1);
}

// ---------------------------------------------------------------------------------------------
// Stock holder and facade

namespace {
// A store that counts the loads it is asked for.
class CountingStore : public IStStore {
public:
    CountingStore() { m_bIsOK = 1; }
    int loads[32] = {0};
    int GetDBType() override { return 2; }
    const char* GetDBTypeName() override { return "count"; }
    int LoadCodeTable(CStockContainer&) override { return 0; }
    int StoreCodeTable(CStockContainer&) override { return 0; }
    int LoadBaseText(CStock*) override { return ++loads[dataBaseText], 0; }
    int LoadKData(CStock* s, int period) override {
        ++loads[dataK];
        CKData& k = s->GetKData(period);
        k.SetSize(0);
        k.SetKType(period);
        KDATA bar;
        std::memset(&bar, 0, sizeof bar);
        for (int i = 0; i < 100; ++i) {
            bar.date = 20200101 + DWORD(i);
            bar.open = bar.high = bar.low = bar.close = 10;
            k.Add(bar);
        }
        return k.GetSize();
    }
    int LoadReport(CStock* s) override { return ++loads[dataReport], s->GetReport().GetSize(); }
    int LoadMinute(CStock*) override { return ++loads[dataMinute], 0; }
    int LoadOutline(CStock*) override { return ++loads[dataOutline], 0; }
    int LoadSignal(CStock*) override { return ++loads[dataSignal], 0; }
    int LoadFenbiL(CStock*) override { return ++loads[dataFenbiL], 0; }
    int LoadFenbiS(CStock*) override { return ++loads[dataFenbiS], 0; }
    int GetFileName(std::string&, int, const CStockInfo*, int) override { return 0; }
    int StoreMinute(const char*, const void*, int) override { return -1; }
    int StoreDay(const char*, const void*, int) override { return -1; }
    int StoreSignal(const char*, const void*, int) override { return -1; }
    int StoreFenbi(const char*, const void*, int) override { return -1; }
    int LoadKDataEx(CStock* s) override { return ++loads[20], s->GetKDataDay().GetSize(); }
    int StoreFile(const char*, const void*, int) override { return -5; }
};
}  // namespace

TEST(Stock, PrepareDataCachesAndTheFacadeGuards) {
    CStDatabase db;
    auto owned = std::make_unique<CountingStore>();
    CountingStore* store = owned.get();
    db.SetStore(std::move(owned));
    CStock s;
    s.SetStockCode(kMarketShangHai, "600000_1");
    s.SetDatabase(&db);
    EXPECT_EQ(s.PrepareData(dataK, ktypeDay, false), 100);
    EXPECT_EQ(store->loads[dataK], 1);
    EXPECT_EQ(store->loads[20], 1);  // today's bar after every K load of the day series
    EXPECT_EQ(s.PrepareData(dataK, ktypeDay, false), 100);
    EXPECT_EQ(store->loads[dataK], 1);
    EXPECT_EQ(s.PrepareData(dataK, ktypeDay, true), 100);
    EXPECT_EQ(store->loads[20], 2);
    EXPECT_EQ(s.PrepareData(dataK, 8, true), 0);

    // The week series is kept while 20 x 5 bars cover the day series, rebuilt when fewer.
    CKData& week = s.GetKDataWeek();
    KDATA bar = s.GetKDataDay()[99];
    for (int n : {20, 19}) {
        week.SetSize(0);
        for (int i = 0; i < n; ++i) {
            bar.date = 20200410 - DWORD(n - 1 - i);
            week.Add(bar);
        }
        week[n - 1].date = s.GetKDataDay()[99].date;
        int got = s.ExtractKData(ktypeWeek, false);
        if (n == 20) EXPECT_EQ(got, 20);
        else EXPECT_NE(got, 19);
    }

    REPORT q;
    std::memset(&q, 0, sizeof q);
    s.GetReport().Add(q);
    EXPECT_EQ(s.PrepareData(dataReport, 0, false), 1);
    EXPECT_EQ(store->loads[dataReport], 0);
    EXPECT_EQ(s.PrepareData(dataReport, 0, true), 1);
    EXPECT_EQ(store->loads[dataReport], 1);

    EXPECT_TRUE(s.AllocBaseText(2097152));
    EXPECT_FALSE(s.AllocBaseText(2097153));
    EXPECT_EQ(&s.GetKData(0), &s.GetKDataDay());
    EXPECT_EQ(&s.GetKData(9), &s.GetKDataDay());
    EXPECT_STREQ(s.GetPlainCode(), "600000");

    // The facade: negative store results become 0, and a null stock is never passed on.
    EXPECT_EQ(db.StoreFile("x", "a", 1), 0);
    for (auto load : {&CStDatabase::LoadMinute, &CStDatabase::LoadReport, &CStDatabase::LoadSignal,
                      &CStDatabase::LoadBaseText, &CStDatabase::LoadKDataEx})
        EXPECT_EQ((db.*load)(nullptr), 0);
    EXPECT_EQ(db.LoadKData(nullptr, 5), 0);
    CStDatabase empty;
    EXPECT_EQ(empty.LoadKData(&s, 5), 0);
    char temp[300] = "x";
    EXPECT_EQ(empty.GetTempPath(temp, sizeof temp), 0);
    EXPECT_STREQ(temp, "");
}

TEST(Stock, PrepareStockDataBuildsWeekFromTheDaySeriesWhenAdjusted) {
    TempRoot root;
    WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), DayFile(60));
    // A week file that must not be read in an adjusted mode: twelve bars up to the last day.
    std::string wek;
    const int32_t t0 = CTimeStamp(2020, 1, 1, 0, 0, 0).GetTime();
    for (int i = 0; i < 12; ++i) AppendPod(wek, DayRecord(t0 + (59 - 7 * (11 - i)) * 86400, 500));
    WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.wek"), wek);
    CStock s;
    s.SetStockCode(kMarketShangHai, "600000_1");
    EXPECT_EQ(PrepareStockData(&root.Db(), &s, ktypeWeek, exrightForward, priceClose, false, true), 1);
    const CKData& week = s.GetKDataWeek();
    ASSERT_GT(week.GetSize(), 2);
    for (int i = 0; i < week.GetSize(); ++i) EXPECT_LT(week[i].close, 100);
    // Back in plain mode the week file is read afresh.
    PrepareStockData(&root.Db(), &s, ktypeWeek, exrightNone, priceClose, false, false);
    EXPECT_EQ(s.GetKDataWeek().GetSize(), 12);
    EXPECT_FLOAT_EQ(s.GetKDataWeek()[0].close, 500);
}

// The 15-, 30- and 60-minute charts come from the minute file through the five-minute bars, for
// a share opened on them first, and follow a newer minute file on a reload.
TEST(Stock, MinutePeriodsAreBuiltFromTheMinuteFile) {
    TempRoot root;
    const std::string min = root.Path("hqdata\\sz\\min\\000001_0.min");
    const int32_t header = CTimeStamp(2026, 12, 10, 15, 0, 0).GetTime();
    WriteBytes(min, MinuteFile(header, 10));
    for (int ktype : {ktypeMin15, ktypeMin30, ktypeMin60}) {
        CStock s;
        s.SetStockCode(kMarketShenZhen, "000001_0");
        PrepareStockData(&root.Db(), &s, ktype, exrightNone, priceClose, false, false);
        const int expected = ktype == ktypeMin15 ? 16 : ktype == ktypeMin30 ? 8 : 4;  // four hours of trading
        EXPECT_EQ(s.GetKData(ktype).GetSize(), expected) << ktype;
    }
    CStock s;
    s.SetStockCode(kMarketShenZhen, "000001_0");
    PrepareStockData(&root.Db(), &s, ktypeMin5, exrightNone, priceClose, false, true);
    PrepareStockData(&root.Db(), &s, ktypeMin15, exrightNone, priceClose, false, true);
    WriteBytes(min, MinuteFile(header, 20));  // the same minutes, other prices
    PrepareStockData(&root.Db(), &s, ktypeMin15, exrightNone, priceClose, false, true);
    const CKData& k15 = s.GetKData(ktypeMin15);
    ASSERT_GT(k15.GetSize(), 0);
    EXPECT_GE(k15[k15.GetSize() - 1].close, 20.f) << "the reload kept the older minutes' bars";
}

// A share shown on the five-minute chart adjusted and then on a 15-, 30- or 60-minute chart: the
// longer bars are built from the plain minutes, so plain mode shows the prices traded and an
// adjusted mode scales each gap once.
TEST(Stock, MinutePeriodsAreBuiltFromThePlainFiveMinuteBars) {
    TempRoot root;
    // Two days of 12 five-minute bars; the second day opens 20 % down (an ex-rights gap).
    std::vector<KDATA> bars;
    for (int day = 0; day < 2; ++day) {
        for (int i = 0; i < 12; ++i) {
            KDATA b;
            std::memset(&b, 0, sizeof b);
            const int minute = 9 * 60 + 35 + 5 * i;
            b.date = DWORD(2026 - 1990) * 100000000u + 12u * 1000000u + DWORD(10 + day) * 10000u +
                     DWORD(minute / 60 * 100 + minute % 60);
            b.open = b.high = b.low = b.close = day == 0 ? 10.f : 8.f;
            b.volume = 100;
            b.amount = 1000;
            bars.push_back(b);
        }
    }
    for (int ktype : {ktypeMin15, ktypeMin30, ktypeMin60}) {
        for (int mode : {exrightForward, exrightBackward}) {
            CStock s;
            s.SetStockCode(kMarketShenZhen, "000001_0");
            s.SetDatabase(&root.Db());
            CKData& min5 = s.GetKData(ktypeMin5);
            min5.SetKType(ktypeMin5);
            for (const KDATA& b : bars) min5.Add(b);
            PrepareStockData(&root.Db(), &s, ktypeMin5, mode, priceClose, false, false);
            ASSERT_EQ(s.GetKData(ktypeMin5).GetExrightMode(), mode);
            PrepareStockData(&root.Db(), &s, ktype, mode, priceClose, false, false);
            const CKData& adjusted = s.GetKData(ktype);
            ASSERT_GT(adjusted.GetSize(), 1) << ktype;
            const float level = mode == exrightForward ? 10.f : 8.f;
            for (int i = 0; i < adjusted.GetSize(); ++i)
                EXPECT_NEAR(adjusted[i].close, level, 1e-4) << ktype << " mode " << mode << " bar " << i;
            PrepareStockData(&root.Db(), &s, ktype, exrightNone, priceClose, false, false);
            const CKData& plain = s.GetKData(ktype);
            ASSERT_GT(plain.GetSize(), 1) << ktype;
            EXPECT_EQ(plain[0].close, 10.f) << ktype << " after mode " << mode;
            EXPECT_EQ(plain[plain.GetSize() - 1].close, 8.f) << ktype << " after mode " << mode;
        }
    }
}

// Past the minute stamp's last year (2032) a day's minutes give no five-minute bars, never 241
// undated ones.
TEST(Stock, MinutesPastTheStampsLastYearGiveNoBars) {
    SetStoreClock([] { return CTimeStamp(2033, 3, 10, 16, 0, 0).GetTime(); });
    TempRoot root;
    const int32_t thursday = CTimeStamp(2033, 3, 10, 15, 0, 0).GetTime();
    WriteBytes(root.Path("hqdata\\sz\\min\\000001_0.min"), MinuteFile(thursday, 10));
    CStock s;
    s.SetStockCode(kMarketShenZhen, "000001_0");
    s.SetDatabase(&root.Db());
    EXPECT_EQ(root.Db().LoadMinute(&s), 241);
    EXPECT_EQ(root.Db().LoadKData(&s, ktypeMin5), 0);
    SetStoreClock(nullptr);
}

TEST(Helpers, PathFolderAndWeekdays) {
    EXPECT_EQ(GetPathFolder("C:\\a\\b.txt"), "C:\\a\\");
    EXPECT_EQ(GetPathFolder("a/b/c"), "a/b/");
    EXPECT_EQ(GetPathFolder("name"), "name\\");
    EXPECT_EQ(GetPathFolder(""), "");
    const int32_t thursday = CTimeStamp(2026, 12, 10, 0, 30, 0).GetTime();  // 16:30 UTC on Wednesday
    EXPECT_EQ(GetWeekday(thursday), 5);
    EXPECT_EQ(AppendWeekdayName(thursday, "%d日", 10), "10日星期四");
    EXPECT_EQ(AppendWeekdayName(thursday, ""), "");
}
