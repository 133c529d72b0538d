// The skinned frame on a real top-level window (caption buttons, hit tests, region, hover
// without repaint storms, activation) and the owner-drawn menus of the same frame.
#include "ctl_helpers.h"
#include "skin/ncdraw.h"
#include "skin/skinmenu.h"

using namespace ctltest;

namespace {

// The data the menu keeps with its item at pos (the owner-drawn item's record).
ULONG_PTR MenuItemData(HMENU menu, int pos) {
    // Looks the item up by position (TRUE) and asks only for its data; if the call fails, the
    // zeroed structure makes the result 0.
    MENUITEMINFOA i = {};
    i.cbSize = sizeof(i);
    i.fMask = MIIM_DATA;
    ::GetMenuItemInfoA(menu, pos, TRUE, &i);
    return i.dwItemData;
}

// Combines the skinned non-client drawing with the owner-drawn menu handling. sent records each
// caption menu button message and closes counts WM_CLOSE, which is never turned into a destroy, so
// the window stays alive after a close click.
class CSkinFrame : public CWindowImpl<CSkinFrame, CWindow, CFrameWinTraits>, public CNcDraw,
                   public CSkinContextMenu<CSkinFrame> {
public:
    DECLARE_WND_CLASS_EX("VelmoraTestSkinFrame", CS_DBLCLKS, COLOR_WINDOW + 1)
    std::vector<Sent> sent;
    int closes = 0;
    // The frame's own handlers are tried first, then CNcDraw, then CSkinMenuCore, so the OnClose
    // handler takes the close message.
    BEGIN_MSG_MAP(CSkinFrame)
        MSG_WM_CREATE(OnCreate)
        MSG_WM_SIZE(OnSize)
        MSG_WM_CLOSE(OnClose)
        MSG_RAW(CaptionMenuButton::kClickMessage, OnMenuButton)
        CHAIN_MSG_MAP(CNcDraw)
        CHAIN_MSG_MAP(CSkinMenuCore)
    END_MSG_MAP()
    LRESULT OnCreate(LPCREATESTRUCTA) {
        CNcDraw::Attach(m_hWnd);
        // The two menu buttons carry command ids 2002 and 2003. Their 670 and 600 are measured
        // back from the right, as the hit tests at client width − 670 and − 600 show.
        AddMenuButton(2002, "系统(&S)", LoadSkinPicture("menu.png"), 670, 4);
        AddMenuButton(2003, "功能(&F)", LoadSkinPicture("menu.png"), 600, 4);
        InitMenuFont();
        return 0;
    }
    void OnSize(UINT, CSize) {
        // The region is rebuilt for each new size, and SetMsgHandled(FALSE) lets the chained maps
        // still see WM_SIZE.
        UpdateRegion();
        SetMsgHandled(FALSE);
    }
    void OnClose() { ++closes; }
    LRESULT OnMenuButton(UINT msg, WPARAM w, LPARAM l) {
        sent.push_back({msg, w, l});
        return 0;
    }
};

class Frame : public ::testing::Test {
protected:
    // Loads the skin before creating the visible 980 × 700 window, requires the theme to be
    // loaded, and pumps pending messages before any test reads the frame.
    void SetUp() override {
        LoadSkin();
        ASSERT_NE(f.Create(nullptr, CRect(20, 20, 1000, 720), "Quorvel股票分析系统 - 经典版",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE),
                  nullptr);
        ASSERT_TRUE(f.IsThemeLoaded());
        Pump();
    }
    void TearDown() override {
        // A test may already have destroyed the window, hence the check.
        if (f.IsWindow()) f.DestroyWindow();
    }
    // Hit code at a window-relative point.
    int Hit(int x, int y) {
        CRect w = f.GetWindowRect();
        // WM_NCHITTEST takes screen coordinates, so the window-relative point is offset by the
        // window's top-left corner.
        return (int)f.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(w.left + x, w.top + y));
    }
    CPoint Center(const CRect& r) { return r.CenterPoint(); }
    CSkinFrame f;
};

TEST_F(Frame, ClientAreaHitTestsAndButtons) {
    CRect w = f.GetWindowRect(), c = f.GetClientRect();
    // The borders are 4 pixels on each side and 4 at the bottom, with a 30-pixel caption, all
    // drawn by the skin since WS_THICKFRAME is off.
    EXPECT_EQ(w.Width() - c.Width(), 8) << "left and right borders";
    EXPECT_EQ(w.Height() - c.Height(), 30 + 4) << "caption and bottom";
    EXPECT_FALSE(f.GetStyle() & WS_THICKFRAME) << "the system draws no frame";
    CRect close = f.GetButtonRect(0), max = f.GetButtonRect(1), min = f.GetButtonRect(2);
    // The close button sits 34 pixels in from the right edge, is 28 wide, and runs from y 5 to 25.
    EXPECT_EQ(close, CRect(w.Width() - 34, 5, w.Width() - 34 + 28, 25));
    struct {
        CPoint at;
        int code;
    } cases[] = {
        {Center(close), kHitClose}, {Center(max), kHitMaximize}, {Center(min), kHitMinimize},
        {CPoint(c.Width() - 670 + 5, 10), kHitMenuButton}, {CPoint(c.Width() - 600 + 5, 10), kHitMenuButton + 1},
        {CPoint(10, 10), kHitSysMenu}, {CPoint(200, 15), kHitCaption}, {CPoint(1, 300), kHitLeft},
        {CPoint(w.Width() - 1, w.Height() - 1), kHitBottomRight}, {CPoint(300, 300), kHitClient},
    };
    for (const auto& k : cases) EXPECT_EQ(Hit(k.at.x, k.at.y), k.code) << k.at.x << "," << k.at.y;

    MINMAXINFO mmi = {};
    f.SendMessage(WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    // The frame reports a minimum tracking size of 900 × 680.
    EXPECT_EQ(mmi.ptMinTrackSize.x, 900);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 680);

    // Close released on the button closes; released elsewhere only repaints.
    f.SendMessage(WM_NCLBUTTONDOWN, kHitClose, 0);
    f.SendMessage(WM_NCLBUTTONUP, kHitCaption, 0);
    EXPECT_EQ(f.closes, 0);
    f.SendMessage(WM_NCLBUTTONDOWN, kHitClose, 0);
    f.SendMessage(WM_NCLBUTTONUP, kHitClose, 0);
    EXPECT_EQ(f.closes, 1);

    // A caption menu button sends its command with the point below it.
    f.SendMessage(WM_NCLBUTTONDOWN, kHitMenuButton + 1, 0);
    f.SendMessage(WM_NCLBUTTONUP, kHitMenuButton + 1, 0);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].wParam, 2003u);
    w = f.GetWindowRect();
    // The point is in screen coordinates: 600 left of the window's right edge and 22 below its
    // top.
    EXPECT_EQ((short)LOWORD(f.sent[0].lParam), w.right - 600);
    EXPECT_EQ((short)HIWORD(f.sent[0].lParam), w.top + 22);

    // Maximised to the work area: the caption cannot drag and the borders do not size.
    f.SendMessage(WM_NCLBUTTONDOWN, kHitMaximize, 0);
    f.SendMessage(WM_NCLBUTTONUP, kHitMaximize, 0);
    EXPECT_EQ(f.GetWindowState(), CNcDraw::kStateMaximized);
    // When maximised, the left border answers client but the caption still answers caption.
    EXPECT_EQ(Hit(1, 300), kHitClient);
    EXPECT_EQ(Hit(200, 15), kHitCaption);
    f.Restore();
    EXPECT_EQ(f.GetWindowState(), CNcDraw::kStateNormal);
    // Restore brings back exactly the rectangle held before maximising.
    EXPECT_EQ(f.GetWindowRect(), w);
}

// Minimised by its own button and brought back as the task bar does it: the frame comes back
// in the state it left, and its maximise/restore button still toggles between the two sizes.
TEST_F(Frame, MinimisedAndRestoredKeepsItsState) {
    const CRect normal = f.GetWindowRect();
    RECT work;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // A press and release with the same hit code, as a click on that caption button.
    auto click = [&](int code) {
        f.SendMessage(WM_NCLBUTTONDOWN, code, 0);
        f.SendMessage(WM_NCLBUTTONUP, code, 0);
    };
    auto waitIconic = [&](bool iconic) {
        // The iconic state is polled for up to 5 seconds, pumping and waiting at most 20 ms per
        // round; the signed difference keeps the deadline right across a tick-count wrap.
        const DWORD deadline = ::GetTickCount() + 5000;
        while ((f.IsIconic() != FALSE) != iconic && (int)(deadline - ::GetTickCount()) > 0) {
            Pump();
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return (f.IsIconic() != FALSE) == iconic;
    };
    struct {
        bool maximised;
        int state;
        CRect before, afterToggle;
    } cases[] = {
        {true, CNcDraw::kStateMaximized, CRect(work), normal},
        {false, CNcDraw::kStateNormal, normal, CRect(work)},
    };
    // The maximised case runs first and ends restored by the toggle, so the normal case starts
    // from the normal rectangle; the last assertion requires each case to end there.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.maximised ? "maximised" : "normal");
        if (k.maximised) click(kHitMaximize);
        ASSERT_EQ(f.GetWindowRect(), k.before);
        click(kHitMinimize);
        ASSERT_TRUE(waitIconic(true));
        EXPECT_EQ(f.GetWindowState(), CNcDraw::kStateMinimized);
        // SW_RESTORE brings the window back from the minimised state; the frame must return to the
        // state and rectangle it had before minimising.
        f.ShowWindow(SW_RESTORE);
        ASSERT_TRUE(waitIconic(false));
        EXPECT_EQ(f.GetWindowState(), k.state);
        EXPECT_EQ(f.GetWindowRect(), k.before);
        EXPECT_EQ(Hit(1, 300), k.maximised ? kHitClient : kHitLeft) << "borders size only a frame not maximised";
        click(kHitMaximize);
        EXPECT_EQ(f.GetWindowRect(), k.afterToggle) << "the maximise/restore button";
        if (!k.maximised) f.Restore();
        ASSERT_EQ(f.GetWindowRect(), normal);
    }
}

TEST_F(Frame, RegionFollowsTheSize) {
    // The resize reaches OnSize, which rebuilds the region for 1100 × 760.
    f.SetWindowPos(nullptr, 0, 0, 1100, 760, SWP_NOMOVE | SWP_NOZORDER);
    CRgn rgn;
    rgn.CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(f, rgn), ERROR);
    struct {
        int x, y;
        bool in;
    } points[] = {{0, 0, false}, {1099, 0, false}, {3, 2, false}, {1097, 1, false}, {550, 10, true}, {5, 15, true}, {0, 30, true}, {0, 759, true}, {1099, 759, true}, {1100, 300, false}};
    for (const auto& p : points) EXPECT_EQ(rgn.PtInRegion(p.x, p.y) != FALSE, p.in) << p.x << "," << p.y;
    CRect box;
    rgn.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 1100, 760));
}

TEST_F(Frame, HoverRepaintsOnlyWhenItChanges) {
    int before = f.GetNcPaintCount();
    // A hundred moves over the same menu button change the hover look once, so at most one
    // non-client paint may follow.
    for (int i = 0; i < 100; ++i) f.SendMessage(WM_NCMOUSEMOVE, kHitMenuButton, 0);
    EXPECT_LE(f.GetNcPaintCount() - before, 1) << "one change of look, one paint";
    EXPECT_EQ(f.GetHoverCode(), kHitMenuButton);
    // The hovered menu button shows its hover frame on the screen.
    CWindowDC dc(f);
    CRect c = f.GetClientRect();
    // The point at client width − 670 + 6 lies inside the first menu button and must match its
    // hover colour within 20 per channel.
    COLORREF hover = dc.GetPixel(c.Width() - 670 + 6, 12);
    EXPECT_TRUE(Near(hover, RGB(58, 112, 176), 20));
    before = f.GetNcPaintCount();
    // Alternating between the close button and the caption changes the hover each time, so each of
    // the 10 moves paints once.
    for (int i = 0; i < 10; ++i) f.SendMessage(WM_NCMOUSEMOVE, i % 2 ? kHitClose : kHitCaption, 0);
    EXPECT_EQ(f.GetNcPaintCount() - before, 10);
    f.SendMessage(WM_NCMOUSELEAVE);
    EXPECT_EQ(f.GetHoverCode(), 0);
}

TEST_F(Frame, ActivationFocusAndOwnCaption) {
    ::SetFocus(nullptr);
    f.SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(f.IsActive());
    EXPECT_EQ(::GetFocus(), f.m_hWnd) << "activation gives the frame the keyboard focus";
    // The frame accepts deactivation by returning TRUE and then reports itself inactive.
    EXPECT_EQ(f.SendMessage(WM_NCACTIVATE, FALSE, 0), TRUE);
    EXPECT_FALSE(f.IsActive());
    f.SetWindowText("新标题");

    EXPECT_EQ(f.GetWindowText(), "新标题");
    EXPECT_TRUE(f.GetStyle() & WS_VISIBLE);
    // The skin's caption colour between the menu buttons and the frame buttons, not the system's.
    CWindowDC dc(f);
    // Window point (600, 15) lies in the caption band, and its colour must be within 16 per
    // channel of the skin's dark caption colour.
    EXPECT_TRUE(Near(dc.GetPixel(600, 15), RGB(34, 42, 54), 16));
}

// The side and bottom borders on screen are the border pictures' head, tiled middle and tail,
// below the caption, pixel for pixel.
TEST_F(Frame, BordersAreTheThemePicturesTiled) {
    ThemeFrameParams p;
    // The border picture names, the colour mask and the head and tail heights come from the
    // theme's frame parameters.
    ReadThemeFrameParams(&p);
    CSkinBitmap left, bottom;
    ASSERT_TRUE(left.Load(p.leftBorder.c_str(), p.colorMask));
    ASSERT_TRUE(bottom.Load(p.bottomBorder.c_str(), p.colorMask));
    // The frame is invalidated and repainted at once and pending messages are pumped, so the
    // screen holds the current border before pixels are read.
    f.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const CRect w = f.GetWindowRect();
    // C, the row where the side-border sampling starts, is the caption height only when the left
    // picture loaded with a nonzero height.
    const int W = w.Width(), H = w.Height(), C = left.GetHeight() > 0 ? f.GetCaptionHeight() : 0;
    // The picture's pixel that a border tiled over [start, start + length) shows at pos.
    auto expected = [](const CSkinBitmap& img, bool vertical, int start, int length, int pos, int across, int head,
                       int tail) {
        int headEnd = 0, tailStart = 0;
        // SplitBorderImage turns the theme's head and tail heights into the head end and tail
        // start that TileBorder takes.
        SplitBorderImage(vertical ? img.GetHeight() : img.GetWidth(), head, tail, &headEnd, &tailStart);
        for (const BorderTile& t : TileBorder(start, length, vertical ? img.GetHeight() : img.GetWidth(), headEnd, tailStart))
            if (pos >= t.dest && pos < t.dest + t.length) {
                CDibCanvas probe(1, 1);
                HDC src = ::CreateCompatibleDC(probe.dc());
                HGDIOBJ old = ::SelectObject(src, img.m_hObject);
                // along is the position inside the picture: the tile's source start plus how far
                // pos lies into the tile.
                const int along = t.src + pos - t.dest;
                const COLORREF c = vertical ? ::GetPixel(src, across, along) : ::GetPixel(src, along, across);
                ::SelectObject(src, old);
                ::DeleteDC(src);
                return c;
            }
        // Returned when no tile covers pos.
        return COLORREF(CLR_INVALID);
    };
    CWindowDC dc(f);
    // The left border is tiled over the whole window height from 0, and its rows are checked from
    // the caption down, at columns 0 and 3.
    for (int y : {C, C + 1, C + 97, H / 2, H - 30, H - 9})
        for (int x : {0, 3})
            EXPECT_TRUE(Near(dc.GetPixel(x, y), expected(left, true, 0, H, y, x, p.leftTopHeight, p.leftBotHeight), 2))
                << "left border at " << x << "," << y;
    // The bottom border runs between the side borders, each taken as half the left picture's
    // width, so it is W − 2 × side long. The window's last bottom.GetHeight() / 2 rows map to
    // picture rows starting at 0, so y = H − 1 reads row height / 2 − 1.
    const int side = left.GetWidth() / 2;
    for (int x : {side, side + 1, W / 2, W - side - 9, W - side - 1})
        for (int y : {H - 1, H - 4})
            EXPECT_TRUE(Near(dc.GetPixel(x, y),
                             expected(bottom, false, side, W - 2 * side, x, y - (H - bottom.GetHeight() / 2),
                                      p.bottomTopHeight, p.bottomBotHeight),
                             2))
                << "bottom border at " << x << "," << y;
}

TEST_F(Frame, MenusAreOwnerDrawnWhileOpen) {
    CMenu menu;
    menu.CreatePopupMenu();
    std::string longText(150, 'x');
    longText += "\t尾";
    menu.AppendMenu(MF_STRING, 4001, "打开(&O)\tCtrl+O");
    menu.AppendMenu(MF_STRING, 4002, longText.c_str());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_CHECKED, 4003, "自选股");
    menu.AppendMenu(MF_STRING | MF_GRAYED, 4004, "不可用");
    f.SendMessage(WM_INITMENUPOPUP, (WPARAM)menu.m_hMenu, 0);
    f.SendMessage(WM_INITMENUPOPUP, (WPARAM)menu.m_hMenu, 0);
    // Sending WM_INITMENUPOPUP twice must leave one record per item, five in all, not ten.
    EXPECT_EQ(f.GetRecordCount(), 5u) << "converted once";
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_FTYPE | MIIM_DATA;
    ASSERT_TRUE(::GetMenuItemInfoA(menu, 0, TRUE, &mi));
    EXPECT_TRUE(mi.fType & MFT_OWNERDRAW);

    CMenu sys;
    sys.CreatePopupMenu();
    sys.AppendMenu(MF_STRING, 61536, "关闭");
    // A HIWORD of TRUE marks the system menu, whose items must stay as the system draws them.
    f.SendMessage(WM_INITMENUPOPUP, (WPARAM)sys.m_hMenu, MAKELPARAM(0, TRUE));
    MENUITEMINFOA si = {};
    si.cbSize = sizeof(si);
    si.fMask = MIIM_FTYPE;
    ::GetMenuItemInfoA(sys, 0, TRUE, &si);
    EXPECT_FALSE(si.fType & MFT_OWNERDRAW) << "the system menu stays";

    auto data = [&](int pos) { return MenuItemData(menu, pos); };
    // For ODT_MENU, itemData carries the data the menu kept with the item. Measuring the
    // 150-character item must give more than 4 pixels per character.
    MEASUREITEMSTRUCT m = {ODT_MENU, 0, 4002, 0, 0, data(1)};
    f.SendMessage(WM_MEASUREITEM, 0, (LPARAM)&m);
    MEASUREITEMSTRUCT sep = {ODT_MENU, 0, 0, 0, 0, data(2)};
    f.SendMessage(WM_MEASUREITEM, 0, (LPARAM)&sep);
    // A separator is measured at half the system menu bar height.
    EXPECT_EQ((int)sep.itemHeight, ::GetSystemMetrics(SM_CYMENU) / 2);
    EXPECT_GT((int)m.itemWidth, 150 * 4) << "the whole long text is measured";
    MEASUREITEMSTRUCT other = {ODT_MENU, 0, 1, 0, 0, 12345};
    // Item data that matches no record makes the frame return 0.
    EXPECT_EQ(f.SendMessage(WM_MEASUREITEM, 0, (LPARAM)&other), 0) << "not ours";

    // Drawing: selected enabled items get the highlight box; selected disabled ones keep the band.
    const COLORREF band = CSkinMenuCore::MenuColorOf(MenuColor::IconBand);
    const COLORREF area = CSkinMenuCore::MenuColorOf(MenuColor::TextArea);
    const COLORREF fill = CSkinMenuCore::MenuColorOf(MenuColor::SelectionFill);
    struct {
        int pos;
        UINT state;
        COLORREF at3, at60;
    } draws[] = {
        {0, 0, band, area},
        {0, ODS_SELECTED, fill, fill},
        {4, ODS_SELECTED | ODS_GRAYED, band, area},
    };
    for (const auto& d : draws) {
        CDibCanvas c(300, 24);
        // For menu items, the hwndItem field carries the menu handle, as Windows defines it for
        // ODT_MENU.
        DRAWITEMSTRUCT dis = {ODT_MENU, 0, (UINT)(4001 + d.pos), ODA_DRAWENTIRE, d.state, (HWND)menu.m_hMenu, c.dc(),
                              {0, 0, 300, 24}, data(d.pos)};
        f.SendMessage(WM_DRAWITEM, 0, (LPARAM)&dis);
        ::GdiFlush();
        auto px = [&](int x, int y) {
            uint32_t p = c.bits()[y * 300 + x];
            return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        };
        // Column 3 lies in the icon band and column 290 in the text area. A selected enabled item
        // is covered by the fill, while a selected disabled one keeps the normal colours.
        EXPECT_TRUE(Near(px(3, 12), d.at3, 3)) << d.pos << "/" << d.state;
        EXPECT_TRUE(Near(px(290, 20), d.at60, 3)) << d.pos << "/" << d.state;
        if (d.state == ODS_SELECTED) {
            // The selected item's edge at column 0 has the system highlight colour.
            EXPECT_TRUE(Near(px(0, 12), ::GetSysColor(COLOR_HIGHLIGHT), 3));
        }
        // Counts pixels in columns 30 to 119 that differ by more than 30 from the background at
        // (295, 12); more than 30 such pixels show the label was drawn.
        int ink = 0;
        for (int x = 30; x < 120; ++x)
            for (int y = 2; y < 22; ++y) ink += CSnapshot::Differs(px(x, y), px(295, 12), 30);
        EXPECT_GT(ink, 30) << "Chinese label " << d.pos;
    }

    // Closing the menus restores plain items with their whole texts and frees every record.
    f.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(f.GetRecordCount(), 0u);
    EXPECT_EQ(f.GetOpenMenuCount(), 0u);
    char text[300] = {0};
    ::GetMenuStringA(menu, 1, text, sizeof(text), MF_BYPOSITION);
    EXPECT_EQ(std::string(text), longText);
    ASSERT_TRUE(::GetMenuItemInfoA(menu, 0, TRUE, &mi));
    EXPECT_FALSE(mi.fType & MFT_OWNERDRAW);
    // A menu destroyed while open leaks nothing.
    {
        // The menu is destroyed when gone leaves the block, before the close notice, and its
        // record must still be freed.
        CMenu gone;
        gone.CreatePopupMenu();
        gone.AppendMenu(MF_STRING, 1, "临时");
        f.SendMessage(WM_INITMENUPOPUP, (WPARAM)gone.m_hMenu, 0);
        EXPECT_EQ(f.GetRecordCount(), 1u);
    }
    f.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(f.GetRecordCount(), 0u);
}

// An item measured for its label and accelerator has room for both: drawn at the measured width,
// the right-aligned accelerator never runs into the label, whatever the label's length.
TEST_F(Frame, MenuItemsLeaveTheAcceleratorItsRoom) {
    const std::string accel = "Ctrl+Shift+O";
    // The accelerator is fixed while the labels vary: ampersand escapes, Chinese text, and runs of
    // 1 to 24 letters.
    std::vector<std::string> labels = {"打开(&O)", "A&&B", "自选股&W", "上证指数与深证成指"};
    for (int n = 1; n <= 24; ++n) labels.push_back(std::string(n, 'x'));
    const COLORREF area = CSkinMenuCore::MenuColorOf(MenuColor::TextArea);
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        CMenu menu;
        menu.CreatePopupMenu();
        // Item 0 holds label and accelerator and is the one measured. Item 1 holds the label alone
        // and item 2 the accelerator alone, so each can be drawn by itself at the measured width.
        menu.AppendMenu(MF_STRING, 1, (label + "\t" + accel).c_str());
        menu.AppendMenu(MF_STRING, 2, label.c_str());
        menu.AppendMenu(MF_STRING, 3, ("\t" + accel).c_str());
        f.SendMessage(WM_INITMENUPOPUP, (WPARAM)menu.m_hMenu, 0);
        auto data = [&](int pos) { return MenuItemData(menu, pos); };
        MEASUREITEMSTRUCT m = {ODT_MENU, 0, 1, 0, 0, data(0)};
        f.SendMessage(WM_MEASUREITEM, 0, (LPARAM)&m);
        const int W = (int)m.itemWidth, H = (int)m.itemHeight;
        ASSERT_GT(W, 0);
        // First and last inked column of an item drawn W wide.
        auto inked = [&](int pos) {
            CDibCanvas c(W, H);
            DRAWITEMSTRUCT dis = {ODT_MENU, 0, (UINT)(pos + 1), ODA_DRAWENTIRE, 0, (HWND)menu.m_hMenu, c.dc(),
                                  {0, 0, W, H}, data(pos)};
            f.SendMessage(WM_DRAWITEM, 0, (LPARAM)&dis);
            ::GdiFlush();
            // cols starts at (W, −1), so a second value still at −1 means nothing was drawn;
            // columns before 24 are skipped to leave out the icon band.
            std::pair<int, int> cols(W, -1);
            for (int x = 24; x < W; ++x)
                for (int y = 0; y < H; ++y) {
                    uint32_t p = c.bits()[y * W + x];
                    // A pixel counts as ink when it differs from the text-area colour by more than
                    // 60.
                    if (CSnapshot::Differs(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), area, 60)) {
                        cols.first = std::min(cols.first, x);
                        cols.second = std::max(cols.second, x);
                    }
                }
            return cols;
        };
        const auto labelInk = inked(1), accelInk = inked(2);
        ASSERT_GE(labelInk.second, 0);
        ASSERT_GE(accelInk.second, 0);
        // At least 2 clear columns must separate the label's last inked column from the
        // accelerator's first.
        EXPECT_GT(accelInk.first, labelInk.second + 2) << "label ends at " << labelInk.second << ", accelerator "
                                                       << "starts at " << accelInk.first << " of " << W;
        // Closing the menu frees its records before the next label builds a new menu.
        f.SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    }
}

}  // namespace
