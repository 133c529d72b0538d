// The diagnosis and stock-pool dialogs under Wine against the fixture service: a driver thread
// presses the buttons and clicks the list while the dialog runs modally on the test's thread.
// Whatever the service does, the dialog opens at once and keeps answering.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/stprofile.h"
#include "app/advice.h"
#include "app/appdialogs.h"
#include "app/evaluatedlg.h"
#include "app/messagebus.h"
#include "app/stockpooldlg.h"
#include "app/urltable.h"
#include "base/text.h"
#include "base/timestamp.h"
#include "charts/baseview.h"
#include "charts/realtimerules.h"
#include "charts/realtimeview.h"
#include "store/database.h"
#include "tests/charts/fixture_data.h"
#include "tests/charts/hand_stock.h"
#include "tests/net/test_servers.h"
#include "win_wait.h"

namespace {

using velmora_test::FixtureControl;
using velmora_test::FixtureProcess;
using velmora_test::CountLoggedRequests;

typedef std::chrono::steady_clock Clock;

// Truncates toward zero, so 1.9 ms counts as 1; the steady clock keeps the measure free of
// wall-clock changes.
int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

using velmora_test::WaitUntil;

// The zeroed buffer makes a failed read return an empty string; texts longer than 1023 characters
// come back cut short.
std::string WindowText(HWND h) {
    char buf[1024] = {0};
    GetWindowTextA(h, buf, sizeof(buf));
    return buf;
}
// An id with no control gives a null handle, so the read fails and the result is empty.
std::string ItemText(HWND dlg, int id) { return WindowText(GetDlgItem(dlg, id)); }

using velmora_test::Answers;

// A button pressed from the driver: the command is sent, so it has run when this returns.
void Press(HWND dlg, int id) {
    // The 5000 ms bound keeps a hung dialog from blocking the driver; the return value is not
    // looked at, so the tests' later checks are what show the command ran.
    DWORD_PTR result = 0;
    // lParam carries the button's own handle, as a real click from the control would.
    SendMessageTimeoutA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id), SMTO_NORMAL, 5000,
                        &result);
}

// Runs a dialog modally on this thread with a driver on another; returns DoModal's result.
template <class Dialog>
INT_PTR RunWithDriver(Dialog& dlg, const std::function<void(HWND)>& drive) {
    // The thread captures the dialog and the step function by reference, so it must be joined
    // before this function returns.
    std::thread driver([&] {
        HWND h = nullptr;
        // Polls up to 30 s for a handle that is also visible; if the dialog never got a handle, h
        // stays null and the steps are skipped.
        WaitUntil([&] { return (h = dlg.m_hWnd) != nullptr && IsWindowVisible(h); }, 30000);
        if (h) drive(h);
        // Closes the dialog after the steps so that DoModal returns even when the steps left it
        // open; IsWindow skips a handle the steps already destroyed.
        if (h && IsWindow(h)) PostMessageA(h, WM_CLOSE, 0, 0);
    });
    // DoModal runs the dialog's message loop on this thread and blocks until it ends, while the
    // driver works against it.
    INT_PTR r = dlg.DoModal(nullptr);
    // Joined only after DoModal returns, because the driver may still be posting its closing
    // message until then.
    driver.join();
    return r;
}

// How long closing a dialog that waits for nothing takes here (under Wine seconds, not
// milliseconds): a dialog closed while its request waits may take little more.
template <class Dialog>
int IdleCloseMs(Dialog& dlg) {
    // Written by the driver just before it posts WM_CLOSE and read only after the join in
    // RunWithDriver, so no lock is needed.
    Clock::time_point closed;
    RunWithDriver(dlg, [&](HWND h) {
        closed = Clock::now();
        PostMessageA(h, WM_CLOSE, 0, 0);
    });
    // The span covers the close, the end of DoModal and the driver's join, the same path a test's
    // own close goes through, so the two can be compared.
    return ElapsedMs(closed);
}
// Builds a fresh dialog from a stock, so the dialog type needs a constructor taking CStockInfo, as
// the trend dialog has.
template <class Dialog>
int IdleCloseMs(const CStockInfo& stock) {
    Dialog dlg(stock);
    return IdleCloseMs(dlg);
}

// Application messages that reach the content panel.
class Recorder : public CMessageAcceptor {
public:
    // One received message, kept with its raw parameters so tests can check ids, wParam and
    // lParam.
    struct Entry {
        int id;
        std::string text;  // wParam as a text for 4028
        intptr_t wParam, lParam;
    };
    // The lock guards the list against the driver and test threads reading it while messages are
    // recorded; for an open-code message the text wParam points to is copied into the entry at
    // once, other ids keep an empty text.
    int OnMessage(int id, intptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.push_back({id, id == kAppMsgOpenCode ? std::string(reinterpret_cast<const char*>(wParam)) : "", wParam,
                             lParam});
        return 0;
    }
    // Returns a copy taken under the lock, so a caller can go through it while further messages
    // arrive.
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_entries;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_entries.clear();
    }

private:
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

// A view that shows a stock and has its own verdict (or none, as the K-line view).
class TestView : public CBaseViewImpl<TestView> {
public:
    // A null verdict means the view has no diagnosis at all; m_verdict is then empty and m_has
    // false.
    TestView(const char* code, const char* name, const char* verdict)
        : CBaseViewImpl<TestView>(kViewRealTime, nullptr), m_code(code), m_name(name), m_verdict(verdict ? verdict : "") {
        m_has = verdict != nullptr;
    }
    std::string GetPlainCode() override { return m_code; }
    std::string GetStockName() override { return m_name; }
    // Does not touch m_has, so a view built without a verdict still reports none after this.
    void SetVerdict(const char* verdict) { m_verdict = verdict; }
    // With no verdict the caller's text is left as it was and 0 returned, which lets the caller's
    // default text stand.
    int GetDiagnosis(std::string* text) override {
        if (!m_has) return 0;
        *text = m_verdict;
        return 1;
    }

private:
    std::string m_code, m_name, m_verdict;
    bool m_has;
};

// The eighth character picks the market: "600000_1" has '1' there and goes to Shanghai, "000002_0"
// to Shenzhen; the code therefore needs at least eight characters.
CStockInfo Stock(const char* code, int kind, const char* name) {
    CStockInfo s;
    s.SetStockCode(code[7] == '1' ? kMarketShangHai : kMarketShenZhen, code);
    s.SetType(kind);
    s.SetStockName(name);
    return s;
}

class AdviceDialogs : public ::testing::Test {
protected:
    // Runs once for the whole suite; the fixture is started with its clock pinned by --now so its
    // data does not depend on the day the tests run, and s_why keeps the reason a start failed.
    static void SetUpTestSuite() {
        GetAppModule().Init(nullptr);
        s_fixture = new FixtureProcess;
        ASSERT_TRUE(s_fixture->Start({"--now", "2026-12-10 14:00"}, &s_why)) << s_why;
    }
    static void TearDownTestSuite() {
        delete s_fixture;
        s_fixture = nullptr;
    }
    // Each test points the site root at the fixture and clears the fixture's state, so the request
    // counts and faults a test checks start afresh.
    void SetUp() override {
        ASSERT_NE(s_fixture, nullptr) << s_why;
        SetUrl(kUrlSiteRoot, s_fixture->Url("/"));
        FixtureControl(s_fixture->Port(), "clear");
        // The bus is a member of the test object, so each test subscribes the recorder to a new
        // bus for the two message ids it checks.
        m_bus.AddAcceptor(kAppMsgOpenCode, &m_recorder);
        m_bus.AddAcceptor(kAppMsgCommand, &m_recorder);
    }
    // Restores the URL table so that a site root set to a script server in one test does not reach
    // the next.
    void TearDown() override { ResetUrlTable(); }
    // Fault("/plus/stock_trend.php", "mode=404") sends the control request
    // "fault?prefix=/plus/stock_trend.php&mode=404"; the parts are joined as given, without
    // escaping.
    static void Fault(const std::string& prefix, const std::string& options) {
        FixtureControl(s_fixture->Port(), "fault?prefix=" + prefix + "&" + options);
    }
    // The fixture's body for a path, fetched past the client.
    static std::string FixtureBody(const std::string& path) {
        // A raw request with Connection: close reads the fixture's reply directly, not through the
        // client code under test.
        std::string reply = velmora_test::RawExchange(
            s_fixture->Port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        // The body follows the first blank line; a reply without one yields an empty string.
        size_t at = reply.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : reply.substr(at + 4);
    }
    // Runs the trend dialog of a stock, presses "诊断" and waits for the verdict; the driver's
    // extra steps run while the request is on its way. Returns the verdict shown.
    std::string Diagnose(const CStockInfo& stock, const std::function<void(HWND)>& meanwhile = nullptr,
                         bool* answered = nullptr) {
        // Built on the test's thread, where RunWithDriver runs it modally.
        CTrendEvaluDlg dlg(stock);
        RunWithDriver(dlg, [&](HWND h) {
            Press(h, IDC_DIAGNOSE);
            // Runs right after the press, while the button is still disabled and the request is in
            // flight.
            if (meanwhile) meanwhile(h);
            // The button is back once the reply is in.
            WaitUntil([&] { return IsWindowEnabled(GetDlgItem(h, IDC_DIAGNOSE)) != FALSE; }, 20000);
            // Probed only after the button came back, so it tells whether the dialog still answers
            // once the reply has been handled.
            if (answered) *answered = Answers(h);
        });
        // Read after DoModal has returned and the driver has been joined, so the worker's result
        // is in place.
        return dlg.GetVerdict();
    }

    static FixtureProcess* s_fixture;
    static std::string s_why;
    MessageBus m_bus;
    Recorder m_recorder;
};
FixtureProcess* AdviceDialogs::s_fixture = nullptr;
std::string AdviceDialogs::s_why;

// ---- trend diagnosis ------------------------------------------------------------------------

TEST_F(AdviceDialogs, TrendShowsTheServiceTextForTheBareCode) {
    // The expected verdict comes straight from the fixture and is converted from UTF-8 to the ANSI
    // text the dialog shows; this fetch is itself logged, hence the clear before the dialog runs.
    const std::string expected = Utf8ToAnsi(FixtureBody("/plus/stock_trend.php?code=600000").c_str());
    ASSERT_FALSE(expected.empty());
    FixtureControl(s_fixture->Port(), "clear");
    // "600000_1" makes a Shanghai A share, so a request is expected.
    CTrendEvaluDlg dlg(Stock("600000_1", kindShA, "鑫联汽车"));
    std::string code, name, caption, before;
    bool answered = false;
    INT_PTR r = RunWithDriver(dlg, [&](HWND h) {
        caption = WindowText(h);
        code = ItemText(h, IDC_EVALU_CODE);
        name = ItemText(h, IDC_EVALU_NAME);
        Press(h, IDC_DIAGNOSE);
        WaitUntil([&] { return IsWindowEnabled(GetDlgItem(h, IDC_DIAGNOSE)) != FALSE; }, 20000);
        answered = Answers(h);
    });
    EXPECT_EQ(r, IDCANCEL);  // WM_CLOSE ends it through the close button's id
    EXPECT_EQ(caption, "走势诊断");
    EXPECT_EQ(code, "600000");
    EXPECT_EQ(name, "鑫联汽车");
    EXPECT_EQ(dlg.GetVerdict(), expected);
    EXPECT_TRUE(answered);
    // Exactly one request with the bare six-digit code.
    EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), "/plus/stock_trend.php?code=600000"), 1);
    // "code=600000_" matches as a prefix of "code=600000_1", so zero here shows the market suffix
    // was never sent.
    EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), "/plus/stock_trend.php?code=600000_"), 0);
}

TEST_F(AdviceDialogs, TrendRefusesAnIndexWithoutARequest) {
    // An index is refused before any request is made, with its own text in place of a verdict.
    EXPECT_EQ(Diagnose(Stock("1A0001_1", kindShIndex, "上证指数")), "不能对指数进行诊断!");
    // The prefix "/plus/" covers every service path, so zero means no request of any kind.
    EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), "/plus/"), 0);
}

TEST_F(AdviceDialogs, TrendFailuresShowTheUnclearText) {
    const CStockInfo stock = Stock("000002_0", kindSzA, "测试");
    // Each fault mode in turn: an error status, an empty body, 300 bytes of garbage, a cut-off
    // body and a reset connection.
    for (const char* mode : {"mode=404", "mode=empty", "mode=garbage&size=300", "mode=cut", "mode=reset"}) {
        // Cleared before each mode so that only one fault is active and the counts start at zero.
        FixtureControl(s_fixture->Port(), "clear");
        Fault("/plus/stock_trend.php", mode);
        bool answered = false;
        EXPECT_EQ(Diagnose(stock, nullptr, &answered), "该股趋势不明，请谨慎操作！") << mode;
        EXPECT_TRUE(answered) << mode;
    }
    // An unknown code: the service has no verdict (an empty reply).
    FixtureControl(s_fixture->Port(), "clear");
    // No fault is set here, so the plain fixture's reply for an unknown code must also lead to the
    // unclear text.
    EXPECT_EQ(Diagnose(Stock("009999_0", kindSzA, "无此股")), "该股趋势不明，请谨慎操作！");
}

TEST_F(AdviceDialogs, TrendWithASilentServiceKeepsAnsweringAndClosesAtOnce) {
    // The fixture holds the trend request for 30 s, longer than the dialog is meant to wait.
    Fault("/plus/stock_trend.php", "mode=silent&hold=30000");
    const CStockInfo stock = Stock("600000_1", kindShA, "鑫联汽车");
    // Waiting it out: the dialog answers all along and gives up at the wait limit.
    std::vector<bool> answers;
    std::string during;
    auto start = Clock::now();
    // The three probes, 300 ms apart, fall inside the wait, so they test the dialog while its
    // request is pending.
    std::string verdict = Diagnose(stock, [&](HWND h) {
        for (int i = 0; i < 3; ++i) {
            Sleep(300);  // probes spread over the wait
            answers.push_back(Answers(h));
        }
        // Read after the probes, still inside the wait, when the button must be disabled.
        during = IsWindowEnabled(GetDlgItem(h, IDC_DIAGNOSE)) ? "enabled" : "disabled";
    });
    EXPECT_EQ(verdict, "该股趋势不明，请谨慎操作！");
    EXPECT_EQ(answers, std::vector<bool>(3, true));
    EXPECT_EQ(during, "disabled");
    // The dialog's own total wait limit bounds the run; 5 s of slack covers start-up and the slow
    // window handling under Wine.
    EXPECT_LT(ElapsedMs(start), CTrendEvaluDlg::kLimits.totalMs + 5000);

    // Closed while the request waits: the dialog goes at once and its thread with it.
    CTrendEvaluDlg dlg(stock);
    Clock::time_point closed;
    RunWithDriver(dlg, [&](HWND h) {
        // Counted before the press, so the wait below sees the new request reach the fixture and
        // the close then really happens while it is pending.
        const int asked = CountLoggedRequests(s_fixture->Port(), "/plus/stock_trend.php");
        Press(h, IDC_DIAGNOSE);
        // The service holds the request: the close must not wait for it.
        WaitUntil([&] { return CountLoggedRequests(s_fixture->Port(), "/plus/stock_trend.php") > asked; }, velmora_test::kEventMs);
        closed = Clock::now();
        PostMessageA(h, WM_CLOSE, 0, 0);
    });
    const int closeMs = ElapsedMs(closed);
    // Compared with the close time of a fresh dialog that waits for nothing, plus 1 s.
    EXPECT_LT(closeMs, IdleCloseMs<CTrendEvaluDlg>(stock) + 1000);
    // After the close the dialog reports no work in progress.
    EXPECT_FALSE(dlg.IsBusy());
}

// ---- pattern diagnosis ----------------------------------------------------------------------

TEST_F(AdviceDialogs, PatternShowsTheViewsVerdictOrTheDefault) {
    struct Case {
        const char* name;
        TestView* view;
        std::string code, stockName, verdict;
    };
    TestView intraday("600000", "鑫联汽车", "该股今日高开高走，短线强势。");
    // The K-line view has no diagnosis, so the dialog falls back to its default; the expected
    // default here ends in an ASCII "!" where the trend dialog's ends in a full-width "！".
    TestView kline("000002", "万科Ａ", nullptr);  // a view without a diagnosis
    const Case cases[] = {
        {"intraday", &intraday, "600000", "鑫联汽车", "该股今日高开高走，短线强势。"},
        {"kline", &kline, "000002", "万科Ａ", "该股趋势不明，请谨慎操作!"},
        {"no view", nullptr, "STOCK", "NAME", "该股趋势不明，请谨慎操作!"},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so no verdict carries over from the case before.
        CStateEvaluDlg dlg;
        dlg.SetView(c.view);
        std::string caption, code, name, before;
        RunWithDriver(dlg, [&](HWND h) {
            caption = WindowText(h);
            code = ItemText(h, IDC_EVALU_CODE);
            name = ItemText(h, IDC_EVALU_NAME);
            Press(h, IDC_DIAGNOSE);
            Press(h, IDC_DIAGNOSE);  // asked again: the same verdict replaces the first
        });
        EXPECT_EQ(caption, "形态诊断") << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(name, c.stockName) << c.name;
        EXPECT_EQ(dlg.GetVerdict(), c.verdict) << c.name;
    }
}

// Blue (verdict) pixels in the upper and the lower half of the verdict control as the screen
// shows it now.
std::pair<int, int> VerdictInk(HWND dlg) {
    // Counts pixels with blue above 150 and red and green below 100; a row y counts as upper when
    // y < bottom / 2, so for a client height of 40 rows 0–19 are upper and 20–39 lower.
    HWND verdict = GetDlgItem(dlg, IDC_VERDICT);
    // Forces the dialog and its children to paint now, so the copy below sees the current text.
    RedrawWindow(dlg, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    GetClientRect(verdict, &r);
    HDC dc = GetDC(verdict);
    HDC mem = CreateCompatibleDC(dc);
    // The control's screen pixels are copied into a memory bitmap; a window lying over the control
    // would therefore change the counts.
    HBITMAP bmp = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    std::pair<int, int> ink(0, 0);
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) {
            COLORREF c = GetPixel(mem, x, y);
            if (GetBValue(c) > 150 && GetRValue(c) < 100 && GetGValue(c) < 100) (y < r.bottom / 2 ? ink.first : ink.second)++;
        }
    // The old bitmap is selected back before the new one is deleted, since a bitmap still selected
    // into a DC is not deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(verdict, dc);
    return ink;
}

// The verdict draws transparently: a short verdict after a long one leaves none of the long one.
TEST_F(AdviceDialogs, PatternVerdictRepaintsWithoutTheEarlierText) {
    std::string longText;
    // Twelve copies of the sentence wrap far enough to put ink into both halves of the control.
    for (int i = 0; i < 12; ++i) longText += "该股今日高开高走，短线强势。";
    TestView view("600000", "鑫联汽车", longText.c_str());
    CStateEvaluDlg dlg;
    dlg.SetView(&view);
    std::pair<int, int> first, second;
    RunWithDriver(dlg, [&](HWND h) {
        // Each verdict waited for as painted; the checks below then look at what stayed.
        Press(h, IDC_DIAGNOSE);
        // Polled until the long verdict has painted into both halves, so the counts are not taken
        // before the paint.
        WaitUntil([&] { first = VerdictInk(h); return first.first > 100 && first.second > 100; }, velmora_test::kEventMs);
        // Only the view's text changes; the second press makes the dialog ask the view again.
        view.SetVerdict("强势");
        Press(h, IDC_DIAGNOSE);
        // Polled until the lower half is free of blue, which it only is once the long text's lower
        // lines are gone.
        WaitUntil([&] { second = VerdictInk(h); return second.first > 10 && second.second == 0; }, velmora_test::kEventMs);
    });
    EXPECT_GT(first.first, 100);
    EXPECT_GT(first.second, 100);  // the long verdict fills both halves
    EXPECT_GT(second.first, 10);
    EXPECT_EQ(second.second, 0);  // nothing of it is left
    EXPECT_EQ(dlg.GetVerdict(), "强势");
}

// ---- stock pools ----------------------------------------------------------------------------

TEST_F(AdviceDialogs, EveryPoolFillsAndItsRowsOpenTheirStocks) {
    // Entry 0 is empty so that the pool kinds 1 to 4 index the titles directly.
    const char* titles[] = {"", "智能短线选股池", "经典短线股票池", "智能波段股票池", "经典波段股票池"};
    for (int kind = 1; kind <= 4; ++kind) {
        m_recorder.Clear();
        StockPoolReply expected;
        // The expected rows are parsed from the fixture's own reply; the request URL is built with
        // empty arguments and a fixed time value, and its first four characters are dropped before
        // the rest goes after "id=".
        ParseStockPool(FixtureBody("/plus/velmora_stocks.php?id=" +
                                   StockPoolRequestUrl("", "", kind, 1796865900u).substr(4)),
                       &expected);
        // At least two rows are needed, because row 1 is the one clicked.
        ASSERT_GE(expected.records.size(), 2u) << kind;
        // Cleared after the direct fetch, so the request count below sees only the dialog's
        // request.
        FixtureControl(s_fixture->Port(), "clear");
        CGoldSelStockDlg dlg;
        dlg.SetMessageProcessor(&m_bus);
        dlg.SetPoolType(kind);
        std::string caption, note, status;
        std::vector<std::vector<std::string>> rows;
        RunWithDriver(dlg, [&](HWND h) {
            // rfind(…, 0) == 0 is a starts-with test: the status begins with "共" once the list has
            // loaded.
            WaitUntil([&] { return ItemText(h, IDC_POOL_STATUS).rfind("共", 0) == 0; }, 20000);
            caption = WindowText(h);
            note = ItemText(h, IDC_POOL_NOTE);
            status = ItemText(h, IDC_POOL_STATUS);
            CSkinListCtrlData& list = dlg.List();  // idle now: read from here
            for (int r = 0; r < list.GetItemCount(); ++r)
                rows.push_back({list.GetItemText(r, 0), list.GetItemText(r, 1), list.GetItemText(r, 2)});
            // After loading, row 0 is marked without sending any message to the panel.
            EXPECT_TRUE(list.IsSelected(0)) << kind;
            EXPECT_TRUE(m_recorder.Entries().empty()) << "marking row 0 opens nothing";
            // A click on the second row opens its stock.
            RECT cell;
            ASSERT_TRUE(list.GetCellRect(1, 1, &cell));
            // The centre of row 1's name cell, in list client coordinates.
            LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
            // Sent, not posted, so the click has been handled when the two calls return.
            SendMessageA(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(list.m_hWnd, WM_LBUTTONUP, 0, at);
            // The watch-list menu's command goes on to the panel.
            SendMessageA(h, WM_COMMAND, CGoldSelStockDlg::kAddToWatchCommand, 0);
        });
        EXPECT_EQ(caption, titles[kind]);
        EXPECT_EQ(note, StockPoolNote(kind));
        EXPECT_EQ(status, "共" + std::to_string(expected.records.size()) + "只股票");
        ASSERT_EQ(rows.size(), expected.records.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const StockPoolRecord& e = expected.records[i];
            EXPECT_EQ(rows[i], (std::vector<std::string>{e.code, e.name, e.date})) << kind << " row " << i;
        }
        std::vector<Recorder::Entry> sent = m_recorder.Entries();
        // At least the open message from the click and the watch-list command.
        ASSERT_GE(sent.size(), 2u) << kind;
        EXPECT_EQ(sent.front().id, kAppMsgOpenCode);
        EXPECT_EQ(sent.front().text, StockPoolOpenCode(expected.records[1]));
        // The open message's lParam must be 1.
        EXPECT_EQ(sent.front().lParam, 1);
        EXPECT_EQ(sent.back().id, kAppMsgCommand);
        EXPECT_EQ(sent.back().wParam, CGoldSelStockDlg::kAddToWatchCommand);
        // One pool request per dialog, none repeated.
        EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), "/plus/velmora_stocks.php?id="), 1) << kind;
    }
}

// A right click on the marked first row opens it and offers "加入自选股", whose command goes on
// to the panel, which then adds the stock just opened. A row whose stock the code table lacks
// opens none, so the item is greyed: it would add the panel's stock of before.
TEST_F(AdviceDialogs, PoolRightClickOffersTheWatchList) {
    CGoldSelStockDlg dlg;
    dlg.SetMessageProcessor(&m_bus);
    // Pool 4 is used; its rows come from the fixture.
    dlg.SetPoolType(4);
    std::vector<UINT> states;
    std::vector<size_t> sentAfter;
    RunWithDriver(dlg, [&](HWND h) {
        WaitUntil([&] { return ItemText(h, IDC_POOL_STATUS).rfind("共", 0) == 0; }, 20000);
        ASSERT_GE(dlg.Records().size(), 2u);
        // The code table has every pool stock but the second.
        GetStockContainer().Clear();
        for (size_t i = 0; i < dlg.Records().size(); ++i) {
            if (i == 1) continue;
            CStockInfo info;
            // Each entry is keyed by the code the pool would open, with an unknown market.
            info.SetStockCode(kMarketUnknown, StockPoolOpenCode(dlg.Records()[i]).c_str());
            info.SetStockName(dlg.Records()[i].name.c_str());
            GetStockContainer().Add(info);
        }
        GetStockContainer().RebuildCodeMap();
        CSkinListCtrlData& list = dlg.List();
        for (int row : {0, 1}) {
            RECT cell;
            ASSERT_TRUE(list.GetCellRect(row, 1, &cell));
            const POINT at = {(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
            // Right-clicks the centre of the row's name cell and reports the state of the
            // watch-list item in the menu that appears; UINT(-1) means no menu appeared within 10
            // s.
            const UINT state =
                velmora_test::RightClickMenuCommand(list.m_hWnd, at, CGoldSelStockDlg::kAddToWatchCommand, 10000);
            if (state == UINT(-1)) {
                // Cancels whatever modal mode is up and stops, so the dialog can still be closed.
                PostMessageA(h, WM_CANCELMODE, 0, 0);
                break;
            }
            states.push_back(state);
            // Only an enabled item is chosen; the driver then waits until the command reached the
            // recorder before it counts.
            if (!(state & MF_GRAYED)) {
                WaitUntil([&] {
                    std::vector<Recorder::Entry> e = m_recorder.Entries();
                    return !e.empty() && e.back().id == kAppMsgCommand;
                }, 10000);
            }
            Answers(h);
            // The recorder's size after each row separates what the first row sent from what the
            // second added.
            sentAfter.push_back(m_recorder.Entries().size());
        }
    });
    GetStockContainer().Clear();
    ASSERT_EQ(states.size(), 2u) << "a menu each time";
    EXPECT_EQ(states[0] & MF_GRAYED, 0u);
    EXPECT_NE(states[1] & MF_GRAYED, 0u) << "the second stock is not in the code table";
    std::vector<Recorder::Entry> sent = m_recorder.Entries();
    // Row 0 sent exactly two messages: its open code and the command.
    ASSERT_EQ(sentAfter[0], 2u);
    EXPECT_EQ(sent[0].id, kAppMsgOpenCode);
    EXPECT_EQ(sent[0].text, StockPoolOpenCode(dlg.Records()[0]));
    EXPECT_EQ(sent[1].id, kAppMsgCommand);
    EXPECT_EQ(sent[1].wParam, CGoldSelStockDlg::kAddToWatchCommand);
    // The second row asked to open its stock (on the press that chose it and on the click) and
    // sent no command.
    ASSERT_EQ(sentAfter[1], 4u);
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(sent[i].id, kAppMsgOpenCode);
        EXPECT_EQ(sent[i].text, StockPoolOpenCode(dlg.Records()[1]));
    }
}

// A pool type outside 1 to 4 shows an error caption and makes no request.
TEST_F(AdviceDialogs, PoolOutsideTheFourTypesAsksNothing) {
    CGoldSelStockDlg dlg;
    dlg.SetPoolType(7);
    std::string caption, note;
    RunWithDriver(dlg, [&](HWND h) {
        caption = WindowText(h);
        note = ItemText(h, IDC_POOL_NOTE);
    });
    EXPECT_EQ(caption, "无法获得股票池数据");
    // The note keeps its general text even for an unknown type.
    EXPECT_EQ(note, "每个交易日16:00-17:00选出，供下一交易日操作");
    EXPECT_EQ(CountLoggedRequests(s_fixture->Port(), "/plus/"), 0);
}

// Bad service input: the dialog says what happened, lists what it could read and keeps answering.
TEST_F(AdviceDialogs, PoolBadRepliesGiveAClearMessage) {
    struct Case {
        const char* fault;
        const char* status;
    } cases[] = {
        {"mode=404", "无法获得股票池数据，请稍后再试。"},
        {"mode=cut", "无法获得股票池数据，请稍后再试。"},
        {"mode=empty", "该股票池暂无股票。"},
        {"mode=garbage&size=2000", "股票池数据无法识别，请稍后再试。"},
    };
    for (const Case& c : cases) {
        FixtureControl(s_fixture->Port(), "clear");
        Fault("/plus/velmora_stocks.php", c.fault);
        CGoldSelStockDlg dlg;
        dlg.SetMessageProcessor(&m_bus);
        dlg.SetPoolType(2);
        std::string status;
        bool answered = false;
        int rows = -1;
        RunWithDriver(dlg, [&](HWND h) {
            // Waits until the status no longer starts with "正在", the loading text, so it holds the
            // outcome.
            WaitUntil([&] { return ItemText(h, IDC_POOL_STATUS).rfind("正在", 0) != 0; }, 20000);
            status = ItemText(h, IDC_POOL_STATUS);
            answered = Answers(h);
            // No rows are listed in any of these cases, the garbage reply included.
            rows = dlg.List().GetItemCount();
        });
        EXPECT_EQ(status, c.status) << c.fault;
        EXPECT_TRUE(answered) << c.fault;
        EXPECT_EQ(rows, 0) << c.fault;
    }
}

TEST_F(AdviceDialogs, PoolWithGarbageLinesListsTheGoodOnes) {
    // Two lines in the expected tab-separated form surround two lines that are not, so the dialog
    // must skip those two and keep the others in order.
    const std::string body = std::string(u8"sh\t600000\t鑫联汽车\t2026-12-08\r\n") + "\x8f\x01\xff\t\t\t\r\n" +
                             "<html><body>oops</body></html>\r\n" + u8"sz\t000002\t万科Ａ\t2026-12-09\r\n";
    // A one-reply server whose reply carries the scripted body with a matching Content-Length.
    velmora_test::ScriptServer server;
    ASSERT_TRUE(server.Start({{{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + body,
                                0}}}));
    // The site root now points at the script server; TearDown restores the table afterwards.
    SetUrl(kUrlSiteRoot, server.Url("/"));
    CGoldSelStockDlg dlg;
    dlg.SetMessageProcessor(&m_bus);
    dlg.SetPoolType(1);
    std::string status;
    std::vector<std::string> names;
    RunWithDriver(dlg, [&](HWND h) {
        WaitUntil([&] { return ItemText(h, IDC_POOL_STATUS).rfind("共", 0) == 0; }, 20000);
        status = ItemText(h, IDC_POOL_STATUS);
        for (int r = 0; r < dlg.List().GetItemCount(); ++r) names.push_back(dlg.List().GetItemText(r, 1));
    });
    server.Stop();
    // The status counts the rows listed and the lines skipped.
    EXPECT_EQ(status, "共2只股票，已略过2行无法识别的数据。");
    EXPECT_EQ(names, (std::vector<std::string>{"鑫联汽车", "万科Ａ"}));
}

// A click on a column title sorts the rows: a click or a right click on a row then opens the stock
// shown on it, not the one the service listed there.
TEST_F(AdviceDialogs, PoolRowsOpenTheStockShownAfterASort) {
    // The service order is 600519, 000001, 600000, which differs from both sort orders below.
    const std::string body = std::string(u8"sh\t600519\t贵州茅台\t2026-12-08\r\n") +
                             u8"sz\t000001\t平安银行\t2026-12-08\r\n" + u8"sh\t600000\t浦发银行\t2026-12-09\r\n";
    struct Case {
        const char* what;
        int clicks;  // on the code column's title
        std::vector<std::string> shown;
    } cases[] = {
        {"ascending", 1, {"000001_0", "600000_1", "600519_1"}},
        {"descending", 2, {"600519_1", "600000_1", "000001_0"}},
    };
    for (const Case& c : cases) {
        // Tags every failure in this loop with the case's name.
        SCOPED_TRACE(c.what);
        velmora_test::ScriptServer server;
        ASSERT_TRUE(server.Start({{{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                        "\r\nConnection: close\r\n\r\n" + body,
                                    0}}}));
        SetUrl(kUrlSiteRoot, server.Url("/"));
        m_recorder.Clear();
        CGoldSelStockDlg dlg;
        dlg.SetMessageProcessor(&m_bus);
        dlg.SetPoolType(1);
        std::vector<std::string> shown;
        std::vector<std::vector<std::string>> opened;  // per row clicked
        RunWithDriver(dlg, [&](HWND h) {
            WaitUntil([&] { return ItemText(h, IDC_POOL_STATUS).rfind("共", 0) == 0; }, 20000);
            CSkinListCtrlData& list = dlg.List();
            RECT title;
            ASSERT_TRUE(list.GetHeaderRect(0, &title));
            // A point 10 px inside the left edge of the code column's title.
            const LPARAM on = MAKELPARAM(title.left + 10, (title.top + title.bottom) / 2);
            for (int i = 0; i < c.clicks; ++i) {
                SendMessageA(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, on);
                SendMessageA(list.m_hWnd, WM_LBUTTONUP, 0, on);
            }
            for (int r = 0; r < list.GetItemCount(); ++r) shown.push_back(list.GetItemText(r, 0));
            for (int r = 0; r < list.GetItemCount(); ++r) {
                RECT cell;
                ASSERT_TRUE(list.GetCellRect(r, 1, &cell));
                const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
                // Cleared before each row, so the codes collected belong to that row's click only.
                m_recorder.Clear();
                SendMessageA(list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
                SendMessageA(list.m_hWnd, WM_LBUTTONUP, 0, at);
                std::vector<std::string> codes;
                for (const Recorder::Entry& e : m_recorder.Entries())
                    if (e.id == kAppMsgOpenCode) codes.push_back(e.text);
                opened.push_back(codes);
            }
        });
        server.Stop();
        ASSERT_EQ(shown.size(), 3u);
        ASSERT_EQ(opened.size(), 3u);
        for (size_t r = 0; r < 3; ++r) {
            // The list shows only the six-digit code, so the expected value is cut to its first
            // six characters.
            EXPECT_EQ(shown[r], c.shown[r].substr(0, 6));
            ASSERT_FALSE(opened[r].empty()) << "row " << r;
            // A row may send several open messages, but every one of them must name the stock
            // shown on that row.
            for (const std::string& code : opened[r]) EXPECT_EQ(code, c.shown[r]) << "row " << r;
        }
    }
}

TEST_F(AdviceDialogs, PoolWithASilentServiceOpensAtOnceAndClosesAtOnce) {
    Fault("/plus/velmora_stocks.php", "mode=silent&hold=30000");
    CGoldSelStockDlg dlg;
    dlg.SetMessageProcessor(&m_bus);
    dlg.SetPoolType(3);
    std::string status, caption;
    std::vector<bool> answers;
    Clock::time_point closed;
    auto start = Clock::now();
    int shownAfter = -1;
    // Written out instead of using RunWithDriver, so the time until the dialog shows is measured
    // from before DoModal, and the close time is taken before the driver is joined.
    std::thread driver([&] {
        HWND h = nullptr;
        WaitUntil([&] { return (h = dlg.m_hWnd) != nullptr && IsWindowVisible(h); }, 30000);
        // Taken even when no window appeared, in which case it is near the 30 s wait.
        shownAfter = ElapsedMs(start);
        if (!h) return;
        caption = WindowText(h);
        for (int i = 0; i < 3; ++i) {
            answers.push_back(Answers(h));
            Sleep(300);  // probes spread over the wait
        }
        status = ItemText(h, IDC_POOL_STATUS);
        closed = Clock::now();
        PostMessageA(h, WM_CLOSE, 0, 0);
    });
    dlg.DoModal(nullptr);
    // Taken right after DoModal returns, before the join, so it measures the close alone.
    int closeMs = ElapsedMs(closed);
    driver.join();
    CGoldSelStockDlg idle;
    // Type 0 is outside the four types, so this dialog makes no request and its close time serves
    // as the baseline.
    idle.SetPoolType(0);  // asks nothing
    EXPECT_EQ(caption, "智能波段股票池");
    EXPECT_EQ(status, "正在获取股票池数据，请稍候……");
    EXPECT_EQ(answers, std::vector<bool>(3, true));
    EXPECT_LT(closeMs, IdleCloseMs(idle) + 1000);
    EXPECT_LT(shownAfter, 5000);  // shown long before the service's wait limit
    // After the close the dialog reports it is no longer loading.
    EXPECT_FALSE(dlg.IsLoading());
}

// ---- the commands' entry points ---------------------------------------------------------------

TEST_F(AdviceDialogs, CommandsOpenTheirDialogs) {
    struct Case {
        const char* caption;
        std::function<void()> run;
    };
    TestView view("600000", "鑫联汽车", "强势");
    const CStockInfo stock = Stock("600000_1", kindShA, "鑫联汽车");
    // Each entry point runs its dialog modally and returns only once that dialog is closed.
    const Case cases[] = {
        {"形态诊断", [&] { RunStateEvaluDialog(nullptr, &view); }},
        {"走势诊断", [&] { RunTrendEvaluDialog(nullptr, stock); }},
        {"经典短线股票池", [&] { RunStockPoolDialog(nullptr, &m_bus, 2); }},
    };
    for (const Case& c : cases) {
        // Set on the driver thread and read after the join.
        std::atomic<bool> found{false};
        std::thread driver([&] {
            HWND h = nullptr;
            // Looks for a dialog-class window with the case's caption in this process, for up to
            // 30 s.
            WaitUntil([&] { return (h = velmora_test::FindProcessWindow("#32770", c.caption)) != nullptr; }, 30000);
            found = h != nullptr;
            // Posting IDCANCEL ends the modal run, so c.run() returns.
            if (h) PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
        });
        c.run();
        driver.join();
        EXPECT_TRUE(found) << c.caption;
    }
}

// The pattern verdict of a real intraday view over the fixture's files of a share.
class IntradayHost : public CWindowImpl<IntradayHost, CWindow, CFrameWinTraits> {
public:
    // A plain frame window with an empty message map, there only to parent the real view.
    DECLARE_WND_CLASS("VelmoraAdviceIntradayHost")
    BEGIN_MSG_MAP(IntradayHost)
    END_MSG_MAP()
};

// The same moment the fixture process is started with, so the chart and the fixture agree on the
// current time.
int32_t FixtureNow() { return CTimeStamp(2026, 12, 10, 14, 0, 0).GetTime(); }

// Outside the fixture class, so it initialises the module itself and uses the server root the
// module provides.
TEST(PatternOverFixtureData, ShowsTheIntradayViewsVerdict) {
    GetAppModule().Init(nullptr);
    chart_test::FixtureData data;
    std::string why;
    ASSERT_TRUE(data.Load(1, &why)) << why;
    const std::string code = data.Codes()[0];
    // "000002_0" gives the plain code "000002" and market "sz"; any other suffix is taken as "sh".
    const bool shenzhen = code.compare(code.size() - 2, 2, "_0") == 0;
    const std::string plain = code.substr(0, code.size() - 2), market = shenzhen ? "sz" : "sh";
    // The minute file goes to hqdata\<market>\min\<code>.min under the fixture's folder.
    const std::string local = JoinStorePath(data.Folder(), ("hqdata\\" + market + "\\min\\" + code + ".min").c_str());
    ASSERT_TRUE(GetDownloadManager()->DownloadNow((GetServerRootUrl() + "hqdatagzip/min/" + market + "/" + plain + ".min").c_str(),
                                                  "", local.c_str(), nullptr, nullptr, false, true, true));
    // The chart clock is pinned to the fixture's moment for the test and cleared at its end.
    charts::SetChartClock(&FixtureNow);
    // The profile's current stock is set before the view is created.
    GetProfile().SetCurrentStock(code.c_str(), false);
    IntradayHost host;
    RECT r = {0, 0, 1100, 700}, c = {0, 0, 1024, 600};
    ASSERT_TRUE(host.Create(nullptr, r, "Velmora intraday", WS_OVERLAPPEDWINDOW));
    CRealTimeView view;
    chart_test::HandCurrentStock(view);
    ASSERT_NE(view.CreateView(host, c), nullptr);
    // Without minute data the view would have nothing to judge.
    ASSERT_GT(view.GetPane(0).GetStock().GetMinute().GetSize(), 0);
    std::string expected = kPatternUnclearText;
    // The expected text starts as the unclear text, which GetDiagnosis replaces only when it has a
    // verdict.
    view.GetDiagnosis(&expected);
    EXPECT_NE(expected, kPatternUnclearText);  // the view had something to say of the day

    CStateEvaluDlg dlg;
    dlg.SetView(&view);
    std::string shownCode, shownName;
    RunWithDriver(dlg, [&](HWND h) {
        shownCode = ItemText(h, IDC_EVALU_CODE);
        shownName = ItemText(h, IDC_EVALU_NAME);
        Press(h, IDC_DIAGNOSE);
    });
    EXPECT_EQ(shownCode, plain);
    EXPECT_EQ(shownName, view.GetStockName());
    EXPECT_FALSE(shownName.empty());
    EXPECT_EQ(dlg.GetVerdict(), expected);
    // The host window is destroyed and the chart clock reset, so neither outlives this test.
    host.DestroyWindow();
    charts::SetChartClock(nullptr);
}

// A person's look at the three dialogs (scripts/screenshot): they stay up VELMORA_SHOW_MS.
TEST_F(AdviceDialogs, DISABLED_Show) {
    const char* env = std::getenv("VELMORA_SHOW_MS");
    // Without the variable the dialogs stay up for 30 s; a value atoi cannot read gives 0, and the
    // loop then ends at once.
    const int showMs = env ? std::atoi(env) : 30000;
    TestView view("600000", "鑫联汽车", "该股今日高开高走，短线强势，可适当关注。");
    CStateEvaluDlg state;
    state.SetView(&view);
    CTrendEvaluDlg trend(Stock("600000_1", kindShA, "鑫联汽车"));
    CGoldSelStockDlg pool;
    pool.SetMessageProcessor(&m_bus);
    pool.SetPoolType(2);
    // Created modeless, so all three are up at the same time and this loop has to pump their
    // messages.
    HWND windows[] = {state.Create(nullptr), trend.Create(nullptr), pool.Create(nullptr)};
    const POINT places[] = {{20, 20}, {20, 340}, {520, 20}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(windows[i], nullptr);
        SetWindowPos(windows[i], nullptr, places[i].x, places[i].y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(windows[i], SW_SHOW);
    }
    // The id goes in wParam with notification code 0, and lParam carries no control handle.
    SendMessageA(windows[0], WM_COMMAND, IDC_DIAGNOSE, 0);
    SendMessageA(windows[1], WM_COMMAND, IDC_DIAGNOSE, 0);
    auto start = Clock::now();
    MSG msg;
    // Pumps every pending message, then sleeps 20 ms, until the time is up.
    while (ElapsedMs(start) < showMs) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(20);  // a person looks meanwhile
    }
    // Only windows still alive are destroyed.
    for (HWND h : windows)
        if (IsWindow(h)) DestroyWindow(h);
}

}  // namespace
