#include "skin/newsbar.h"

#include <algorithm>

// ---- Ticker ----------------------------------------------------------------------------------------

CSkinScrollInfo::~CSkinScrollInfo() {
    if (m_bkBrush) ::DeleteObject(m_bkBrush);
    FreeStrip();
    if (m_ownFont && m_font) ::DeleteObject(m_font);
}

void CSkinScrollInfo::SetNewsText(const char* text) {
    if (!text || !*text) return;
    std::vector<NewsItem> items = ParseNewsText(text);
    const auto same = [](const NewsItem& a, const NewsItem& b) { return a.text == b.text && a.url == b.url; };
    {
        SingleLock hold(&m_lock);
        // The news comes again every few minutes, mostly as it was: started over each time, a
        // long strip would never show its last headlines.
        if (items.size() == m_items.size() && std::equal(items.begin(), items.end(), m_items.begin(), same)) return;
        m_items.swap(items);
        m_model.offset = 0;
        m_rebuild = true;
    }
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

std::vector<NewsItem> CSkinScrollInfo::GetItems() {
    SingleLock hold(&m_lock);
    return m_items;
}
std::vector<CTickerModel::Extent> CSkinScrollInfo::GetExtents() {
    SingleLock hold(&m_lock);
    return m_model.Extents();
}
int CSkinScrollInfo::GetOffset() {
    SingleLock hold(&m_lock);
    return m_model.offset;
}
void CSkinScrollInfo::SetOffset(int offset) {
    SingleLock hold(&m_lock);
    m_model.offset = offset;
}
bool CSkinScrollInfo::IsScrolling() {
    SingleLock hold(&m_lock);
    return m_model.scrolling;
}
int CSkinScrollInfo::GetStripWidth() {
    SingleLock hold(&m_lock);
    return m_model.StripWidth();
}

LRESULT CSkinScrollInfo::OnCreate(LPCREATESTRUCTA) {
    if (!m_font) {
        CFont f;
        f.CreateFont(12, "宋体");
        m_font = f.Detach();
        m_ownFont = true;
    }
    m_timer = SetTimer(kScrollTimer, m_period);
    return 0;
}

void CSkinScrollInfo::OnTimer(UINT_PTR id) {
    if (id != kScrollTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    StepTicker();
}

void CSkinScrollInfo::OnPaint(HDC given) {
    // A part painted alone (uncovered by another window) shows a newer frame than the rest: the
    // next step paints it all.
    bool whole = true;
    RECT update, rc;
    if (!given && ::GetUpdateRect(m_hWnd, &update, FALSE)) {
        GetClientRect(&rc);
        whole = ::EqualRect(&update, &rc) != FALSE;
    }
    m_toScreen = given == nullptr;
    CDoubleBufferImpl<CSkinScrollInfo>::OnPaint(given);
    m_toScreen = false;
    if (!given && !whole) {
        SingleLock hold(&m_lock);
        m_shownOffset = -1;
    }
}

void CSkinScrollInfo::StepTicker() {
    // A paint draws the strip at the model's offset and steps it on, so the window shows the frame
    // of offset - 1. The next frame is that one a pixel to the left: the pixels already drawn are
    // moved, and only the columns where the two frames differ are painted (a whole repaint of the
    // strip, 20 times a second, cost tens of milliseconds under Wine ahead of a key).
    RECT rc;
    GetClientRect(&rc);
    const int cw = rc.right, ch = rc.bottom;
    RECT moved = {0, 0, 0, 0}, clip = {0, 0, 0, 0};
    std::vector<RECT> fresh;
    {
        SingleLock hold(&m_lock);
        if (!m_model.scrolling) return;
        // A paint still due is not asked after (a round trip to Wine's server, half the step):
        // when it comes and covers part of the window only, OnPaint forgets the frame shown.
        const bool plain = m_strip && !m_rebuild && m_shownOffset >= 0 && m_shownOffset == m_model.offset - 1;
        if (plain) {
            CTickerModel shown = m_model;
            shown.offset = m_shownOffset;
            const CTickerModel::Copy was = shown.Visible(cw, ch, m_stripHeight);
            const CTickerModel::Copy now = m_model.Visible(cw, ch, m_stripHeight);
            const int top = std::max(0, (ch - now.height) / 2);
            // Columns of the strip on screen after the move, and those the next frame shows it in.
            const int movedLeft = was.destX - 1, movedRight = was.destX + was.width - 1;
            const int nowLeft = now.destX, nowRight = now.destX + now.width;
            if (was.width > 0) {
                moved = {was.destX, top, was.destX + was.width, top + now.height};
                clip = {std::max(0, movedLeft), top, was.destX + was.width, top + now.height};
            }
            // What differs: the strip where the moved pixels do not reach, and the moved pixels
            // where the strip no longer is (its end passing, as background).
            auto add = [&](int left, int right) {
                left = std::max(left, 0);
                right = std::min(right, cw);
                if (left < right) fresh.push_back(RECT{left, 0, right, ch});
            };
            if (was.width <= 0) {
                add(nowLeft, nowRight);
            } else {
                add(nowLeft, std::min(nowRight, movedLeft));
                add(std::max(nowLeft, movedRight), nowRight);
                add(movedLeft, std::min(movedRight, nowLeft));
                add(std::max(movedLeft, nowRight), movedRight);
                add(movedRight, movedRight + 1);  // left behind by the move
            }
        } else {
            moved.right = -1;  // repaint it all
        }
    }
    if (moved.right < 0) {
        Invalidate(FALSE);
        return;
    }
    // Straight on the window's DC: under Wine a paint message costs about a millisecond and a half
    // however little it draws, moving the pixels and drawing one column a few microseconds.
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) {
        Invalidate(FALSE);
        return;
    }
    // Moving pixels reads them off the screen: only a window that nothing covers has them all.
    RECT visible;
    const bool whole = ::GetClipBox(dc, &visible) != SIMPLEREGION || visible.left > 0 || visible.top > 0 ||
                       visible.right < cw || visible.bottom < ch;
    if (!whole && moved.right > moved.left) ::ScrollDC(dc, -1, 0, &moved, &clip, nullptr, nullptr);
    if (!whole && !fresh.empty()) {
        // The columns that change lie side by side (one or two): their span is painted.
        RECT span = fresh[0];
        for (const RECT& r : fresh) ::UnionRect(&span, &span, &r);
        m_toScreen = true;
        PaintArea(dc, span);
        m_toScreen = false;
    } else if (!whole) {
        // Nothing changes on screen (the strip away): the frame is the one shown, one step on.
        SingleLock hold(&m_lock);
        m_shownOffset = m_model.offset;
        m_model.Advance(cw);
    }
    ::ReleaseDC(m_hWnd, dc);
    if (whole) Invalidate(FALSE);
}

void CSkinScrollInfo::BuildStrip(HDC reference) {
    std::vector<std::string> texts;
    std::vector<int> widths;
    int height = 0;
    CDibCanvas measure(1, 1);
    HGDIOBJ oldFont = m_font ? ::SelectObject(measure.dc(), m_font) : nullptr;
    for (const NewsItem& item : m_items) {
        std::string t = "   " + item.text + "   ";
        RECT r = {0, 0, 0, 0};
        ::DrawTextA(measure.dc(), t.c_str(), (int)t.size(), &r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
        if (texts.empty()) height = r.bottom - r.top;
        texts.push_back(t);
        widths.push_back(r.right - r.left);
    }
    if (oldFont) ::SelectObject(measure.dc(), oldFont);
    size_t fit = m_model.SetWidths(widths);
    if (fit == 0 || m_model.StripWidth() <= 0 || height <= 0) return;
    CDibCanvas strip(m_model.StripWidth(), height);
    if (!strip.bitmap()) return;
    RECT all = {0, 0, strip.width, strip.height};
    ::FillRect(strip.dc(), &all, m_bkBrush ? m_bkBrush : (HBRUSH)::GetStockObject(BLACK_BRUSH));
    HGDIOBJ old = m_font ? ::SelectObject(strip.dc(), m_font) : nullptr;
    ::SetBkMode(strip.dc(), TRANSPARENT);
    ::SetTextColor(strip.dc(), m_color);
    for (size_t i = 0; i < fit; ++i) {
        RECT r = {m_model.Extents()[i].xStart, 0, m_model.Extents()[i].xEnd, height};
        ::DrawTextA(strip.dc(), texts[i].c_str(), (int)texts[i].size(), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (old) ::SelectObject(strip.dc(), old);
    m_stripHeight = height;
    m_strip = strip.Detach();
    (void)reference;
}

void CSkinScrollInfo::FreeStrip() {
    if (m_stripDC) {
        ::SelectObject(m_stripDC, m_stripOld);
        ::DeleteDC(m_stripDC);
    }
    m_stripDC = nullptr;
    m_stripOld = nullptr;
    if (m_strip) ::DeleteObject(m_strip);
    m_strip = nullptr;
}

void CSkinScrollInfo::DoPaint(HDC dc) {
    RECT rc;
    GetClientRect(&rc);
    PaintArea(dc, rc);
}

void CSkinScrollInfo::PaintArea(HDC dc, const RECT& area) {
    RECT rc;
    GetClientRect(&rc);
    int cw = rc.right, ch = rc.bottom;
    // The parent draws our background: ask before taking the lock.
    if (!m_bkBrush) m_bkBrush = CreateParentBackgroundBrush(m_hWnd);
    SingleLock hold(&m_lock);
    if (m_rebuild && m_strip) FreeStrip();
    m_rebuild = false;
    if (!m_strip) BuildStrip(dc);
    if (m_toScreen) m_shownOffset = m_strip ? m_model.offset : -1;
    // Only the strip's part inside the area is copied: a step paints a column or two, and a copy
    // clipped by the DC still costs its whole width under Wine.
    RECT copy = {0, 0, 0, 0};
    int srcX = 0, srcY = 0;
    if (m_strip) {
        const CTickerModel::Copy c = m_model.Visible(cw, ch, m_stripHeight);
        const int top = std::max(0, (ch - c.height) / 2);
        const RECT shown = {c.destX, top, c.destX + c.width, top + c.height};
        if (::IntersectRect(&copy, &shown, &area)) {
            srcX = c.srcX + (copy.left - c.destX);
            srcY = copy.top - top;
        }
    }
    // The background only where the strip does not cover the area.
    if (!::EqualRect(&copy, &area)) {
        AlignBrushToClient(dc);
        ::FillRect(dc, &area, m_bkBrush ? m_bkBrush : (HBRUSH)::GetStockObject(BLACK_BRUSH));
    }
    if (!::IsRectEmpty(&copy)) {
        // The strip stays selected in a DC of its own: making one a paint costs more under Wine
        // than the copy.
        if (!m_stripDC) {
            m_stripDC = ::CreateCompatibleDC(nullptr);
            if (m_stripDC) m_stripOld = ::SelectObject(m_stripDC, m_strip);
        }
        if (m_stripDC)
            ::BitBlt(dc, copy.left, copy.top, copy.right - copy.left, copy.bottom - copy.top, m_stripDC, srcX, srcY,
                     SRCCOPY);
    }
    if (m_strip) m_model.Advance(cw);
}

void CSkinScrollInfo::OnMouseMove(UINT, CPoint) {
    bool was;
    {
        SingleLock hold(&m_lock);
        was = m_model.scrolling;
        m_model.scrolling = false;
    }
    if (was) {
        TRACKMOUSEEVENT t = {sizeof(t), TME_HOVER | TME_LEAVE, m_hWnd, HOVER_DEFAULT};
        ::TrackMouseEvent(&t);
    }
    m_hover = true;
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
}

void CSkinScrollInfo::OnMouseLeave() {
    {
        SingleLock hold(&m_lock);
        m_model.scrolling = true;
    }
    m_hover = false;
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

BOOL CSkinScrollInfo::OnSetCursor(HWND, UINT hitTest, UINT) {
    if (hitTest != HTCLIENT) {
        SetMsgHandled(FALSE);
        return FALSE;
    }
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
}

void CSkinScrollInfo::OnLButtonDown(UINT, CPoint pt) {
    RECT rc;
    GetClientRect(&rc);
    std::string url;
    {
        SingleLock hold(&m_lock);
        int i = m_model.HitTest(pt.x, rc.right);
        if (i >= 0 && (size_t)i < m_items.size()) url = m_items[i].url;
    }
    // Outside the lock: opening a page may take long or enter a modal loop.
    if (!url.empty()) OpenWebLink(url.c_str());
}

LRESULT CSkinScrollInfo::OnPosChanging(UINT, WPARAM, LPARAM) {
    if (m_bkBrush) ::DeleteObject(m_bkBrush);
    m_bkBrush = nullptr;
    SingleLock hold(&m_lock);
    m_rebuild = true;  // the strip's background came from the old place
    SetMsgHandled(FALSE);
    return 0;
}

void CSkinScrollInfo::OnClose() {
    if (m_timer) KillTimer(kScrollTimer);
    m_timer = 0;
    SingleLock hold(&m_lock);
    FreeStrip();
}

void CSkinScrollInfo::OnDestroy() {
    if (m_timer) KillTimer(kScrollTimer);
    m_timer = 0;
    SetMsgHandled(FALSE);
}

// ---- Link bar ---------------------------------------------------------------------------------------

CSkinScrollBarCtrl::~CSkinScrollBarCtrl() {
    FreeBrushes();
    for (HBITMAP b : m_images) ::DeleteObject(b);
}

void CSkinScrollBarCtrl::FreeBrushes() {
    for (auto& b : m_brushes) ::DeleteObject(b.second);
    m_brushes.clear();
}

LRESULT CSkinScrollBarCtrl::OnCreate(LPCREATESTRUCTA) {
    // A bar without its picture, or with one of the wrong size (stretched), still keeps a usable height.
    m_height = m_background.IsNull() ? (int)kMinHeight
                                     : std::min(std::max(m_background.GetHeight(), 16), (int)kMaxHeight);
    RECT r = {0, 0, 10, 10};
    m_ticker.Create(m_hWnd, r, nullptr, WS_CHILD | WS_VISIBLE, 0, (UINT)kTickerId);
    if (!m_url1.empty() && !m_label1.empty()) {
        m_link1.SetHyperLink(m_url1.c_str());
        m_link1.SetLabel(m_label1.c_str());
        for (HBITMAP b : m_images) m_link1.AddImage(b);
        m_link1.SetAnimate(m_images.size() >= 2);
        m_link1.SetExtendedStyle(HLINK_LEFTIMAGE | HLINK_NOTOOLTIP);
        m_link1.Create(m_hWnd, r, m_label1.c_str(), WS_CHILD | WS_VISIBLE, 0, (UINT)kLink1Id);
        m_link1.SetColors(RGB(0xC0, 0, 0), RGB(0xC0, 0, 0), RGB(0xC0, 0, 0));
        if (m_linkFont) m_link1.SetLinkFont(m_linkFont);
    }
    if (!m_url2.empty() && !m_label2.empty()) {
        m_link2.SetHyperLink(m_url2.c_str());
        m_link2.SetLabel(m_label2.c_str());
        m_link2.Create(m_hWnd, r, m_label2.c_str(), WS_CHILD | WS_VISIBLE, 0, (UINT)kLink2Id);
        m_link2.SetColors(RGB(0xC0, 0, 0), RGB(0xC0, 0, 0), RGB(0xC0, 0, 0));
        if (m_linkFont) m_link2.SetLinkFont(m_linkFont);
    }
    ResizeClient(-1, m_height, FALSE);
    return 0;
}

void CSkinScrollBarCtrl::OnSize(UINT, CSize size) {
    FreeBrushes();
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int h = std::max(0, (int)size.cy - 12);
    if (m_link1.m_hWnd) m_link1.SetWindowPos(nullptr, 5, 6, 175, h, flags);
    if (m_link2.m_hWnd) m_link2.SetWindowPos(nullptr, 185, 6, 60, h, flags);
    if (m_ticker.m_hWnd) m_ticker.SetWindowPos(nullptr, 292, 6, std::max(0, (int)size.cx - 298), h, flags);
    Invalidate(FALSE);
}

HBRUSH CSkinScrollBarCtrl::OnCtlColorStatic(HDC dc, HWND ctl) {
    for (auto& b : m_brushes)
        if (b.first == ctl) return b.second;
    HBRUSH brush = CreateParentBackgroundBrush(ctl);
    if (!brush) {
        SetMsgHandled(FALSE);
        return nullptr;
    }
    m_brushes.push_back({ctl, brush});
    ::SetBkMode(dc, TRANSPARENT);
    return brush;
}

void CSkinScrollBarCtrl::OnPaint(HDC given) {
    PaintGivenOrOwn(m_hWnd, given, [this](HDC dc) { DoPaint(dc); });
}

void CSkinScrollBarCtrl::DoPaint(HDC dc) {
    RECT rc;
    GetClientRect(&rc);
    if (m_background.IsNull()) {
        CDCHandle(dc).FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
        return;
    }
    m_background.StretchDraw(dc, rc);
}
