/*
 * Implements the in-place editors a list shows over a cell (a text edit, a choice combo box, a
 * date/time picker), plus red drop-arrow markers and a title tip for clipped cell text. Each
 * editor's Create destroys any earlier window, stores row, column and flags in the shared
 * CListEditorBase, builds a font from the list's, creates itself as a child of the list and takes
 * the focus. Tab, Enter or Escape move the focus back to the list. Losing the focus hides the
 * editor and sends the list a WM_NOTIFY with kListNotifyEndEdit carrying the text or date and the
 * ending key. Number-flagged fields check each typed character and each paste before the control
 * sees it.
 */
#include "skin/listeditors.h"

#include <vsstyle.h>

#include <algorithm>

#ifndef DTM_CLOSEMONTHCAL
// Sent by CListDate::OnKillFocus to close a dropped calendar; defined here for headers that lack
// it.
#define DTM_CLOSEMONTHCAL (DTM_FIRST + 13)
#endif

// ---- drawing helpers ----------------------------------------------------------------------

void DrawGradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
    // An empty or inverted rectangle draws nothing.
    if (r.right <= r.left || r.bottom <= r.top) return;
    TRIVERTEX v[2] = {};
    v[0].x = r.left;
    v[0].y = r.top;
    // TRIVERTEX channels are 16-bit, so each 8-bit value moves into the high byte: 0xFA becomes
    // 0xFA00.
    v[0].Red = (COLOR16)(GetRValue(top) << 8);
    v[0].Green = (COLOR16)(GetGValue(top) << 8);
    v[0].Blue = (COLOR16)(GetBValue(top) << 8);
    v[1].x = r.right;
    v[1].y = r.bottom;
    v[1].Red = (COLOR16)(GetRValue(bottom) << 8);
    v[1].Green = (COLOR16)(GetGValue(bottom) << 8);
    v[1].Blue = (COLOR16)(GetBValue(bottom) << 8);
    // One rectangle from vertex 0 (top-left, top colour) to vertex 1 (bottom-right, bottom
    // colour), shaded top to bottom.
    GRADIENT_RECT g = {0, 1};
    ::GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
}

void DrawSelectionFrame(HDC dc, const RECT& r, COLORREF outer, COLORREF inner, bool draw, COLORREF fill) {
    // With draw false nothing is drawn.
    if (!draw) return;
    CPen outerPen, innerPen;
    CBrush brush;
    outerPen.CreatePen(PS_SOLID, 1, outer);
    innerPen.CreatePen(PS_SOLID, 1, inner);
    brush.CreateSolidBrush(fill);
    // The outer rounded rectangle is filled; the inner one, inset 1 pixel, is outlined over a null
    // brush. The old pen and brush go back in before the CPen and CBrush wrappers are destroyed at
    // scope end.
    HGDIOBJ oldPen = ::SelectObject(dc, outerPen);
    HGDIOBJ oldBrush = ::SelectObject(dc, brush);
    ::RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
    ::SelectObject(dc, innerPen);
    ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::RoundRect(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, 2, 2);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
}

// ---- shared editor parts ------------------------------------------------------------------

bool CListEditorBase::MakeFont(HFONT listFont) {
    // The list's font, or the default GUI font when none is given, with its charset reset; each
    // Create returns false if this fails.
    CLogFont lf(listFont ? listFont : (HFONT)::GetStockObject(DEFAULT_GUI_FONT));
    lf.SetCharsetDefault();
    return m_font.CreateFontIndirect(&lf) != nullptr;
}

bool CListEditorBase::HandleEndKey(HWND self, WPARAM ch) {
    // 9, 13 and 27 are Tab, Enter and Escape; any other character returns false and the caller
    // goes on filtering it.
    if (ch != 9 && ch != 13 && ch != 27) return false;
    // Reported in the end notification; each Create resets it to 0, so an edit ended by a click
    // elsewhere reports 0.
    m_endKey = (int)ch;
    // Losing the focus ends the edit.
    ::SetFocus(::GetParent(self));
    return true;
}

void CListEditorBase::SendEnd(HWND self, const char* text, const SYSTEMTIME* date) {
    HWND list = ::GetParent(self);
    // Without a live parent list no notification is sent.
    if (!list || !::IsWindow(list)) return;
    ListEditNotify n = {};
    n.hdr.hwndFrom = self;
    n.hdr.idFrom = (UINT_PTR)::GetDlgCtrlID(self);
    n.hdr.code = (UINT)kListNotifyEndEdit;
    n.row = m_row;
    n.column = m_column;
    n.endKey = m_endKey;
    // Points into the caller's string, which lives only while SendMessageA runs; the list must
    // copy it before returning.
    n.text = text ? text : "";
    // Null for the text and choice editors; only CListDate passes a date.
    n.date = date;
    ::SendMessageA(list, WM_NOTIFY, n.hdr.idFrom, (LPARAM)&n);
}

// The edit's text and its selection, clamped to the text: what a key or a paste replaces.
static void ReadEditSelection(HWND edit, std::string* text, int* start, int* end) {
    CEdit e(edit);
    *text = e.GetWindowText();
    // Clamped so substr never runs past the text: text "12" with a selection of 5..7 gives start
    // 2, end 2.
    e.GetSel(*start, *end);
    *start = std::max(0, std::min(*start, (int)text->size()));
    *end = std::max(*start, std::min(*end, (int)text->size()));
}

bool FilterEditChar(HWND edit, uint32_t flags, WPARAM ch) {
    // Fields without a number flag take anything, and characters below 0x20 (Backspace, for one)
    // always pass. True lets the edit handle the character.
    if (!(flags & (kListEditInteger | kListEditDecimal)) || ch < 0x20) return true;  // control keys pass
    CEdit e(edit);
    std::string text;
    int start = 0, end = 0;
    ReadEditSelection(edit, &text, &start, &end);
    // With the signed flag, '-' flips the sign of the whole text wherever the caret is. The
    // selection then moves by the count ListEditToggleSign reports, never below 0, and returning
    // false swallows the key.
    if ((flags & kListEditSigned) && ch == '-') {
        int moved = 0;
        std::string toggled = ListEditToggleSign(text, &moved);
        e.SetWindowText(toggled.c_str());
        e.SetSel(std::max(0, start + moved), std::max(0, end + moved));
        return false;
    }
    // The character is tested as if it replaced the selection: the text before start, the
    // character, then the text from end on.
    return ListEditAcceptsChar(text.substr(0, start), text.substr(end), (char)ch, flags);
}

// The clipboard's text as a one-line edit puts it in: up to the first line break.
static bool ReadClipboardLine(HWND owner, std::string* out) {
    // Fails when another window holds the clipboard open.
    if (!::OpenClipboard(owner)) return false;
    bool ok = false;
    if (HANDLE h = ::GetClipboardData(CF_TEXT)) {
        if (const char* p = (const char*)::GlobalLock(h)) {
            size_t size = ::GlobalSize(h);
            size_t n = 0;
            while (n < size && p[n] && p[n] != '\r' && p[n] != '\n') ++n;
            out->assign(p, n);
            ::GlobalUnlock(h);
            ok = true;
        }
    }
    ::CloseClipboard();
    return ok;
}

bool FilterEditPaste(HWND edit, uint32_t flags) {
    if (!(flags & (kListEditInteger | kListEditDecimal))) return true;
    std::string pasted;
    // Returning false swallows the paste.
    if (!ReadClipboardLine(edit, &pasted)) return false;  // unread: a number field takes nothing unchecked
    std::string text;
    int start = 0, end = 0;
    ReadEditSelection(edit, &text, &start, &end);
    // The pasted line is tested in place of the current selection.
    return ListEditAcceptsText(text.substr(0, start), pasted, text.substr(end), flags);
}

// ---- text editor --------------------------------------------------------------------------

CListEdit::~CListEdit() {
    if (IsWindow()) DestroyWindow();
}

bool CListEdit::Create(HWND list, int row, int column, const RECT& cell, uint32_t flags, const std::string& text,
                       HFONT listFont) {
    // Calling Create again replaces the earlier editor window.
    if (IsWindow()) DestroyWindow();
    m_endKey = 0;
    m_row = row;
    m_column = column;
    m_flags = flags;
    if (!MakeFont(listFont)) return false;
    DWORD style = WS_CHILD | ES_AUTOHSCROLL;
    // Number fields are right-aligned.
    if (flags & (kListEditInteger | kListEditDecimal)) style |= ES_RIGHT;
    if (flags & kListEditUpper) style |= ES_UPPERCASE;
    // Inset from the cell by 2 on the left, 3 at the top, 3 on the right and 2 at the bottom.
    CRect r(cell.left + 2, cell.top + 3, cell.right - 3, cell.bottom - 2);
    if (!CWindowImpl<CListEdit, CEdit>::Create(list, r, text.c_str(), style, 0, (UINT)kListEditId)) return false;
    SetFont(m_font);
    SetMargins(5, 5);
    ShowWindow(SW_SHOW);
    // The whole text starts selected, so the first keystroke replaces it.
    SetSel(0, -1);
    SetFocus();
    return true;
}

void CListEdit::OnChar(UINT ch, UINT, UINT) {
    // An ending key never reaches the edit itself.
    if (HandleEndKey(m_hWnd, ch)) return;
    if (!FilterEditChar(m_hWnd, m_flags, ch)) return;
    SetMsgHandled(FALSE);
}

LRESULT CListEdit::OnPaste(UINT, WPARAM, LPARAM) {
    // A refused paste is swallowed, as a refused character is.
    if (FilterEditPaste(m_hWnd, m_flags)) SetMsgHandled(FALSE);
    return 0;
}

void CListEdit::OnKillFocus(HWND) {
    SetMsgHandled(FALSE);
    // A hidden editor has already sent its end notification, so a second focus loss sends nothing.
    if (!IsWindowVisible()) return;  // ended already
    std::string text = GetWindowText();
    // Hidden before notifying, which also marks this edit as ended.
    ShowWindow(SW_HIDE);
    SendEnd(m_hWnd, text.c_str(), nullptr);
}

// ---- choice editor ------------------------------------------------------------------------

CListCombo::CListCombo() : m_editChild(this, 1) {}

CListCombo::~CListCombo() {
    if (IsWindow()) DestroyWindow();
}

bool CListCombo::Create(HWND list, int row, int column, const RECT& cell, uint32_t flags, const std::string& text,
                        const std::vector<std::string>& choices, bool styled, HFONT listFont) {
    if (IsWindow()) DestroyWindow();
    m_endKey = 0;
    m_row = row;
    m_column = column;
    m_flags = flags;
    m_hot = m_tracking = false;
    m_cellText = text;
    if (!MakeFont(listFont)) return false;
    bool editable = (flags & kListEditDropDown) != 0;
    // CBS_SORT lists the choices sorted, whatever their order in the vector.
    DWORD style = WS_CHILD | WS_VSCROLL | WS_CLIPCHILDREN | CBS_AUTOHSCROLL | CBS_SORT |
                  (editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    if (flags & kListEditUpper) style |= CBS_UPPERCASE;
    int cellHeight = cell.bottom - cell.top;
    // The window is 7 cell heights tall to leave room for the dropped list; the left inset is 1
    // for an editable combo and 3 otherwise.
    CRect r(cell.left + (editable ? 1 : 3), cell.top, cell.right, cell.top + 7 * cellHeight);
    if (!CWindowImpl<CListCombo, CComboBox>::Create(list, r, nullptr, style, 0, (UINT)kListComboId)) return false;
    // Without a theme, Paint falls back to DrawFrameControl for the button.
    if (styled && CTheme::IsThemingActive()) m_theme.Open(m_hWnd, L"COMBOBOX");
    SetFont(m_font, FALSE);
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    // The editable combo's inner edit is subclassed into m_editChild so OnChar and OnPaste can run
    // the number filters against it.
    if (editable && GetComboBoxInfo(&info) && info.hwndItem) m_editChild.SubclassWindow(info.hwndItem);
    for (const std::string& c : choices) AddString(c.c_str());
    if (!editable) {
        // FindStringExact gives -1 when the cell text is none of the choices, leaving nothing
        // selected.
        SetCurSel(FindStringExact(-1, text.c_str()));
    } else {
        SetWindowText(text.c_str());
        SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    }
    // Cell height minus 6, at least 1: a 20-pixel cell gives 14.
    SetItemHeight(-1, std::max(1, cellHeight - 6));
    info.cbSize = sizeof(info);
    if (GetComboBoxInfo(&info)) {
        m_item = info.rcItem;
        m_button = info.rcButton;
        // The button is narrowed 1 pixel top and bottom and moved 2 left; Paint draws it there and
        // hover changes repaint only this rectangle.
        m_button.top += 1;
        m_button.bottom -= 1;
        ::OffsetRect(&m_button, -2, 0);
    }
    m_highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    m_highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    // With swapped buttons the primary one is the right, which Paint tests for a press.
    m_swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    ShowWindow(SW_SHOW);
    SetFocus();
    // Repaints at once, including the inner edit, so no unpainted frame shows.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    return true;
}

void CListCombo::OnChar(UINT ch, UINT, UINT) {
    if (HandleEndKey(m_hWnd, ch)) return;
    // Only the editable combo has an edit to filter.
    if (m_editChild.m_hWnd && !FilterEditChar(m_editChild.m_hWnd, m_flags, ch)) return;
    SetMsgHandled(FALSE);
}

LRESULT CListCombo::OnPaste(UINT, WPARAM, LPARAM) {
    // Without an inner edit the paste passes to default handling.
    if (!m_editChild.m_hWnd || FilterEditPaste(m_editChild.m_hWnd, m_flags)) SetMsgHandled(FALSE);
    return 0;
}

void CListCombo::OnPaint(HDC given) {
    PaintGivenOrOwn(m_hWnd, given, [this](HDC dc) { Paint(dc); });
}

void CListCombo::Paint(HDC hdc) {
    CDCHandle dc(hdc);
    CRect client = GetClientRect();
    CRect clip;
    dc.GetClipBox(&clip);
    // The list's cell shows under the control, except when only the button is repainted.
    if (clip != m_button) dc.FillSolidRect(&client, ::GetSysColor(COLOR_WINDOW));
    // The low two style bits hold the combo type; the list-only kind draws its selected text
    // itself, in the highlight colours.
    if ((GetStyle() & 3) == CBS_DROPDOWNLIST) {
        int sel = GetCurSel();
        std::string text = sel >= 0 ? GetLBText(sel) : std::string();
        CRect item = m_item;
        dc.FillSolidRect(&item, m_highlight);
        item.OffsetRect(1, 1);
        CSelectObject font(dc, m_font);
        dc.SetTextColor(m_highlightText);
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(text.c_str(), (int)text.size(), &item, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    POINT pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    bool over = ::PtInRect(&m_button, pt) != 0;
    // A negative GetAsyncKeyState means the button is down now; it counts as pressed only while
    // the cursor is over the button.
    bool pressed = over && ::GetAsyncKeyState(m_swapped ? VK_RBUTTON : VK_LBUTTON) < 0;
    if (!m_theme.IsNull()) {
        // Part states 3, 2 and 1 are pressed, hot and normal.
        m_theme.DrawBackground(dc, CP_DROPDOWNBUTTON, pressed ? 3 : m_hot ? 2 : 1, &m_button);
    } else {
        CRect b = m_button;
        ::DrawFrameControl(dc, &b, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (pressed ? DFCS_PUSHED | DFCS_FLAT : 0));
    }
}

void CListCombo::OnMouseMove(UINT, CPoint) {
    SetMsgHandled(FALSE);
    // One leave request per entry; OnMouseLeave clears m_tracking so the next move asks again.
    if (!m_tracking) {
        TRACKMOUSEEVENT t = {sizeof(t), TME_LEAVE, m_hWnd, 0};
        m_tracking = ::TrackMouseEvent(&t) != 0;
    }
    // m_hot is set by a move anywhere over the combo, not only over the button.
    if (!m_hot) {
        m_hot = true;
        InvalidateRect(&m_button, FALSE);
    }
}

void CListCombo::OnMouseLeave() {
    SetMsgHandled(FALSE);
    m_tracking = false;
    m_hot = false;
    InvalidateRect(&m_button, FALSE);
}

void CListCombo::OnDestroy() {
    SetMsgHandled(FALSE);
    m_theme.Close();
    // Forced, so the inner edit is unhooked even if another hook sits on it.
    if (m_editChild.m_hWnd) m_editChild.UnsubclassWindow(TRUE);
}

void CListCombo::OnKillFocus(UINT, int, HWND) {
    // Hidden means this edit has already ended.
    if (!IsWindowVisible()) return;
    std::string text;
    if ((GetStyle() & 3) == CBS_DROPDOWNLIST) {
        // A cell whose text is none of the choices keeps it unless one is chosen.
        int sel = GetCurSel();
        // With no selection the original cell text is reported unchanged.
        text = sel >= 0 ? GetLBText(sel) : m_cellText;
    } else {
        text = GetWindowText();
    }
    ShowWindow(SW_HIDE);
    SendEnd(m_hWnd, text.c_str(), nullptr);
}

// ---- date editor --------------------------------------------------------------------------

CListDate::~CListDate() {
    if (IsWindow()) DestroyWindow();
}

static std::string LocaleText(LCTYPE type) {
    char buf[128] = {};
    // A failed lookup yields an empty piece of the format.
    if (!::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buf, sizeof buf)) return std::string();
    return buf;
}

bool CListDate::Create(HWND list, int row, int column, const RECT& cell, uint32_t flags, const SYSTEMTIME& date,
                       HFONT listFont) {
    if (IsWindow()) DestroyWindow();
    m_endKey = 0;
    m_row = row;
    m_column = column;
    m_flags = flags;
    if (!MakeFont(listFont)) return false;
    DWORD style = WS_CHILD | WS_CLIPCHILDREN;
    if (flags & kListDateAllowNone) style |= DTS_SHOWNONE;
    if (flags & kListTimeOnly) style |= DTS_UPDOWN;
    CRect r(cell.left + 3, cell.top + 2, cell.right - 3, cell.bottom - 2);
    if (!CWindowImpl<CListDate, CDateTimePickerCtrl>::Create(list, r, nullptr, style, 0, (UINT)kListDateId))
        return false;
    // Removes the sunken edge, with a frame update so the new border takes effect.
    ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    SetFont(m_font);
    SetMonthCalFont(m_font);
    std::string format;
    if (flags & kListDateOnly)
        format = LocaleText(LOCALE_SSHORTDATE);
    else if (flags & kListTimeOnly)
        format = LocaleText(LOCALE_STIMEFORMAT);
    else
        format = LocaleText(LOCALE_SSHORTDATE) + " " + LocaleText(LOCALE_STIMEFORMAT);
    SetFormat(format.c_str());
    SYSTEMTIME value = date;
    if (flags & kListTimeOnly) {
        // A time-only cell keeps the editor's own (today's) date.
        SYSTEMTIME now = {};
        GetSystemTime(&now);
        value.wYear = now.wYear;
        value.wMonth = now.wMonth;
        value.wDay = now.wDay;
        value.wDayOfWeek = now.wDayOfWeek;
    }
    // Year 0 means no date; GDT_NONE shows the picker unchecked, which takes effect with
    // DTS_SHOWNONE. Time-only cells always get a valid value.
    if (!(flags & kListTimeOnly) && value.wYear == 0)
        SetSystemTime(GDT_NONE, &value);
    else
        SetSystemTime(GDT_VALID, &value);
    ShowWindow(SW_SHOW);
    SetFocus();
    return true;
}

void CListDate::OnChar(UINT ch, UINT, UINT) {
    if (HandleEndKey(m_hWnd, ch)) return;
    SetMsgHandled(FALSE);
}

void CListDate::OnKillFocus(HWND to) {
    SetMsgHandled(FALSE);
    HWND cal = GetMonthCal();
    // Focus moving into the picker, its children or its dropped calendar does not end the edit.
    if (to && (to == m_hWnd || ::IsChild(m_hWnd, to) || (cal && (to == cal || ::IsChild(cal, to))))) return;
    if (!IsWindowVisible()) return;
    // An open calendar is closed before the picker is hidden.
    if (cal) SendMessage(DTM_CLOSEMONTHCAL);
    SYSTEMTIME st = {};
    // "1" marks a valid date; "0" goes with an all-zero SYSTEMTIME when the picker holds none.
    const char* text = "1";
    if (GetSystemTime(&st) != GDT_VALID) {
        st = SYSTEMTIME();
        text = "0";
    } else if (m_flags & kListDateOnly) {
        // Date-only zeroes the time and time-only zeroes the date, so the list gets only the
        // edited part.
        st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
    } else if (m_flags & kListTimeOnly) {
        st.wYear = st.wMonth = st.wDayOfWeek = st.wDay = 0;
    }
    ShowWindow(SW_HIDE);
    SendEnd(m_hWnd, text, &st);
}

// ---- drop arrows --------------------------------------------------------------------------

CDropArrows::~CDropArrows() {
    if (IsWindow()) DestroyWindow();
}

bool CDropArrows::Create(HWND owner, int length, bool vertical) {
    if (IsWindow()) DestroyWindow();
    m_vertical = vertical;
    // 20 pixels are added for the arrowheads: 40 gives 60, and a negative length counts as 0.
    m_length = std::max(0, length) + 20;
    const int L = m_length;
    // The red brush is kept across Creates.
    if (m_red.IsNull() && !m_red.CreateSolidBrush(RGB(255, 0, 0))) return false;
    POINT a[7], b[7];
    if (vertical) {
        // Each arrow is 12 pixels across; the first points down (or right) from the start, the
        // second up (or left) from the far end, so both point inward.
        POINT down[7] = {{8, 0}, {8, 4}, {11, 4}, {6, 9}, {1, 4}, {4, 4}, {4, 0}};
        POINT up[7] = {{4, L}, {4, L - 4}, {0, L - 4}, {6, L - 10}, {12, L - 4}, {8, L - 4}, {8, L}};
        std::copy(down, down + 7, a);
        std::copy(up, up + 7, b);
    } else {
        POINT right[7] = {{0, 9}, {4, 9}, {4, 12}, {10, 6}, {4, 0}, {4, 4}, {0, 4}};
        POINT left[7] = {{L, 4}, {L - 4, 4}, {L - 4, 0}, {L - 10, 6}, {L - 4, 12}, {L - 4, 9}, {L, 9}};
        std::copy(right, right + 7, a);
        std::copy(left, left + 7, b);
    }
    CRgn first, second, both;
    first.Attach(::CreatePolygonRgn(a, 7, WINDING));
    second.Attach(::CreatePolygonRgn(b, 7, WINDING));
    both.CreateRectRgn(0, 0, 0, 0);
    // On failure the CRgn wrappers delete whatever regions were made.
    if (first.IsNull() || second.IsNull() || both.IsNull() || both.CombineRgn(first, second, RGN_OR) == ERROR)
        return false;
    CRect r = vertical ? CRect(0, 0, 12, L) : CRect(0, 0, L, 12);
    // Disabled, so it never takes clicks; a tool window stays off the taskbar.
    if (!CWindowImpl<CDropArrows, CWindow, CNullTraits>::Create(owner, r, nullptr, WS_POPUP | WS_DISABLED,
                                                                 WS_EX_TOOLWINDOW))
        return false;
    // After a successful SetWindowRgn the region belongs to the system, so it is detached;
    // otherwise the wrapper deletes it.
    if (::SetWindowRgn(m_hWnd, both, FALSE)) both.Detach();  // the window owns it now
    return true;
}

void CDropArrows::MoveTo(int x, int y) {
    if (!IsWindow()) return;
    // Along its length the window is centred on the point; across, the point sits 7 pixels
    // (vertical) or 5 pixels (horizontal) from the edge.
    int left = m_vertical ? x - 7 : x - m_length / 2;
    int top = m_vertical ? y - m_length / 2 : y - 5;
    // SWP_SHOWWINDOW also shows it on each move.
    SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CDropArrows::Hide() {
    if (IsWindow() && IsWindowVisible()) ShowWindow(SW_HIDE);
}

BOOL CDropArrows::OnEraseBkgnd(HDC dc) {
    // The whole rectangle is filled red; the window region clips it to the two arrows.
    CRect r = m_vertical ? CRect(0, 0, 12, m_length) : CRect(0, 0, m_length, 12);
    ::FillRect(dc, &r, m_red);
    return TRUE;
}

void CDropArrows::OnPaint(HDC given) {
    CRect r = m_vertical ? CRect(0, 0, 12, m_length) : CRect(0, 0, m_length, 12);
    // A given DC is painted directly, without BeginPaint.
    if (given) {
        ::FillRect(given, &r, m_red);
        return;
    }
    CPaintDC dc(m_hWnd);
    dc.FillRect(&r, m_red);
}

// ---- title tip ----------------------------------------------------------------------------

CTitleTip::~CTitleTip() {
    if (IsWindow()) DestroyWindow();
}

bool CTitleTip::Create(HWND list, bool styled, HFONT listFont) {
    if (IsWindow()) DestroyWindow();
    m_list = list;
    m_styled = styled;
    CLogFont lf(listFont ? listFont : (HFONT)::GetStockObject(DEFAULT_GUI_FONT));
    lf.SetCharsetDefault();
    if (!m_font.CreateFontIndirect(&lf)) return false;
    m_back = ::GetSysColor(COLOR_INFOBK);
    m_textColour = ::GetSysColor(styled && CTheme::IsThemingActive() ? COLOR_WINDOWTEXT : COLOR_INFOTEXT);
    // A 1-by-1 placeholder; Show sets the real size.
    CRect r(0, 0, 1, 1);
    if (!CWindowImpl<CTitleTip, CWindow, CNullTraits>::Create(list, r, nullptr, WS_POPUP,
                                                               WS_EX_TOPMOST | WS_EX_TOOLWINDOW))
        return false;
    // A non-zero maximum width lets the tooltip wrap long text onto several lines.
    if (m_tooltip.Create(m_hWnd)) m_tooltip.SetMaxTipWidth(0x7FFF);
    return true;
}

bool CTitleTip::Show(const RECT& cell, const std::string& text, const std::string& tooltip) {
    if (!IsWindow() || text.empty()) return false;
    m_tooltipText = tooltip;
    m_text = text;
    SetWindowText(text.c_str());
    CClientDC dc(m_hWnd);
    CSelectObject font(dc, m_font);
    CRect measure(0, 0, 0, 0);
    dc.DrawText(text.c_str(), (int)text.size(), &measure, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    int width = measure.Width();
    // Cell width minus 1 against text width: a 100-pixel cell fits text up to 99 pixels and shows
    // no tip.
    if (cell.right - cell.left - 1 >= width) return false;  // it fits: no tip
    if (m_tooltip.IsWindow()) {
        m_tooltip.DelTool(m_hWnd, (UINT_PTR)m_hWnd);
        if (!tooltip.empty()) {
            // At most 32767 characters go to the tooltip.
            std::string t = tooltip.substr(0, 32767);
            m_tooltip.AddTool(m_hWnd, (UINT_PTR)m_hWnd, nullptr, t.c_str(), TTF_IDISHWND);
            m_tooltip.Activate(TRUE);
        } else {
            m_tooltip.Activate(FALSE);
        }
    }
    // The window starts 4 pixels left of the cell and Paint indents the text 4, so the text begins
    // at cell.left; the width is the text plus 11.
    SetWindowPos(nullptr, cell.left - 4, cell.top, width + 11, cell.bottom - cell.top,
                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOCOPYBITS | SWP_SHOWWINDOW);
    Invalidate(FALSE);
    // Capture lets OnMouse see moves off the tip and pass clicks on to the list.
    SetCapture();
    return true;
}

void CTitleTip::Hide() {
    if (!IsWindow()) return;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (IsWindowVisible()) ShowWindow(SW_HIDE);
}

LRESULT CTitleTip::OnMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Without capture, mouse messages get default handling.
    if (::GetCapture() != m_hWnd) {
        SetMsgHandled(FALSE);
        return 0;
    }
    if (m_tooltip.IsWindow()) {
        MSG m = {m_hWnd, msg, wParam, lParam, 0, {0, 0}};
        m_tooltip.RelayEvent(&m);
    }
    // Wheel messages carry screen coordinates, so they go to the list unchanged.
    if (msg == WM_MOUSEWHEEL) {  // screen coordinates already
        ::PostMessageA(m_list, msg, wParam, lParam);
        return 0;
    }
    // Signed client coordinates, turned into screen coordinates for the tests below.
    POINT screen = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    ClientToScreen(&screen);
    if (msg == WM_MOUSEMOVE) {
        CRect w = GetWindowRect();
        // The tip hides once the mouse leaves its window rectangle.
        if (!w.PtInRect(screen)) Hide();
        return 0;
    }
    // Over the list's client area the message is reposted in list coordinates, so a click on the
    // tip acts on the cell beneath.
    LRESULT hit = ::SendMessageA(m_list, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (hit == HTCLIENT) {
        POINT p = screen;
        ::ScreenToClient(m_list, &p);
        ::PostMessageA(m_list, msg, wParam, MAKELPARAM(p.x, p.y));
        return 0;
    }
    switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
        ::PostMessageA(m_list, msg + (WM_NCLBUTTONDOWN - WM_LBUTTONDOWN), (WPARAM)hit, MAKELPARAM(screen.x, screen.y));
        break;
    default:
        break;
    }
    return 0;
}

void CTitleTip::OnPaint(HDC given) {
    PaintGivenOrOwn(m_hWnd, given, [this](HDC dc) { Paint(dc); });
}

void CTitleTip::Paint(HDC hdc) {
    CDCHandle dc(hdc);
    CRect r = GetClientRect();
    // Themed: a rounded frame and a light gradient; otherwise a flat info-colour fill framed in
    // the text colour.
    if (m_styled && CTheme::IsThemingActive()) {
        DrawSelectionFrame(dc, r, RGB(0xDC, 0xDC, 0xDC), RGB(0xF5, 0xF5, 0xF5), true, m_back);
        CRect g = r;
        g.DeflateRect(2, 2);
        DrawGradient(dc, g, RGB(0xFA, 0xFA, 0xFA), RGB(0xEB, 0xEB, 0xEB));
    } else {
        dc.FillSolidRect(&r, m_back);
        CBrush frame;
        frame.CreateSolidBrush(m_textColour);
        dc.FrameRect(&r, frame);
    }
    CRect t = r;
    t.left += 4;
    CSelectObject font(dc, m_font);
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(m_text.c_str(), (int)m_text.size(), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CTitleTip::OnCaptureChanged(HWND gaining) {
    SetMsgHandled(FALSE);
    // Capture taken by another window hides the tip.
    if (gaining != m_hWnd && IsWindowVisible()) ShowWindow(SW_HIDE);
}

LRESULT CTitleTip::OnActivateApp(UINT, WPARAM active, LPARAM) {
    SetMsgHandled(FALSE);
    // Deactivating the application hides the tip and drops capture.
    if (!active) Hide();
    return 0;
}

void CTitleTip::OnDestroy() {
    SetMsgHandled(FALSE);
    if (m_tooltip.IsWindow()) m_tooltip.DestroyWindow();
    // Cleared even when the window was already gone, so no stale handle remains.
    m_tooltip.m_hWnd = nullptr;
}
