// The side panel as a window in a host frame with a message bus: the watch list added to,
// deleted from and written back, stocks opened through the bus, and the sector tree built from
// the sector downloader's lists on the window's thread even when the rebuild is asked for from a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/extrainfoview.h"
#include "app/messagebus.h"
#include "base/fsutil.h"
#include "base/seams.h"
#include "skin/skinmanager.h"
#include "store/database.h"
#include "store/groups.h"
#include "store/storeenv.h"
#include "win_wait.h"

#include <commctrl.h>

namespace {

class CHost : public CWindowImpl<CHost, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS("VelmoraExtraTestHost")
    BEGIN_MSG_MAP(CHost)
    END_MSG_MAP()
};

struct Opened : CMessageAcceptor {
    int OnMessage(int id, intptr_t wParam, intptr_t) override {
        codes.push_back(wParam ? reinterpret_cast<const char*>(wParam) : "");
        threads.push_back(::GetCurrentThreadId());
        (void)id;
        return 1;
    }
    std::vector<std::string> codes;
    std::vector<DWORD> threads;
};

void Pump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
}

std::string ReadFile(const std::string& path) {
    std::string data;
    velmora::ReadWholeFile(path.c_str(), data, 1 << 20);
    return data;
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

class ExtraInfoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES};
        ::InitCommonControlsEx(&icc);
        DestroySkinManager();
        LoadSkin();
        char temp[MAX_PATH];
        ::GetTempPathA(MAX_PATH, temp);
        dir = std::string(temp) + "velmora_extra_" + std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryA(dir.c_str(), nullptr);
        path = dir + "\\usrstock.dat";
        ::DeleteFileA(path.c_str());
        bus.AddAcceptor(kAppMsgOpenCode, &opened);
        view.RegisterNotifySink(&bus);
        view.SetWatchListPath(path);
        ASSERT_NE(host.Create(nullptr, CRect(20, 20, 420, 520), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
    }
    void Open() {
        ASSERT_NE(view.Create(host, CRect(0, 0, kExtraWidth, 460), nullptr, WS_CHILD | WS_VISIBLE), nullptr);
        view.ShowListPage(32801);
        Pump();
    }
    void TearDown() override {
        if (host.IsWindow()) host.DestroyWindow();
        Pump();
        ::DeleteFileA(path.c_str());
        ::RemoveDirectoryA(dir.c_str());
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < view.GetList().GetItemCount(); ++i)
            rows.push_back(view.GetList().GetItemText(i, 0) + "|" + view.GetList().GetItemText(i, 1));
        return rows;
    }
    void PressDelete() {
        MSG m = {view.GetList().m_hWnd, WM_KEYDOWN, VK_DELETE, 0, 0, {0, 0}};
        EXPECT_TRUE(view.PreTranslateMessage(&m));
    }
    std::string dir, path;
    MessageBus bus;
    Opened opened;
    CHost host;
    CExtraInfoView view;
};

TEST_F(ExtraInfoWindow, AddsFromTheBusDeletesByKeyAndKeepsTheFileInStep) {
    WriteFile(path, "000002_0;万科A\r\n");
    Open();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"000002|万科A"}));

    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "600000_1", (intptr_t) "浦发银行");
    // The same plain code in the other market is a duplicate; a code without market is refused.
    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "600000_0", (intptr_t) "other");
    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "600036", (intptr_t) "招商银行");
    bus.SendMessage(kAppMsgAddToWatch, 0, (intptr_t) "no code");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"000002|万科A", "600000|浦发银行"}));
    EXPECT_EQ(ReadFile(path), "000002_0;万科A\r\n600000_1;浦发银行\r\n");

    // Delete while the tree page is shown removes nothing; keys are swallowed all the same.
    view.GetList().SelectItem(0, 0, 0);
    view.ShowListPage(0);
    PressDelete();
    EXPECT_EQ(Rows().size(), 2u);
    view.ShowListPage(32801);
    view.GetList().SelectItem(0, 0, 0);
    PressDelete();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"600000|浦发银行"}));
    EXPECT_EQ(ReadFile(path), "600000_1;浦发银行\r\n");
    MSG other = {view.m_hWnd, WM_KEYUP, VK_DELETE, 0, 0, {0, 0}};
    EXPECT_FALSE(view.PreTranslateMessage(&other));

    // Closing the panel writes the list once more; the next panel reads it back.
    host.DestroyWindow();
    Pump();
    EXPECT_EQ(ReadFile(path), "600000_1;浦发银行\r\n");
}

// A watch-list path that is a folder: F7 (add to watch list through the bus) still shows the
// stock, and the user is told at once, naming the path, that it will not be kept.
TEST_F(ExtraInfoWindow, AnAddTheFileCannotTakeIsSaid) {
    ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
    std::vector<std::string> said;
    MessageBoxHook old = SetMessageBoxHook([&](void*, const char* text, const char*, UINT) {
        said.push_back(text ? text : "");
        return IDOK;
    });
    Open();
    EXPECT_TRUE(said.empty()) << "a folder with no file is no damage to report at the load";
    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "600000_1", (intptr_t) "浦发银行");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"600000|浦发银行"}));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].find("自选股未能保存"), 0u);
    EXPECT_NE(said[0].find(path), std::string::npos);
    // A duplicate changes nothing and says nothing.
    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "600000_1", (intptr_t) "浦发银行");
    EXPECT_EQ(said.size(), 1u);
    host.DestroyWindow();
    Pump();
    SetMessageBoxHook(old);
    EXPECT_TRUE(::RemoveDirectoryA(path.c_str())) << "the folder stays as it was, empty";
}

// A watch-list file the panel could not read when it opened (held by another program for a
// moment, or not a list) is left as it is when the panel closes with nothing changed: the user's
// stocks are there at the next start, not in a file set aside.
TEST_F(ExtraInfoWindow, AFileNotReadAtTheStartIsLeftAloneWhenNothingChanged) {
    struct Case {
        const char* what;
        std::string bytes;
        bool held;
    } cases[] = {
        {"held while the panel opens", "600000_1;浦发银行\r\n000001_0;平安银行\r\n", true},
        {"no line a stock", std::string("\xff\xfe\x36\x00\x30\x00;\x00\r\x00\n\x00", 12), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        HANDLE held = c.held ? ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        ASSERT_EQ(held != INVALID_HANDLE_VALUE, c.held);
        Open();
        EXPECT_EQ(view.GetList().GetItemCount(), 0);
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
        host.DestroyWindow();
        Pump();
        EXPECT_TRUE(ReadFile(path) == c.bytes);
        EXPECT_FALSE(velmora::FileExists((path + ".bad").c_str()));
        ::DeleteFileA((path + ".bad").c_str());
        ASSERT_NE(host.Create(nullptr, CRect(20, 20, 420, 520), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
    }
}

// The frame makes the panel's window only when it is needed: a stock given before that makes it,
// hidden, and lands in the list and the file; the sector tree's refresh waits for the window.
TEST_F(ExtraInfoWindow, MadeWhenFirstNeeded) {
    WriteFile(path, "000002_0;万科A\r\n");
    EXPECT_FALSE(view.EnsureWindow()) << "no parent given yet";
    view.SetCreateParams(host, CRect(0, 0, kExtraWidth, 460), 5104);
    bus.SendMessage(kAppMsgSectorsChanged, 0, 0);
    EXPECT_EQ(view.m_hWnd, nullptr) << "a tree refresh makes no window";
    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "600000_1", (intptr_t) "浦发银行");
    ASSERT_NE(view.m_hWnd, nullptr);
    EXPECT_EQ(::GetParent(view), host.m_hWnd);
    EXPECT_EQ(::GetDlgCtrlID(view), 5104);
    EXPECT_FALSE(view.IsWindowVisible()) << "shown by the frame, not by the stock";
    EXPECT_EQ(Rows(), (std::vector<std::string>{"000002|万科A", "600000|浦发银行"}));
    EXPECT_EQ(ReadFile(path), "000002_0;万科A\r\n600000_1;浦发银行\r\n");
    HWND made = view.m_hWnd;
    EXPECT_TRUE(view.EnsureWindow());
    EXPECT_EQ(view.m_hWnd, made) << "made once";
}

TEST_F(ExtraInfoWindow, PagesSitUnderTheTabStripBesideTheCloseButton) {
    Open();
    auto rectOf = [&](HWND w) {
        CRect r;
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(nullptr, view.m_hWnd, (POINT*)&r, 2);
        return r;
    };
    CRect tabs = rectOf(view.GetTabs()), close = rectOf(view.GetCloseButton()), list = rectOf(view.GetList());
    ASSERT_GT(tabs.Height(), 0);
    EXPECT_EQ(close.right, kExtraWidth - 2);
    EXPECT_EQ(tabs.right, close.left);
    EXPECT_EQ(list.top, tabs.Height() + 2);
    EXPECT_EQ(list.bottom, 460);
    view.SendMessage(WM_COMMAND, kExtraTreePageId, 0);
    EXPECT_FALSE(view.GetList().IsWindowVisible());
    ASSERT_TRUE(::IsWindowVisible(view.GetTree()));
    EXPECT_EQ(rectOf(view.GetTree()).top, tabs.Height() + 2);
    view.SendMessage(WM_COMMAND, kExtraCloseId, 0);
    EXPECT_FALSE(view.IsWindowVisible());
}

TEST_F(ExtraInfoWindow, DoubleClickOnARowOpensItsStockThroughTheBus) {
    Open();
    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "000001_0", (intptr_t) "平安银行");
    bus.SendMessage(kAppMsgAddToWatch, (intptr_t) "600519_1", (intptr_t) "贵州茅台");
    Pump();
    CSkinListCtrlData& list = view.GetList();
    CRect cell;
    ASSERT_TRUE(list.GetCellRect(1, 1, &cell));
    LPARAM at = MAKELPARAM(cell.left + 10, cell.top + 4);
    opened.codes.clear();
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    list.SendMessage(WM_LBUTTONUP, 0, at);
    ASSERT_FALSE(opened.codes.empty());
    for (const std::string& code : opened.codes) EXPECT_EQ(code, "600519_1");
    // Below the rows nothing opens.
    opened.codes.clear();
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 440));
    list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 440));
    EXPECT_TRUE(opened.codes.empty());
}

// After a click on a column's title the rows show in another order: a click, the right-click menu's
// 删除 and the Delete key act on the stock the user sees on that row, and the file keeps the rest.
TEST_F(ExtraInfoWindow, AfterASortRowsActOnTheStockShownThere) {
    struct Case {
        const char* what;
        int column;  // title clicked
        int clicks;
        std::vector<std::string> shown;  // codes after the sort
    };
    const Case cases[] = {
        {"codes ascending", 0, 1, {"000001", "600000", "600519"}},
        {"codes descending", 0, 2, {"600519", "600000", "000001"}},
        {"names descending (GBK)", 1, 2, {"600000", "000001", "600519"}},
    };
    const std::string start = "600519_1;贵州茅台\r\n000001_0;平安银行\r\n600000_1;浦发银行\r\n";
    auto market = [](const std::string& code) { return code[0] == '6' ? "_1" : "_0"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, start);
        // A panel of its own each time: a list remembers the column it was last sorted by.
        CExtraInfoView panel;
        panel.RegisterNotifySink(&bus);
        panel.SetWatchListPath(path);
        ASSERT_NE(panel.Create(host, CRect(0, 0, kExtraWidth, 460), nullptr, WS_CHILD | WS_VISIBLE), nullptr);
        panel.ShowListPage(32801);
        Pump();
        CSkinListCtrlData& list = panel.GetList();
        RECT title;
        ASSERT_TRUE(list.GetHeaderRect(c.column, &title));
        const LPARAM at = MAKELPARAM(title.left + 10, (title.top + title.bottom) / 2);
        for (int i = 0; i < c.clicks; ++i) {
            list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
            list.SendMessage(WM_LBUTTONUP, 0, at);
        }
        std::vector<std::string> shown;
        for (int i = 0; i < list.GetItemCount(); ++i) shown.push_back(list.GetItemText(i, 0));
        ASSERT_EQ(shown, c.shown);

        // Every row opens the stock it shows.
        for (int row = 0; row < 3; ++row) {
            RECT cell;
            ASSERT_TRUE(list.GetCellRect(row, 1, &cell));
            const LPARAM in = MAKELPARAM(cell.left + 10, cell.top + 4);
            opened.codes.clear();
            list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, in);
            list.SendMessage(WM_LBUTTONUP, 0, in);
            ASSERT_FALSE(opened.codes.empty());
            for (const std::string& code : opened.codes) EXPECT_EQ(code, c.shown[row] + market(c.shown[row]));
        }
        // Delete by key takes the shown first row, the menu's 删除 the shown last one.
        list.SelectItem(0, 0, 0);
        MSG del = {list.m_hWnd, WM_KEYDOWN, VK_DELETE, 0, 0, {0, 0}};
        EXPECT_TRUE(panel.PreTranslateMessage(&del));
        ASSERT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(list.GetItemText(1, 0), c.shown[2]);
        list.SelectItem(1, 0, 0);
        panel.SendMessage(WM_COMMAND, kExtraDeleteId, 0);
        const std::string kept = c.shown[1], line = kept + market(kept);
        ASSERT_EQ(list.GetItemCount(), 1);
        EXPECT_EQ(list.GetItemText(0, 0), kept);
        EXPECT_EQ(panel.GetWatchList().GetCount(), 1u);
        EXPECT_EQ(ReadFile(path).substr(0, 8), line);
        panel.DestroyWindow();
        Pump();
        EXPECT_EQ(ReadFile(path).substr(0, 8), line);
    }

    // A sort only shows the rows in another order: the file keeps the user's own.
    WriteFile(path, start);
    Open();
    RECT title;
    ASSERT_TRUE(view.GetList().GetHeaderRect(0, &title));
    const LPARAM at = MAKELPARAM(title.left + 10, (title.top + title.bottom) / 2);
    view.GetList().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    view.GetList().SendMessage(WM_LBUTTONUP, 0, at);
    ASSERT_EQ(view.GetList().GetItemText(0, 0), "000001");
    EXPECT_EQ(ReadFile(path), start);
    host.DestroyWindow();
    Pump();
    EXPECT_EQ(ReadFile(path), start);
}

// A long watch list scrolled down: deleting a stock there leaves the view where it was, with the
// rows that followed moved up, whether it goes by the Delete key or by the menu's 删除.
TEST_F(ExtraInfoWindow, DeletingFarDownKeepsTheViewInPlace) {
    std::string text;
    for (int i = 0; i < 80; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%06d_0;名%d\r\n", i + 1, i);
        text += line;
    }
    WriteFile(path, text);
    Open();
    CSkinListCtrlData& list = view.GetList();
    ASSERT_EQ(list.GetItemCount(), 80);
    list.EnsureVisible(60, 0);
    const int top = list.Model().GetTopIndex();
    ASSERT_GT(top, 20);
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Delete key" : "menu");
        const int row = top + 3;
        const std::string next = list.GetItemText(row + 1, 0);
        list.SelectItem(row, 0, 0);
        if (byKey)
            PressDelete();
        else
            view.SendMessage(WM_COMMAND, kExtraDeleteId, 0);
        EXPECT_EQ(list.Model().GetTopIndex(), top);
        EXPECT_EQ(::GetScrollPos(list, SB_VERT), list.Model().GetVPos()) << "the bar shows where the view is";
        EXPECT_EQ(list.GetItemText(row, 0), next);
        EXPECT_FALSE(list.IsSelected(row));
        EXPECT_EQ(size_t(list.GetItemCount()), view.GetWatchList().GetCount());
        EXPECT_EQ(ReadFile(path), view.GetWatchList().Serialize());
    }
    EXPECT_EQ(list.GetItemCount(), 78);
}

// A member file: a 16-bit count, then per member a kind byte after a zero (16 to 31 Shanghai) and
// the six-digit code.
std::string MemberFile(const std::vector<std::string>& codes) {
    std::string out(2, '\0');
    int16_t n = int16_t(codes.size());
    memcpy(&out[0], &n, 2);
    for (const std::string& c : codes) out += std::string(1, '\0') + char(c[7] == '1' ? 17 : 33) + c.substr(0, 6);
    return out;
}

TEST_F(ExtraInfoWindow, SectorsChangedFromAWorkerRebuildTheTreeOnTheWindowThread) {
    Open();
    HWND tree = view.GetTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(::SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);

    // Two categories of the sector folder tree, read into the process-wide downloader.
    SetProgramFolder((dir + "\\").c_str());
    GetStockContainer().Clear();
    for (auto s : {std::make_pair("600000_1", "浦发银行"), std::make_pair("000001_0", "平安银行"),
                   std::make_pair("600036_1", "招商银行")}) {
        CStockInfo info;
        info.SetStockCode(kMarketUnknown, s.first);
        info.SetStockName(s.second);
        GetStockContainer().Add(info);
    }
    GetStockContainer().RebuildCodeMap();
    const std::string root = dir + "\\hqdata";
    for (const std::string& folder : {root, root + "\\group", root + "\\group\\重点", root + "\\group\\重点\\核心",
                                      root + "\\group\\银行", root + "\\group\\银行\\大行"})
        ::CreateDirectoryA(folder.c_str(), nullptr);
    WriteFile(root + "\\group\\重点\\核心\\g1.dat", MemberFile({"600000_1", "000001_0"}));
    WriteFile(root + "\\group\\银行\\大行\\g2.dat", MemberFile({"600036_1"}));
    ASSERT_EQ(GetGroupDownloader()->DownloadGroups(false, nullptr), 1);

    std::atomic<bool> done(false);
    std::thread worker([&] {
        // Asked twice before the window's thread gets to it: one rebuild.
        bus.SendMessage(kAppMsgSectorsChanged, 0, 0);
        bus.SendMessage(kAppMsgSectorsChanged, 0, 0);
        done = true;
    });
    // The worker does not wait for this thread: it is done before the tree is rebuilt here.
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(::SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
    Pump();
    // The folders may go afterwards: the items keep their own texts.
    GetStockContainer().Clear();
    FreeGroupDownloader();

    auto text = [&](HTREEITEM item) {
        char buf[64] = {};
        TVITEMA tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buf;
        tv.cchTextMax = sizeof buf;
        EXPECT_TRUE(::SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv));
        return std::string(buf);
    };
    auto next = [&](HTREEITEM item, UINT how) { return (HTREEITEM)::SendMessageA(tree, TVM_GETNEXTITEM, how, (LPARAM)item); };
    // Categories and their groups (GBK order: 银 before 重); a group's members come when it is
    // first expanded, once.
    EXPECT_EQ(::SendMessageA(tree, TVM_GETCOUNT, 0, 0), 4);
    HTREEITEM banks = next(nullptr, TVGN_ROOT);
    EXPECT_EQ(text(banks), "银行");
    HTREEITEM big = next(banks, TVGN_CHILD);
    EXPECT_EQ(text(big), "大行");
    EXPECT_EQ(next(big, TVGN_CHILD), nullptr);
    ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)banks);
    ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)big);
    EXPECT_EQ(text(next(big, TVGN_CHILD)), "招商银行");
    HTREEITEM group = next(banks, TVGN_NEXT);
    EXPECT_EQ(text(group), "重点");
    HTREEITEM core = next(group, TVGN_CHILD);
    EXPECT_EQ(text(core), "核心");
    ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)core);
    ::SendMessageA(tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)core);
    ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)core);
    EXPECT_EQ(::SendMessageA(tree, TVM_GETCOUNT, 0, 0), 7);
    HTREEITEM stock = next(core, TVGN_CHILD);
    EXPECT_EQ(text(stock), "浦发银行");
    EXPECT_EQ(text(next(stock, TVGN_NEXT)), "平安银行");
    EXPECT_EQ(next(next(stock, TVGN_NEXT), TVGN_NEXT), nullptr);

    // A double click opens a stock item by its code and does nothing on a category or a group.
    NMHDR dbl = {tree, kExtraTreeId, (UINT)NM_DBLCLK};
    opened.codes.clear();
    for (HTREEITEM item : {group, core}) {
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
        view.SendMessage(WM_NOTIFY, kExtraTreeId, (LPARAM)&dbl);
    }
    EXPECT_TRUE(opened.codes.empty());
    for (HTREEITEM item : {next(stock, TVGN_NEXT), next(big, TVGN_CHILD), stock}) {
        ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)item);
        view.SendMessage(WM_NOTIFY, kExtraTreeId, (LPARAM)&dbl);
    }
    EXPECT_EQ(opened.codes, (std::vector<std::string>{"000001_0", "600036_1", "600000_1"}));

    // The tree's "add to watch list" takes the selected stock.
    view.SendMessage(WM_COMMAND, kExtraTreeAddId, 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"600000|浦发银行"}));
    // A right click on another stock offers it in a menu of its own, and the choice adds that one.
    view.ShowListPage(0);
    RECT cell = {};
    HTREEITEM merchants = next(big, TVGN_CHILD);
    memcpy(&cell, &merchants, sizeof merchants);  // the item goes in where its rectangle comes out
    ASSERT_TRUE(::SendMessageA(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&cell));
    // The pointer is where the user clicks: the tree follows it between the press and the release.
    POINT screen = {cell.left + 4, (cell.top + cell.bottom) / 2};
    ::ClientToScreen(tree, &screen);
    ::SetCursorPos(screen.x, screen.y);
    std::atomic<bool> chosen(false);
    UINT state = 0;
    std::thread user([&] {
        const POINT at = {cell.left + 4, (cell.top + cell.bottom) / 2};
        state = velmora_test::RightClickMenuCommand(tree, at, kExtraTreeAddId);
        chosen = true;
    });
    velmora_test::PumpUntil([&] { return chosen.load(); }, 60000);
    user.join();
    velmora_test::PumpUntil([&] { return Rows().size() > 1; });
    EXPECT_EQ(state, UINT(MF_ENABLED)) << "no menu, or no \"加入自选股\" in it";
    EXPECT_EQ(Rows(), (std::vector<std::string>{"600000|浦发银行", "600036|招商银行"}));

    // No sectors empty the tree.
    bus.SendMessage(kAppMsgSectorsChanged, 0, 0);
    EXPECT_EQ(::SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
    SetProgramFolder(nullptr);
    for (const char* f : {"\\group\\重点\\核心\\g1.dat", "\\group\\银行\\大行\\g2.dat"}) ::DeleteFileA((root + f).c_str());
    for (const char* f : {"\\group\\重点\\核心", "\\group\\银行\\大行", "\\group\\重点", "\\group\\银行", "\\group", ""})
        ::RemoveDirectoryA((root + f).c_str());
}

}  // namespace
