// The real client's memory under Wine after a scripted session at the whole market's size: the
// process set up as the client's entry does, the login and the start-up loading, the main frame
// with its skin, refresh thread and search box, the sector download, then 50 shares opened in
// the K-line view and in the intraday view in turn, each waited for until its files came and the
// view showed it. Nothing is timed: the fixture's speed only sets how long the session takes. At
// the end of the session the benchmark takes the process's committed private bytes (PrivateUsage,
// or where Wine leaves it 0 the committed private regions it stands for), its threads, and as raw
// data what the process holds at that moment: the code table with its quotes and the series and
// quotes the views hold (records counted by element size, spare room left out). Figure: raw data
// held / private bytes, goal at least 0.25. Beside it, where the bytes are (stacks, heaps, the
// rest), the floor (the same executable started again to create one window and nothing else),
// and the same process once the session's download workers ended idle.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "charts/graphview.h"
#include "charts/message.h"
#include "charts/realtimeview.h"
#include "client_session.h"
#include "store/container.h"

using velmora_bench::PumpFor;
using velmora_bench::PumpOnce;
using velmora_bench::PumpUntil;

namespace {

const int kShares = 50;
const double kGoal = 0.25;
const DWORD kShareDeadlineMs = 20000;
const char kFloorArg[] = "--floor";

double MB(double bytes) { return bytes / 1048576.0; }

// Committed private memory of this process, as Windows counts its private bytes: PrivateUsage of
// the process's memory counters. Wine 8 leaves PrivateUsage at 0 (it fills only the older
// counters), and then the same quantity is summed from the address space: every committed private
// region, as VirtualQuery reports it.
bool g_privateFromCounters = true;
double CommittedPrivateRegions() {
    double total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (const char* p = nullptr; ::VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) total += double(mbi.RegionSize);
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= p) break;
        p = next;
    }
    return total;
}
PROCESS_MEMORY_COUNTERS_EX Counters() {
    PROCESS_MEMORY_COUNTERS_EX pmc;
    std::memset(&pmc, 0, sizeof pmc);
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    return pmc;
}
double PrivateBytes() {
    const PROCESS_MEMORY_COUNTERS_EX pmc = Counters();
    if (pmc.PrivateUsage) return double(pmc.PrivateUsage);
    g_privateFromCounters = false;
    return CommittedPrivateRegions();
}

int ThreadCount(DWORD pid = ::GetCurrentProcessId()) {
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 te;
    std::memset(&te, 0, sizeof te);
    te.dwSize = sizeof te;
    int n = 0;
    for (BOOL more = ::Thread32First(snap, &te); more; more = ::Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == pid) ++n;
    ::CloseHandle(snap);
    return n;
}

// The stacks of this process's threads: the room reserved (from the TEB's deallocation stack to
// its stack base) and, of it, what is committed.
struct Stacks {
    double reserved = 0, committed = 0;
    int threads = 0;
    std::string each;  // "reserved/deepest used" in KB, a thread at a time
};
// How deep a stack was ever used: pages that were never touched still read as zeros, so the lowest
// byte that is not zero marks the deepest use (read only where the page is readable, no guard).
double DeepestUse(const char* bottom, const char* base) {
    MEMORY_BASIC_INFORMATION mbi;
    for (const char* p = bottom; p < base && ::VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next > base) next = base;
        const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE;
        if (mbi.State == MEM_COMMIT && (mbi.Protect & readable) && !(mbi.Protect & PAGE_GUARD))
            for (const char* q = p; q < next; q += sizeof(DWORD))
                if (*reinterpret_cast<const DWORD*>(q)) return double(base - q);
        if (next <= p) break;
        p = next;
    }
    return 0;
}
// The stack of one of this process's threads, from its TEB: [bottom, base).
bool StackOf(DWORD threadId, const char** bottom, const char** base) {
    struct BasicInfo {
        LONG exitStatus;
        void* teb;
        void* clientId[2];
        ULONG_PTR affinity;
        LONG priority, basePriority;
    };
    typedef LONG(WINAPI * QueryThread)(HANDLE, int, void*, ULONG, ULONG*);
    static const QueryThread query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    HANDLE h = query ? ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId) : nullptr;
    if (!h) return false;
    BasicInfo info = {};
    const bool ok = query(h, 0, &info, sizeof info, nullptr) == 0 && info.teb;
    ::CloseHandle(h);
    if (!ok) return false;
    const char* teb = static_cast<const char*>(info.teb);
    *base = *reinterpret_cast<char* const*>(teb + 4);        // NT_TIB StackBase
    *bottom = *reinterpret_cast<char* const*>(teb + 0xE0C);  // DeallocationStack
    return *bottom && *base > *bottom;
}
Stacks ThreadStacks() {
    Stacks s;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return s;
    THREADENTRY32 te;
    std::memset(&te, 0, sizeof te);
    te.dwSize = sizeof te;
    for (BOOL more = ::Thread32First(snap, &te); more; more = ::Thread32Next(snap, &te)) {
        const char *bottom, *base;
        if (te.th32OwnerProcessID != ::GetCurrentProcessId() || !StackOf(te.th32ThreadID, &bottom, &base)) continue;
        ++s.threads;
        s.reserved += double(base - bottom);
        char one[64];
        std::snprintf(one, sizeof one, "%s%.0f/%.0f", s.each.empty() ? "" : ", ", double(base - bottom) / 1024,
                      DeepestUse(bottom, base) / 1024);
        s.each += one;
        MEMORY_BASIC_INFORMATION mbi;
        for (const char* p = bottom; p < base && ::VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
            const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
            if (mbi.State == MEM_COMMIT) s.committed += double((next < base ? next : base) - p);
            if (next <= p) break;
            p = next;
        }
    }
    ::CloseHandle(snap);
    return s;
}

// What one more idle thread with a download worker's stack costs in private bytes. Each touches
// 100 KB of its stack first: the stack scan must read that depth back (g_scanCheck).
double g_scanCheck = 0;
DWORD WINAPI Idle(void* stop) {
    volatile char deep[100 * 1024];  // so that the stack scan is seen to find a known depth
    for (size_t i = 0; i < sizeof deep; i += 512) deep[i] = 1;
    ::WaitForSingleObject(stop, INFINITE);
    return 0;
}
double BytesPerThread() {
    HANDLE stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const double before = PrivateBytes();
    HANDLE threads[4];
    DWORD ids[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = ::CreateThread(nullptr, CDownloadObject::kWorkerStackSize, Idle, stop,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, &ids[i]);
    ::Sleep(100);
    const double after = PrivateBytes();
    const char *bottom, *base;
    if (StackOf(ids[0], &bottom, &base)) g_scanCheck = DeepestUse(bottom, base);
    ::SetEvent(stop);
    for (HANDLE t : threads) {
        ::WaitForSingleObject(t, INFINITE);
        ::CloseHandle(t);
    }
    ::CloseHandle(stop);
    return (after - before) / 4;
}

// The process's heaps: what their blocks in use hold, and what the heaps keep committed (blocks in
// use, free blocks and their regions' overhead).
struct Heaps {
    double used = 0, committed = 0;
    int count = 0;
    std::vector<const void*> regions;  // the allocation bases of the heaps' regions and large blocks
};
Heaps HeapUse() {
    Heaps h;
    HANDLE heaps[64];
    const DWORD n = ::GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < n && i < 64; ++i) {
        ++h.count;
        if (!::HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY e;
        std::memset(&e, 0, sizeof e);
        while (::HeapWalk(heaps[i], &e)) {
            if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) h.used += double(e.cbData) + e.cbOverhead;
            MEMORY_BASIC_INFORMATION mbi;
            if ((e.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_ENTRY_BUSY)) &&
                ::VirtualQuery(e.lpData, &mbi, sizeof mbi) == sizeof mbi)
                h.regions.push_back(mbi.AllocationBase);
            if (e.wFlags & PROCESS_HEAP_REGION) h.committed += double(e.Region.dwCommittedSize);
            else if ((e.wFlags & PROCESS_HEAP_ENTRY_BUSY) && !(e.wFlags & PROCESS_HEAP_ENTRY_MOVEABLE) &&
                     e.cbData >= 0x7F000)
                h.committed += double(e.cbData) + e.cbOverhead;  // a large block of its own, outside the regions
        }
        ::HeapUnlock(heaps[i]);
    }
    return h;
}

// The committed private allocations that are neither a heap's nor a thread's stack (Wine's own,
// bitmaps' pixels, the C runtime's): their total and the largest, in KB.
std::string OtherAllocations(const Heaps& heaps) {
    std::vector<const void*> known(heaps.regions);
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 te;
    std::memset(&te, 0, sizeof te);
    te.dwSize = sizeof te;
    for (BOOL more = ::Thread32First(snap, &te); more; more = ::Thread32Next(snap, &te)) {
        const char *bottom, *base;
        if (te.th32OwnerProcessID == ::GetCurrentProcessId() && StackOf(te.th32ThreadID, &bottom, &base))
            known.push_back(bottom);
    }
    ::CloseHandle(snap);
    std::vector<std::pair<double, const void*>> sizes;  // committed bytes by allocation base
    MEMORY_BASIC_INFORMATION mbi;
    for (const char* p = nullptr; ::VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE &&
            std::find(known.begin(), known.end(), mbi.AllocationBase) == known.end()) {
            if (sizes.empty() || sizes.back().second != mbi.AllocationBase) sizes.push_back({0.0, mbi.AllocationBase});
            sizes.back().first += double(mbi.RegionSize);
        }
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= p) break;
        p = next;
    }
    double total = 0;
    for (const auto& a : sizes) total += a.first;
    std::sort(sizes.begin(), sizes.end(), [](const std::pair<double, const void*>& a, const std::pair<double, const void*>& b) {
        return a.first > b.first;
    });
    char text[512];
    int n = std::snprintf(text, sizeof text, "%d allocations, %.1f MB; the largest (KB):", int(sizes.size()), MB(total));
    for (size_t i = 0; i < sizes.size() && i < 10 && n > 0 && n < int(sizeof text) - 16; ++i)
        n += std::snprintf(text + n, sizeof text - size_t(n), " %.0f", sizes[i].first / 1024);
    return text;
}

// What the process holds of the market's data: the code table with every stock's quote and
// loaded records, and the stocks and quote lists of the frame's K-line and intraday views.
struct Held {
    double table = 0, views = 0;
    double Total() const { return table + views; }
};
Held HeldData(CContentPanelView& panel) {
    Held h;
    h.table = double(GetStockContainer().GetHeldBytes());
    if (CGraphView* graph = dynamic_cast<CGraphView*>(panel.GetView(kViewGraph)))
        h.views += double(graph->GetChart().GetStock().GetHeldBytes() + graph->GetChart().GetAdjustedStock().GetHeldBytes());
    if (CRealTimeView* intraday = dynamic_cast<CRealTimeView*>(panel.GetView(kViewRealTime)))
        for (int i = 0; i < 9; ++i) {
            CRealTime& pane = intraday->GetPane(i);
            h.views += double(pane.GetStock().GetHeldBytes()) + double(sizeof(REPORT)) * pane.GetIndexList().GetSize();
        }
    return h;
}

// The floor: this executable started again with kFloorArg, which creates one window, weighs
// itself and waits; ended before the figures are returned.
struct Floor {
    double privateBytes = 0;
    int threads = 0;
};
bool MeasureFloor(Floor* floor, std::string* why) {
    char exe[MAX_PATH];
    ::GetModuleFileNameA(nullptr, exe, sizeof exe);
    const std::string tag = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount());
    const std::string readyName = "VelmoraMemoryFloorReady-" + tag, quitName = "VelmoraMemoryFloorQuit-" + tag;
    HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    HANDLE quit = ::CreateEventA(nullptr, TRUE, FALSE, quitName.c_str());
    // The child weighs itself (one process's counters are not read from another under Wine) and
    // leaves its figures here.
    HANDLE shared = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Floor),
                                         ("VelmoraMemoryFloor-" + tag).c_str());
    Floor* figures = shared ? static_cast<Floor*>(::MapViewOfFile(shared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Floor))) : nullptr;
    std::string cmd = "\"" + std::string(exe) + "\" " + kFloorArg + " " + tag;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    bool ok = false;
    if (::CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        HANDLE both[2] = {ready, pi.hProcess};
        const DWORD waited = ::WaitForMultipleObjects(2, both, FALSE, 30000);
        if (waited != WAIT_OBJECT_0 && why) {
            DWORD code = 0;
            ::GetExitCodeProcess(pi.hProcess, &code);
            *why = "the one-window process did not come up (wait " + std::to_string(waited) + ", exit code " +
                   std::to_string(code) + ")";
        }
        if (waited == WAIT_OBJECT_0) {
            if (figures) *floor = *figures;
            ok = floor->privateBytes > 0;
        }
        ::SetEvent(quit);
        if (::WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 3);
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(pi.hThread);
    }
    if (figures) ::UnmapViewOfFile(figures);
    if (shared) ::CloseHandle(shared);
    ::CloseHandle(ready);
    ::CloseHandle(quit);
    if (!ok && why && why->empty()) *why = "the one-window process could not be started or measured";
    return ok;
}

// The floor process: one window, shown, its messages answered until the benchmark says quit.
int RunFloor(const char* tag) {
    HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string("VelmoraMemoryFloorReady-") + tag).c_str());
    HANDLE quit = ::OpenEventA(SYNCHRONIZE, FALSE, (std::string("VelmoraMemoryFloorQuit-") + tag).c_str());
    if (!ready || !quit) return 2;
    HWND wnd = ::CreateWindowExA(0, "STATIC", "floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr, ::GetModuleHandleA(nullptr), nullptr);
    if (!wnd) return 2;
    ::UpdateWindow(wnd);
    // Whatever the window's first messages start, settled before the process weighs itself.
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < 500) {
        MSG m;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
        ::Sleep(10);
    }
    HANDLE shared = ::OpenFileMappingA(FILE_MAP_WRITE, FALSE, (std::string("VelmoraMemoryFloor-") + tag).c_str());
    Floor* figures = shared ? static_cast<Floor*>(::MapViewOfFile(shared, FILE_MAP_WRITE, 0, 0, sizeof(Floor))) : nullptr;
    if (!figures) return 2;
    figures->privateBytes = PrivateBytes();
    figures->threads = ThreadCount();
    ::UnmapViewOfFile(figures);
    ::CloseHandle(shared);
    ::SetEvent(ready);
    for (;;) {
        if (::MsgWaitForMultipleObjects(1, &quit, FALSE, 60000, QS_ALLINPUT) != WAIT_OBJECT_0 + 1) break;
        MSG m;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&m);
    }
    ::DestroyWindow(wnd);
    return 0;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "memory_bench: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kFloorArg) == 0) return RunFloor(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], kFloorArg) == 0) {  // the floor alone
        Floor floor;
        std::string why;
        if (!MeasureFloor(&floor, &why)) return Fail(why);
        std::printf("memory: the floor, this executable creating one window and nothing else: %.1f MB private, %d "
                    "threads\n",
                    MB(floor.privateBytes), floor.threads);
        return 0;
    }
    const double atEntry = PrivateBytes(), heapAtEntry = HeapUse().used;
    velmora_bench::ClientSession session("memory");
    std::string why;
    if (!session.Start("2026-12-10 14:00", &why)) return Fail(why);
    const double loggedIn = PrivateBytes(), heapLoggedIn = HeapUse().used;
    if (!session.OpenFrame(CMainFrame::OpenRect(), &why)) return Fail(why);
    CMessageLoop& loop = session.Loop();
    PumpFor(loop, 3000);  // the frame's first paint, its search box and its first refresh
    const double framed = PrivateBytes(), heapFramed = HeapUse().used;

    // The sector download, on a thread of its own as the client's dialog runs it.
    std::atomic<bool> grouped{false};
    std::thread groups([&] {
        if (CGroupDownloader* downloader = GetGroupDownloader()) downloader->DownloadGroups(true, nullptr);
        grouped = true;
    });
    const bool groupsDone = PumpUntil(loop, [&] { return grouped.load(); }, 120000);
    groups.join();
    if (!groupsDone) return Fail("the sector download did not end");
    const double sectors = PrivateBytes(), heapSectors = HeapUse().used;

    // 50 shares spread over the list's A shares, each through the K-line and the intraday view.
    CStockContainer& all = GetStockContainer();
    std::vector<std::string> codes;
    {
        std::vector<int> shares;
        for (int i = 0; i < all.GetSize(); ++i)
            if (all[i].GetType() == kindShA || all[i].GetType() == kindSzA) shares.push_back(i);
        for (int j = 0; j < kShares && !shares.empty(); ++j)
            codes.push_back(all[shares[size_t(j) * shares.size() / kShares]].GetStockCode());
    }
    if (int(codes.size()) < kShares) return Fail("too few shares in the code list");
    CContentPanelView& panel = session.Frame().GetContentPanel();
    double firstShare = 0, heapFirstShare = 0;
    for (const std::string& code : codes) {
        for (int kline : {1, 0}) {
            panel.SendMessage(kAppMsgOpenCode, reinterpret_cast<intptr_t>(code.c_str()), kline);
            const int id = kline ? kViewGraph : kViewRealTime;
            if (!PumpUntil(loop,
                           [&] {
                               return panel.GetCurrentViewId() == id && panel.GetCurrentView()->GetStockCode() == code &&
                                      GetTaskQueue().GetCount() == 0;
                           },
                           kShareDeadlineMs))
                return Fail("the " + std::string(kline ? "K-line" : "intraday") + " view did not show " + code);
            PumpFor(loop, 50);
        }
        if (firstShare == 0) {
            firstShare = PrivateBytes();
            heapFirstShare = HeapUse().used;
        }
    }
    PumpFor(loop, 500);  // the last paints and replies

    // The session's end, as the process stands.
    const double priv = PrivateBytes();
    const PROCESS_MEMORY_COUNTERS_EX endCounters = Counters();
    const Heaps heaps = HeapUse();
    const std::string others = OtherAllocations(heaps);
    const int threads = ThreadCount();
    const Stacks stacks = ThreadStacks();
    const Held held = HeldData(panel);
    DownloadManager* manager = FindDownloadManager();
    const int workers = manager ? manager->GetWorkerCount() : 0, limit = manager ? manager->GetWorkerLimit() : 0;
    const int idleMs = manager ? manager->GetIdleTimeout() : 0;

    const double perThread = BytesPerThread();
    // The same process once the workers ended idle (the refresh thread goes on as for a user).
    PumpFor(loop, DWORD(idleMs) + 3000);
    const double quietPriv = PrivateBytes();
    const int quietThreads = ThreadCount();
    const int quietWorkers = manager ? manager->GetWorkerCount() : 0;
    const Held quietHeld = HeldData(panel);

    Floor floor;
    why.clear();
    if (!MeasureFloor(&floor, &why)) return Fail(why);

    std::printf("memory: the real client's session: %d codes, the main frame with skin, refresh thread and search box, "
                "the sector download, then %d shares each opened in the K-line and the intraday view\n",
                all.GetSize(), kShares);
    std::printf("memory: private bytes %.1f MB at entry, %.1f MB after the login and start-up loading, "
                "%.1f MB with the frame, %.1f MB after the sector download, %.1f MB after the first share, %.1f MB at "
                "the end\n",
                MB(atEntry), MB(loggedIn), MB(framed), MB(sectors), MB(firstShare), MB(priv));
    std::printf("memory: heap blocks in use at the same points: %.1f, %.1f, %.1f, %.1f, %.1f, %.1f MB\n", MB(heapAtEntry),
                MB(heapLoggedIn), MB(heapFramed), MB(heapSectors), MB(heapFirstShare), MB(heaps.used));
    std::printf("memory: %d threads at the end (download workers %d of at most %d, ending after %d ms idle); %d stacks "
                "reserve %.1f MB, of which %.1f MB committed\n",
                threads, workers, limit, idleMs, stacks.threads, MB(stacks.reserved), MB(stacks.committed));
    std::printf("memory: each stack, reserved / deepest ever used, in KB: %s (the scan reads a thread that touched "
                "100 KB as %.0f KB)\n",
                stacks.each.c_str(), g_scanCheck / 1024);
    std::printf("memory: %d heaps: blocks in use %.1f MB, the heaps' committed regions %.1f MB\n", heaps.count,
                MB(heaps.used), MB(heaps.committed));
    std::printf("memory: committed private memory outside the heaps and the stacks: %s\n", others.c_str());
    const SIZE shared = CSharedBackBuffer::GetSize();
    std::printf("memory: the views paint through one shared back buffer of %d x %d (%.1f MB at 32 bits)\n",
                int(shared.cx), int(shared.cy), MB(4.0 * shared.cx * shared.cy));
    std::printf("memory: one more idle thread with a download worker's stack costs %.2f MB here\n", MB(perThread));
    std::printf("memory: raw data held %.2f MB: the code table with its quotes %.2f MB, the views' series and quotes "
                "%.2f MB\n",
                MB(held.Total()), MB(held.table), MB(held.views));
    std::printf("memory: once the workers ended idle: %.1f MB private, %d threads (%d workers), ratio %.3f\n",
                MB(quietPriv), quietThreads, quietWorkers, quietHeld.Total() / quietPriv);
    std::printf("memory: the floor, this executable creating one window and nothing else: %.1f MB private, %d threads; "
                "the session's own above it %.1f MB, raw data over that %.3f\n",
                MB(floor.privateBytes), floor.threads, MB(priv - floor.privateBytes),
                held.Total() / (priv - floor.privateBytes));
    std::printf("memory: private bytes read from %s; of them resident at the end (the counters' page-file usage) "
                "%.1f MB\n",
                g_privateFromCounters ? "PrivateUsage" : "the committed private regions (this Wine leaves PrivateUsage 0)",
                MB(double(endCounters.PagefileUsage)));
    const double ratio = held.Total() / priv;
    std::printf("memory: ratio %.3f = raw data held / committed private bytes, %d threads (goal at least %.2f)%s\n", ratio,
                threads, kGoal, ratio >= kGoal ? "" : "  BELOW GOAL");
    session.End();
    return ratio >= kGoal ? 0 : 1;
}
