// Allocations refused one at a time: every contained failure of a call (the call answers its
// failure instead of letting std::bad_alloc out) leaves a line in the log, and the call's object
// stays whole. This program replaces operator new, so it holds nothing but these sweeps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/fsutil.h"
#include "base/log.h"
#include "skin/listmodel.h"
#include "store/database.h"
#include "store/records.h"
#include "store/store_files.h"
#include "captured_log.h"

namespace {
// Counts down the allocations of the armed thread; the one that reaches zero is refused.
std::atomic<long> g_countdown{0};
thread_local bool t_armed = false;

void* Allocate(std::size_t n) {
    if (t_armed && g_countdown.load() > 0 && --g_countdown == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using velmora_test::CapturedLog;

// Runs call() once for each allocation it makes, refusing that one: a call that answers failure
// (false) must have logged a line, some line must name where, and check() (the object's state
// after it) must hold. A bad_alloc that leaves the call is allowed (the README's rule). Ends at the first run
// whose allocations all succeed, which must answer true.
template <class Call, class Check>
void RefuseEachAllocation(const char* where, Call call, Check check) {
    bool named = false;  // some refusal was logged by where itself
    for (long k = 1;; ++k) {
        SCOPED_TRACE(testing::Message() << where << ", allocation " << k << " refused");
        CapturedLog log;
        bool ok = false, escaped = false;
        g_countdown = k;
        t_armed = true;
        try {
            ok = call();
        } catch (const std::bad_alloc&) {
            escaped = true;
        }
        t_armed = false;
        const bool refused = g_countdown.exchange(0) == 0;
        if (!refused) {
            EXPECT_TRUE(ok) << "every allocation succeeded";
            EXPECT_TRUE(named) << "no line named " << where;
            return;
        }
        if (!ok && !escaped) {
            EXPECT_FALSE(log.Lines().empty()) << "a contained failure without a line in the log";
        }
        for (const std::string& line : log.Lines()) named = named || line.find(where) != std::string::npos;
        check();
        if (k > 100000) FAIL() << "no end";
    }
}

TEST(RefusedAllocation, ReadWholeFileLogsAndGivesNothing) {
    store_test::TempRoot root;
    const std::string path = root.Path("whole.bin");
    store_test::WriteBytes(path, std::string(300, 'x'));
    std::string out = "old";
    RefuseEachAllocation(
        "ReadWholeFile", [&] { return velmora::ReadWholeFile(path.c_str(), out, 1000); },
        [&] { EXPECT_TRUE(out.empty() || out == std::string(300, 'x')); });
    EXPECT_EQ(out, std::string(300, 'x'));
}

TEST(RefusedAllocation, StoreLoadsLogAndLeaveAnEmptySeries) {
    store_test::TempRoot root;
    CStock stock;
    stock.SetStockCode(kMarketShangHai, "600000_1");
    stock.SetDatabase(&root.Db());
    store_test::WriteBytes(root.Path("hqdata\\sh\\day\\SH600000_1.day"), store_test::DayFile(40));
    std::string sgn;
    for (DWORD k = 0; k < 40; ++k) store_test::AppendPod(sgn, SIGNAL_RECORD{20200101u + k, k % 2 + 1});
    store_test::WriteBytes(root.Path("hqdata\\sh\\signal\\600000_1.sgn"), sgn);

    RefuseEachAllocation(
        "CSelfDB::LoadKDataFile", [&] { return root.Db().LoadKData(&stock, 5) == 40; },
        [&] { EXPECT_TRUE(stock.GetKDataDay().GetSize() == 0 || stock.GetKDataDay().GetSize() == 40); });
    RefuseEachAllocation(
        "CSelfDB::LoadSignal", [&] { return root.Db().LoadSignal(&stock) == 40; },
        [&] { EXPECT_TRUE(stock.GetSignal().GetCount() == 0 || stock.GetSignal().GetCount() == 40); });
}

TEST(RefusedAllocation, ListModelLogsAndKeepsItsRows) {
    CSkinListModel m;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(m.AddColumn("c" + std::to_string(c), 80), c);
    for (int r = 0; r < 20; ++r) {
        ASSERT_EQ(m.AddItem("row " + std::to_string(r)), r);
        m.SetItemText(r, 1, std::to_string((r * 7) % 20));
    }
    const std::string text = "longer than any short string buffer";
    RefuseEachAllocation(
        "CSkinListModel::AddItem", [&] { return m.AddItem(text) == 20; },
        [&] { EXPECT_EQ(m.GetItemCount(), 20); });
    RefuseEachAllocation(
        "CSkinListModel::InsertColumn", [&] { return m.AddColumn(text, 40) == 3; },
        [&] { EXPECT_EQ(m.GetColumnCount(), 3); });
    RefuseEachAllocation(
        "CSkinListModel::SortColumn", [&] { return m.SortColumn(1, 1); },
        [&] { EXPECT_EQ(m.GetItemCount(), 21); });
}

}  // namespace
