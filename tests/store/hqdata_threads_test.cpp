#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "base/fsutil.h"
#include "base/log.h"
#include "base/text.h"
#include "net/download.h"
#include "net/services.h"
#include "store/codestate.h"
#include "store/groups.h"
#include "store_files.h"
#include "../net/test_servers.h"
#include "wait.h"

using namespace store_test;

namespace {

std::string DayVersion(int n, float close) {
    std::string out;
    int32_t t0 = CTimeStamp(2020, 1, 1, 0, 0, 0).GetTime();
    for (int i = 0; i < n; ++i) AppendPod(out, DayRecord(t0 + i * 86400, close));
    return out;
}

}  // namespace

// A writer replaces the day and minute files while readers load them: every load sees one
// whole version, never a mixture or a partial file.
TEST(StoreThreads, ReadersNeverSeeAPartialFile) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string dayPath = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    const std::string minPath = root.Path("hqdata\\sh\\min\\600000_1.min");
    const int32_t header = CTimeStamp(2026, 12, 10, 15, 0, 0).GetTime();
    // Two versions of one history (a reply older than the stored file would be refused).
    const std::string days[2] = {DayVersion(200, 1), DayVersion(200, 2)};
    const std::string mins[2] = {MinuteFile(header, 10), MinuteFile(header, 20)};
    ASSERT_EQ(db.StoreDay(dayPath.c_str(), days[0].data(), int(days[0].size())), int(days[0].size()));
    ASSERT_EQ(db.StoreMinute(minPath.c_str(), mins[0].data(), int(mins[0].size())), 8314);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, loads{0};
    std::thread writer([&] {
        for (int i = 0; i < 150; ++i) {
            const std::string& d = days[i % 2];
            const std::string& m = mins[i % 2];
            if (db.StoreDay(dayPath.c_str(), d.data(), int(d.size())) != int(d.size())) ++failures;
            if (db.StoreMinute(minPath.c_str(), m.data(), int(m.size())) != 8314) ++failures;
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            CStock s;
            s.SetStockCode(kMarketShangHai, "600000_1");
            s.SetDatabase(&db);
            while (!done.load()) {
                int n = db.LoadKData(&s, ktypeDay);
                const CKData& k = s.GetKDataDay();
                const float close = k.GetSize() > 0 ? k[0].close : 0;
                if (n != 200 || (close != 1.0f && close != 2.0f)) ++failures;
                for (int i = 0; i < k.GetSize(); ++i)
                    if (k[i].close != close) {
                        ++failures;
                        break;
                    }
                int m = db.LoadMinute(&s);
                if (m != 241 || s.GetReport().GetSize() != 1) ++failures;
                else {
                    const float base = s.GetReport()[0].open;
                    if (base != 10 && base != 20) ++failures;
                    for (int i = 0; i < m; ++i)
                        if (s.GetMinute()[i].price != base + float(i) / 100) {
                            ++failures;
                            break;
                        }
                }
                ++loads;
            }
        });
    writer.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(loads.load(), 0);
}

// A download reads the stored file, joins the reply to it, and writes and flushes the result before
// it takes the lock the kind's readers take: a view loading its share waits for the rename alone.
// Here a reader holds the lock while the writer's whole temporary file (the stored history before
// a reply of the latest bars, then the reply) appears beside the day file; let go, the writer puts
// it in place.
TEST(StoreThreads, AWriterHoldsTheReadersLockForTheRenameAlone) {
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string dayPath = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    const std::string folder = root.Path("hqdata\\sh\\day");
    const std::string stored = DayVersion(1400, 3), reply = DayVersion(1500, 4).substr(1300 * 32);
    ASSERT_EQ(db.StoreDay(dayPath.c_str(), stored.data(), int(stored.size())), int(stored.size()));
    const std::string body = stored.substr(0, 1300 * 32) + reply;
    std::atomic<int> put{-1};
    std::thread writer;
    bool whole = false;
    {
        SingleLock reader(&DataFileLock(dataFileDay));
        writer = std::thread([&] { put = db.StoreDay(dayPath.c_str(), reply.data(), int(reply.size())); });
        whole = velmora_test::WaitUntil([&] {
            std::vector<velmora::FolderEntry> entries;
            velmora::ListFolder(folder.c_str(), entries);
            for (const velmora::FolderEntry& e : entries)
                if (e.name.rfind("SH600000_1.day.", 0) == 0 && e.size == int64_t(body.size())) return true;
            return false;
        });
        EXPECT_EQ(put.load(), -1) << "the rename waits for the reader";
    }
    writer.join();
    EXPECT_TRUE(whole) << "the temporary was not written while a reader held the lock";
    EXPECT_EQ(put.load(), int(reply.size()));
    EXPECT_TRUE(ReadBytes(dayPath) == body);  // not printed: 48 KB
    std::vector<velmora::FolderEntry> entries;
    velmora::ListFolder(folder.c_str(), entries);
    EXPECT_EQ(entries.size(), 1u) << "no temporary left";
}

// Another program holding the stored file (a virus scanner) makes the rename wait; it waits
// without the readers' lock, so a view can load the kind's files meanwhile. Here the reader takes
// the lock while the writer waits, the other program lets go, and the writer's next try stores
// the file. A writer that waited under the lock would have given up before the reader got in.
TEST(StoreThreads, AWriterWaitingForAHeldFileLetsTheReadersIn) {
#ifndef _WIN32
    GTEST_SKIP() << "a file held open stops a rename on Windows only";
#else
    TempRoot root;
    CStDatabase& db = root.Db();
    const std::string dayPath = root.Path("hqdata\\sh\\day\\SH600000_1.day");
    const std::string older = DayVersion(200, 1), newer = DayVersion(200, 2);
    ASSERT_EQ(db.StoreDay(dayPath.c_str(), older.data(), int(older.size())), int(older.size()));
    std::FILE* other = std::fopen(dayPath.c_str(), "rb");  // shares reading and writing, not renaming
    ASSERT_NE(other, nullptr);
    // The writer says when a rename found the file held: it waits from then on.
    static std::atomic<bool> held;
    held = false;
    void* previousContext = nullptr;
    LogSink previous = SetLogSink(
        [](const char* line, void*) {
            if (std::strstr(line, "another program holds the file")) held = true;
        },
        nullptr, &previousContext);
    std::atomic<int> put{-1};
    std::thread writer([&] { put = db.StoreDay(dayPath.c_str(), newer.data(), int(newer.size())); });
    CriticalSection& readers = DataFileLock(dataFileDay);
    const bool in =
        velmora_test::WaitUntil([&] { return held.load() && readers.TryLock(); }, velmora_test::kEventMs, 1);
    std::fclose(other);  // the other program lets go
    if (in) readers.Unlock();
    writer.join();
    SetLogSink(previous, previousContext);
    EXPECT_TRUE(in);
    EXPECT_EQ(put.load(), int(newer.size())) << "the writer gave up while the reader could not get in";
    EXPECT_TRUE(ReadBytes(dayPath) == newer);
    std::vector<velmora::FolderEntry> entries;
    velmora::ListFolder(root.Path("hqdata\\sh\\day").c_str(), entries);
    EXPECT_EQ(entries.size(), 1u) << "no temporary left";
#endif
}

// The code-state map and the sector maps are read while other threads change them.
TEST(StoreThreads, CodeStateMapAcrossThreads) {
    CodeStateMap map;
    const DataFileKind kinds[] = {dataFileDay, dataFileMinute, dataFileBaseText};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) map.SetCodeState(StringPrintf("%06d_1", i % 50).c_str(), kinds[i % 3], i);
    });
    int stale = 0;
    for (int i = 0; i < 2000; ++i)
        stale += map.NeedsUpdate(StringPrintf("%06d_1", i % 50).c_str(), dataFileDay, 1000, true);
    writer.join();
    EXPECT_EQ(map.GetCount(), 150u);
    EXPECT_GE(stale, 0);
}

TEST(StoreThreads, ContainerLookupsWhileStocksAreAdded) {
    CStockContainer c;
    std::thread writer([&] {
        for (int i = 0; i < 500; ++i) {
            CStockInfo s;
            s.SetStockCode(kMarketShangHai, StringPrintf("6%05d_1", i).c_str());
            c.Add(s);
        }
    });
    int found = 0;
    for (int i = 0; i < 500; ++i) {
        DWORD market = 0;
        found += c.LookupMarketAndKind(StringPrintf("6%05d_1", i % 100).c_str(), &market, nullptr);
    }
    writer.join();
    EXPECT_EQ(c.GetSize(), 500);
    EXPECT_GE(found, 0);
}

// The sector list from the fixture service fills hqdata\group and the sector maps.
TEST(SectorDownload, FillsTheGroupTreeFromTheService) {
    velmora_test::FixtureProcess fixture;
    std::string why;
    ASSERT_TRUE(fixture.Start({"--seed", "7", "--now", "2026-12-10 14:00"}, &why)) << why;
    TempRoot root;
    SetProgramFolder(root.Folder().c_str());
    char error[256];
    ASSERT_EQ(InitializeDatabase(error, sizeof error), 1) << error;
    SetSiteRootUrl(fixture.Url("/"));
    SetDataServerHost("127.0.0.1:" + std::to_string(fixture.Port()));

    // The code list arrives the way the shell fetches it: unpacked, then stored.
    const std::string codelist = root.Path("hqdata\\codelist.dat");
    auto store = [](const char*, const char* path, void*, const void* data, int size, int) {
        GetDatabase().StoreDataFile(dataFileCodeList, path, data, size);
    };
    DownloadManager* manager = GetDownloadManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->DownloadNow((GetServerRootUrl() + "hqdatagzip/codelist/codelist.ldt").c_str(), "",
                                     codelist.c_str(), store, nullptr, false, false, true));
    ASSERT_EQ(GetStockContainer().LoadFromDatabase(&GetDatabase(), 0, 10000), 1);
    ASSERT_GT(GetStockContainer().GetSize(), 300);

    struct Sink : CStockGroupDownloadNotif {
        std::vector<std::pair<std::string, int>> calls;
        void OnGroupProgress(std::string text, int percent) override { calls.emplace_back(text, percent); }
    } sink;
    CGroupDownloader* groups = GetGroupDownloader();
    ASSERT_EQ(groups->DownloadGroups(true, &sink), 1);
    ASSERT_GT(sink.calls.size(), 4u);
    EXPECT_EQ(sink.calls[0].first, "GroupInfo");
    EXPECT_EQ(sink.calls[1].second, 0);
    for (const auto& c : sink.calls) EXPECT_LT(c.second, 99);

    std::vector<std::string> categories;
    ListDirectory(CGroupDownloader::GetGroupRoot().c_str(), categories, kListFolders);
    EXPECT_EQ(categories.size(), 3u);
    std::shared_ptr<const CGroupDownloader::GroupList> list;
    std::shared_ptr<const CGroupDownloader::GroupIndex> index;
    groups->GetGroupList(list);
    groups->GetGroupMembers(index);
    ASSERT_EQ(list->size(), 3u);
    const std::string industry = "行业板块";
    ASSERT_TRUE(list->count(industry));
    const auto& members = list->at(industry);
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(index->at(industry).begin()->first, 0);
    // Every member is a known stock with its name, and its sectors are found again.
    CStockInfo info;
    EXPECT_TRUE(GetStockContainer().GetStockInfo(members[0].first.c_str(), &info, nullptr));
    EXPECT_EQ(members[0].second, info.GetStockName());
    std::vector<std::string> names;
    groups->FindGroupsOfStock(members[0].first.c_str(), names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0].compare(0, industry.size() + 1, industry + "-"), 0);

    // A failed list download reports and keeps the tree.
    SetSiteRootUrl("http://127.0.0.1:" + std::to_string(velmora_test::UnusedPort()) + "/");
    Sink failed;
    EXPECT_EQ(groups->Download(&failed), 0);
    ASSERT_EQ(failed.calls.size(), 1u);
    EXPECT_EQ(failed.calls[0], std::make_pair(std::string("Download Error "), -1));
    groups->DownloadGroups(false, nullptr);
    groups->GetGroupList(list);
    EXPECT_EQ(list->size(), 3u);

    // Lists the downloader refuses or takes without fetching; hostile names never leave the tree.
    EXPECT_EQ(groups->SaveGroups("A-B\r\nC-D\r\nE-F"), 0);
    EXPECT_EQ(groups->SaveGroups("A-B\r\n..-x-http://h/g.dat\r\nC-..\\..\\evil-u\r\nD-E-http://h/..\r\nno field"), 0);
    // The fixture's three categories, "A" and "D" (whose file name was refused); nothing outside.
    categories.clear();
    ListDirectory(CGroupDownloader::GetGroupRoot().c_str(), categories, kListFolders);
    EXPECT_EQ(categories.size(), 5u);
    std::vector<std::string> groupsOfA;
    ListDirectory((CGroupDownloader::GetGroupRoot() + velmora::kPathSep + "A").c_str(), groupsOfA, kListBoth);
    EXPECT_EQ(groupsOfA, std::vector<std::string>{"B"});
    std::vector<std::string> top;
    ListDirectory(root.Path("hqdata").c_str(), top, kListFolders);
    EXPECT_EQ(top.size(), 3u);  // sh, sz, group
    EXPECT_FALSE(velmora::FolderExists(root.Path("evil").c_str()));

    FreeGroupDownloader();
    FreeDownloadManager();
    GetStockContainer().Clear();
    GetDatabase().SetStore(nullptr);
    SetProgramFolder(nullptr);
}

// A cancel holds until it is reset: a pass begun after it asks the service nothing (a cancel made
// before the pass started is not lost), and one made during a member file ends that transfer and
// keeps the stored file. The sink is not kept past its pass.
TEST(SectorDownload, ACancelHoldsUntilResetAndEndsTheTransferInFlight) {
    velmora_test::FixtureProcess fixture;
    std::string why;
    ASSERT_TRUE(fixture.Start({"--seed", "7", "--now", "2026-12-10 14:00"}, &why)) << why;
    TempRoot root;
    SetProgramFolder(root.Folder().c_str());
    SetSiteRootUrl(fixture.Url("/"));
    struct Sink : CStockGroupDownloadNotif {
        std::atomic<int> calls{0};
        void OnGroupProgress(std::string, int) override { ++calls; }
    } sink;
    CGroupDownloader groups;
    groups.Cancel();
    EXPECT_EQ(groups.DownloadGroups(true, &sink), 1);  // still reloads what is stored
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(velmora_test::CountLoggedRequests(fixture.Port(), "/data/"), 0);

    // A cancel while the first member file trickles in: that file is not stored, nor any after it.
    groups.ResetCancel();
    velmora_test::FixtureControl(fixture.Port(), "fault?prefix=/data/group/&split=8&slow=300");
    std::thread pass([&] { groups.Download(&sink); });
    EXPECT_TRUE(velmora_test::WaitUntil([&] { return sink.calls >= 2; }));  // the first sector begun
    // Into the file's reply: the fixture has its request and trickles the answer out.
    EXPECT_TRUE(velmora_test::WaitUntil([&] { return velmora_test::CountLoggedRequests(fixture.Port(), "/data/group/") > 0; }));
    groups.Cancel();
    pass.join();
    EXPECT_TRUE(groups.IsCancelled());
    EXPECT_EQ(sink.calls, 2);  // the list, the first sector
    std::vector<std::string> categories;
    ListDirectory(CGroupDownloader::GetGroupRoot().c_str(), categories, kListFolders);
    ASSERT_EQ(categories.size(), 1u);
    std::vector<std::string> groupsOfCategory, files;
    const std::string category = CGroupDownloader::GetGroupRoot() + velmora::kPathSep + categories[0];
    ListDirectory(category.c_str(), groupsOfCategory, kListFolders);
    ASSERT_EQ(groupsOfCategory.size(), 1u);
    ListDirectory((category + velmora::kPathSep + groupsOfCategory[0]).c_str(), files, kListBoth);
    EXPECT_TRUE(files.empty());

    // After the reset a pass runs whole; the sink it had is not called by later calls.
    velmora_test::FixtureControl(fixture.Port(), "clear");
    groups.ResetCancel();
    sink.calls = 0;
    EXPECT_EQ(groups.Download(&sink), 1);
    const int calls = sink.calls;
    EXPECT_GT(calls, 10);
    EXPECT_EQ(groups.SaveGroups("A-B\r\nC-D\r\nE-F\r\nG-H\r\n"), 1);
    EXPECT_EQ(sink.calls, calls);
    SetProgramFolder(nullptr);
}

// The container holds just 600000 (浦发) and 000001 (平安).
static void HoldTwoStocks() {
    GetStockContainer().Clear();
    for (const char* code : {"600000_1", "000001_0"}) {
        CStockInfo s;
        s.SetStockCode(kMarketUnknown, code);
        s.SetStockName(code[0] == '6' ? "浦发" : "平安");
        GetStockContainer().Add(s);
    }
    GetStockContainer().RebuildCodeMap();
}

TEST(SectorDownload, GroupFilesAreBoundedByTheirSize) {
    TempRoot root;
    HoldTwoStocks();
    std::string file;
    AppendPod(file, int16_t(2));
    file += std::string("\x00\x11", 2) + "600000" + std::string("\x00\x21", 2) + "000001";
    const std::string path = root.Path("g.dat");
    WriteBytes(path, file);
    std::vector<CGroupDownloader::Member> members;
    EXPECT_EQ(CGroupDownloader::ReadGroupFile(path.c_str(), members), 1);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0], std::make_pair(std::string("600000_1"), std::string("浦发")));
    EXPECT_EQ(members[1].first, "000001_0");
    // A count beyond the records present, a negative count and a one-byte file.
    for (int16_t count : {int16_t(3000), int16_t(-5)}) {
        std::string bad = file;
        std::memcpy(&bad[0], &count, 2);
        WriteBytes(path, bad);
        members.clear();
        CGroupDownloader::ReadGroupFile(path.c_str(), members);
        EXPECT_EQ(members.size(), count > 0 ? 2u : 0u);
    }
    WriteBytes(path, "x");
    members.clear();
    CGroupDownloader::ReadGroupFile(path.c_str(), members);
    EXPECT_TRUE(members.empty());
    GetStockContainer().Clear();
}

// The sector maps read back from the tree: categories, groups and files in name order, a group
// without member files (a save's leftover temporary aside) left out, a group whose codes are all
// unknown marked where it would start, and a category that adds nothing absent. A damaged member
// file (a count beyond its records) and a damaged file kept aside (".bad") give no members.
TEST(SectorDownload, TheTreeReadsBackInNameOrder) {
    TempRoot root;
    SetProgramFolder(root.Folder().c_str());
    HoldTwoStocks();
    auto members = [](std::initializer_list<const char*> codes) {
        std::string file;
        AppendPod(file, int16_t(codes.size()));
        for (const char* c : codes) file += std::string("\x00", 1) + (c[0] == '6' ? '\x11' : '\x21') + c;
        return file;
    };
    std::string damaged = members({"600000"});
    const int16_t tooMany = 3000;
    std::memcpy(&damaged[0], &tooMany, 2);
    const std::string groupRoot = CGroupDownloader::GetGroupRoot();
    ASSERT_TRUE(velmora::CreateFolder(groupRoot.c_str())) << groupRoot;
    struct Entry {
        const char* folder;  // under the group root; a file name after the last separator
        std::string bytes;   // empty for a folder
    };
    const std::string sep(1, velmora::kPathSep);
    const std::vector<Entry> tree = {
        {"B", ""},
        {"B/g1", ""},
        {"B/g1/m.dat", members({"000001"})},
        {"B/g1/n.dat", damaged},
        {"B/g1/m.dat.bad", members({"600000"})},
        {"B/g1/m.dat.bad2", members({"600000"})},
        {"A", ""},
        {"A/x", ""},
        {"A/x/m.dat.tmp", members({"600000"})},
        {"A/y", ""},
        {"A/y/2.dat", members({"000001"})},
        {"A/y/1.dat", members({"600000", "999999"})},
        {"A/z", ""},
        {"A/z/1.dat", members({"999999"})},
        {"C", ""},
        {"C/empty", ""},
    };
    for (const Entry& e : tree) {
        std::string path = groupRoot + sep + e.folder;
        std::replace(path.begin() + long(groupRoot.size()), path.end(), '/', velmora::kPathSep);
        if (e.bytes.empty()) ASSERT_TRUE(velmora::CreateFolder(path.c_str())) << path;
        else WriteBytes(path, e.bytes);
    }
    CGroupDownloader* groups = GetGroupDownloader();
    ASSERT_EQ(groups->DownloadGroups(false, nullptr), 1);
    std::shared_ptr<const CGroupDownloader::GroupList> list;
    std::shared_ptr<const CGroupDownloader::GroupIndex> index;
    groups->GetGroupList(list);
    groups->GetGroupMembers(index);
    using Member = CGroupDownloader::Member;
    const Member pufa("600000_1", "浦发"), pingan("000001_0", "平安");
    EXPECT_EQ(*list, (CGroupDownloader::GroupList{{"A", {pufa, pingan}}, {"B", {pingan}}}));
    EXPECT_EQ(*index, (CGroupDownloader::GroupIndex{{"A", {{0, "y"}, {2, "z"}}}, {"B", {{0, "g1"}}}}));
    FreeGroupDownloader();
    GetStockContainer().Clear();
    SetProgramFolder(nullptr);
}

// The service's list is the whole set of sectors. After a pass over all of it, a sector it no
// longer names is gone from the tree: one dropped, one renamed (not shown under both names) and
// one whose member file has a new name (its members once, not the old file's beside the new).
// A pass cancelled or a list refused takes nothing away; a damaged file kept aside stays.
TEST(SectorDownload, ASectorTheListNoLongerNamesLeavesTheTree) {
    TempRoot root;
    SetProgramFolder(root.Folder().c_str());
    HoldTwoStocks();
    std::string body;
    AppendPod(body, int16_t(2));
    body += std::string("\x00\x11", 2) + "600000" + std::string("\x00\x21", 2) + "000001";
    auto reply = [](const std::string& bytes) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size());
        return velmora_test::ScriptServer::Script{{head + "\r\nConnection: close\r\n\r\n" + bytes, 0}};
    };
    velmora_test::ScriptServer server;
    ASSERT_TRUE(server.Start({reply(body)}));
    struct Sector {
        const char *category, *group, *file;
    };
    auto listOf = [&](const std::vector<Sector>& sectors) {
        std::string text;
        for (const Sector& s : sectors)
            text += std::string(s.category) + "-" + s.group + "-" + server.Url("/data/group/") + s.file + "\r\n";
        return text;
    };
    // The tree as read back; each group's members once when asked.
    auto treeIs = [&](const CGroupDownloader::GroupIndex& expected, bool once) {
        CGroupDownloader groups;
        groups.DownloadGroups(false, nullptr);
        std::shared_ptr<const CGroupDownloader::GroupList> list;
        std::shared_ptr<const CGroupDownloader::GroupIndex> index;
        groups.GetGroupList(list);
        groups.GetGroupMembers(index);
        EXPECT_EQ(*index, expected);
        for (const auto& category : *list) {
            auto groupsOf = expected.find(category.first);
            if (once && groupsOf != expected.end()) {
                EXPECT_EQ(category.second.size(), 2 * groupsOf->second.size());
            }
        }
    };
    const std::vector<Sector> first = {
        {"行业", "银行", "g000.dat"}, {"行业", "地产", "g001.dat"}, {"地域", "上海", "g002.dat"}, {"概念", "旧题材", "g003.dat"}};
    const std::vector<Sector> next = {
        {"行业", "银行", "g000.dat"}, {"行业", "地产", "g005.dat"}, {"地域", "上海市", "g002.dat"}, {"地域", "北京", "g004.dat"}};
    CGroupDownloader groups;
    ASSERT_EQ(groups.SaveGroups(listOf(first)), 1);
    treeIs({{"行业", {{0, "地产"}, {2, "银行"}}}, {"地域", {{0, "上海"}}}, {"概念", {{0, "旧题材"}}}}, true);
    // A damaged copy kept aside in the group that goes.
    const std::string aside = CGroupDownloader::GetGroupRoot() + velmora::kPathSep + "概念" + velmora::kPathSep +
                              "旧题材" + velmora::kPathSep + "g003.dat.bad";
    WriteBytes(aside, "x");

    // A list refused at its last line has fetched the sectors before it, and takes nothing away.
    EXPECT_EQ(groups.SaveGroups(listOf(next) + "no sector name\r\n"), 0);
    const CGroupDownloader::GroupIndex both = {{"行业", {{0, "地产"}, {4, "银行"}}},
                                               {"地域", {{0, "北京"}, {2, "上海"}, {4, "上海市"}}},
                                               {"概念", {{0, "旧题材"}}}};
    treeIs(both, false);
    // Nor does a list that names no member file, a cancelled pass, or a list with a zero byte (no
    // text: refused whole, not read up to that byte).
    EXPECT_EQ(groups.SaveGroups("行业-银行\r\n行业-地产\r\n地域-上海市\r\n地域-北京\r\n"), 1);
    treeIs(both, false);
    groups.Cancel();
    EXPECT_EQ(groups.SaveGroups(listOf(next)), 1);
    groups.ResetCancel();
    treeIs(both, false);
    velmora_test::ScriptServer zero;
    ASSERT_TRUE(zero.Start({reply(listOf(next) + std::string(1, '\0') + "地域-天津-" + server.Url("/g.dat") + "\r\n"),
                            reply(body)}));
    SetSiteRootUrl(zero.Url("/"));
    EXPECT_EQ(groups.Download(nullptr), 0);
    treeIs(both, false);
    // Nor does a list that does not end on a line end (a reply cut short), or one with a line
    // not taken (a name that would leave the tree): neither tells which sectors are gone.
    const std::string whole = listOf(next);
    EXPECT_EQ(groups.SaveGroups(whole.substr(0, whole.size() - 2)), 1);
    treeIs(both, false);
    EXPECT_EQ(groups.SaveGroups(whole + "地域-..-" + server.Url("/data/group/") + "g009.dat\r\n"), 1);
    treeIs(both, false);

    ASSERT_EQ(groups.SaveGroups(listOf(next)), 1);
    treeIs({{"行业", {{0, "地产"}, {2, "银行"}}}, {"地域", {{0, "北京"}, {2, "上海市"}}}}, true);
    std::string kept;
    EXPECT_TRUE(velmora::ReadWholeFile(aside.c_str(), kept, 16));
    EXPECT_EQ(kept, "x");
    GetStockContainer().Clear();
    SetProgramFolder(nullptr);
}
