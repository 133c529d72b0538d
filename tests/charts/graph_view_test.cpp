// The K-line view under Wine against the fixture's data: drawn into a DIB through WM_PRINTCLIENT
// and probed by pixel, driven by keys (as the content panel relays them) and mouse messages, and
// reloaded from a worker thread while the user-interface thread paints and takes keys.
#include "charts/graphview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/stprofile.h"
#include "charts/dib.h"
#include "charts/fixture_data.h"
#include "charts/gdicanvas.h"
#include "charts/hand_stock.h"
#include "charts/intraday_data.h"
#include "store/store_files.h"
#include "tests/test_files.h"
#include "winfw/winfw.h"
#include "win_wait.h"

using namespace charts;
using chart_test::Dib;

namespace {

const int kWidth = 1000, kHeight = 600;

chart_test::FixtureData* g_data = nullptr;

// The content panel's part: records the messages and reloads the view on a stock change.
class RecordingProcessor : public CMessageProcessor {
public:
    struct Sent { int id; intptr_t w, l; };
    std::vector<std::pair<int, CMessageAcceptor*>> acceptors;
    std::vector<Sent> sent;
    CBaseView* view = nullptr;
    int AddAcceptor(int id, CMessageAcceptor* a) override {
        acceptors.emplace_back(id, a);
        return 1;
    }
    int SendMessage(int id, intptr_t w, intptr_t l) override {
        sent.push_back({id, w, l});
        if (id == kAppMsgStockChanged && view) view->ReloadStock(0, 0);
        return 0;
    }
    void RemoveAcceptor(CMessageAcceptor* a) override {
        for (size_t i = acceptors.size(); i-- > 0;)
            if (acceptors[i].second == a) acceptors.erase(acceptors.begin() + long(i));
    }
    int Count(int id) const {
        int n = 0;
        for (const Sent& s : sent) n += s.id == id;
        return n;
    }
};

// The view's parent: records the commands the view passes up.
class Parent : public CWindowImpl<Parent, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS("VelmoraKLineTestParent")
    std::vector<int> commands;
    BEGIN_MSG_MAP(Parent)
        if (uMsg == WM_COMMAND) {
            commands.push_back(LOWORD(wParam));
            lResult = 0;
            return TRUE;
        }
    END_MSG_MAP()
};

class ProfileLists {
public:
    ProfileLists() : m_shown(GetProfile().GetShownIndicators()), m_second(GetProfile().GetSecondIndicatorList()) {}
    ~ProfileLists() {
        GetProfile().SetShownIndicators(m_shown);
        GetProfile().SetSecondIndicatorList(m_second);
    }
    static void Set(std::initializer_list<int> panes, std::initializer_list<int> overlays) {
        CSPDWordArray a, b;
        for (int id : panes) a.Add(DWORD(id));
        for (int id : overlays) b.Add(DWORD(id));
        GetProfile().SetShownIndicators(a);
        GetProfile().SetSecondIndicatorList(b);
    }

private:
    CSPDWordArray m_shown, m_second;
};

void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

class GraphView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(::GetACP(), 936u) << "the tests run with the Chinese code page";
        g_data = new chart_test::FixtureData;
        std::string why;
        if (!g_data->Load(4, &why)) {
            delete g_data;
            g_data = nullptr;
            FAIL() << why;
        }
    }
    static void TearDownTestSuite() {
        delete g_data;
        g_data = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(g_data, nullptr);
        ProfileLists::Set({12, 9}, {1});
        GetProfile().SetExrightMode(1);
        GetProfile().SetCurrentStock(g_data->Codes()[0].c_str(), false);
        CStockInfo current;
        ASSERT_TRUE(GetProfile().GetCurrentStock(&current));
        ASSERT_STREQ(current.GetStockCode(), g_data->Codes()[0].c_str());
        RECT pr = {0, 0, kWidth + 40, kHeight + 60};
        // Hidden: the view paints through WM_PRINTCLIENT, and a shown top-level window costs seconds
        // to destroy under Wine.
        ASSERT_NE(m_parent.Create(nullptr, pr, "K-line", WS_OVERLAPPEDWINDOW), nullptr);
        m_processor.view = &m_view;
        m_view.SetStockList(chart_test::StockList());
        chart_test::HandCurrentStock(m_view);
        RECT r = {0, 0, kWidth, kHeight};
        ASSERT_NE(m_view.CreateView(m_parent, r), nullptr);
        m_view.ShowWindow(SW_SHOW);
        m_view.ReloadStock(1, 0);
        Pump();
    }
    void TearDown() override {
        m_view.DestroyWindow();
        m_parent.DestroyWindow();
        Pump();
    }
    // The whole client area through WM_PRINTCLIENT, as the view paints it.
    void Paint(Dib& dib) { m_view.SendMessage(WM_PRINTCLIENT, (WPARAM)dib.dc(), PRF_CLIENT); }
    void Key(int vk, bool ctrl = false, bool shift = false) {
        BYTE keys[256];
        ::GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
        m_view.OnMessage(kAppMsgKey, vk, 0);
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
    }
    // Held for a look at the large index (the show tests below).
    void ShowLargeIndex(bool cursor);
    void Click(UINT msg, int x, int y) { m_view.SendMessage(msg, msg == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(x, y)); }
    VisibleRange Range() {
        SingleLock lock(&m_view.ViewLock());
        return m_view.Chart().GetVisibleRange();
    }
    // A rubber band pressed on the bar 30 before the last one shown and dragged over ten bars
    // through two repaints (the click's new cursor, a reload's), then narrowed to within its
    // first bar, where the mouse stays (at); the bar area.
    bool DragABandOverRepaints(Rect* bars, Point* at) {
        BarSlot a, b;
        if (!SlotsBeforeLast(30, 20, &a, &b, bars)) return false;
        const int y = bars->top + 40;
        Click(WM_LBUTTONDOWN, a.bodyLeft, y);
        ::UpdateWindow(m_view);
        Click(WM_MOUSEMOVE, b.bodyLeft, y + 40);
        ::InvalidateRect(m_view, nullptr, TRUE);
        ::UpdateWindow(m_view);
        *at = Point(a.bodyLeft + 2, y + 60);
        Click(WM_MOUSEMOVE, at->x, at->y);
        return true;
    }
    // The slots of the bars back1 and back2 before the last one shown, and the bar area.
    bool SlotsBeforeLast(int back1, int back2, BarSlot* a, BarSlot* b, Rect* bars) {
        SingleLock lock(&m_view.ViewLock());
        CStockGraph& chart = m_view.Chart();
        const VisibleRange r = chart.GetVisibleRange();
        *bars = chart.GetLayout().barArea;
        return chart.GetSlotRect(r.last - back1, a) && chart.GetSlotRect(r.last - back2, b);
    }

    ProfileLists m_lists;
    Parent m_parent;
    RecordingProcessor m_processor;
    CGraphView m_view{kViewGraph, &m_processor};
    ChartPalette m_palette = ChartPalette::FromProfile();
};

// How many pixels of a column segment have the colour.
int CountColour(const Dib& dib, int x, int y0, int y1, Color c) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += dib.At(x, y) == c;
    return n;
}

}  // namespace

TEST_F(GraphView, RisingAndFallingCandlesInTheSchemesColours) {
    Dib dib(kWidth, kHeight);
    Paint(dib);
    SingleLock lock(&m_view.ViewLock());
    CStockGraph& chart = m_view.Chart();
    const CKData& k = chart.GetSeries();
    ASSERT_GT(k.GetSize(), 2000);  // years of day bars
    const VisibleRange r = chart.GetVisibleRange();
    ASSERT_EQ(r.last, k.GetSize() - 1);
    const Rect R = CandleRect(chart.GetLayout().pricePane);
    bool sawRise = false, sawFall = false;
    for (int i = r.last; i >= r.first && !(sawRise && sawFall); --i) {
        int yo, yc;
        ASSERT_TRUE(ValueToY(k[i].open, chart.GetPriceMin(), chart.GetPriceMax(), R.bottom, R.Height(), &yo));
        ASSERT_TRUE(ValueToY(k[i].close, chart.GetPriceMin(), chart.GetPriceMax(), R.bottom, R.Height(), &yc));
        const int top = std::min(yo, yc), bottom = std::max(yo, yc);
        if (bottom - top < 6) continue;
        BarSlot s;
        ASSERT_TRUE(chart.GetSlotRect(i, &s));
        const int rows = bottom - top - 1;
        if (k[i].close > k[i].open && !sawRise) {
            // Hollow: the left edge in the rising colour, the inside mostly background.
            EXPECT_GE(CountColour(dib, s.bodyLeft, top + 1, bottom - 1, m_palette[kColorRise]), rows - 2) << i;
            EXPECT_GE(CountColour(dib, s.bodyLeft + 2, top + 1, bottom - 1, m_palette[kColorBackground]), rows / 2) << i;
            sawRise = true;
        } else if (k[i].close < k[i].open && !sawFall) {
            // Filled in the falling colour.
            EXPECT_GE(CountColour(dib, s.bodyLeft + 2, top + 1, bottom - 1, m_palette[kColorFallBar]), rows / 2) << i;
            sawFall = true;
        }
    }
    EXPECT_TRUE(sawRise && sawFall);
}

TEST_F(GraphView, NothingOfAPanesColoursLeavesItsRectangle) {
    {
        // No report: the column shows what the chart leaves there.
        SingleLock lock(&m_view.ViewLock());
        m_view.Chart().SetReportKind(reportNone);
    }
    Dib dib(kWidth, kHeight);
    Paint(dib);
    SingleLock lock(&m_view.ViewLock());
    const KLineLayout& l = m_view.Chart().GetLayout();
    ASSERT_EQ(l.subPanes.size(), 2u);
    const Rect volume = l.subPanes[0], macd = l.subPanes[1];
    // The MACD pane draws in these colours; the volume pane above it uses none of the falling one,
    // and the date axis below shows only its background and text.
    const Color macdColours[] = {m_palette[kColorRise], m_palette[kColorFall], m_palette[kColorLine1],
                                 m_palette[kColorLine1 + 1]};
    int macdInk = 0;
    for (int y = macd.top + 17; y < macd.bottom; ++y)
        for (int x = macd.left + 1; x < macd.right - 1; ++x)
            for (Color c : macdColours) macdInk += dib.At(x, y) == c;
    EXPECT_GT(macdInk, 200);
    for (int y = macd.bottom; y < kHeight; ++y)
        for (int x = l.chartArea.left; x < l.chartArea.right; ++x)
            for (Color c : macdColours) ASSERT_NE(dib.At(x, y), c) << x << "," << y;
    for (int y = volume.top; y < volume.bottom; ++y)
        for (int x = volume.left; x < volume.right; ++x) ASSERT_NE(dib.At(x, y), m_palette[kColorFall]) << x << "," << y;
    // Nothing of the chart reaches into the report column either (above the tab strip).
    for (int y = l.report.top; y < kHeight - 20; ++y)
        for (int x = l.report.left; x < l.report.right; ++x) ASSERT_EQ(dib.At(x, y), MakeColor(8, 8, 8)) << x << "," << y;
}

TEST_F(GraphView, TheCursorIsAnXorLineThatASecondDrawingErases) {
    Dib plain(kWidth, kHeight), withCursor(kWidth, kHeight);
    Paint(plain);
    Key(VK_LEFT);  // the cursor on the last visible bar
    Paint(withCursor);
    SingleLock lock(&m_view.ViewLock());
    CStockGraph& chart = m_view.Chart();
    const KLineLayout& l = chart.GetLayout();
    BarSlot s;
    ASSERT_TRUE(chart.GetSlotRect(chart.GetVisibleRange().cursor, &s));
    const std::vector<uint32_t> before = withCursor.Snapshot();
    {
        GdiCanvas c(withCursor.dc());
        c.XorLine(s.centre, l.chartArea.bottom - 20, s.centre, l.barArea.top, m_palette[kColorLine1]);
    }
    // Erased: the chart area is the picture without a cursor, pixel for pixel.
    for (int y = l.chartArea.top; y < l.chartArea.bottom; ++y)
        for (int x = l.chartArea.left; x < l.chartArea.right; ++x)
            ASSERT_EQ(withCursor.At(x, y), plain.At(x, y)) << x << "," << y;
    {
        GdiCanvas c(withCursor.dc());
        c.XorLine(s.centre, l.chartArea.bottom - 20, s.centre, l.barArea.top, m_palette[kColorLine1]);
    }
    EXPECT_EQ(withCursor.Snapshot(), before);
    // The information box is shown with the cursor, and only then.
    int lit = 0;
    for (int y = l.infoBox.top + 2; y < l.infoBox.bottom - 2; ++y)
        for (int x = l.infoBox.left + 2; x < l.infoBox.right - 2; ++x) lit += withCursor.At(x, y) != plain.At(x, y);
    EXPECT_GT(lit, 100);
}

// On screen the information box is a child window of its own at the box, shown with the cursor
// and hidden without; it shows what a printed picture of the view carries there.
TEST_F(GraphView, OnScreenTheInformationBoxIsAWindowOfItsOwn) {
    auto paintOnScreen = [&] {
        m_view.SendMessage(WM_PAINT, 0, 0);
        Pump();
    };
    paintOnScreen();
    EXPECT_EQ(m_view.InfoWindow(), nullptr) << "no cursor, no window yet";
    Key(VK_LEFT);
    paintOnScreen();
    HWND info = m_view.InfoWindow();
    ASSERT_NE(info, nullptr);
    char cls[64] = {};
    ::GetClassNameA(info, cls, sizeof cls);
    EXPECT_STREQ(cls, "VelmoraInfoBox");
    EXPECT_EQ(::GetParent(info), m_view.m_hWnd);
    EXPECT_TRUE(::GetWindowLongA(info, GWL_STYLE) & WS_VISIBLE);
    Rect box;
    {
        SingleLock lock(&m_view.ViewLock());
        box = m_view.Chart().GetLayout().infoBox;
    }
    RECT r;
    ::GetWindowRect(info, &r);
    ::MapWindowPoints(nullptr, m_view, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(Rect(r.left, r.top, r.right, r.bottom), box);
    EXPECT_EQ(::SendMessageA(info, WM_ERASEBKGND, 0, 0), 1) << "it never erases";

    Dib printed(kWidth, kHeight), own(box.Width(), box.Height());
    Paint(printed);
    ::SendMessageA(info, WM_PRINTCLIENT, (WPARAM)own.dc(), PRF_CLIENT);
    int differing = 0, framed = 0;
    for (int y = 0; y < box.Height(); ++y)
        for (int x = 0; x < box.Width(); ++x) {
            differing += own.At(x, y) != printed.At(box.left + x, box.top + y);
            framed += own.At(x, y) == m_palette[kColorFrame];
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(framed, box.Width());

    Key(VK_ESCAPE);
    paintOnScreen();
    EXPECT_FALSE(::GetWindowLongA(info, GWL_STYLE) & WS_VISIBLE) << "hidden with the cursor gone";
    Key(VK_LEFT);
    paintOnScreen();
    EXPECT_EQ(m_view.InfoWindow(), info) << "one window, shown again";
    EXPECT_TRUE(::GetWindowLongA(info, GWL_STYLE) & WS_VISIBLE);
}

// The box's window goes with the bars: a share whose day file has not arrived yet shows the
// download text, not the figures of the bar the cursor was on in the share before.
TEST_F(GraphView, TheInformationBoxIsHiddenOverAShareWithoutBars) {
    std::string bare;
    const CStockContainer& all = GetStockContainer();
    for (int i = 0; i < all.GetSize() && bare.empty(); ++i) {
        const std::string code = all[i].GetStockCode();
        const std::vector<std::string>& fetched = g_data->Codes();
        if ((all[i].GetType() == kindShA || all[i].GetType() == kindSzA) &&
            std::find(fetched.begin(), fetched.end(), code) == fetched.end())
            bare = code;
    }
    ASSERT_FALSE(bare.empty()) << "a share of the code list without a day file";
    auto paintOnScreen = [&] {
        m_view.SendMessage(WM_PAINT, 0, 0);
        Pump();
    };
    Key(VK_LEFT);
    paintOnScreen();
    const HWND info = m_view.InfoWindow();
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(::GetWindowLongA(info, GWL_STYLE) & WS_VISIBLE);
    GetProfile().SetCurrentStock(bare.c_str(), false);
    chart_test::HandCurrentStock(m_view);
    m_view.ReloadStock(0, 0);
    paintOnScreen();
    {
        SingleLock lock(&m_view.ViewLock());
        ASSERT_EQ(m_view.Chart().GetSeries().GetSize(), 0) << bare;
    }
    EXPECT_FALSE(::GetWindowLongA(info, GWL_STYLE) & WS_VISIBLE) << "the last share's bar stays on screen";
}

TEST_F(GraphView, KeysMovePageZoomAndSwitchPeriodsModesAndIndicators) {
    Dib dib(kWidth, kHeight);
    Paint(dib);
    const VisibleRange r0 = Range();
    Key(VK_RIGHT);
    EXPECT_EQ(Range().cursor, r0.first);
    Key(VK_RIGHT, true);  // Ctrl+Right: a screen less five
    EXPECT_EQ(Range().cursor, r0.first + (r0.last - r0.first - 5));
    Key(VK_END, false, true);  // Shift+End: the last visible bar
    EXPECT_EQ(Range().cursor, r0.last);
    Key(VK_ESCAPE);
    EXPECT_EQ(Range().cursor, -1);
    Key(VK_UP);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_EQ(m_view.Chart().GetBarStep(), 7);
    }
    Key(VK_DOWN);
    Key(VK_DOWN);
    Paint(dib);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_EQ(m_view.Chart().GetBarStep(), 5);
        EXPECT_GT(Range().last - Range().first, r0.last - r0.first);  // more bars at a narrower step
    }

    // F8: day, week, month, day; each a series of its own, shown from its end.
    int counts[4];
    int periods[4];
    for (int i = 0; i < 4; ++i) {
        if (i) Key(VK_F8);
        Paint(dib);
        SingleLock lock(&m_view.ViewLock());
        periods[i] = m_view.Chart().GetKType();
        counts[i] = m_view.Chart().GetSeries().GetSize();
        EXPECT_EQ(m_view.Chart().GetVisibleRange().last, counts[i] - 1);
    }
    EXPECT_EQ(periods[0], 5);
    EXPECT_EQ(periods[1], 6);
    EXPECT_EQ(periods[2], 7);
    EXPECT_EQ(periods[3], 5);
    EXPECT_LT(counts[1], counts[0]);
    EXPECT_LT(counts[2], counts[1]);
    EXPECT_EQ(counts[3], counts[0]);

    // Ex-rights modes: backwards adjustment lowers the early prices and keeps the last bar; asking
    // for the active mode again goes back to plain prices.
    float plainFirst, plainLast;
    {
        SingleLock lock(&m_view.ViewLock());
        plainFirst = m_view.Chart().GetSeries()[0].close;
        plainLast = m_view.Chart().GetSeries()[counts[0] - 1].close;
    }
    m_view.SetDataMode(3);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_EQ(m_view.Chart().GetExrightMode(), 3);
        EXPECT_LT(m_view.Chart().GetSeries()[0].close, plainFirst * 0.9f);
        EXPECT_FLOAT_EQ(m_view.Chart().GetSeries()[counts[0] - 1].close, plainLast);
    }
    m_view.SetDataMode(3);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_EQ(m_view.Chart().GetExrightMode(), 1);
        EXPECT_FLOAT_EQ(m_view.Chart().GetSeries()[0].close, plainFirst);
    }
    m_view.SetGraphOption(2);
    Paint(dib);

    // End and Home switch the last pane's indicator, and the panes follow.
    Key(VK_END);
    EXPECT_EQ(GetProfile().GetShownIndicators()[1], 10u);
    Paint(dib);
    Key(VK_HOME);
    EXPECT_EQ(GetProfile().GetShownIndicators()[1], 9u);

    // Page Down: the next stock of the list, loaded through the panel's reload.
    Key(VK_NEXT);
    EXPECT_EQ(m_processor.Count(kAppMsgStockChanged), 1);
    SingleLock lock(&m_view.ViewLock());
    EXPECT_STREQ(m_view.Chart().GetStock().GetStockCode(), g_data->Codes()[1].c_str());
}

TEST_F(GraphView, MouseSelectsBarsAndZoomsByRectangle) {
    Dib dib(kWidth, kHeight);
    Paint(dib);
    BarSlot a, b;
    Rect bars;
    ASSERT_TRUE(SlotsBeforeLast(30, 20, &a, &b, &bars));
    const int y = bars.top + 40;
    Click(WM_LBUTTONDOWN, a.bodyLeft + 1, y);
    EXPECT_EQ(Range().cursor, Range().last - 30);
    Click(WM_MOUSEMOVE, b.bodyLeft + 1, y + 30);
    Click(WM_LBUTTONUP, b.bodyLeft + 1, y + 30);
    Paint(dib);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_GT(m_view.Chart().GetBarStep(), 6);
        EXPECT_LT(Range().last - Range().first, 100);
    }
    EXPECT_EQ(::GetCapture(), nullptr);
    // A press below the bars clears the cursor.
    Click(WM_LBUTTONDOWN, a.bodyLeft + 1, kHeight - 5);
    Click(WM_LBUTTONUP, a.bodyLeft + 1, kHeight - 5);
    EXPECT_EQ(Range().cursor, -1);
}

// The window repaints while a rubber band is dragged (the click's new cursor, a reload): what
// is on the screen after a release that zooms nothing (a band within one bar) is the chart
// alone, with no outline left of the band before the repaint.
TEST_F(GraphView, ARubberBandOverARepaintLeavesNoOutlineOnTheScreen) {
    m_parent.ShowWindow(SW_SHOW);
    ::UpdateWindow(m_view);
    Rect bars;
    Point at;
    ASSERT_TRUE(DragABandOverRepaints(&bars, &at));
    Click(WM_LBUTTONUP, at.x, at.y);
    EXPECT_EQ(::GetCapture(), nullptr);
    ::UpdateWindow(m_view);  // whatever a release asks to repaint is painted
    Dib screen(kWidth, kHeight), picture(kWidth, kHeight);
    HDC dc = ::GetDC(m_view);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(::BitBlt(screen.dc(), 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY));
    ::ReleaseDC(m_view, dc);
    Paint(picture);
    ASSERT_GT(screen.Count(bars, m_palette[kColorBackground]), bars.Width() * bars.Height() / 2)
        << "the screen is not read back";
    int differ = 0;
    for (int yy = bars.top; yy < bars.bottom; ++yy)
        for (int x = bars.left; x < bars.right; ++x) differ += screen.At(x, yy) != picture.At(x, yy);
    EXPECT_EQ(differ, 0) << "pixels of an outline left in the bar area";
}

// A tab chooses what the column shows for the cursor's bar: the click on it leaves the cursor, the
// bar it names and the box where they were. A click in the column off the tabs is a click off
// the bars and clears the cursor as before.
TEST_F(GraphView, ATabClickKeepsTheCursorsBarForTheColumn) {
    struct Case {
        const char* what;
        int tab;  // the item clicked, -1 for the column's band right of the last tab
        int kind;
        bool kept;
        bool twice;  // a double click
    } cases[] = {
        {"本", 6, 1, true, false},
        {"势", 7, 2, true, false},
        {"本, twice", 6, 1, true, true},
        {"板", 0, 9, true, false},
        {"the band past the tabs", -1, 9, false, false},
    };
    Dib dib(kWidth, kHeight);
    Paint(dib);
    const CSkinTabManager& tabs = m_view.Tabs();
    ASSERT_EQ(tabs.GetItemCount(), 8);
    for (const Case& k : cases) {
        Key(VK_ESCAPE);
        Key(VK_LEFT);
        Key(VK_LEFT);
        const int cursor = Range().cursor;
        ASSERT_GE(cursor, 0) << k.what;
        const Rect last = tabs.GetItem(7)->GetRect();
        const Rect at = k.tab >= 0 ? tabs.GetItem(k.tab)->GetRect() : Rect(last.right, last.top, kWidth, last.bottom);
        ASSERT_FALSE(at.IsEmpty()) << k.what;
        Click(WM_LBUTTONDOWN, at.left + at.Width() / 2, at.top + 5);
        Click(WM_LBUTTONUP, at.left + at.Width() / 2, at.top + 5);
        if (k.twice) {
            Click(WM_LBUTTONDBLCLK, at.left + at.Width() / 2, at.top + 5);
            Click(WM_LBUTTONUP, at.left + at.Width() / 2, at.top + 5);
        }
        {
            SingleLock lock(&m_view.ViewLock());
            EXPECT_EQ(m_view.Chart().GetReportKind(), k.kind) << k.what;
        }
        EXPECT_EQ(Range().cursor, k.kept ? cursor : -1) << k.what;
        Paint(dib);
    }
}

TEST_F(GraphView, TabsCommandsAndTheMenu) {
    // The tab "本" (id 0) selects the cost report, "势" (id 1) the trend report.
    const CSkinTabManager& tabs = m_view.Tabs();
    ASSERT_EQ(tabs.GetItemCount(), 8);
    EXPECT_EQ(tabs.GetSelected()->GetText(), "板");
    EXPECT_EQ(tabs.GetItem(0)->GetRect(), Rect(kWidth - 200, kHeight - 19, kWidth - 180, kHeight));
    const Rect cost = tabs.GetItem(6)->GetRect();
    Click(WM_LBUTTONDOWN, cost.left + 5, cost.top + 5);
    Click(WM_LBUTTONUP, cost.left + 5, cost.top + 5);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_EQ(m_view.Chart().GetReportKind(), 1);
    }
    EXPECT_TRUE(m_view.SelectTab(1));
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_EQ(m_view.Chart().GetReportKind(), 2);
    }
    // Commands 4000 to 5000 go to the panel as 4032; others to the parent.
    for (int id : {3999, 4000, 5000, 5001}) m_view.SendMessage(WM_COMMAND, id, 0);
    ASSERT_EQ(m_processor.Count(kAppMsgCommand), 2);
    EXPECT_EQ(m_processor.sent[0].w, 4000);
    EXPECT_EQ(m_processor.sent[1].w, 5000);
    EXPECT_EQ(m_parent.commands, (std::vector<int>{3999, 5001}));
    // The view answers key relays as an acceptor.
    ASSERT_EQ(m_processor.acceptors.size(), 1u);
    EXPECT_EQ(m_processor.acceptors[0].first, kAppMsgKey);

    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(213));
    ASSERT_NE(menu, nullptr);
    HMENU popup = ::GetSubMenu(menu, 0);
    std::vector<int> ids;
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) ids.push_back(int(::GetMenuItemID(popup, i)));
    EXPECT_EQ(ids, (std::vector<int>{4044, 0, 4000, 4001, 4033, 0, 4014, 4015}));
    char text[64] = {};
    ::GetMenuStringA(popup, 4044, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "加入自选股(F7)");
    ::DestroyMenu(menu);
}

TEST_F(GraphView, WithoutACurrentStockTheCompositeIndexIsShownAndMadeCurrent) {
    GetProfile().SetCurrentStock("", false);
    chart_test::HandCurrentStock(m_view);
    m_view.ReloadStock(0, 0);
    EXPECT_EQ(m_view.GetStockCode(), "1A0001_1");
    SingleLock lock(&m_view.ViewLock());
    EXPECT_STREQ(m_view.Chart().GetStock().GetStockCode(), "1A0001_1");
    EXPECT_GT(m_view.Chart().GetSeries().GetSize(), 2000);
}

// The test plug-in library lies beside the program: its indicators get panes of their own, and a
// reload that corrects a bar reaches their values (their caches are bound again).
TEST_F(GraphView, PluginPanesDrawAndFollowAReload) {
    ASSERT_EQ(TechUserGetCount(), 3);
    ProfileLists::Set({10000, 10001}, {1});
    std::string legend;
    auto draw = [&](RecordingCanvas& c) {
        SingleLock lock(&m_view.ViewLock());
        m_view.Chart().Layout(Rect(0, 0, kWidth, kHeight));
        m_view.Chart().Draw(c);
        auto found = c.WithText("ABCDEFGH ");
        return found.empty() ? std::string() : found[0]->text;
    };
    RecordingCanvas before;
    legend = draw(before);
    EXPECT_FALSE(before.OfKind(RecordingCanvas::kPolyline).empty());
    EXPECT_FALSE(before.WithText("SIXTEENCHARSNAME").empty());
    // The last bar's close becomes its low on disk (a bar the store takes); the bar count stays.
    const std::string code = g_data->Codes()[0];
    const std::string path = JoinStorePath(g_data->Folder(), ("hqdata\\sh\\day\\SH" + code + ".day").c_str());
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    float low = 0;
    std::fseek(f, -32 + 12, SEEK_END);
    ASSERT_EQ(std::fread(&low, 4, 1, f), 1u);
    std::fseek(f, -32 + 16, SEEK_END);
    ASSERT_EQ(std::fwrite(&low, 4, 1, f), 1u);
    std::fclose(f);
    m_view.ReloadStock(1, 0);
    RecordingCanvas after;
    const std::string reloaded = draw(after);
    EXPECT_NE(reloaded, legend);
    char expected[64];
    std::snprintf(expected, sizeof expected, "ABCDEFGH %.2f", 2.0 * double(low));
    EXPECT_EQ(reloaded, expected);  // the plug-in's line is twice the close
    // A plug-in id the library does not have draws its pane's background only.
    ProfileLists::Set({10007}, {1});
    RecordingCanvas gone;
    draw(gone);
    EXPECT_TRUE(gone.WithText("ABCDEFGH").empty());
}

// A worker reloads the stock (as download completions do) while this thread paints, takes keys
// and pumps its messages. A watchdog ends the program if the two ever wait for each other.
TEST_F(GraphView, ReloadsFromAWorkerWhileThePaneIsPaintedAndDriven) {
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        if (!velmora_test::WaitUntil([&] { return done.load(); }, 180000, 100)) {
            std::fprintf(stderr, "the view hung: reload and paint wait for each other\n");
            std::fflush(stderr);
            ::ExitProcess(3);
        }
    });
    const int kReloads = 400, kRounds = 300;
    // As a download completion does: the day file is stored again through the store (which takes
    // and releases its own lock), then the view is asked to reload.
    const std::string code = g_data->Codes()[0];
    const std::string path = JoinStorePath(g_data->Folder(), ("hqdata\\sh\\day\\SH" + code + ".day").c_str());
    std::string bytes;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    std::atomic<int> reloads{0};
    std::thread worker([&] {
        for (int i = 0; i < kReloads; ++i) {
            if (i % 10 == 0) GetDatabase().StoreDay(path.c_str(), bytes.data(), int(bytes.size()));
            m_view.ReloadStock(1, 0);
            reloads.fetch_add(1);
        }
    });
    Dib dib(kWidth, kHeight);
    const int keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_F8, VK_HOME, VK_END, VK_ESCAPE};
    int round = 0;
    while (reloads.load() < kReloads || round < kRounds) {
        Paint(dib);
        Key(keys[round % 8], round % 3 == 0);
        if (round % 5 == 0) m_view.SetDataMode(round % 2 ? 2 : 3);
        Pump();
        ++round;
    }
    worker.join();
    done.store(true);
    watchdog.join();
    Paint(dib);
    EXPECT_GT(round, 0);
    SingleLock lock(&m_view.ViewLock());
    EXPECT_GT(m_view.Chart().GetSeries().GetSize(), 0);
}

namespace {

// Pixels of the rectangle that are neither the view's background nor the chart's.
int Lit(const Dib& dib, const Rect& r, Color background) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const Color c = dib.At(x, y);
            n += c != background && c != MakeColor(8, 8, 8);
        }
    return n;
}

int CountOf(const Dib& dib, const Rect& r, std::initializer_list<Color> colours) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (Color c : colours) n += dib.At(x, y) == c;
    return n;
}

std::vector<uint32_t> Region(const Dib& dib, const Rect& r) {
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) out.push_back(dib.At(x, y));
    return out;
}

}  // namespace

// Each tab's report fills the column beside the chart with its own picture, and nothing of it
// reaches the chart: the chart's pixels are those of a paint without a report.
TEST_F(GraphView, EveryTabDrawsItsReportInsideTheColumn) {
    Rect column, chart;
    {
        SingleLock lock(&m_view.ViewLock());
        CStock& s = m_view.Chart().GetStock();
        const double close = s.GetKDataDay()[s.GetKDataDay().GetSize() - 1].close;
        chart_test::MakeDay(s, close);
        chart_test::MakeTicks(s, 300, close);
        m_view.Chart().SetReportKind(reportNone);
    }
    Dib bare(kWidth, kHeight);
    Paint(bare);
    {
        SingleLock lock(&m_view.ViewLock());
        const KLineLayout& l = m_view.Chart().GetLayout();
        column = l.report;
        chart = Rect(0, 0, column.left, kHeight - 20);
    }
    ASSERT_EQ(column, Rect(kWidth - 200, 26, kWidth, kHeight - 18));
    const Color back = m_palette[kColorBackground];
    EXPECT_EQ(Lit(bare, Rect(column.left, 0, column.right, column.bottom - 2), back), 0);
    const Rect caption(column.left + 30, 0, column.right, column.top);
    const Rect quote(column.left + 2, column.top + 2, column.right - 2, column.top + 270);
    const Rect lower(column.left + 2, column.top + 410, column.right - 2, column.bottom - 2);
    const Color costBars[] = {MakeColor(255, 128, 0), MakeColor(160, 160, 255)};
    const Color trendBars[] = {MakeColor(255, 0, 0), MakeColor(255, 0, 128), MakeColor(255, 128, 128),
                               MakeColor(255, 255, 0)};
    struct Case {
        int tab, kind;
        bool quoteBlock;  // the quote block heads the column
        bool rowsBelow;   // rows drawn in the lowest part of the column (lists, the book's rows)
    } cases[] = {
        {9, 9, true, false},    {10, 11, true, true}, {11, 12, true, false}, {12, 13, true, true},
        {13, 14, true, true},   {14, 15, false, false}, {0, 1, false, false}, {1, 2, false, false},
    };
    std::vector<std::vector<uint32_t>> pictures;
    for (const Case& k : cases) {
        ASSERT_TRUE(m_view.SelectTab(k.tab)) << k.tab;
        {
            SingleLock lock(&m_view.ViewLock());
            ASSERT_EQ(m_view.Chart().GetReportKind(), k.kind);
        }
        Dib dib(kWidth, kHeight);
        Paint(dib);
        const Rect inside(column.left + 1, column.top + 1, column.right - 1, column.bottom - 2);
        EXPECT_GT(Lit(dib, inside, back), 400) << k.kind;
        EXPECT_GT(Lit(dib, caption, back), 30) << k.kind << ": the name and code above the column";
        if (k.quoteBlock) {
            EXPECT_GT(Lit(dib, quote, back), 1500) << k.kind;
        }
        if (k.rowsBelow) {
            EXPECT_GT(Lit(dib, lower, back), 300) << k.kind;
        }
        if (k.kind == 1) {
            EXPECT_GT(CountOf(dib, inside, {costBars[0], costBars[1]}), 200);
        }
        if (k.kind == 2) {
            EXPECT_GT(CountOf(dib, inside, {trendBars[0], trendBars[1], trendBars[2], trendBars[3]}), 200);
        }
        // Nothing outside the column: the chart is as it was without a report.
        EXPECT_TRUE(Region(dib, chart) == Region(bare, chart)) << k.kind;
        pictures.push_back(Region(dib, column));
    }
    // Eight tabs, eight different columns.
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_FALSE(pictures[i] == pictures[j]) << cases[i].kind << " and " << cases[j].kind;
}

// The sectors tab's column is drawn once: a paint with nothing changed puts its saved pixels back,
// the same pixels; a new price draws it again.
TEST_F(GraphView, TheSectorsColumnIsPutBackUntilItChanges) {
    {
        SingleLock lock(&m_view.ViewLock());
        CStock& s = m_view.Chart().GetStock();
        const double close = s.GetKDataDay()[s.GetKDataDay().GetSize() - 1].close;
        chart_test::MakeDay(s, close);
        chart_test::MakeTicks(s, 300, close);
    }
    ASSERT_TRUE(m_view.SelectTab(9));
    CKLineReportPainter& painter = m_view.ReportPainter();
    Dib first(kWidth, kHeight), again(kWidth, kHeight), changed(kWidth, kHeight);
    Paint(first);
    Rect column;
    {
        SingleLock lock(&m_view.ViewLock());
        ASSERT_EQ(m_view.Chart().GetReportKind(), int(reportBlocks));
        column = m_view.Chart().GetLayout().report;
        column.top = 0;
        EXPECT_TRUE(painter.LastPaintDrew());
    }
    Paint(again);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_FALSE(painter.LastPaintDrew());
    }
    EXPECT_TRUE(Region(again, column) == Region(first, column));
    EXPECT_TRUE(Region(again, Rect(0, 0, kWidth, kHeight)) == Region(first, Rect(0, 0, kWidth, kHeight)));
    {
        SingleLock lock(&m_view.ViewLock());
        CStockInfo& info = m_view.Chart().GetStock().GetStockInfo();
        info.m_fSellPrice[0] = info.m_fClose + 0.5f;  // a new best ask
        info.m_fSellVolume[0] = info.m_fSellVolume[0] + 1234;
    }
    Paint(changed);
    {
        SingleLock lock(&m_view.ViewLock());
        EXPECT_TRUE(painter.LastPaintDrew());
    }
    EXPECT_FALSE(Region(changed, column) == Region(first, column));
}

// Ctrl+Up and Ctrl+Down page the column's list by the rows its painter drew; without a list they
// step the bars as Up and Down do.
TEST_F(GraphView, TheReportListsPageWithCtrlUpAndDown) {
    {
        SingleLock lock(&m_view.ViewLock());
        CStock& s = m_view.Chart().GetStock();
        const double close = s.GetKDataDay()[s.GetKDataDay().GetSize() - 1].close;
        chart_test::MakeDay(s, close);
        chart_test::MakeTicks(s, 300, close);
    }
    const Rect lower(kWidth - 198, 26 + 340, kWidth - 2, kHeight - 20);
    struct Case { int tab, count; } cases[] = {{10, 300}, {12, 241}, {13, 300}};
    for (const Case& k : cases) {
        ASSERT_TRUE(m_view.SelectTab(k.tab));
        Dib last(kWidth, kHeight), earlier(kWidth, kHeight);
        Paint(last);
        CKLineReportPainter& painter = m_view.ReportPainter();
        int rows;
        {
            SingleLock lock(&m_view.ViewLock());
            rows = painter.GetRows();
            ASSERT_GT(rows, 3) << k.tab;
            EXPECT_EQ(painter.GetFirstRow(), k.count - rows) << k.tab;  // the last rows first
        }
        Key(VK_UP, true);
        Paint(earlier);
        {
            SingleLock lock(&m_view.ViewLock());
            EXPECT_EQ(painter.GetFirstRow(), k.count - 2 * rows) << k.tab;
            EXPECT_EQ(m_view.Chart().GetBarStep(), 6) << k.tab;
        }
        EXPECT_FALSE(Region(earlier, lower) == Region(last, lower)) << k.tab;
        Key(VK_DOWN, true);
        {
            SingleLock lock(&m_view.ViewLock());
            EXPECT_EQ(painter.GetFirstRow(), k.count - rows) << k.tab;
        }
        Paint(earlier);
        EXPECT_TRUE(Region(earlier, lower) == Region(last, lower)) << k.tab;
        // Up to the top: the first row stays at 0.
        for (int i = 0; i < 40; ++i) Key(VK_UP, true);
        SingleLock lock(&m_view.ViewLock());
        EXPECT_EQ(painter.GetFirstRow(), 0) << k.tab;
        EXPECT_EQ(m_view.Chart().GetBarStep(), 6) << k.tab;
    }
    // The value panel has no list: Ctrl+Up widens the bars.
    ASSERT_TRUE(m_view.SelectTab(14));
    Key(VK_UP, true);
    SingleLock lock(&m_view.ViewLock());
    EXPECT_EQ(m_view.Chart().GetBarStep(), 7);
}

// Shows the view of a real stock for a person to look at (scripts/screenshot):
//   VELMORA_SHOW_MS=60000 scripts/screenshot -o kline.png build/win32/tests/charts/charts_view_test.exe
//       --gtest_also_run_disabled_tests --gtest_filter='*Show*'
TEST_F(GraphView, DISABLED_Show) {
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    Key(VK_LEFT);
    for (int i = 0; i < 12; ++i) Key(VK_LEFT);
    ::InvalidateRect(m_view, nullptr, TRUE);
    velmora_test::HoldForALook();
}

// The same with the report column's sectors tab ("板"), painted twice so that the second puts the
// column's saved picture back (scripts/screenshot, '*ShowSectors*').
TEST_F(GraphView, DISABLED_ShowSectors) {
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    ASSERT_TRUE(m_view.SelectTab(9));
    ::InvalidateRect(m_view, nullptr, TRUE);
    ::UpdateWindow(m_view);
    ::InvalidateRect(m_view, nullptr, TRUE);
    velmora_test::HoldForALook();
}

// The same with the column's tick list ("笔"), read when the tab is chosen (scripts/screenshot,
// '*ShowTicks*').
TEST_F(GraphView, DISABLED_ShowTicks) {
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    std::string code;
    {
        SingleLock lock(&m_view.ViewLock());
        code = m_view.Chart().GetStock().GetStockCode();
    }
    // The fixture fetched day files only: the share's morning trades, written as the service
    // sends them.
    const bool shenzhen = code.compare(code.size() - 2, 2, "_0") == 0;
    store_test::WriteBytes(JoinStorePath(g_data->Folder(), ((shenzhen ? "hqdata\\sz\\fenbi\\" : "hqdata\\sh\\fenbi\\") +
                                                            code + ".fbs").c_str()),
                           store_test::TickFile(CTimeStamp(2026, 12, 10, 10, 0, 0).GetTime(), 40));
    ASSERT_TRUE(m_view.SelectTab(10));
    {
        SingleLock lock(&m_view.ViewLock());
        ASSERT_EQ(m_view.Chart().GetReportKind(), int(reportTicks));
    }
    ::InvalidateRect(m_view, nullptr, TRUE);
    velmora_test::HoldForALook();
}

// The same with the column's cost distribution ("本") and, with VELMORA_SHOW_TREND, the cost by
// holding period ("势"), for the cursor's bar (scripts/screenshot, '*ShowCost*').
TEST_F(GraphView, DISABLED_ShowCost) {
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    for (int i = 0; i < 13; ++i) Key(VK_LEFT);
    ASSERT_TRUE(m_view.SelectTab(std::getenv("VELMORA_SHOW_TREND") ? 1 : 0));
    ::InvalidateRect(m_view, nullptr, TRUE);
    velmora_test::HoldForALook();
}

// The same zoomed out to 1 pixel a bar, the cursor cleared (scripts/screenshot, '*ShowZoomedOut*').
TEST_F(GraphView, DISABLED_ShowZoomedOut) {
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    for (int i = 0; i < 4; ++i) Key(VK_DOWN);
    {
        SingleLock lock(&m_view.ViewLock());
        ASSERT_EQ(m_view.Chart().GetBarStep(), 1);
    }
    ::InvalidateRect(m_view, nullptr, TRUE);
    velmora_test::HoldForALook();
}

// A rubber band being dragged over ten bars after two repaints (the click's, a reload's), then
// narrowed to one bar (scripts/screenshot, '*ShowRubberBand*'): one outline, where the mouse is.
TEST_F(GraphView, DISABLED_ShowRubberBand) {
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    ::UpdateWindow(m_view);
    Rect bars;
    Point at;
    ASSERT_TRUE(DragABandOverRepaints(&bars, &at));
    velmora_test::HoldForALook();
}

// The share's bars as a fund's, priced near 1 yuan to three decimals (scripts/screenshot,
// '*ShowFund*'): the marks at the lowest low and the highest high write the third decimal.
TEST_F(GraphView, DISABLED_ShowFund) {
    const std::string code = g_data->Codes()[0];
    const bool shenzhen = code.compare(code.size() - 2, 2, "_0") == 0;
    const std::string day = (shenzhen ? "hqdata\\sz\\day\\SZ" : "hqdata\\sh\\day\\SH") + code + ".day";
    const std::string file = JoinStorePath(g_data->Folder(), day.c_str());
    std::string bytes = velmora_test::ReadTestFile(file);
    ASSERT_EQ(bytes.size() % sizeof(KFILE_RECORD), 0u);
    for (size_t at = 0; at < bytes.size(); at += sizeof(KFILE_RECORD)) {
        KFILE_RECORD r;
        std::memcpy(&r, &bytes[at], sizeof r);
        for (float* v : {&r.open, &r.high, &r.low, &r.close}) *v = std::round(*v * 437) / 1000;
        std::memcpy(&bytes[at], &r, sizeof r);
    }
    velmora_test::WriteTestFile(file, bytes);
    CStockContainer& all = GetStockContainer();
    CStockInfo info;
    int index = -1;
    ASSERT_TRUE(all.GetStockInfo(code.c_str(), &info, &index));
    all.Lock();
    all.ElementAt(index).SetStockName("基金测试");
    all.Unlock();
    // The chart keeps the share it shows while the code is the same: another one in between.
    for (const std::string& shown : {g_data->Codes()[1], code}) {
        GetProfile().SetCurrentStock(shown.c_str(), false);
        chart_test::HandCurrentStock(m_view);
        m_view.ReloadStock(1, 0);
    }
    Pump();
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    for (int i = 0; i < 13; ++i) Key(VK_LEFT);
    ::InvalidateRect(m_view, nullptr, TRUE);
    velmora_test::HoldForALook();
}

// The composite index with its volumes and amounts as the whole market trades them (tens of
// billions of shares, hundreds of billions of yuan): its scale labels and the values of its title
// lines, with the cursor's box (which covers the top of the left scales) and the day's amount
// (scripts/screenshot, '*ShowLargeIndex*'), or without it ('*ShowIndexScales*').
TEST_F(GraphView, DISABLED_ShowLargeIndex) { ShowLargeIndex(true); }
TEST_F(GraphView, DISABLED_ShowIndexScales) { ShowLargeIndex(false); }

void GraphView::ShowLargeIndex(bool cursor) {
    const std::string file = JoinStorePath(g_data->Folder(), "hqdata\\sh\\day\\SH1A0001_1.day");
    std::string bytes = velmora_test::ReadTestFile(file);
    ASSERT_EQ(bytes.size() % sizeof(KFILE_RECORD), 0u);
    for (size_t at = 0; at < bytes.size(); at += sizeof(KFILE_RECORD)) {
        KFILE_RECORD r;
        std::memcpy(&r, &bytes[at], sizeof r);
        r.volume *= 200;
        r.amount *= 5;
        std::memcpy(&bytes[at], &r, sizeof r);
    }
    velmora_test::WriteTestFile(file, bytes);
    GetProfile().SetCurrentStock("1A0001_1", false);
    chart_test::HandCurrentStock(m_view);
    m_view.ReloadStock(1, 0);
    Pump();
    m_parent.SetWindowText("K线图");
    m_parent.ShowWindow(SW_SHOW);
    for (int i = 0; cursor && i < 13; ++i) Key(VK_LEFT);
    ::InvalidateRect(m_view, nullptr, TRUE);
    velmora_test::HoldForALook();
}
