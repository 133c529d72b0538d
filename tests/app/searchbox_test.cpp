// The search box in a host window over the fixture service's code list: typed codes, initials
// and indicator names list the right lines; Enter and a click send the stock's code (4028) or the
// indicator (4025) through the message bus; the keys, focus and layout of the open box, and what
// it leaves to be drawn again when it closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/catalog.h"
#include "app/messagebus.h"
#include "app/searchbox.h"
#include "charts/fixture_data.h"
#include "skin/skinmanager.h"

namespace {

class CHost : public CWindowImpl<CHost, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS("VelmoraSearchTestHost")
    BEGIN_MSG_MAP(CHost)
    END_MSG_MAP()
};

struct Recorder : CMessageAcceptor {
    int OnMessage(int id, intptr_t wParam, intptr_t lParam) override {
        if (onChoice) onChoice();
        ids.push_back(id);
        if (id == kAppMsgOpenCode) codes.push_back(wParam ? reinterpret_cast<const char*>(wParam) : "");
        else values.push_back(wParam);
        (void)lParam;
        return 1;
    }
    void Clear() { ids.clear(), codes.clear(), values.clear(); }
    std::vector<int> ids;
    std::vector<std::string> codes;
    std::vector<intptr_t> values;
    std::function<void()> onChoice;  // what the choice does to the windows, as a chart's reload
};

void Pump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
    }
}

// Dispatches messages until done() or the deadline; done() at the end.
template <class Done>
bool PumpUntil(Done done, DWORD ms) {
    const DWORD deadline = ::GetTickCount() + ms;
    for (;;) {
        Pump();
        if (done() || ::GetTickCount() > deadline) return done();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void SetKey(int vk, bool down) {
    BYTE keys[256];
    ::GetKeyboardState(keys);
    keys[vk] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

chart_test::FixtureData* g_data = nullptr;
std::string g_why;

class SearchBoxWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_data = new chart_test::FixtureData;
        if (!g_data->Load(1, &g_why)) g_why = "fixture: " + g_why;
        else g_why.clear();
    }
    static void TearDownTestSuite() {
        delete g_data;
        g_data = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(g_why.empty()) << g_why;
        DestroySkinManager();
        LoadSkin();
        bus.AddAcceptor(kAppMsgOpenCode, &sent);
        bus.AddAcceptor(kAppMsgIndicator, &sent);
        ASSERT_NE(host.Create(nullptr, CRect(20, 20, 620, 520), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
        other = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, host, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
        // As the content panel makes it: hidden, 200 by 300, indicators included, hidden on close.
        ASSERT_NE(box.Create(host, CRect(0, 0, 200, 300), "", WS_CHILD), nullptr);
        ASSERT_EQ(box.Build(GetStockContainer(), true), 1);
        box.SetOption(1);
        ::SetForegroundWindow(host);
        ::SetFocus(other);
        Pump();
    }
    void TearDown() override {
        SetKey(VK_CONTROL, false);
        SetKey(VK_SHIFT, false);
        if (host.IsWindow()) host.DestroyWindow();
        Pump();
    }
    BOOL Key(UINT vk) {
        MSG m = {box.GetEdit(), WM_KEYDOWN, vk, 1, 0, {0, 0}};
        return box.OnKeyDown(&m);
    }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            if (!box.IsWindowVisible()) box.OnChar(UINT(*p), 0, false);
            else EXPECT_TRUE(Key(UINT(*p)));
        }
        Pump();
    }
    // A window of the host's that has the focus before the box opens (null when none could be made).
    HWND FocusedEdit() {
        HWND w = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 300, 0, 100, 20, host, nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
        if (w) ::SetFocus(w);
        return w;
    }
    // Every stock of the code list whose plain code begins with the text, as the box shows it.
    static std::vector<std::string> CodeLines(const char* prefix) {
        std::vector<std::string> lines;
        CStockContainer& all = GetStockContainer();
        for (int i = 0; i < all.GetSize(); ++i) {
            std::string code = all[i].GetStockCode();
            if (code.size() > 5 && code.compare(0, std::strlen(prefix), prefix) == 0)
                lines.push_back(code.substr(0, code.size() - 2) + "  " + all[i].GetStockName());
        }
        return lines;
    }

    MessageBus bus;
    Recorder sent;
    CHost host;
    HWND other = nullptr;
    CSearchBox box{&bus};
};

TEST_F(SearchBoxWindow, TypedCodesListTheStocksAndEnterOpensOne) {
    EXPECT_FALSE(box.IsWindowVisible());
    Type("6");
    EXPECT_TRUE(box.IsWindowVisible());
    EXPECT_EQ(::GetFocus(), box.GetEdit());
    EXPECT_EQ(box.GetLines(), CodeLines("6"));
    Type("00");
    EXPECT_EQ(box.GetText(), "600");
    const std::vector<std::string> expected = CodeLines("600");
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(box.GetLines(), expected);
    EXPECT_EQ(box.GetSelection(), 0);

    // Down twice and Up once: the second line; Enter opens its stock by code.
    EXPECT_TRUE(Key(VK_DOWN));
    EXPECT_TRUE(Key(VK_DOWN));
    EXPECT_TRUE(Key(VK_UP));
    EXPECT_EQ(box.GetSelection(), 1);
    EXPECT_TRUE(Key(VK_RETURN));
    ASSERT_EQ(sent.codes.size(), 1u);
    EXPECT_EQ(sent.codes[0].substr(0, 6), expected[1].substr(0, 6));
    EXPECT_EQ(sent.codes[0].size(), 8u);
    // Closed: hidden, emptied, the focus back where it was.
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_EQ(box.GetText(), "");
    EXPECT_EQ(::GetFocus(), other);

    // The full code of the composite index and of a Shenzhen stock: both stand for 000001.
    Type("000001");
    EXPECT_EQ(box.GetLines(), (std::vector<std::string>{"000001  上证指数", CodeLines("000001").at(0)}));
    EXPECT_TRUE(Key(VK_RETURN));
    EXPECT_EQ(sent.codes.back(), "1A0001_1");
}

TEST_F(SearchBoxWindow, InitialsAndIndicatorNames) {
    // Two plain initials of a share: every stock whose initials begin with them is listed.
    CStockContainer& all = GetStockContainer();
    std::string prefix;
    for (int i = 0; i < all.GetSize() && prefix.empty(); ++i) {
        const char* k = all[i].GetStockShortName();
        if (std::isupper((unsigned char)k[0]) && std::isupper((unsigned char)k[1]) && k[0] != 'S' && k[0] != 'C')
            prefix.assign(k, 2);
    }
    ASSERT_EQ(prefix.size(), 2u);
    Type(prefix.c_str());
    std::set<std::string> names, expected;
    for (const std::string& line : box.GetLines()) {
        EXPECT_EQ(line.compare(0, 2, prefix), 0) << line;
        names.insert(line.substr(line.find("  ") + 2));
    }
    for (int i = 0; i < all.GetSize(); ++i)
        if (std::strncmp(all[i].GetStockShortName(), prefix.c_str(), 2) == 0) expected.insert(all[i].GetStockName());
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(std::includes(names.begin(), names.end(), expected.begin(), expected.end())) << prefix;
    EXPECT_TRUE(Key(VK_ESCAPE));
    // A polyphonic name is listed once per matching variant of its initials.
    Type("STZ");
    std::vector<std::string> lines = box.GetLines();
    for (const char* line : {"STZC  *ST长重", "STZZ  *ST长重"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "STCZ  *ST长重"), 0);
    EXPECT_TRUE(Key(VK_ESCAPE));
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_TRUE(sent.ids.empty());

    // Shift and 8 types '*': the *ST stocks by their starred initials.
    Type("S");
    EXPECT_TRUE(Key(VK_BACK));
    SetKey(VK_SHIFT, true);
    EXPECT_TRUE(Key('8'));
    SetKey(VK_SHIFT, false);
    EXPECT_EQ(box.GetText(), "*");
    const std::vector<std::string> starred = box.GetLines();
    ASSERT_FALSE(starred.empty());
    for (const std::string& line : starred) EXPECT_EQ(line.compare(0, 3, "*ST"), 0) << line;
    EXPECT_TRUE(Key(VK_ESCAPE));

    // The indicator by its short name and by its number (numeric pad digits): Enter sends 4025 with 9.
    // MA is used up before the typed text ends, so it is listed too.
    Type("MACD");
    EXPECT_EQ(box.GetLines(),
              (std::vector<std::string>{"MA  " + GetTechnicalName(1), "MACD  " + GetTechnicalName(9)}));
    EXPECT_TRUE(Key(VK_DOWN));
    EXPECT_TRUE(Key(VK_RETURN));
    box.OnChar(VK_NUMPAD0, 0, false);
    EXPECT_TRUE(Key(VK_NUMPAD9));
    EXPECT_EQ(box.GetLines(), (std::vector<std::string>{"09  " + GetTechnicalName(9)}));
    // Ctrl does not hold back an indicator.
    SetKey(VK_CONTROL, true);
    EXPECT_TRUE(Key(VK_RETURN));
    SetKey(VK_CONTROL, false);
    EXPECT_EQ(sent.ids, (std::vector<int>{kAppMsgIndicator, kAppMsgIndicator}));
    EXPECT_EQ(sent.values, (std::vector<intptr_t>{9, 9}));
    EXPECT_TRUE(sent.codes.empty());
}

TEST_F(SearchBoxWindow, KeysOfTheOpenBox) {
    Type("60000");
    const int count = int(box.GetLines().size());
    ASSERT_GE(count, 2);
    // Up from the first line wraps to the last, Down from the last back to the first.
    EXPECT_TRUE(Key(VK_UP));
    EXPECT_EQ(box.GetSelection(), count - 1);
    EXPECT_TRUE(Key(VK_DOWN));
    EXPECT_EQ(box.GetSelection(), 0);
    // Any other key is swallowed without effect.
    EXPECT_TRUE(Key(VK_F5));
    EXPECT_EQ(box.GetText(), "60000");

    // Backspace drops one character and refilters; on an empty edit the box stays open and empty.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Key(VK_BACK));
    EXPECT_EQ(box.GetText(), "");
    EXPECT_TRUE(box.GetLines().empty());
    EXPECT_TRUE(Key(VK_BACK));
    EXPECT_TRUE(box.IsWindowVisible());
    // Enter with nothing listed is not consumed and leaves the box open.
    EXPECT_FALSE(Key(VK_RETURN));
    EXPECT_TRUE(box.IsWindowVisible());

    // A leading space is ignored; spaces only list nothing.
    EXPECT_TRUE(Key(VK_SPACE));
    EXPECT_TRUE(box.GetLines().empty());
    EXPECT_TRUE(Key('6'));
    EXPECT_EQ(box.GetLines(), CodeLines("6"));

    // Ctrl and Enter on a stock closes the box and opens nothing; Ctrl keeps keys from typing.
    SetKey(VK_CONTROL, true);
    EXPECT_TRUE(Key('1'));
    EXPECT_EQ(box.GetText(), " 6");
    EXPECT_TRUE(Key(VK_RETURN));
    SetKey(VK_CONTROL, false);
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_TRUE(sent.ids.empty());
}

TEST_F(SearchBoxWindow, ClickCloseButtonAndLayout) {
    Type("6");
    const int line = int(box.GetList().SendMessage(LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(line, 0);
    // The list holds whole lines at every height, the panel's 300 among them: no line is cut
    // mid-character at the box's bottom edge.
    for (int height : {300, 320, 22 + 10 * line, 22 + 10 * line - 1}) {
        SCOPED_TRACE(height);
        box.SetWindowPos(nullptr, 10, 10, 240, height, SWP_NOZORDER);
        CRect client = box.GetClientRect(), edit, list, button, inside;
        ::GetWindowRect(box.GetEdit(), &edit);
        box.GetList().GetWindowRect(&list);
        box.GetList().GetClientRect(&inside);
        box.GetCloseButton().GetWindowRect(&button);
        box.ScreenToClient(&edit);
        box.ScreenToClient(&list);
        box.ScreenToClient(&button);
        EXPECT_EQ(button.right, client.right - 2);
        EXPECT_EQ(button.top, (22 - button.Height()) / 2);
        EXPECT_EQ(edit, CRect(0, 0, client.Width() - button.Width() - 4, 22));
        EXPECT_EQ(list.left, 0);
        EXPECT_EQ(list.top, 22);
        EXPECT_EQ(list.right, client.right);
        EXPECT_LE(list.bottom, client.bottom);
        EXPECT_LT(client.bottom - list.bottom, line) << "a whole line left out";
        EXPECT_EQ(inside.Height() % line, 0) << "a line cut at the bottom";
    }
    box.SetWindowPos(nullptr, 10, 10, 240, 320, SWP_NOZORDER);

    // A click on a line (button down and up in the list) chooses it.
    const std::vector<std::string> lines = box.GetLines();
    ASSERT_GE(lines.size(), 2u);
    CRect item;
    box.GetList().SendMessage(LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM(item.left + 5, item.top + 2);
    box.GetList().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    box.GetList().SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_NE(::GetCapture(), box.GetList().m_hWnd);
    Pump();
    ASSERT_EQ(sent.codes.size(), 1u);
    EXPECT_FALSE(box.IsWindowVisible());
    std::string name = lines[1].substr(lines[1].find("  ") + 2), named;
    GetStockContainer().GetStockName(sent.codes[0].c_str(), &named);
    EXPECT_EQ(named, name);

    // The close button closes without a choice.
    Type("6");
    box.SendMessage(WM_COMMAND, MAKEWPARAM(kSearchCloseId, BN_CLICKED), reinterpret_cast<LPARAM>(box.GetCloseButton().m_hWnd));
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_EQ(sent.codes.size(), 1u);
    EXPECT_EQ(::GetFocus(), other);
}

TEST_F(SearchBoxWindow, ClosingLeavesWhatTheBoxCoveredToBeDrawnAgain) {
    // However the box closes, the host and the window it lay over are due to draw what it covered.
    struct Way {
        const char* what;
        std::function<void()> close;
    } ways[] = {
        {"close button", [&] { box.SendMessage(WM_COMMAND, MAKEWPARAM(kSearchCloseId, BN_CLICKED), 0); }},
        {"Escape", [&] { EXPECT_TRUE(Key(VK_ESCAPE)); }},
        {"Enter", [&] { EXPECT_TRUE(Key(VK_RETURN)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        Type("6");
        ASSERT_TRUE(box.IsWindowVisible());
        // Over part of the other window.
        box.SetWindowPos(nullptr, 10, 10, 200, 300, SWP_NOZORDER);
        Pump();
        ::ValidateRect(host, nullptr);
        ::ValidateRect(other, nullptr);
        way.close();
        EXPECT_FALSE(box.IsWindowVisible());
        EXPECT_EQ(box.GetText(), "");
        EXPECT_EQ(::GetFocus(), other);
        CRect due;
        EXPECT_TRUE(::GetUpdateRect(host, &due, FALSE));
        EXPECT_EQ(due, CRect(10, 10, 210, 310));
        EXPECT_TRUE(::GetUpdateRect(other, &due, FALSE));
        EXPECT_EQ(due, CRect(10, 10, 100, 20));
        Pump();
    }
    // Over a window filling the host, as the content panel's view fills the panel: the host has
    // nothing of its own there to draw.
    HWND view = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 400, host, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(view, nullptr);
    Type("6");
    box.SetWindowPos(HWND_TOP, 10, 30, 200, 300, 0);
    Pump();
    ::ValidateRect(host, nullptr);
    ::ValidateRect(view, nullptr);
    EXPECT_TRUE(Key(VK_ESCAPE));
    CRect due;
    EXPECT_FALSE(::GetUpdateRect(host, &due, FALSE)) << due.left << "," << due.top << " " << due.right << "," << due.bottom;
    EXPECT_TRUE(::GetUpdateRect(view, &due, FALSE));
    EXPECT_EQ(due, CRect(10, 30, 210, 330));
}

// Counts the messages the windows it subclasses receive.
struct MessageCounter {
    struct Entry {
        WNDPROC proc;
        std::map<UINT, int> counts;
    };
    static std::map<HWND, Entry>& Windows() {
        static std::map<HWND, Entry> windows;
        return windows;
    }
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto& entry = Windows()[wnd];
        ++entry.counts[msg];
        return ::CallWindowProcA(entry.proc, wnd, msg, wParam, lParam);
    }
    explicit MessageCounter(HWND wnd) : wnd(wnd) {
        Windows()[wnd] = {reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(wnd, GWLP_WNDPROC, LONG_PTR(&Proc))), {}};
    }
    ~MessageCounter() {
        if (::IsWindow(wnd)) ::SetWindowLongPtrA(wnd, GWLP_WNDPROC, LONG_PTR(Windows()[wnd].proc));
        Windows().erase(wnd);
    }
    int Count(UINT msg) const { return Windows()[wnd].counts[msg]; }
    int Paints() const { return Count(WM_NCPAINT) + Count(WM_ERASEBKGND) + Count(WM_PAINT); }
    void Reset() { Windows()[wnd].counts.clear(); }
    HWND wnd;
};

TEST_F(SearchBoxWindow, ClosingMarksAFrameOnlyWhereTheBoxLayOverIt) {
    // A window the box covered inside its client area draws that part again and not its frame;
    // one whose border lay under the box draws its frame as well.
    struct Case {
        const char* what;
        DWORD style;
        CRect at;
        bool frame;
    } cases[] = {
        {"borderless, filling the host", 0, CRect(0, 0, 400, 400), false},
        {"bordered, the box inside its client area", WS_BORDER, CRect(0, 0, 400, 400), false},
        {"bordered, its corner under the box", WS_BORDER, CRect(0, 0, 100, 100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND under = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | c.style, c.at.left, c.at.top,
                                       c.at.Width(), c.at.Height(), host, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(under, nullptr);
        Type("6");
        box.SetWindowPos(HWND_TOP, 10, 30, 200, 300, 0);
        Pump();
        MessageCounter frames(under);
        ::ValidateRect(under, nullptr);
        EXPECT_TRUE(Key(VK_ESCAPE));
        CRect due;
        ASSERT_TRUE(::GetUpdateRect(under, &due, FALSE));
        // Drawn when the queue runs dry: until the window has no part left to draw, or a deadline.
        const DWORD deadline = ::GetTickCount() + 5000;
        while (::GetUpdateRect(under, nullptr, FALSE) && ::GetTickCount() < deadline) {
            Pump();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        EXPECT_FALSE(::GetUpdateRect(under, nullptr, FALSE));
        EXPECT_EQ(frames.Count(WM_NCPAINT) > 0, c.frame);
        ::DestroyWindow(under);
        Pump();
    }
}

TEST_F(SearchBoxWindow, ClosedTheBoxGivesTheFocusBack) {
    // Closed, the box is hidden and emptied and gives the focus back to the window that had it;
    // when that window is gone, the box still hides and empties (the focus is left where hiding
    // the box leaves it).
    struct Case {
        const char* what;
        bool destroyFirst;
        std::function<void()> close;
    } cases[] = {
        {"Enter", false, [&] { EXPECT_TRUE(Key(VK_RETURN)); }},
        {"Escape", false, [&] { EXPECT_TRUE(Key(VK_ESCAPE)); }},
        {"Enter, the window gone", true, [&] { EXPECT_TRUE(Key(VK_RETURN)); }},
        {"Escape, the window gone", true, [&] { EXPECT_TRUE(Key(VK_ESCAPE)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND before = FocusedEdit();
        ASSERT_NE(before, nullptr);
        Type("600");
        ASSERT_TRUE(box.IsWindowVisible());
        ASSERT_EQ(::GetFocus(), box.GetEdit());
        if (c.destroyFirst) ::DestroyWindow(before);
        c.close();
        EXPECT_FALSE(box.IsWindowVisible());
        EXPECT_EQ(box.GetText(), "");
        EXPECT_TRUE(box.GetLines().empty());
        if (!c.destroyFirst) {
            EXPECT_EQ(::GetFocus(), before);
        }
        if (::IsWindow(before)) ::DestroyWindow(before);
        Pump();
    }
}

TEST_F(SearchBoxWindow, ClosePaintsNothingAndKeepsTheBoxForTheNextKey) {
    // However the box closes, and wherever the focus was, nothing below it is painted or erased
    // during the close itself (the windows draw what it covered when the queue runs), its
    // emptying sends no message a line, and the same window opens again on the next key.
    HWND view = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 400, host, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(view, nullptr);
    const HWND boxWindow = box.m_hWnd;
    struct Case {
        const char* what;
        bool focusGone;  // the window that had the focus is destroyed while the box is open
        std::function<void()> close;
    } cases[] = {
        {"Escape", false, [&] { EXPECT_TRUE(Key(VK_ESCAPE)); }},
        {"Escape, the window that had the focus gone", true, [&] { EXPECT_TRUE(Key(VK_ESCAPE)); }},
        {"close button", false, [&] { box.SendMessage(WM_COMMAND, MAKEWPARAM(kSearchCloseId, BN_CLICKED), 0); }},
        {"close button, the window that had the focus gone", true,
         [&] { box.SendMessage(WM_COMMAND, MAKEWPARAM(kSearchCloseId, BN_CLICKED), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND before = FocusedEdit();
        ASSERT_NE(before, nullptr);
        Type("6");
        ASSERT_TRUE(box.IsWindowVisible());
        ASSERT_EQ(::GetFocus(), box.GetEdit());
        box.SetWindowPos(HWND_TOP, 10, 30, 200, 300, 0);
        if (c.focusGone) ::DestroyWindow(before);
        Pump();
        MessageCounter hostPaints(host), viewPaints(view), boxMessages(box);
        c.close();
        EXPECT_EQ(hostPaints.Paints(), 0);
        EXPECT_EQ(viewPaints.Paints(), 0);
        // Emptied without a message for each of the thousands of lines listed for "6".
        EXPECT_EQ(boxMessages.Count(WM_DELETEITEM), 0);
        EXPECT_FALSE(box.IsWindowVisible());
        EXPECT_EQ(box.GetText(), "");
        EXPECT_EQ(::GetFocus(), c.focusGone ? host.m_hWnd : before);
        EXPECT_TRUE(::GetUpdateRect(view, nullptr, FALSE));
        if (::IsWindow(before)) ::DestroyWindow(before);
        Pump();
        // The same window, shown again by the next key.
        Type("6");
        EXPECT_EQ(box.m_hWnd, boxWindow);
        EXPECT_TRUE(box.IsWindowVisible());
        EXPECT_FALSE(box.GetLines().empty());
        EXPECT_TRUE(Key(VK_ESCAPE));
        Pump();
    }
}

TEST_F(SearchBoxWindow, AChoiceDrawsTheChartItOpenedBeforeTheBoxGoes) {
    // A choice that leaves a window below the box to draw (the chart it opened) has that window
    // drawn at once, around the box still on top, and the box closes after, when the queue runs:
    // hidden, emptied, the focus back, what it covered due to draw. A choice that leaves nothing
    // to draw closes the box at once.
    HWND view = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 400, 400, host,
                                  nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* what;
        bool redraws;  // the choice marks the view for drawing
        std::function<void()> choose;
    } cases[] = {
        {"Enter, the chart to draw", true, [&] { EXPECT_TRUE(Key(VK_RETURN)); }},
        {"a click on a line, the chart to draw", true,
         [&] { box.SendMessage(WM_COMMAND, MAKEWPARAM(kSearchListId, kSearchListClicked), 0); }},
        {"Enter, nothing to draw", false, [&] { EXPECT_TRUE(Key(VK_RETURN)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND before = FocusedEdit();
        ASSERT_NE(before, nullptr);
        Type("600");
        box.SetWindowPos(HWND_TOP, 10, 30, 200, 300, 0);
        Pump();
        ::ValidateRect(view, nullptr);
        ::ValidateRect(before, nullptr);
        MessageCounter viewPaints(view);
        sent.onChoice = [&] {
            if (c.redraws) ::InvalidateRect(view, nullptr, FALSE);
        };
        c.choose();
        const HWND focusAtChoice = ::GetFocus();
        const bool boxUpWhileDrawn = box.IsWindowVisible() != FALSE;
        sent.onChoice = nullptr;
        ASSERT_EQ(sent.codes.size(), 1u);
        if (c.redraws) {
            // Drawn with the box still up and the focus still in it; the close is queued.
            EXPECT_EQ(viewPaints.Count(WM_PAINT), 1);
            EXPECT_TRUE(boxUpWhileDrawn);
            EXPECT_TRUE(box.IsClosePending());
            EXPECT_EQ(focusAtChoice, box.GetEdit());
            EXPECT_TRUE(PumpUntil([&] { return !box.IsWindowVisible(); }, 5000));
        } else {
            EXPECT_EQ(viewPaints.Count(WM_PAINT), 0);
            EXPECT_FALSE(box.IsWindowVisible());
        }
        EXPECT_FALSE(box.IsClosePending());
        EXPECT_FALSE(box.IsWindowVisible());
        EXPECT_EQ(box.GetText(), "");
        EXPECT_TRUE(box.GetLines().empty());
        // Unless another program of the suite took the foreground while the close was queued:
        // the focus is then left where it went.
        if (::GetForegroundWindow() == host.m_hWnd) {
            EXPECT_EQ(::GetFocus(), before);
        }
        // What the box covered is drawn again (or is due to be).
        const DWORD deadline = ::GetTickCount() + 5000;
        while (::GetUpdateRect(view, nullptr, FALSE) && ::GetTickCount() < deadline) {
            Pump();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        EXPECT_GE(viewPaints.Count(WM_PAINT), c.redraws ? 2 : 1);
        sent.Clear();
        ::DestroyWindow(before);
        Pump();
    }
}

TEST_F(SearchBoxWindow, AQueuedCloseLeavesTheFocusWhereTheUserTookIt) {
    // The user chooses a stock and, before the queued close runs, goes to another window (another
    // program's, or a window of this one): the close hides and empties the box but does not take
    // the focus back from there, nor activate the host again. What the close sends is counted:
    // the suite's other programs share the display and may take the foreground meanwhile.
    HWND view = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 400, 400, host,
                                  nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(view, nullptr);
    HWND elsewhere = ::CreateWindowExA(0, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 40, 200, 100, nullptr,
                                       nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(elsewhere, nullptr);
    struct Case {
        const char* what;
        HWND to;  // the window the user goes to
        bool activate;
    } cases[] = {
        {"another top-level window", elsewhere, true},
        {"a window of the host's", other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND before = FocusedEdit();
        ASSERT_NE(before, nullptr);
        Type("600");
        sent.onChoice = [&] { ::InvalidateRect(view, nullptr, FALSE); };
        EXPECT_TRUE(Key(VK_RETURN));
        sent.onChoice = nullptr;
        ASSERT_TRUE(box.IsClosePending());
        if (c.activate) ::SetForegroundWindow(c.to);
        ::SetFocus(c.to);
        ASSERT_EQ(::GetFocus(), c.to);
        MessageCounter beforeMessages(before), hostMessages(host);
        EXPECT_TRUE(PumpUntil([&] { return !box.IsClosePending(); }, 5000));
        EXPECT_FALSE(box.IsWindowVisible());
        EXPECT_EQ(box.GetText(), "");
        EXPECT_EQ(beforeMessages.Count(WM_SETFOCUS), 0);
        EXPECT_EQ(hostMessages.Count(WM_ACTIVATE), 0);
        sent.Clear();
        ::DestroyWindow(before);
        ::SetForegroundWindow(host);
        Pump();
    }
    ::DestroyWindow(elsewhere);
    Pump();
}

// Not run by the suite: the open box at the host's bottom-right corner, for a person to look at:
//   VELMORA_SHOW_MS=60000 scripts/screenshot -o search.png build/win32/tests/app/app_search_box_test.exe
namespace {

bool PutOnClipboard(HWND owner, const std::string& text) {
    if (!::OpenClipboard(owner)) return false;
    ::EmptyClipboard();
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!mem) {
        ::CloseClipboard();
        return false;
    }
    std::memcpy(::GlobalLock(mem), text.c_str(), text.size() + 1);
    ::GlobalUnlock(mem);
    const bool ok = ::SetClipboardData(CF_TEXT, mem) != nullptr;
    ::CloseClipboard();
    return ok;
}

}  // namespace

// The user types "6", then pastes the rest of a code from the edit's menu (its Paste is WM_PASTE
// to the edit): the list follows the edit's text, and Enter opens the stock the edit shows, not
// the first line of what was typed before the paste.
TEST_F(SearchBoxWindow, APastedCodeIsListedAndEnterOpensIt) {
    std::string code;
    for (int i = 0; i < GetStockContainer().GetSize(); ++i) {
        const std::string c = GetStockContainer()[i].GetStockCode();
        if (c.size() == 8 && c[0] == '6') code = c.substr(0, 6);
    }
    ASSERT_EQ(code.size(), 6u);
    Type("6");
    ASSERT_TRUE(box.IsWindowVisible());
    ASSERT_GT(box.GetLines().size(), 1u);
    ASSERT_TRUE(PutOnClipboard(host, code.substr(1)));
    ::SendMessageA(box.GetEdit(), WM_PASTE, 0, 0);
    Pump();
    ASSERT_EQ(box.GetText(), code);
    const std::vector<std::string> lines = box.GetLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 6), code) << "the list still shows the lines of \"6\", first " << lines[0];
    EXPECT_TRUE(Key(VK_RETURN));
    ASSERT_EQ(sent.codes.size(), 1u);
    EXPECT_EQ(sent.codes[0].substr(0, 6), code) << "Enter opened another stock than the one in the edit";
}

//       --gtest_also_run_disabled_tests --gtest_filter='*Show*'
TEST_F(SearchBoxWindow, DISABLED_ShowOpenBox) {
    CRect client = host.GetClientRect();
    box.SetWindowPos(nullptr, client.right - 200, client.bottom - 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Type("60");
    EXPECT_TRUE(Key(VK_DOWN));
    const char* ms = std::getenv("VELMORA_SHOW_MS");
    const DWORD until = ::GetTickCount() + (ms ? std::atoi(ms) : 20000);
    while (::GetTickCount() < until && host.IsWindow()) {
        Pump();
        ::Sleep(50);  // a person looks meanwhile
    }
}

}  // namespace
