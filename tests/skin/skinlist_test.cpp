// The skinned list as a window: colours at probe points of what it paints, scrolling by keys,
// wheel and bar, one paint for thousands of appended rows, the title tip of a cut cell, the
// notifications its parent receives, columns moved through the drop-target objects, the
// in-place editors ended by Enter, Escape, Tab or a move of the view, and what a paste may put
// in a number cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "skin/skinlist.h"
#include "skin/skinmanager.h"
#include "wait.h"

namespace {

// Drives a real list window, made by the SkinListWindow fixture under a recording parent, with
// synchronous messages, then checks the model, the Win32 scroll bars, the parent's recorded
// notifications and printed pixels. SetUp initialises OLE, reloads the skin and creates the parent
// and then the list. TearDown destroys the parent, drains the queue and uninitialises OLE, so each
// test starts from a fresh skin and window. Pixels come from CPrint, which has the list paint into
// a memory bitmap, and Near compares them with a per-channel tolerance. Work the list posts to
// itself only happens once Pump dispatches the queue, so tests pump after fills, Tabs and view
// moves before checking.
const COLORREF kArrowGrey = RGB(90, 98, 110);  // the generator's sort arrows
const COLORREF kUp = RGB(226, 72, 64);         // three-state above 0
const COLORREF kDown = RGB(44, 170, 96);       // three-state below 0
// Sampled at a three-state picture's centre when the cell's value reads as 0.
const COLORREF kBoxInside = RGB(250, 250, 252);

::testing::AssertionResult Near(COLORREF got, COLORREF want, int tol = 3) {
    // The distance is the largest single-channel difference, not a sum. With the default tolerance
    // 3, got 200,30,33 against 200,30,30 passes, while 200,34,30 fails.
    int d = std::max(std::abs((int)GetRValue(got) - (int)GetRValue(want)),
                     std::max(std::abs((int)GetGValue(got) - (int)GetGValue(want)),
                              std::abs((int)GetBValue(got) - (int)GetBValue(want))));
    if (d <= tol) return ::testing::AssertionSuccess();
    // The longest message, with six three-digit channels, is about 35 characters, well inside 96.
    char msg[96];
    snprintf(msg, sizeof(msg), "got %d,%d,%d want %d,%d,%d", GetRValue(got), GetGValue(got), GetBValue(got),
             GetRValue(want), GetGValue(want), GetBValue(want));
    // Returned as an AssertionResult so that EXPECT_TRUE(Near(...)) prints both colours when it
    // fails.
    return ::testing::AssertionFailure() << msg;
}

// The list's client area printed into a 32-bit memory picture.
class CPrint {
public:
    // The bitmap is sized to the client area and painted at once, so a CPrint is a snapshot: a
    // later change to the list needs a new CPrint.
    explicit CPrint(HWND wnd) {
        CRect r;
        ::GetClientRect(wnd, &r);
        w = r.Width();
        h = r.Height();
        // A memory DC with a 32-bit DIB selected, so GetPixel reads the exact colour values the
        // list drew.
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateDIB32(w, h);
        // The previous bitmap is kept so the destructor can select it back.
        old = dc.SelectBitmap(bmp);
        ::SendMessageA(wnd, WM_PRINTCLIENT, (WPARAM)dc.m_hDC, PRF_CLIENT);
    }
    // Selecting the old bitmap back frees bmp from dc before the member destructors run after this
    // body, so the DIB is no longer selected when it is deleted.
    ~CPrint() { dc.SelectBitmap(old); }
    // The mask drops the top byte so results compare directly with RGB() values.
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y) & 0xFFFFFF; }
    // Pixels in the rectangle that differ from a colour.
    int Ink(const RECT& r, COLORREF background) const {
        // Exact comparison with no tolerance: any pixel that is not exactly the background counts.
        // A 40 by 20 rectangle gives a result from 0 to 800.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += At(x, y) != background;
        return n;
    }
    int w, h;
    CDC dc;
    CBitmap bmp;
    HBITMAP old;
};

// One notification as the parent recorded it: its code and the row and column it carried. Row -1
// marks one that concerned no row.
struct Note {
    int code, row, column;
    bool operator==(const Note& o) const { return code == o.code && row == o.row && column == o.column; }
};
// Lets gtest print a Note, and vectors of them, when an EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << n.code << ", " << n.row << ", " << n.column << "}";
}

// Top-level test window that owns the list and keeps each list notification it receives, in order.
class CRecordingParent : public CWindowImpl<CRecordingParent, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS("VelmoraListTestParent")
    BEGIN_MSG_MAP(CRecordingParent)
        MSG_WM_NOTIFY(OnNotify)
    END_MSG_MAP()
    LRESULT OnNotify(LPNMHDR hdr) {
        // The cast is made before the code is known. Only hdr.code is trusted until the range
        // check below passes.
        const SkinListNotify* n = (const SkinListNotify*)hdr;
        int code = (int)n->hdr.code;
        // Codes outside the range from kListNotifyLinkClick to kListNotifySelChanged are passed on
        // with SetMsgHandled(FALSE), so default handling still sees them. The check relies on
        // those two constants bounding the list's codes.
        if (code < kListNotifyLinkClick || code > kListNotifySelChanged) {
            SetMsgHandled(FALSE);
            return 0;
        }
        // Order of arrival is kept, and the tests compare it exactly, e.g. a selection change
        // before the click that caused it.
        notes.push_back({code, n->row, n->column});
        return 0;
    }
    std::vector<Note> notes;
};

// With ms 0 the queue is drained once and the function returns. With ms above 0 it keeps draining
// until the deadline, sleeping 5 ms between passes so timers and posted frames get to run.
void Pump(DWORD ms = 0) {
    // The deadline may wrap past GetTickCount's 32-bit limit. The loop compares the signed
    // difference, so a deadline 10 ticks after a wrap still counts as 10 ms ahead.
    DWORD end = ::GetTickCount() + ms;
    do {
        MSG m;
        while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageA(&m);
        }
        if (ms) ::Sleep(5);  // pumping for ms
    } while (ms && (int)(end - ::GetTickCount()) > 0);
}

// MAKELPARAM keeps the low 16 bits of each value. A negative x such as -40 is stored as 0xFFD8 and
// reads back as -40 when taken as a signed short.
LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

// Fixture: one visible parent with a 480 by 320 list in it. The probe coordinates and column edges
// in the tests assume that size.
class SkinListWindow : public ::testing::Test {
protected:
    // OLE comes first: SkinListWithoutOle shows that without it the list has no drop target.
    void SetUp() override {
        ::OleInitialize(nullptr);
        // Dropping the skin manager and loading the skin again gives each test its own skin state,
        // whatever an earlier test changed.
        DestroySkinManager();
        LoadSkin();
        // Visible, so that Focus() can make it the foreground window.
        ASSERT_NE(parent.Create(nullptr, CRect(40, 40, 560, 400), "list", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
        // Placed at the parent's client origin with control id 5001.
        ASSERT_NE(list.Create(parent, CRect(0, 0, 480, 320), nullptr, 0, 0, 5001), nullptr);
        // With animation off, every scroll message moves the view before SendMessage returns. Only
        // ScrollsByKeysWheelAndBar turns it back on.
        list.SetAnimatedScroll(false);
        rh = list.Model().GetRowHeight();
        // A sanity floor, since RowY and the probes offset and halve by rh.
        ASSERT_GT(rh, 8);
    }
    // Destroying the parent destroys the list child with it. The pump delivers what destruction
    // queued before OLE shuts down.
    void TearDown() override {
        if (parent.IsWindow()) parent.DestroyWindow();
        Pump();
        ::OleUninitialize();
    }
    // Columns 代码, 名称, 涨幅, 选 and 进度; rows with a code, a Chinese name and a change.
    void Fill(int rows) {
        // The widths 80, 100, 80, 40 and 100 put column edges at 80, 180, 260, 300 and 400, which
        // the pixel probes rely on.
        list.AddColumn("代码", 80);
        list.AddColumn("名称", 100);
        list.AddColumn("涨幅", 80, -1, 0, kListFormatNumber, kListAlignRight);
        list.AddColumn("选", 40, -1, 0, kListFormatTriState);
        list.AddColumn("进度", 100, -1, 0, kListFormatProgress, kListProgressPlain);
        const char* names[] = {"浦发银行", "平安银行", "万科A", "中国平安", "贵州茅台", "招商银行"};
        // Row r gets the code 600000+r as six digits, one of six names in turn, a change of
        // (r*37)%19-9, a three-state 0 and a progress of 50. For example, row 0 has change -9, row
        // 1 has 9 and row 5 has 5. AddItem must return r, so rows are appended in order.
        for (int r = 0; r < rows; ++r) {
            char code[16];
            snprintf(code, sizeof code, "%06d", 600000 + r);
            ASSERT_EQ(list.AddItem(code), r);
            list.SetItemText(r, 1, names[r % 6]);
            list.SetItemText(r, 2, std::to_string((r * 37) % 19 - 9).c_str());
            list.SetItemText(r, 3, "0");
            list.SetItemText(r, 4, "50");
        }
        // A final pump lets the queued repaint and scroll-bar update happen before a test reads
        // pixels or bars.
        Pump();
    }
    int Hh() const { return list.Model().GetHeaderHeight(); }
    // Client y of a row's vertical centre, counted from the current top row. With header 24, rh 20
    // and top 0, row 4 sits at 24 + 80 + 10 = 114.
    int RowY(int row) const { return Hh() + (row - list.Model().GetTopIndex()) * rh + rh / 2; }
    // Uses EXPECT rather than ASSERT so it can return a value. A failed call reports the row and
    // position and leaves a zero rectangle.
    CRect Cell(int row, int pos) {
        CRect r;
        EXPECT_TRUE(list.GetCellRect(row, pos, &r)) << row << "," << pos;
        return r;
    }
    // Reads the position the Win32 bar shows, rather than the model's GetVPos, so the tests can
    // check that the two agree.
    int VBarPos() const {
        SCROLLINFO si = {sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
        ::GetScrollInfo(list.m_hWnd, SB_VERT, &si);
        return si.nPos;
    }
    // Both messages are sent, not posted, so the list has handled the whole click before Click
    // returns. MK_LBUTTON is only in the press, as on a real release.
    void Click(int x, int y, WPARAM keys = 0) {
        list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, Pt(x, y));
        list.SendMessage(WM_LBUTTONUP, keys, Pt(x, y));
    }
    // The parent is brought to the foreground first so that the focus the list takes is what
    // GetFocus reports. The assert stops any test that could not get the focus.
    void Focus() {
        ::SetForegroundWindow(parent);
        list.SetFocus();
        Pump();
        ASSERT_EQ(::GetFocus(), list.m_hWnd);
    }
    CRecordingParent parent;
    CSkinListCtrlData list;
    int rh = 0;
};

// Flat colours let the probes expect system colours. Each probe is a single pixel inside one
// column's span and one row's height.
TEST_F(SkinListWindow, PaintsHeaderRowsCellsAndSortArrowAtProbePoints) {
    Fill(30);
    list.SetUseStyles(false);  // the flat look has exact colours
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    // Row 1 column 0 is red and row 2 column 1 is blue. The probes at 76 and 84 sit 4 pixels
    // either side of the first edge at 80.
    list.SetItemColours(1, 0, RGB(200, 30, 30), 0);
    list.SetItemColours(2, 1, RGB(30, 30, 200), 0);
    list.SetItemText(0, 3, "-1");
    list.SetItemText(1, 3, "abc");
    list.SetItemText(2, 3, "1");
    list.SetItemText(0, 4, "150");
    list.SetItemText(1, 4, "-5");
    // Row 5 ends at column 1, so its cells from column 2 onward are left blank, for that row only.
    list.SetItemFormat(5, 1, kListFormatRowEnd, 0);
    // Row 4 is selected here. After the sort below, the same pixel must lose the highlight.
    list.SelectItem(4, 0, 0);
    int hh = Hh();
    {
        CPrint p(list);
        // x 150, y 2 lies in the header over column 1, which is plain face until a sort draws an
        // arrow further right.
        EXPECT_TRUE(Near(p.At(150, 2), face));
        // The cell grid: each coloured cell fills its own span only.
        EXPECT_TRUE(Near(p.At(76, RowY(1)), RGB(200, 30, 30)));
        EXPECT_TRUE(Near(p.At(84, RowY(1)), window));
        EXPECT_TRUE(Near(p.At(176, RowY(2)), RGB(30, 30, 200)));
        EXPECT_TRUE(Near(p.At(76, RowY(2)), window));
        // The selected row in the highlight colour, the next one not.
        EXPECT_TRUE(Near(p.At(176, RowY(4)), highlight));
        EXPECT_TRUE(Near(p.At(176, RowY(6)), window));
        // Three-state pictures centred in their cells: -1, "abc" (read as 0) and 1.
        for (auto c : {std::make_pair(0, kDown), std::make_pair(1, kBoxInside), std::make_pair(2, kUp)}) {
            CRect cell = Cell(c.first, 3);
            int tl = cell.left + 7, tw = cell.right - 4 - tl;
            // For the 40-wide column 3 starting at L: tl = L+7 and tw = 40-4-7 = 29. The 16-pixel
            // picture starts at tl + (29-16)/2 - 1 = L+12, and adding 8 gives its centre, L+20. y
            // is the picture's vertical centre in the same way.
            int x = tl + (tw - 16) / 2 - 1 + 8, y = cell.top + (cell.Height() - 16) / 2 + 8;
            EXPECT_TRUE(Near(p.At(x, y), c.second)) << "row " << c.first;
        }
        // Progress: 150 fills the whole bar, -5 none of it.
        CRect full = Cell(0, 4), empty = Cell(1, 4);
        // A tolerance of 20 against the window colour: a value of 150 must still paint fill right
        // up near the bar's right end.
        EXPECT_FALSE(Near(p.At(full.right - 8, full.top + rh / 2), window, 20));
        EXPECT_TRUE(Near(p.At(empty.left + 8, empty.top + rh / 2), window));
        // Row end in the second column: that row's later cells stay empty, the next row's not.
        CRect cut = Cell(5, 2), kept = Cell(6, 2);
        // No differing pixel at all in row 5 column 2, so nothing is drawn there after the row
        // end.
        EXPECT_EQ(p.Ink(CRect(cut.left, cut.top, cut.right, cut.bottom), window), 0);
        // The row-end cell itself, inset to skip its edges, also stays blank: its name text is not
        // drawn.
        EXPECT_EQ(p.Ink(CRect(Cell(5, 1).left + 2, cut.top + 1, Cell(5, 1).right - 2, cut.bottom - 1), window), 0);
        EXPECT_GT(p.Ink(CRect(kept.left, kept.top, kept.right, kept.bottom), window), 5);
        // Chinese names draw (DEFAULT_CHARSET): plenty of ink.
        CRect name = Cell(3, 1);
        // More than 40 differing pixels shows the name was drawn as glyphs, not left empty.
        EXPECT_GT(p.Ink(name, window), 40);
        // No sort arrow yet.
        EXPECT_TRUE(Near(p.At(172, hh / 2 - 3 + 3), face));
    }
    // Must succeed for the next probe to mean anything: the point at 172 that was header face
    // above must now carry the arrow grey.
    ASSERT_TRUE(list.SortColumn(1, 1));
    {
        CPrint p(list);
        EXPECT_TRUE(Near(p.At(172, hh / 2 - 3 + 3), kArrowGrey));  // ascending: up arrow
        EXPECT_FALSE(Near(p.At(176, RowY(4)), highlight));       // a sort clears the selection
    }
    // The descending arrow is checked one pixel row higher than the ascending one, and a point 4
    // pixels to its left must stay header face.
    ASSERT_TRUE(list.SortColumn(1, 0));
    {
        CPrint p(list);
        EXPECT_TRUE(Near(p.At(172, hh / 2 - 3 + 1), kArrowGrey));  // descending
        EXPECT_TRUE(Near(p.At(164 + 3 + 1, hh / 2 - 3 + 5), face));
    }
    // Without the header the rows start at the top.
    list.SetShowHeader(false);
    // With the header hidden, GetHeaderHeight is 0 and row 0 starts at y 0. Its first cell is
    // coloured so the probes can find it there.
    list.SetItemColours(0, 0, RGB(200, 30, 30), 0);
    {
        CPrint p(list);
        EXPECT_EQ(list.Model().GetHeaderHeight(), 0);
        EXPECT_TRUE(Near(p.At(76, 1), RGB(200, 30, 30)));
        EXPECT_TRUE(Near(p.At(76, rh / 2), RGB(200, 30, 30)));
    }
    // The styled look under visual styles: the header is not flat and a selected row takes
    // the light selection gradient.
    list.SetShowHeader(true);
    // IsStyled can stay false, for instance with visual styles off, and the check is then skipped.
    // Either of two light colours is accepted, each with a loose tolerance.
    list.SetUseStyles(true);
    if (list.IsStyled()) {
        list.SelectItem(0, 0, 0);
        CPrint p(list);
        COLORREF c = p.At(176, RowY(0));
        EXPECT_TRUE(Near(c, 0xFAE3C5, 25) || Near(c, 0xF2F2F2, 12));
    }
}

// Model positions are in pixels, rows times rh vertically. Each step is compared with the model
// and, where it matters, with the real bar.
TEST_F(SkinListWindow, ScrollsByKeysWheelAndBar) {
    Fill(100);
    const CSkinListModel& m = list.Model();
    // The expectations take this as whole rows. With 14 rows, for example, End puts the top at 100
    // - 14 = 86.
    int visible = m.GetVisibleCount(false);
    list.SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(m.GetFocusRow(), 99);
    EXPECT_EQ(m.GetTopIndex(), 100 - visible);
    EXPECT_EQ(VBarPos(), m.GetVPos());
    list.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(m.GetVPos(), 0);
    // Starting from row 0, `visible` presses put the focus on the first row past the view, so the
    // view scrolls by exactly one row.
    for (int i = 0; i < visible; ++i) list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(m.GetTopIndex(), 1);  // the focus row just came into view at the bottom
    list.SendMessage(WM_KEYDOWN, VK_HOME, 0);

    // 3 is kept if the call fails. The setting is read so the expectation follows this machine's
    // wheel setting.
    UINT lines = 3;
    ::SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // One notch down (-120 in the high word). With 3 lines and rh 20 the position becomes 60; a
    // page setting scrolls a whole visible page instead.
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), Pt(10, 10));
    EXPECT_EQ(m.GetVPos(), (lines == WHEEL_PAGESCROLL ? visible : (int)lines) * rh);
    // Two notches up from 60 would go below 0, so the position stops at 0.
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), Pt(10, 10));
    EXPECT_EQ(m.GetVPos(), 0);  // up at the top stays there

    list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(m.GetVPos(), rh);
    list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    // LINEDOWN left the top at row 1, and a page moves by GetVPage pixels. With a 280-pixel page
    // and rh 20 the top becomes 1 + 14 = 15.
    EXPECT_EQ(m.GetTopIndex(), 1 + (m.GetVPage() / rh));
    list.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(m.GetVPos(), m.GetVMax());
    EXPECT_EQ(VBarPos(), m.GetVMax());
    {
        CPrint p(list);  // the last row shows whole at the bottom
        // The bottom edge of row 99 in client pixels. At the bar's maximum it must not pass the
        // printed client height.
        int bottom = Hh() + (99 - m.GetTopIndex() + 1) * rh;
        EXPECT_LE(bottom, p.h);
    }
    list.SendMessage(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(m.GetVPos(), 0);
    // Set directly: the position is limited to the range and the bar follows.
    list.UpdateScrollInfo(CSkinListImpl::kScrollVertical, 1 << 20);
    // The request of 1 << 20 is far beyond any range here and is clamped to GetVMax.
    EXPECT_EQ(m.GetVPos(), m.GetVMax());
    EXPECT_EQ(VBarPos(), m.GetVMax());
    // kScrollBoth with 0 resets both directions, and the vertical bar must follow.
    list.UpdateScrollInfo(CSkinListImpl::kScrollBoth, 0);
    EXPECT_EQ(VBarPos(), 0);

    // Horizontally: the right end shows the last column's edge at the view's right.
    list.SetColumnWidth(1, 400);
    // The column sum becomes 80 + 400 + 80 + 40 + 100 = 700, wider than the client, so a
    // horizontal range exists.
    list.SendMessage(WM_HSCROLL, SB_RIGHT, 0);
    EXPECT_EQ(m.GetHPos(), m.GetColumnSum() - m.GetClientWidth());
    // One line step to the left is 5 pixels.
    list.SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
    EXPECT_EQ(m.GetHPos(), m.GetColumnSum() - m.GetClientWidth() - 5);
    list.SendMessage(WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(m.GetHPos(), 0);

    // A line step slides when animation is on, and ends where the jump would have.
    list.SetAnimatedScroll(true);
    // With animation on, the model's position changes to rh at once. Only the shown top row
    // slides, reaching row 1 after pumped frames.
    list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(m.GetVPos(), rh);
    // Pumps until the top index reaches 1, polling every 5 ms up to the event timeout.
    EXPECT_TRUE(velmora_test::WaitUntil([&] { Pump(); return m.GetTopIndex() == 1; }, velmora_test::kEventMs, 5));
    Pump(100);  // a few more frames: the slide must stay where it ended
    // The print forces a paint at the final position, and the top index must still be 1
    // afterwards.
    CPrint p(list);
    EXPECT_EQ(m.GetTopIndex(), 1);
}

// A window procedure in front of the list's own that counts its paints.
int g_paints = 0;
// The list's own procedure, saved when subclassing so CountingProc can forward to it and the test
// can put it back.
WNDPROC g_listProc = nullptr;
// Counts WM_PAINT before forwarding, so each paint the list receives is counted once.
LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) ++g_paints;
    return ::CallWindowProcA(g_listProc, h, m, w, l);
}

// Twenty columns of 60 pixels make 1200 pixels across. Then 5000 rows with 19 texts each are set
// without any pump in between.
TEST_F(SkinListWindow, FillingThousandsOfRowsInvalidatesOnceAndPaintsOnce) {
    for (int c = 0; c < 20; ++c) list.AddColumn(("c" + std::to_string(c)).c_str(), 60);
    Pump();
    g_paints = 0;
    // Subclassed after the columns' own repaint has been pumped, so only paints caused by the
    // filling are counted.
    g_listProc = (WNDPROC)::SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)CountingProc);
    for (int r = 0; r < 5000; ++r) {
        ASSERT_EQ(list.AddItem(std::to_string(r).c_str()), r);
        for (int c = 1; c < 20; ++c) list.SetItemText(r, c, "12.34");
    }
    // Filling only invalidates. WM_PAINT is produced when the queue is read, and nothing reads it
    // during the loop.
    EXPECT_EQ(g_paints, 0);  // nothing painted while filling
    RECT update;
    // A non-empty update region proves the fill did invalidate the window.
    EXPECT_TRUE(::GetUpdateRect(list, &update, FALSE));
    Pump();
    // All the invalidations merged into one update region, so one pump gives one paint.
    EXPECT_EQ(g_paints, 1);
    ::SetWindowLongPtrA(list, GWLP_WNDPROC, (LONG_PTR)g_listProc);
    SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    ASSERT_TRUE(::GetScrollInfo(list, SB_VERT, &si));
    // For a Win32 bar the largest reachable position is nMax - nPage + 1. It must equal the
    // model's maximum once the paint has run.
    EXPECT_EQ(si.nMax - (int)si.nPage + 1, list.Model().GetVMax());  // the bar caught up at the paint
    // 5000 rows minus one page, in pixels. 4900 rows is a loose floor for that.
    EXPECT_GT(list.Model().GetVMax(), 4900 * rh);
}

// Column 1 is only 60 wide, so the long name in row 0 is cut and the one-character name in row 1
// fits.
TEST_F(SkinListWindow, TitleTipShowsACutCellWhole) {
    list.AddColumn("代码", 70);
    list.AddColumn("名称", 60);
    list.AddItem("600000");
    list.SetItemText(0, 1, "中国平安保险集团股份有限公司");
    list.AddItem("000001");
    list.SetItemText(1, 1, "短");
    Pump();
    CRect cut = Cell(0, 1);
    // 12 pixels in from the cell's left lands on row 0's text.
    list.SendMessage(WM_MOUSEMOVE, 0, Pt(cut.left + 12, cut.top + rh / 2));
    CTitleTip& tip = list.TitleTip();
    ASSERT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetText(), "中国平安保险集团股份有限公司");
    // The tip holds the mouse capture, so it still gets the move that takes the pointer off it.
    EXPECT_EQ(::GetCapture(), tip.m_hWnd);
    CRect tipRect = tip.GetWindowRect();
    CRect cutScreen = cut;
    list.ClientToScreen(&cutScreen);
    EXPECT_EQ(tipRect.top, cutScreen.top);
    // The tip starts 3 pixels right of the cell's left edge (3 + 4 - 4) and level with the cell's
    // top.
    EXPECT_EQ(tipRect.left, cutScreen.left + 3 + 4 - 4);
    EXPECT_GT(tipRect.Width(), cut.Width());
    // The pointer leaving the tip hides it and lets the mouse go.
    tip.SendMessage(WM_MOUSEMOVE, 0, Pt(-30, -30));
    // (-30, -30) in the tip's client coordinates lies outside it, and the capture delivers that
    // move to the tip.
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_NE(::GetCapture(), tip.m_hWnd);
    // A text that fits shows none.
    CRect fits = Cell(1, 1);
    list.SendMessage(WM_MOUSEMOVE, 0, Pt(fits.left + 12, fits.top + rh / 2));
    EXPECT_FALSE(tip.IsWindowVisible());
    // Nor a cut cell while the pointer is off its text (on the image-free left margin).
    list.SendMessage(WM_MOUSEMOVE, 0, Pt(cut.left + 1, cut.top + rh / 2));
    // One pixel in from the left is on the margin before the text, so even a cut cell shows no tip
    // there.
    EXPECT_FALSE(tip.IsWindowVisible());
}

// Each action is followed by an exact check of the notes, which are then cleared. Fill gives
// columns 0 to 4; this test adds a link column 5 and a check column 6.
TEST_F(SkinListWindow, TellsItsParentWhatTheUserDid) {
    Fill(8);
    list.AddColumn("链接", 60, -1, 0, kListFormatLink);
    list.AddColumn("勾", 30, -1, 0, kListFormatCheck);
    for (int r = 0; r < 8; ++r) list.SetItemText(r, 5, "公告");
    Pump();
    auto& notes = parent.notes;
    CRect c = Cell(2, 1);
    // A press on an unselected row reports the selection change before the click, both with the
    // pressed row and column.
    Click(c.left + 10, c.top + 5);
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifySelChanged, 2, 1}, {kListNotifyClick, 2, 1}}));
    notes.clear();
    c = Cell(5, 0);
    // Shift extends from the anchor row 2 to row 5, giving four rows but only one reported
    // selection change, at row 5.
    Click(c.left + 10, c.top + 5, MK_SHIFT);
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifySelChanged, 5, 0}, {kListNotifyClick, 5, 0}}));
    EXPECT_EQ(list.Model().GetSelectedItems(), (std::vector<int>{2, 3, 4, 5}));
    notes.clear();
    // Right button below the rows: the selection is cleared, no row reported.
    list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, Pt(20, 300));
    // y 300 is below the eighth row, so the press hits no row. It reports row -1 and empties the
    // selection.
    list.SendMessage(WM_RBUTTONUP, 0, Pt(20, 300));
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifyRightClick, -1, 0}}));
    EXPECT_EQ(list.Model().GetSelectedCount(), 0);
    notes.clear();
    c = Cell(3, 2);
    // The double click comes without a plain press first, yet the selection change is still
    // reported before it. Only the first two notes are checked.
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(c.left + 10, c.top + 5));
    list.SendMessage(WM_LBUTTONUP, 0, Pt(c.left + 10, c.top + 5));
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{kListNotifySelChanged, 3, 2}));
    EXPECT_EQ(notes[1], (Note{kListNotifyDblClick, 3, 2}));
    notes.clear();
    c = Cell(1, 6);  // a check box: toggled by the press
    Click(c.left + 10, c.top + 5);
    // The check cell now holds 1. notes[0] is the selection change to row 1, so the value change
    // comes second.
    EXPECT_EQ(list.GetItemText(1, 6), "1");
    EXPECT_EQ(notes[1], (Note{kListNotifyValueChanged, 1, 6}));
    notes.clear();
    // The same cell is made read-only. Row 1 is already selected, so only the click is reported.
    list.SetItemFormat(1, 6, kListFormatCheck, kListReadOnly);
    Click(c.left + 10, c.top + 5);
    EXPECT_EQ(list.GetItemText(1, 6), "1");  // read-only: selected, not toggled
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifyClick, 1, 6}}));
    notes.clear();
    c = Cell(4, 5);
    Click(c.left + 10, c.top + 5);
    // Row 4 column 5 holds link text, so the second note is a link click.
    EXPECT_EQ(notes[1], (Note{kListNotifyLinkClick, 4, 5}));
    notes.clear();
    // A header click sorts and reports no row.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Pt(120, 4));
    // (120, 4) is in the header over column 1, which spans 80 to 180.
    list.SendMessage(WM_LBUTTONUP, 0, Pt(120, 4));
    EXPECT_EQ(list.Model().GetSortColumn(), 1);
    // A header click reports row -1 and column 0, not the sorted column.
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifyClick, -1, 0}}));
    notes.clear();
    // A rectangle from the second column down four rows selects them and reports nothing more.
    CRect from = Cell(1, 2), to = Cell(4, 2);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Pt(from.left + 10, from.top + 3));
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Pt(from.left + 12, from.top + 5));  // 2 pixels: no rectangle
    EXPECT_EQ(list.Model().GetSelectedItems(), (std::vector<int>{1}));
    // Dragging to row 4 in the same column grows a rectangle over rows 1 to 4.
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Pt(to.left + 30, to.top + 5));
    list.SendMessage(WM_LBUTTONUP, 0, Pt(to.left + 30, to.top + 5));
    EXPECT_EQ(list.Model().GetSelectedItems(), (std::vector<int>{1, 2, 3, 4}));
    // Only the press's selection change is reported, with its row and column. Growing the
    // rectangle adds no notes.
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifySelChanged, 1, 2}}));
}

TEST_F(SkinListWindow, ColumnsResizeByDraggingAndDoubleClickingTheirDividers) {
    Fill(4);
    list.AddColumn("固定", 50, -1, 1);  // fixed: 100 + 80 + 80 + 40 + 100 = 400 to 450
    auto& notes = parent.notes;
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Pt(78, 4));  // 2 pixels left of the first edge
    // Moving 30 pixels right widens column 0 from 80 to 110.
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Pt(108, 4));
    EXPECT_EQ(list.GetColumnWidth(0), 110);
    // Dragging to x -40 would give a negative width, so the width stops at 0.
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Pt(-40, 4));
    EXPECT_EQ(list.GetColumnWidth(0), 0);  // never below nothing
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Pt(98, 4));
    // Ending at 98 leaves 80 + 20 = 100.
    list.SendMessage(WM_LBUTTONUP, 0, Pt(98, 4));
    EXPECT_EQ(list.GetColumnWidth(0), 100);
    EXPECT_EQ(list.Model().GetSortColumn(), -1);  // a resize is no header click
    // The press on the divider still reports one header click with row -1.
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifyClick, -1, 0}}));
    notes.clear();
    // A double click on a divider fits the column to its widest text.
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(198, 4));
    // After the resize, column 1 spans 100 to 200, so 198 is 2 pixels left of its right divider.
    list.SendMessage(WM_LBUTTONUP, 0, Pt(198, 4));
    int fitted = list.GetColumnWidth(1);
    // The fitted width depends on the font, so only a change from 100 and a floor of 20 are
    // checked.
    EXPECT_NE(fitted, 100);
    EXPECT_GT(fitted, 20);
    ASSERT_GE(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{kListNotifyDblClick, -1, 0}));
    notes.clear();
    // A fixed column keeps its width, and the double click is still reported.
    int edge = list.Model().GetColumnSum();
    // The column sum is the right edge of the last column, the fixed one at index 5.
    list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, Pt(edge - 2, 4));
    list.SendMessage(WM_LBUTTONUP, 0, Pt(edge - 2, 4));
    EXPECT_EQ(list.GetColumnWidth(5), 50);
    ASSERT_GE(notes.size(), 1u);
    EXPECT_EQ(notes[0], (Note{kListNotifyDblClick, -1, 0}));
}

// A data object whose payload is shorter than a window handle.
class CShortPayload : public CDataObject {
public:
    // Stores the format with an empty medium, so the data is rendered on request through
    // OnRenderData.
    explicit CShortPayload(UINT format) : CDataObject(nullptr), m_format(format) {
        FORMATETC f = MakeColumnDragFormat((CLIPFORMAT)format);
        STGMEDIUM empty = {};
        SetData(&f, &empty, TRUE);
    }

protected:
    // Answers only its own format, with a 2-byte global block. That is shorter than a window
    // handle of either 4 or 8 bytes, so a reader expecting a handle must refuse it.
    bool OnRenderData(const FORMATETC& format, STGMEDIUM* medium, bool) override {
        if (format.cfFormat != m_format) return false;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = ::GlobalAlloc(GMEM_MOVEABLE, 2);
        return medium->hGlobal != nullptr;
    }
    UINT m_format;
};

TEST_F(SkinListWindow, ColumnsMoveThroughTheDropTarget) {
    Fill(3);
    list.SetItemText(0, 2, "1.5");
    IDropTarget* target = list.DragDrop().GetTarget();
    IDataObject* data = list.DragDrop().GetDataObject();
    ASSERT_NE(target, nullptr);
    ASSERT_NE(data, nullptr);
    int hh = Hh();
    // Drop-target points are in screen coordinates, at mid-header height.
    auto screen = [&](int x) {
        POINT p = {x, hh / 2};
        list.ClientToScreen(&p);
        POINTL l = {p.x, p.y};
        return l;
    };
    // The payload: the list's own window handle, rendered when asked.
    FORMATETC f = MakeColumnDragFormat((CLIPFORMAT)list.GetClipboardFormat());
    STGMEDIUM m = {};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    // The block is exactly one HWND, e.g. 8 bytes in a 64-bit process.
    EXPECT_EQ(::GlobalSize(m.hGlobal), sizeof(HWND));
    HWND* h = (HWND*)::GlobalLock(m.hGlobal);
    EXPECT_EQ(*h, list.m_hWnd);
    ::GlobalUnlock(m.hGlobal);
    ::ReleaseStgMedium(&m);

    // Marks column 0 as the column being dragged before the drop-target calls.
    list.SetDragColumn(0);
    DWORD effect = DROPEFFECT_MOVE;
    // x 40 is inside column 0 itself.
    ASSERT_EQ(target->DragEnter(data, MK_LBUTTON, screen(40), &effect), S_OK);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);  // on itself: no move, no arrows
    EXPECT_FALSE(list.DropArrows().IsWindowVisible());
    effect = DROPEFFECT_MOVE;
    target->DragOver(MK_LBUTTON | MK_CONTROL, screen(230), &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);  // Control asks for a copy: refused
    effect = DROPEFFECT_MOVE;
    target->DragOver(MK_LBUTTON, screen(230), &effect);  // right half of the third column
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_MOVE);
    EXPECT_TRUE(list.DropArrows().IsWindowVisible());
    CRect arrows = list.DropArrows().GetWindowRect();
    // Column 2 spans 180 to 260. A point in its right half drops after it, at the edge 260, and
    // the arrows' window begins 7 pixels left of that edge.
    POINT edge = {260, hh / 2};
    list.ClientToScreen(&edge);
    EXPECT_EQ(arrows.left, edge.x - 7);
    effect = DROPEFFECT_MOVE;
    ASSERT_EQ(target->Drop(data, 0, screen(230), &effect), S_OK);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_MOVE);
    EXPECT_FALSE(list.DropArrows().IsWindowVisible());
    std::vector<int> order;
    // Positions map to column indexes: column 0 now sits third, after columns 1 and 2.
    for (int p = 0; p < list.GetColumnCount(); ++p) order.push_back(list.GetColumnIndex(p));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 3, 4}));
    EXPECT_EQ(list.GetItemText(0, 2), "1.5");  // cells keep their column
    // Clicking the first position now reports the moved column's insertion index.
    parent.notes.clear();
    CRect c = Cell(0, 0);
    Click(c.left + 10, c.top + 5);
    // The click at position 0 reports column index 1, the column now shown first.
    EXPECT_EQ(parent.notes[0], (Note{kListNotifySelChanged, 0, 1}));

    // A drag from another list, and a payload too short to hold a handle, are refused.
    CSkinListCtrlData other;
    // A second list under the same parent. Its data object carries its own handle, not this
    // list's.
    ASSERT_NE(other.Create(parent, CRect(0, 330, 300, 350), nullptr, 0, 0, 5002), nullptr);
    other.AddColumn("x", 50);
    effect = DROPEFFECT_MOVE;
    target->DragEnter(other.DragDrop().GetDataObject(), MK_LBUTTON, screen(230), &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
    target->DragLeave();
    // AddRef holds the object for the calls below, and Release drops that hold at the end.
    CShortPayload* shortData = new CShortPayload(list.GetClipboardFormat());
    shortData->AddRef();
    effect = DROPEFFECT_MOVE;
    target->DragEnter(shortData, MK_LBUTTON, screen(230), &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
    effect = DROPEFFECT_MOVE;
    // The drop itself is refused too, not only DragEnter.
    target->Drop(shortData, 0, screen(230), &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
    shortData->Release();
    other.DestroyWindow();
}

// Checks CDropSource, CDropTarget::AdjustEffect and CDataObject with its enumerator directly,
// without any window.
TEST(ListDragObjects, SourceEffectsDataAndEnumerator) {
    ::OleInitialize(nullptr);
    IDropSource* source = new CDropSource();
    source->AddRef();
    // Escape pressed cancels, no button down drops, and with only the right button held the drag
    // goes on.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_RBUTTON), S_OK);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_MOVE), DRAGDROP_S_USEDEFAULTCURSORS);
    source->Release();

    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    struct { bool accepted; DWORD keys, offered, want; } effects[] = {
        {false, 0, all, DROPEFFECT_NONE},
        {true, MK_CONTROL | MK_SHIFT, all, DROPEFFECT_LINK},
        {true, MK_CONTROL, all, DROPEFFECT_COPY},
        {true, MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {true, MK_SHIFT, all, DROPEFFECT_MOVE},
        {true, 0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
        {true, 0, 0, DROPEFFECT_NONE},
    };
    // Each row gives accepted, keys, offered and expected. Control with Shift links, Control
    // copies, Shift moves, and no keys prefers move over link. A wish that is not offered gives
    // none rather than some other effect.
    for (const auto& e : effects)
        EXPECT_EQ(CDropTarget::AdjustEffect(e.accepted, e.keys, e.offered), e.want) << e.keys << " " << e.offered;

    // Two arbitrary format numbers: 0xC123 is stored and 0xC124 is not.
    CShortPayload* data = new CShortPayload(0xC123);
    data->AddRef();
    FORMATETC f = MakeColumnDragFormat(0xC123);
    EXPECT_EQ(data->QueryGetData(&f), S_OK);
    FORMATETC other = f;
    other.cfFormat = 0xC124;
    // Each kind of mismatch has its own error: clipboard format, storage medium and aspect are
    // checked separately.
    EXPECT_EQ(data->QueryGetData(&other), DV_E_CLIPFORMAT);
    other = f;
    other.tymed = TYMED_ISTREAM;
    EXPECT_EQ(data->QueryGetData(&other), DV_E_TYMED);
    other = f;
    other.dwAspect = DVASPECT_ICON;
    EXPECT_EQ(data->QueryGetData(&other), DV_E_DVASPECT);
    STGMEDIUM m = {};
    // GetData does not say which field failed: any mismatch gives DV_E_FORMATETC, and a null
    // FORMATETC gives E_INVALIDARG.
    EXPECT_EQ(data->GetData(&other, &m), DV_E_FORMATETC);
    EXPECT_EQ(data->GetData(nullptr, &m), E_INVALIDARG);
    FORMATETC out;
    EXPECT_EQ(data->GetCanonicalFormatEtc(&f, &out), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(data->DAdvise(&f, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
    IEnumFORMATETC* e = nullptr;
    // Only the get direction can be enumerated.
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);
    // A second format, stored with a medium copied in.
    FORMATETC g = MakeColumnDragFormat(0xC200);
    STGMEDIUM filled = {};
    filled.tymed = TYMED_HGLOBAL;
    filled.hGlobal = ::GlobalAlloc(GMEM_MOVEABLE, 8);
    // With FALSE the object keeps its own copy, so the caller still owns filled and releases it
    // next. GetData must still return the copy's 8 bytes.
    EXPECT_EQ(data->SetData(&g, &filled, FALSE), S_OK);
    ::ReleaseStgMedium(&filled);
    ASSERT_EQ(data->GetData(&g, &m), S_OK);
    EXPECT_EQ(::GlobalSize(m.hGlobal), 8u);
    ::ReleaseStgMedium(&m);
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
    FORMATETC got[3];
    ULONG n = 0;
    // Three are asked for and two are stored, so the result is S_FALSE with n 2; the second item
    // is the format just added.
    EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(got[1].cfFormat, 0xC200);
    EXPECT_EQ(e->Next(1, got, nullptr), S_FALSE);  // at the end
    EXPECT_EQ(e->Reset(), S_OK);
    // Skipping exactly to the end succeeds, and one more skip fails.
    EXPECT_EQ(e->Skip(2), S_OK);  // exactly to the end
    EXPECT_EQ(e->Skip(1), S_FALSE);
    e->Reset();
    EXPECT_EQ(e->Skip(1), S_OK);
    IEnumFORMATETC* clone = nullptr;
    // The clone starts where e stands, after one skip, so its first item is the second format.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, 0xC200);
    EXPECT_EQ(clone->Next(2, got, nullptr), S_FALSE);  // more than one needs a count out
    clone->Release();
    e->Release();
    data->Release();
    ::OleUninitialize();
}

TEST(SkinListWithoutOle, ListWorksWithoutColumnMoves) {
    // A thread that never initialised OLE: the drop target cannot be registered.
    bool created = false, noTarget = false, filled = false;
    // Everything runs on the new thread, which owns the windows it creates. Results come back
    // through the captured flags, read only after join.
    std::thread t([&] {
        // The skin is loaded on this thread as well.
        LoadSkin();
        CRecordingParent parent;
        // Created hidden, since nothing here needs it shown.
        parent.Create(nullptr, CRect(0, 0, 300, 200), "no ole", WS_OVERLAPPEDWINDOW);
        CSkinListCtrlData list;
        created = list.Create(parent, CRect(0, 0, 280, 180), nullptr, 0, 0, 7) != nullptr;
        noTarget = list.DragDrop().GetTarget() == nullptr;
        list.AddColumn("名称", 80);
        // Adding a row and sorting both work without a drop target.
        filled = list.AddItem("平安银行") == 0 && list.SortColumn(0, 1);
        // Destroyed on the thread that created it, as Win32 requires.
        parent.DestroyWindow();
    });
    t.join();
    EXPECT_TRUE(created);
    EXPECT_TRUE(noTarget);
    EXPECT_TRUE(filled);
}

TEST_F(SkinListWindow, EditorsEndByEnterEscapeAndTab) {
    list.AddColumn("代码", 70);
    list.AddColumn("备注", 100, -1, 0, kListFormatEdit);
    list.AddColumn("数量", 80, -1, 0, kListFormatEdit, kListEditInteger | kListEditSigned);
    list.AddColumn("操作", 80, -1, 0, kListFormatChoice);
    list.AddColumn("日期", 120, -1, 0, kListFormatDate, kListDateOnly);
    for (int r = 0; r < 4; ++r) {
        list.AddItem(std::to_string(r).c_str());
        list.SetItemText(r, 1, "旧");
        list.SetItemText(r, 2, "12");
        list.SetItemText(r, 3, "持有");
        list.SetItemList(r, 3, {"买入", "卖出", "持有"});
        list.SetItemText(r, 4, "20240131000000");
    }
    // In focus-cell mode, selecting an editable cell opens its editor, and Tab ends one edit and
    // opens the next cell's.
    list.SetFocusCellMode(true);
    Focus();
    auto& notes = parent.notes;
    ASSERT_TRUE(list.SelectItem(1, 1, 0));  // a text cell in view: its editor opens at once
    CListEdit& edit = list.Editor();
    ASSERT_TRUE(list.IsEditing());
    ASSERT_TRUE(edit.IsWindowVisible());
    EXPECT_EQ(edit.GetWindowText(), "旧");
    EXPECT_EQ(::GetFocus(), edit.m_hWnd);
    notes.clear();
    edit.SendMessage(WM_CHAR, 'Z');  // replaces the selected text
    // Enter ends the edit when sent as a character to the edit control.
    edit.SendMessage(WM_CHAR, VK_RETURN);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_FALSE(edit.IsWindowVisible());
    EXPECT_EQ(list.GetItemText(1, 1), "Z");
    EXPECT_EQ(notes, (std::vector<Note>{{kListNotifyValueChanged, 1, 1}}));
    EXPECT_EQ(::GetFocus(), list.m_hWnd);

    notes.clear();
    // EditCell opens the editor again directly on the same cell.
    ASSERT_TRUE(list.EditCell(1, 1));
    edit.SendMessage(WM_CHAR, 'Q');
    edit.SendMessage(WM_CHAR, VK_ESCAPE);
    EXPECT_EQ(list.GetItemText(1, 1), "Z");  // Escape: unchanged, nothing told
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(list.IsEditing());

    // Signed integers: '-' turns the sign round, letters are swallowed; Tab moves on.
    ASSERT_TRUE(list.SelectItem(2, 2, 0));
    ASSERT_TRUE(edit.IsWindowVisible());
    // The caret goes after the two digits. '-' is not inserted there; it flips the sign at the
    // front.
    edit.SetSel(2, 2);
    edit.SendMessage(WM_CHAR, '-');
    EXPECT_EQ(edit.GetWindowText(), "-12");
    edit.SendMessage(WM_CHAR, 'x');
    // 'x' is dropped, and '5' goes in at the caret, which is still at the end.
    edit.SendMessage(WM_CHAR, '5');
    EXPECT_EQ(edit.GetWindowText(), "-125");
    // Tab commits the number and then posts the opening of the next cell, so nothing opens until
    // the queue is pumped.
    edit.SendMessage(WM_CHAR, VK_TAB);
    EXPECT_EQ(list.GetItemText(2, 2), "-125");
    Pump();  // the posted Tab opens the next cell's editor: the choice
    CListCombo& combo = list.ComboEditor();
    ASSERT_TRUE(list.IsEditing());
    ASSERT_TRUE(combo.IsWindowVisible());
    // The choice opens with the cell's current text selected.
    EXPECT_EQ(combo.GetLBText(combo.GetCurSel()), "持有");
    combo.SetCurSel(combo.FindStringExact(-1, "卖出"));
    // Enter commits the selection, and the pump lets the posted end of editing run.
    combo.SendMessage(WM_CHAR, VK_RETURN);
    Pump();
    EXPECT_EQ(list.GetItemText(2, 3), "卖出");
    EXPECT_FALSE(list.IsEditing());

    // The date editor: Enter keeps the date, Escape leaves the cell.
    ASSERT_TRUE(list.EditCell(0, 4));
    // The cell text is parsed into the picker, and the year 2024 and day 31 come from it.
    CListDate& date = list.DateEditor();
    ASSERT_TRUE(date.IsWindowVisible());
    SYSTEMTIME st = {};
    EXPECT_EQ(date.GetSystemTime(&st), (DWORD)GDT_VALID);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wDay, 31);
    date.SendMessage(WM_CHAR, VK_RETURN);
    // Enter with the date unchanged writes back the same text, time digits included.
    EXPECT_EQ(list.GetItemText(0, 4), "20240131000000");
    ASSERT_TRUE(list.EditCell(0, 4));
    date.SendMessage(WM_CHAR, VK_ESCAPE);
    EXPECT_EQ(list.GetItemText(0, 4), "20240131000000");
    EXPECT_FALSE(list.IsEditing());

    // A read-only cell opens nothing; deleting rows while editing writes nothing anywhere.
    list.SetItemFormat(3, 1, kListFormatEdit, kListReadOnly);
    // EditCell returns true for a read-only cell, yet no editor opens.
    EXPECT_TRUE(list.EditCell(3, 1));
    EXPECT_FALSE(list.IsEditing());
    ASSERT_TRUE(list.EditCell(0, 1));
    edit.SendMessage(WM_CHAR, 'W');
    notes.clear();
    // Deleting row 0 closes its editor. The typed W is dropped, no value change is sent, and the
    // former row 1, now row 0, keeps Z.
    list.DeleteItem(0);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(list.GetItemText(0, 1), "Z");
}

// Run by scripts/screenshot: --gtest_also_run_disabled_tests --gtest_filter=*ListGallery*
class CGalleryFrame : public CWindowImpl<CGalleryFrame, CWindow, CFrameWinTraits> {
public:
    // Frame for the hand-run gallery: the list is inset 8 pixels, and a timer closes the window
    // and ends the loop.
    DECLARE_WND_CLASS("VelmoraListGallery")
    BEGIN_MSG_MAP(CGalleryFrame)
        MSG_WM_TIMER(OnTimer)
        MSG_WM_SIZE(OnSize)
    END_MSG_MAP()
    void OnTimer(UINT_PTR) {
        // Destroying the frame and posting quit ends CMessageLoop::Run in the gallery test.
        DestroyWindow();
        ::PostQuitMessage(0);
    }
    void OnSize(UINT, CSize size) {
        // Keeps an 8-pixel margin on every side. Sizing can arrive before the list exists, hence
        // the check.
        if (list.IsWindow()) list.MoveWindow(8, 8, size.cx - 16, size.cy - 16);
    }
    CSkinListCtrlData list;
};

// Disabled, so it only runs when asked for by name. It shows 40 generated rows until the timer
// fires.
TEST(SkinListGallery, DISABLED_Show) {
    ::OleInitialize(nullptr);
    LoadSkin();
    CGalleryFrame f;
    ASSERT_NE(f.Create(nullptr, CRect(0, 0, 760, 520), "Velmora 自选股", WS_OVERLAPPEDWINDOW | WS_VISIBLE), nullptr);
    CSkinListCtrlData& l = f.list;
    // Scroll-bar styles are given explicitly for this list.
    ASSERT_NE(l.Create(f, CRect(8, 8, 740, 470), nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 5001), nullptr);
    l.AddColumn("代码", 70);
    l.AddColumn("名称", 90);
    l.AddColumn("最新", 70, -1, 0, kListFormatNumber, kListAlignRight);
    l.AddColumn("涨幅%", 70, -1, 0, kListFormatNumber, kListAlignRight);
    l.AddColumn("成交额", 90, -1, 0, kListFormatNumber, kListAlignRight);
    l.AddColumn("关注", 44, -1, 0, kListFormatCheck, kListAlignCenter);
    l.AddColumn("趋势", 44, -1, 0, kListFormatTriState);
    l.AddColumn("完成度", 90, -1, 0, kListFormatProgress);
    l.AddColumn("公告", 120, -1, 0, kListFormatLink);
    const char* names[] = {"浦发银行", "平安银行", "万科A", "中国平安", "贵州茅台", "招商银行", "五粮液",
                           "格力电器", "中信证券", "美的集团", "伊利股份", "海天味业"};
    for (int r = 0; r < 40; ++r) {
        char code[16], price[16], change[16], amount[24];
        // Odd rows get 600000 + 7r and even rows 1 + 7r, so row 2 shows 000015 and row 3 shows
        // 600021.
        snprintf(code, sizeof code, "%06d", (r % 2 ? 600000 : 1) + r * 7);
        // Prices run from 5.0 to 44.9: row 1 gives 5 + 37/10 = 8.70.
        snprintf(price, sizeof price, "%.2f", 5 + (r * 37 % 400) / 10.0);
        // Changes run from -10.0 to 9.9: row 1 gives (53 - 100)/10 = -4.70.
        snprintf(change, sizeof change, "%.2f", ((r * 53) % 200 - 100) / 10.0);
        // Rows not divisible by 3 use a format with a unit suffix and one decimal; the others show
        // no decimals.
        snprintf(amount, sizeof amount, r % 3 ? "%.1f万" : "%.0f", (r * 97 % 900) + 10.5);
        l.AddItem(code);
        l.SetItemText(r, 1, names[r % 12]);
        l.SetItemText(r, 2, price);
        l.SetItemText(r, 3, change);
        l.SetItemText(r, 4, amount);
        l.SetItemText(r, 5, r % 3 ? "0" : "1");
        l.SetItemText(r, 6, std::to_string(r % 3 - 1).c_str());
        l.SetItemText(r, 7, std::to_string(r * 13 % 101).c_str());
        l.SetItemText(r, 8, r % 4 ? "年度报告摘要" : "关于召开股东大会的通知公告");
        // The change column's text colour follows the sign of the formatted text: a leading '-'
        // picks green, anything else red.
        l.SetItemColours(r, 3, l.GetWindowColour(), change[0] == '-' ? RGB(0, 150, 60) : RGB(210, 30, 30));
    }
    l.SortColumn(3, 2);
    l.SelectItem(2, 1, 0);
    // Shift extends the selection from row 2 to row 4.
    l.SelectItem(4, 1, kListKeyShift);
    l.SetFocus();
    // An environment variable can set the display time in milliseconds, otherwise 20000. atoi
    // turns non-numeric text into 0.
    const char* ms = getenv("VELMORA_SHOW_MS");
    f.SetTimer(1, ms ? atoi(ms) : 20000);
    CMessageLoop loop;
    loop.Run();
    ::OleUninitialize();
}

}  // namespace

// Puts text on the clipboard as the user's copy would.
static bool SetClipboardText(HWND owner, const std::string& text) {
    // Opens the clipboard for the given window and replaces its contents with one CF_TEXT block
    // that includes the terminating zero. Returns false if any step fails.
    if (!::OpenClipboard(owner)) return false;
    ::EmptyClipboard();
    HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool ok = false;
    if (char* p = g ? (char*)::GlobalLock(g) : nullptr) {
        memcpy(p, text.c_str(), text.size() + 1);
        ::GlobalUnlock(g);
        ok = ::SetClipboardData(CF_TEXT, g) != nullptr;
    }
    // Once SetClipboardData succeeds the clipboard owns the block, so it is freed here only on
    // failure.
    if (!ok && g) ::GlobalFree(g);
    ::CloseClipboard();
    return ok;
}

// Each case sets the cell's format and text, puts the clipboard text, opens the editor, sets a
// selection, pastes one of two ways and commits with Enter.
TEST_F(SkinListWindow, NumberCellsTakeOnlyAPasteThatKeepsThemANumber) {
    // A refused paste is refused whole: ab, tab, c pasted into 12 keeps 12 rather than keeping any
    // filtered characters. 2.75 with a trailing line break is accepted as 2.75.
    const uint32_t integer = kListEditInteger, signedInt = kListEditInteger | kListEditSigned;
    const uint32_t decimal = kListEditDecimal;
    struct Case {
        int format;
        uint32_t flags;
        const char* cell;
        int selFrom, selTo;  // 0, -1: all
        const char* clipboard;
        bool byKey;  // Ctrl+V typed, else WM_PASTE (Shift+Insert, the edit's menu)
        const char* want;
    } cases[] = {
        {kListFormatEdit, integer, "12", 0, -1, "ab\tc", false, "12"},
        {kListFormatEdit, integer, "12", 0, -1, "ab\tc", true, "12"},
        {kListFormatEdit, integer, "12", 2, 2, "34", true, "1234"},
        {kListFormatEdit, integer, "12", 0, -1, "-5", false, "12"},
        {kListFormatEdit, signedInt, "12", 0, -1, "-5", false, "-5"},
        {kListFormatEdit, decimal, "1", 0, -1, "2.75\r\n", false, "2.75"},
        {kListFormatEdit, decimal, "1", 0, -1, "1.2.3", false, "1"},
        {kListFormatEdit, 0, "备注", 0, -1, "浦发银行", false, "浦发银行"},
        {kListFormatChoice, integer | kListEditDropDown, "5", 0, -1, "x1", false, "5"},
        {kListFormatChoice, integer | kListEditDropDown, "5", 0, -1, "10", false, "10"},
    };
    list.AddColumn("代码", 70);
    list.AddColumn("值", 120);
    list.AddItem("0");
    list.SetFocusCellMode(true);
    Focus();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " <- " + c.clipboard);
        // Format and flags are set before the text, so each case starts from its own cell value.
        list.SetItemFormat(0, 1, c.format, c.flags);
        list.SetItemText(0, 1, c.cell);
        if (c.format == kListFormatChoice) list.SetItemList(0, 1, {"5", "10"});
        ASSERT_TRUE(SetClipboardText(parent, c.clipboard));
        ASSERT_TRUE(list.EditCell(0, 1));
        ASSERT_TRUE(list.IsEditing());
        // A choice is edited in its combo's edit child and other cells in the plain editor. Both
        // are driven through a CEdit wrapper.
        CEdit edit(c.format == kListFormatChoice ? list.ComboEditor().m_editChild.m_hWnd : list.Editor().m_hWnd);
        ASSERT_TRUE(edit.IsWindow());
        // (0, -1) selects everything, so an accepted paste replaces the text and a refused one
        // leaves it. (2, 2) puts the caret after 12, so 34 is appended.
        edit.SetSel(c.selFrom, c.selTo);
        if (c.byKey)
            edit.SendMessage(WM_CHAR, 0x16);
        else
            edit.SendMessage(WM_PASTE);
        // Enter commits, and the pump runs whatever ending the edit posted.
        edit.SendMessage(WM_CHAR, VK_RETURN);
        Pump();
        EXPECT_FALSE(list.IsEditing());
        EXPECT_EQ(list.GetItemText(0, 1), c.want);
    }
}

// Each case opens an editor on row 1 column 1 with the view at the top, types N, moves the view in
// one way, and checks whether editing ended.
TEST_F(SkinListWindow, AnEditorEndsWhenTheViewMovesUnderIt) {
    list.AddColumn("代码", 70);
    list.AddColumn("备注", 100, -1, 0, kListFormatEdit);
    list.AddColumn("说明", 400);
    list.AddColumn("末", 100);
    for (int r = 0; r < 60; ++r) {
        list.AddItem(std::to_string(r).c_str());
        list.SetItemText(r, 1, "旧");
    }
    list.SetFocusCellMode(true);
    Focus();
    struct Case {
        const char* name;
        std::function<void()> move;
        bool moves;
    } cases[] = {
        {"a row far down shown", [&] { list.EnsureVisible(45, 0); }, true},
        {"the last column shown", [&] { list.EnsureVisible(1, 3); }, true},
        {"the focus put on a row below", [&] { list.SetFocusItem(40, 0); }, true},
        {"the edited cell shown again", [&] { list.EnsureVisible(1, 1); }, false},
    };
    // The same editor object serves every case.
    CListEdit& edit = list.Editor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.SetItemText(1, 1, "旧");
        // Resetting both positions brings the horizontal view back too, before the last-column
        // case.
        list.UpdateScrollInfo(CSkinListImpl::kScrollBoth, 0);
        list.EnsureVisible(0, 0);
        // The editor must start on a row 1 that is in view, for every case.
        ASSERT_EQ(list.Model().GetTopIndex(), 0);
        ASSERT_TRUE(list.EditCell(1, 1));
        ASSERT_TRUE(edit.IsWindowVisible());
        edit.SendMessage(WM_CHAR, 'N');
        parent.notes.clear();
        c.move();
        Pump();
        // Showing a cell that is already in view does not move the view, so the editor stays.
        // Escape then leaves the old text.
        if (!c.moves) {
            EXPECT_TRUE(list.IsEditing());
            EXPECT_TRUE(edit.IsWindowVisible());
            edit.SendMessage(WM_CHAR, VK_ESCAPE);
            EXPECT_EQ(list.GetItemText(1, 1), "旧");
            continue;
        }
        // Ended as a scroll by the user ends it: the typed text kept in its own row, the editor gone.
        EXPECT_FALSE(list.IsEditing());
        EXPECT_FALSE(edit.IsWindowVisible());
        // The typed N lands in row 1 only, not in a row the view moved to.
        for (int r = 0; r < 60; ++r) EXPECT_EQ(list.GetItemText(r, 1), r == 1 ? "N" : "旧") << r;
        ASSERT_FALSE(parent.notes.empty());
        EXPECT_EQ(parent.notes[0], (Note{kListNotifyValueChanged, 1, 1}));
        if (list.IsEditing()) edit.SendMessage(WM_CHAR, VK_ESCAPE);
        // Focus is taken back so the next EditCell starts the same way as the first.
        Focus();
    }
}

// A choice cell whose text is not in its list keeps that text unless an entry is actually picked,
// whether the edit ends by focus loss, Enter or Tab.
TEST_F(SkinListWindow, AChoiceCellKeepsItsTextWhenNothingIsChosen) {
    list.AddColumn("代码", 70);
    list.AddColumn("操作", 80, -1, 0, kListFormatChoice);
    list.AddColumn("备注", 80, -1, 0, kListFormatEdit);
    list.AddItem("0");
    list.SetFocusCellMode(true);
    Focus();
    CListCombo& combo = list.ComboEditor();
    struct Case {
        const char* cell;  // the cell's text when the editor opens
        const char* pick;  // the entry chosen, or none
        WPARAM key;        // the key that ends the edit; 0: the focus leaves
        const char* want;
    } cases[] = {
        {"未知", nullptr, 0, "未知"},
        {"未知", nullptr, VK_RETURN, "未知"},
        {"未知", nullptr, VK_TAB, "未知"},
        {"", nullptr, VK_RETURN, ""},
        {"持有", nullptr, VK_RETURN, "持有"},
        {"未知", "卖出", VK_RETURN, "卖出"},
        {"未知", "买入", 0, "买入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cell) + " " + std::to_string(c.key));
        list.SetItemText(0, 1, c.cell);
        // The entries are set after the text each time, and most cases start from a text that is
        // not among them.
        list.SetItemList(0, 1, {"买入", "卖出", "持有"});
        ASSERT_TRUE(list.EditCell(0, 1));
        ASSERT_TRUE(combo.IsWindowVisible());
        // With no pick, the combo's selection stays as it was when the editor opened.
        if (c.pick) combo.SetCurSel(combo.FindStringExact(-1, c.pick));
        // Key 0 ends the edit by moving the focus to the list instead of sending a key.
        if (c.key)
            combo.SendMessage(WM_CHAR, c.key);
        else
            list.SetFocus();
        Pump();
        EXPECT_EQ(list.GetItemText(0, 1), c.want);
        if (list.IsEditing()) list.Editor().SendMessage(WM_CHAR, VK_ESCAPE);  // Tab opened the next cell
        Focus();
    }
}
