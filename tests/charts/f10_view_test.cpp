// The company-information view with a text of the fixture service: pages, tabs, the keys it hands
// on, and reloads from a worker while the tabs are clicked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <thread>
#include <vector>

#include "analysis/stprofile.h"
#include "base/inflate.h"
#include "charts/f10pages.h"
#include "charts/f10view.h"
#include "charts/hand_stock.h"
#include "store/database.h"
#include "store/store_files.h"
#include "test_servers.h"
#include "wait.h"
#include "win_wait.h"

namespace {

class Host : public CWindowImpl<Host, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS("VelmoraF10Host")
    BEGIN_MSG_MAP(Host)
    END_MSG_MAP()
};

void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

std::string EditText(HWND edit) {
    std::vector<char> buf(size_t(::GetWindowTextLengthA(edit)) + 1);
    ::GetWindowTextA(edit, buf.data(), int(buf.size()));
    return buf.data();
}

class RecordingProcessor : public CMessageProcessor {
public:
    int AddAcceptor(int id, CMessageAcceptor* a) override {
        acceptors.push_back({id, a});
        return 1;
    }
    int SendMessage(int id, intptr_t w, intptr_t l) override {
        sent.push_back({id, int(w)});
        for (auto& e : acceptors)
            if (e.first == id) e.second->OnMessage(id, w, l);
        return 0;
    }
    std::vector<std::pair<int, CMessageAcceptor*>> acceptors;
    std::vector<std::pair<int, int>> sent;
};

// The company text of 600000 as the service sends it, unpacked.
std::string FetchCompanyText(std::string* why) {
    velmora_test::FixtureProcess fixture;
    if (!fixture.Start({"--seed", "1", "--now", "2024-03-04 16:00"}, why)) return std::string();
    std::string reply = velmora_test::RawExchange(
        fixture.Port(), "GET /hqdatagzip/F10/sh600000.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    size_t at = reply.find("\r\n\r\n");
    if (at == std::string::npos) {
        *why = "no reply";
        return std::string();
    }
    std::string body = reply.substr(at + 4);
    unsigned char* out = nullptr;
    size_t n = 0;
    int rc = InflateBuffer(body.data(), body.size(), &out, &n, true);
    std::string text = rc == 0 ? std::string(reinterpret_cast<char*>(out), n) : std::string();
    std::free(out);
    if (rc != 0) *why = "the body did not unpack";
    return text;
}

// A Shanghai A share in the code table (once, whichever test comes first).
void ListShare(const char* code) {
    CStockContainer& list = GetStockContainer();
    if (list.GetStockInfo(code, nullptr, nullptr)) return;
    CStockInfo info;
    info.SetStockCode(kMarketShangHai, code);
    info.SetType(kindShA);
    list.Add(info);
    list.RebuildCodeMap();
}

// Opens the company view in a window of its own, on the profile's current stock.
void OpenCompanyView(Host& host, CF10View& view) {
    RECT r = {0, 0, 1000, 700};
    ASSERT_TRUE(host.Create(nullptr, r, "Velmora company", WS_OVERLAPPEDWINDOW));
    chart_test::HandCurrentStock(view);
    RECT c = {0, 0, 1000, 660};
    ASSERT_TRUE(view.CreateView(host, c));
}

// A company view open on the share given first, over a store of its own.
struct CompanyPage {
    store_test::TempRoot root;
    RecordingProcessor processor;
    Host host;
    CF10View view{kViewF10, &processor};
    ~CompanyPage() {
        if (host.m_hWnd) host.DestroyWindow();
    }
    std::string TextPath(const std::string& code) const {
        return root.Path(("hqdata\\sh\\bas\\" + code + ".txt").c_str());
    }
};

void OpenOnShare(CompanyPage& page, std::initializer_list<const char*> codes) {
    ASSERT_EQ(GetACP(), 936u);
    ASSERT_TRUE(GetDatabase().Open(page.root.Folder().c_str(), 2));
    for (const char* code : codes) ListShare(code);
    GetProfile().SetCurrentStock(*codes.begin(), false);
    ASSERT_NO_FATAL_FAILURE(OpenCompanyView(page.host, page.view));
}

}  // namespace

TEST(CompanyView, ShowsTheFixturesTextPageByPage) {
    ASSERT_EQ(GetACP(), 936u);
    std::string why;
    const std::string text = FetchCompanyText(&why);
    ASSERT_FALSE(text.empty()) << why;
    ASSERT_NE(text.find("、========"), std::string::npos);

    store_test::TempRoot root;
    ASSERT_TRUE(GetDatabase().Open(root.Folder().c_str(), 2));
    store_test::WriteBytes(root.Path("hqdata\\sh\\bas\\600000_1.txt"), text);
    for (const char* code : {"600000_1", "600001_1"}) ListShare(code);
    GetProfile().SetCurrentStock("600000_1", false);

    RecordingProcessor processor;
    Host host;
    CF10View view(kViewF10, &processor);
    ASSERT_NO_FATAL_FAILURE(OpenCompanyView(host, view));
    view.Reload(1);
    Pump();
    EXPECT_GE(view.GetPageCount(), 3u);
    EXPECT_NE(EditText(view.GetEdit()).find("最新提示第1项"), std::string::npos);
    // The tabs: 8 a row, 70 px wide, centred in a 1000 px view; a click on the second shows it.
    RECT second = view.GetTabRect(1);
    EXPECT_EQ(second.right - second.left, 70);
    view.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 10, second.top + 5));
    EXPECT_EQ(view.GetSelectedPage(), 1);
    EXPECT_NE(EditText(view.GetEdit()).find("公司概况第1项"), std::string::npos);
    EXPECT_FALSE(view.SelectPage(16));
    EXPECT_FALSE(view.SelectPage(-1));

    // Esc goes back to the intraday view through command 4000.
    processor.SendMessage(kAppMsgKey, VK_ESCAPE, 0);
    bool back = false;
    for (auto& s : processor.sent) back |= s.first == kAppMsgCommand && s.second == 4000;
    EXPECT_TRUE(back);

    // A stock without a text yet.
    GetProfile().SetCurrentStock("600001_1", false);
    chart_test::HandCurrentStock(view);
    view.Reload(1);
    Pump();
    EXPECT_EQ(EditText(view.GetEdit()), "正在下载公司信息数据");

    // Reloads from a worker while the tabs are clicked: neither side waits for the other.
    GetProfile().SetCurrentStock("600000_1", false);
    chart_test::HandCurrentStock(view);
    std::atomic<bool> done{false}, uiDone{false};
    std::thread watchdog([&] {
        if (!velmora_test::WaitUntil([&] { return done.load(); }, 180000, 100)) {
            std::fprintf(stderr, "company view: no progress in 180 s\n");
            std::_Exit(3);
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < 5000 && (!uiDone.load() || i < 30); ++i) view.Reload(1);
    });
    for (int round = 0; round < 200; ++round) {
        RECT t = view.GetTabRect(round % 16);
        view.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(t.left + 5, t.top + 5));
        Pump();
    }
    uiDone.store(true);
    worker.join();
    Pump();
    done.store(true);
    watchdog.join();
    // Whichever came last, the text shown is the selected tab's page.
    const std::string shown = EditText(view.GetEdit());
    const std::string title = F10PageTitles()[size_t(view.GetSelectedPage())];
    EXPECT_TRUE(shown.find(title + "第1项") != std::string::npos || shown == "正在下载公司信息数据") << title;
    host.DestroyWindow();
}

// The page shown is the stored page's text whatever bytes it holds: a zero byte, bare line ends
// and tabs neither end the page early nor run lines together.
TEST(CompanyView, EveryByteOfAPageReachesTheText) {
    CompanyPage page;
    ASSERT_NO_FATAL_FAILURE(OpenOnShare(page, {"600000_1"}));
    CF10View& view = page.view;

    const std::string head = "头\r\n一、========最新提示========\r\n";
    struct Case {
        const char* name;
        std::string page;
        std::vector<std::string> shown;  // in the edit's text, in this order
    } cases[] = {
        {"a zero byte inside a line", std::string("甲\0乙\r\n丙\r\n", 11), {"甲", "乙\r\n丙"}},
        {"zero bytes ending a line", std::string("甲\0\0\r\n丙\r\n", 10), {"甲", "\r\n丙"}},
        {"bare line feeds", "甲\n乙\n", {"甲\r\n乙\r\n"}},
        {"bare carriage returns", "甲\r乙\r", {"甲\r\n乙\r\n"}},
        {"tabs", "甲\t乙\r\n", {"甲\t乙\r\n"}},
    };
    const std::string path = page.TextPath("600000_1");
    for (const Case& k : cases) {
        store_test::WriteBytes(path, head + k.page);
        view.Reload(1);
        Pump();
        const std::string text = EditText(view.GetEdit());
        size_t at = 0;
        for (const std::string& part : k.shown) {
            at = text.find(part, at);
            EXPECT_NE(at, std::string::npos) << k.name << ": " << part;
            if (at == std::string::npos) break;
            at += part.size();
        }
        EXPECT_EQ(store_test::ReadBytes(path), head + k.page) << k.name << ": the file stays as stored";
    }
}

// A fresh text of the share shown (the refresh, a download landing) leaves the reader where they
// were, at most at the end of a shorter text; another share or another tab starts at the top.
TEST(CompanyView, AFreshTextKeepsTheReadersPlace) {
    CompanyPage page;
    ASSERT_NO_FATAL_FAILURE(OpenOnShare(page, {"600000_1", "600001_1"}));
    CF10View& view = page.view;
    RecordingProcessor& processor = page.processor;
    auto text = [](int lines, const char* tag) {
        std::string t = "头\r\n一、========最新提示========\r\n";
        for (int i = 1; i <= lines; ++i) t += "最新提示第" + std::to_string(i) + "项" + tag + "\r\n";
        return t + "二、========公司概况========\r\n公司概况第1项\r\n";
    };
    auto firstLine = [&] { return int(::SendMessageA(view.GetEdit(), EM_GETFIRSTVISIBLELINE, 0, 0)); };
    auto store = [&](const char* code, const std::string& t) { store_test::WriteBytes(page.TextPath(code), t); };
    enum How { sameShare, sameShareFromAWorker, otherShare, otherTab };
    struct Case {
        const char* name;
        How how;
        int lines;  // of the fresh text
        bool kept;  // the first line shown stays (else the top)
    } cases[] = {
        {"the same share's fresh text", sameShare, 300, true},
        {"the same share's fresh text, loaded on a worker", sameShareFromAWorker, 300, true},
        {"a shorter fresh text", sameShare, 60, true},
        {"another share", otherShare, 300, false},
        {"another tab", otherTab, 300, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GetProfile().SetCurrentStock("600000_1", false);
        chart_test::HandCurrentStock(view);
        store("600000_1", text(300, "旧"));
        view.Reload(1);
        Pump();
        for (int i = 0; i < 3; ++i) processor.SendMessage(kAppMsgKey, VK_NEXT, 0);
        const int before = firstLine();
        ASSERT_GT(before, 20);

        const std::string fresh = text(k.lines, "新");
        if (k.how == otherShare) {
            store("600001_1", fresh);
            GetProfile().SetCurrentStock("600001_1", false);
            chart_test::HandCurrentStock(view);
        } else {
            store("600000_1", fresh);
        }
        if (k.how == otherTab) {
            view.Reload(1, true);
            view.SelectPage(1);
            view.SelectPage(0);
        } else if (k.how == sameShareFromAWorker) {
            std::thread worker([&] { view.Reload(1, true); });
            worker.join();
        } else {
            view.Reload(1, true);
        }
        Pump();
        EXPECT_NE(EditText(view.GetEdit()).find("第1项新"), std::string::npos);
        const int after = firstLine();
        if (!k.kept) {
            EXPECT_EQ(after, 0);
            continue;
        }
        EXPECT_GT(after, 0);
        if (k.lines >= 300) {
            EXPECT_EQ(after, before);
        } else {
            // A shorter text shows its end: no line further down to scroll to.
            ::SendMessageA(view.GetEdit(), EM_LINESCROLL, 0, 1000);
            EXPECT_EQ(firstLine(), after);
            ::SendMessageA(view.GetEdit(), EM_LINESCROLL, 0, after - firstLine());
        }
        // The caret is on the page shown: a line down with the keys moves on from there.
        processor.SendMessage(kAppMsgKey, VK_DOWN, 0);
        EXPECT_GE(firstLine(), after);
    }
}

// A fresh text of the page read, loaded on a worker, that lands once the reader has gone on
// (another share opened, another tab picked) leaves the page the reader chose.
TEST(CompanyView, AFreshTextLandingLateLeavesThePageTheReaderChose) {
    CompanyPage page;
    ASSERT_NO_FATAL_FAILURE(OpenOnShare(page, {"600000_1", "600001_1"}));
    CF10View& view = page.view;
    const std::string text = "头\r\n一、========最新提示========\r\n提示正文\r\n二、========公司概况========\r\n概况正文\r\n";
    for (const char* code : {"600000_1", "600001_1"}) store_test::WriteBytes(page.TextPath(code), text);
    for (bool otherShare : {true, false}) {
        SCOPED_TRACE(otherShare ? "another share" : "another tab");
        GetProfile().SetCurrentStock("600000_1", false);
        chart_test::HandCurrentStock(view);
        view.Reload(1);
        Pump();
        view.SelectPage(1);
        std::thread worker([&] { view.Reload(1, true); });  // hands the second page over by a message
        worker.join();
        if (otherShare) {
            GetProfile().SetCurrentStock("600001_1", false);
            chart_test::HandCurrentStock(view);
            view.Reload(1);
        } else {
            view.SelectPage(0);
        }
        Pump();
        EXPECT_EQ(view.GetSelectedPage(), 0);
        const std::string shown = EditText(view.GetEdit());
        EXPECT_NE(shown.find("提示正文"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("概况正文"), std::string::npos) << shown;
    }
}

// A text being read and cut into pages on a worker holds up no tab click: the click shows its page
// at once, and the fresh text, once cut, lands on the page the reader picked meanwhile.
TEST(CompanyView, ATabClickDoesNotWaitForATextBeingCut) {
    CompanyPage page;
    ASSERT_NO_FATAL_FAILURE(OpenOnShare(page, {"600000_1"}));
    CF10View& view = page.view;
    auto text = [](const char* tag) {
        return std::string("头\r\n一、========最新提示========\r\n提示") + tag +
               "\r\n二、========公司概况========\r\n概况" + tag + "\r\n";
    };
    store_test::WriteBytes(page.TextPath("600000_1"), text("旧"));
    view.Reload(1);
    Pump();
    store_test::WriteBytes(page.TextPath("600000_1"), text("新"));

    // The worker stops once its text is cut, until the click is done (or a deadline has passed).
    std::atomic<bool> cut{false}, clicked{false}, released{false}, stuck{false};
    CF10View::s_parsedHook = [&] {
        cut.store(true);
        velmora_test::WaitUntil([&] { return released.load(); });
    };
    std::thread worker([&] { view.Reload(1, true); });
    std::thread watchdog([&] {
        if (!velmora_test::WaitUntil([&] { return clicked.load(); }, velmora_test::kAnswerMs)) stuck.store(true);
        released.store(true);
    });
    const bool held = velmora_test::WaitUntil([&] { return cut.load(); });
    const RECT second = view.GetTabRect(1);
    view.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(second.left + 10, second.top + 5));
    clicked.store(true);
    watchdog.join();
    worker.join();
    CF10View::s_parsedHook = nullptr;
    ASSERT_TRUE(held) << "the worker never cut its text";
    EXPECT_FALSE(stuck.load()) << "the tab click waited for the worker";
    EXPECT_EQ(view.GetSelectedPage(), 1);
    EXPECT_TRUE(velmora_test::PumpUntil([&] { return EditText(view.GetEdit()).find("概况新") != std::string::npos; }))
        << EditText(view.GetEdit());
    EXPECT_EQ(view.GetSelectedPage(), 1);
}

// The same text landing again (the refresh brings back what is stored) leaves the page as the
// reader has it, selection included; a page opened again starts at its top; a page the user typed
// into gets the stored text back.
TEST(CompanyView, TheSameTextAgainLeavesThePageAsItIs) {
    CompanyPage page;
    ASSERT_NO_FATAL_FAILURE(OpenOnShare(page, {"600000_1"}));
    CF10View& view = page.view;
    RecordingProcessor& processor = page.processor;
    std::string text = "头\r\n一、========最新提示========\r\n";
    for (int i = 1; i <= 300; ++i) text += "最新提示第" + std::to_string(i) + "项\r\n";
    store_test::WriteBytes(page.TextPath("600000_1"), text);
    const HWND edit = view.GetEdit();
    auto firstLine = [&] { return int(::SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0)); };
    auto selection = [&] {
        DWORD from = 0, to = 0;
        ::SendMessageA(edit, EM_GETSEL, WPARAM(&from), LPARAM(&to));
        return std::make_pair(int(from), int(to));
    };
    enum How { landsAgain, openedAgain, typedInto };
    struct Case {
        const char* name;
        How how;
    } cases[] = {{"the same text lands again", landsAgain},
                 {"the page is opened again", openedAgain},
                 {"the user typed into the page", typedInto}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        view.Reload(1);
        Pump();
        for (int i = 0; i < 3; ++i) processor.SendMessage(kAppMsgKey, VK_NEXT, 0);
        const int before = firstLine();
        ASSERT_GT(before, 20);
        // The reader marks a few lines to copy.
        const int from = int(::SendMessageA(edit, EM_LINEINDEX, WPARAM(before + 2), 0));
        ::SendMessageA(edit, EM_SETSEL, WPARAM(from), from + 30);
        if (k.how == typedInto) ::SendMessageA(edit, EM_REPLACESEL, TRUE, LPARAM("输入"));
        view.Reload(1, k.how != openedAgain);
        Pump();
        EXPECT_EQ(EditText(edit), text.substr(text.find("\r\n", text.find("====")) + 2));
        if (k.how == landsAgain) {
            EXPECT_EQ(firstLine(), before);
            EXPECT_EQ(selection(), std::make_pair(from, from + 30));
        } else if (k.how == openedAgain) {
            EXPECT_EQ(firstLine(), 0);
            EXPECT_EQ(selection(), std::make_pair(0, 0));
        } else {
            EXPECT_EQ(firstLine(), before);
        }
    }
}

// The company page of a stored text with a zero byte and a long line, on screen for a person
// (scripts/screenshot, '*CompanyView.DISABLED_Show*').
TEST(CompanyView, DISABLED_Show) {
    store_test::TempRoot root;
    ASSERT_TRUE(GetDatabase().Open(root.Folder().c_str(), 2));
    std::string text = "一、========最新提示========\r\n最新提示第1项：公司名称 浦发银行";
    text += std::string(1, '\0') + "（零字节之后）\n";
    for (int i = 2; i <= 30; ++i) text += "最新提示第" + std::to_string(i) + "项：每股收益 0.45 元，净利润增长 -3.20%\r\n";
    text += "二、========公司概况========\r\n公司概况第1项：注册地 上海\r\n";
    store_test::WriteBytes(root.Path("hqdata\\sh\\bas\\600000_1.txt"), text);
    ListShare("600000_1");
    GetProfile().SetCurrentStock("600000_1", false);
    RecordingProcessor processor;
    Host host;
    CF10View view(kViewF10, &processor);
    ASSERT_NO_FATAL_FAILURE(OpenCompanyView(host, view));
    host.SetWindowText("公司信息");
    host.ShowWindow(SW_SHOW);
    view.Reload(1);
    velmora_test::HoldForALook();
    host.DestroyWindow();
}
