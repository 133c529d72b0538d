/*
 * Provides three painted controls. The first is a status bar drawing a stretched background, a
 * right-aligned status text and, from the left, panes of coloured text runs. The second is a
 * static control filling a left-to-right colour gradient under its window text, and the third is a
 * static control drawing its stored text. The status bar's background, text and panes are guarded
 * by m_lock so that the setters may be called from another thread. DoPaint records each pane's x
 * span while holding that lock, and OnLButtonDown looks those spans up to tell the parent which
 * pane was clicked.
 */
#include "skin/statusbar.h"

#include <algorithm>

// ---- Status bar --------------------------------------------------------------------------------------

bool CSkinStatusBarCtrl::LoadBackground(const char* file) {
    // Taken because DoPaint draws this picture under the same lock.
    SingleLock hold(&m_lock);
    return m_background.LoadSkinFile(file);
}

void CSkinStatusBarCtrl::SetStatusText(const char* text) {
    {
        SingleLock hold(&m_lock);
        m_status = text ? text : "";
    }
    // Invalidated after the lock is released, without erasing, since DoPaint covers the whole
    // client area.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CSkinStatusBarCtrl::SetPanes(const std::vector<StatusPane>& panes) {
    // The copy is made before locking, and the old panes, swapped into copy, are freed after the
    // lock is released.
    std::vector<StatusPane> copy = panes;
    {
        SingleLock hold(&m_lock);
        m_panes.swap(copy);
    }
    // Invalidating from another thread only queues a paint; no message is sent while locked.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Returns a copy that includes the x spans recorded by the last paint.
std::vector<StatusPane> CSkinStatusBarCtrl::GetPanes() {
    SingleLock hold(&m_lock);
    return m_panes;
}

LRESULT CSkinStatusBarCtrl::OnCreate(LPCREATESTRUCTA) {
    // The text layout in DoPaint assumes this 14-pixel height.
    m_font.Attach(CreateArialGbkFont(14, FW_NORMAL));
    int height;
    {
        SingleLock hold(&m_lock);
        // A picture of the wrong size would make the bar as high as the frame.
        m_height = m_background.IsNull() ? (int)kMinHeight
                                         : std::min(std::max(m_background.GetHeight(), 16), (int)kMaxHeight);
        // Examples: no picture gives kMinHeight, a picture 10 pixels high gives 16, and a taller
        // picture is limited to kMaxHeight.
        height = m_height;
    }
    // Resized after unlocking, keeping to the rule of sending no message while locked; -1 keeps
    // the current width.
    ResizeClient(-1, height, FALSE);
    return 0;
}

void CSkinStatusBarCtrl::DoPaint(HDC dc) {
    RECT rc;
    GetClientRect(&rc);
    CDCHandle out(dc);
    // Held for the whole paint, because the pane spans are written below.
    SingleLock hold(&m_lock);
    if (m_background.IsNull()) out.FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
    else m_background.StretchDraw(out, rc);
    // The text is centred on the picture's height when that is lower than the bar; for a height of
    // 24 the top is at 5.
    int imageHeight = m_background.IsNull() ? m_height : std::min(m_background.GetHeight(), m_height);
    RECT text = {rc.left + 5, rc.top + std::max(0, (imageHeight - 14) / 2), rc.right - 10, rc.bottom};
    // When less than 14 pixels would remain, the text area becomes the bar's last 14 pixels.
    if (text.bottom - text.top < 14) text.top = std::max(0, (int)rc.bottom - 14);
    out.SetBkMode(TRANSPARENT);
    HGDIOBJ oldFont = ::SelectObject(out, m_font);
    out.SetTextColor(RGB(0, 0, 0));
    out.DrawText(m_status.c_str(), (int)m_status.size(), &text, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    int x = text.left;
    for (size_t p = 0; p < m_panes.size(); ++p) {
        StatusPane& pane = m_panes[p];
        // Spans are recomputed on every paint, so clicks match the layout most recently drawn.
        pane.xStart = x;
        for (const StatusTextRun& run : pane.runs) {
            ::SelectObject(out, run.font ? run.font : (HFONT)m_font);
            out.SetTextColor(run.color);
            SIZE sz = {0, 0};
            out.GetTextExtent(run.text.c_str(), (int)run.text.size(), &sz);
            RECT r = {x, text.top, x + sz.cx, text.bottom};
            out.DrawText(run.text.c_str(), (int)run.text.size(), &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            x += sz.cx;
        }
        pane.xEnd = x;
        // A separator goes between panes only, with 6 pixels on each side, so x moves on by its
        // width plus 12.
        if (p + 1 < m_panes.size()) {
            ::SelectObject(out, m_font);
            out.SetTextColor(RGB(20, 20, 20));
            SIZE sz = {0, 0};
            out.GetTextExtent(m_separator.c_str(), (int)m_separator.size(), &sz);
            RECT r = {x + 6, text.top, x + 6 + sz.cx, text.bottom};
            out.DrawText(m_separator.c_str(), (int)m_separator.size(), &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
            x += sz.cx + 12;
        }
    }
    ::SelectObject(out, oldFont);
}

void CSkinStatusBarCtrl::OnLButtonDown(UINT, CPoint pt) {
    UINT msg = 0;
    WORD id = 0;
    {
        SingleLock hold(&m_lock);
        // Without a notification message, clicks are ignored.
        if (m_notify == 0) return;
        std::vector<std::pair<int, int>> spans;
        for (const StatusPane& p : m_panes) spans.push_back({p.xStart, p.xEnd});
        // A negative index means the click fell outside every pane.
        int i = HitSpan(spans, pt.x);
        if (i < 0) return;
        msg = m_notify;
        id = m_panes[i].id;
    }
    // Outside the lock: the parent may take long, and the refresh thread waits on the lock.
    HWND parent = ::GetParent(m_hWnd);
    // The parent receives the pane's id as WPARAM.
    if (parent) ::SendMessageA(parent, msg, id, 0);
}

// ---- Gradient static -----------------------------------------------------------------------------------

CSkinGradientStatic::CSkinGradientStatic()
    : m_start(::GetSysColor(COLOR_ACTIVECAPTION)), m_end(::GetSysColor(COLOR_BTNFACE)),
      m_text(::GetSysColor(COLOR_CAPTIONTEXT)) {}

void CSkinGradientStatic::OnPaint(HDC given) {
    PaintGivenOrOwn(m_hWnd, given, [this](HDC dc) { DoPaint(dc); });
}

void CSkinGradientStatic::DoPaint(HDC dc) {
    RECT rc;
    GetClientRect(&rc);
    int w = rc.right - rc.left;
    CDCHandle out(dc);
    // The width is split into 255 bands. When the width is under 255 pixels some bands are zero
    // wide and skipped; for a width of 100, band 0 is empty and band 2 covers 0 to 1.
    for (int i = 0; i < 255; ++i) {
        RECT band = {rc.left + i * w / 255, rc.top, rc.left + (i + 1) * w / 255, rc.bottom};
        if (band.right <= band.left) continue;
        COLORREF c = RGB(GradientChannel(GetRValue(m_start), GetRValue(m_end), i),
                         GradientChannel(GetGValue(m_start), GetGValue(m_end), i),
                         GradientChannel(GetBValue(m_start), GetBValue(m_end), i));
        out.FillSolidRect(&band, c);
    }
    // At most 1024 characters of the window text are drawn.
    char text[1025] = {0};
    ::GetWindowTextA(m_hWnd, text, sizeof(text));
    HGDIOBJ old = m_font ? ::SelectObject(dc, m_font) : nullptr;
    out.SetBkMode(TRANSPARENT);
    out.SetTextColor(m_text);
    UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    RECT r = rc;
    // 0 is left-aligned after the indent, 1 is centred, and any other value is right-aligned
    // before the indent.
    if (m_align == 0) r.left += m_indent, fmt |= DT_LEFT;
    else if (m_align == 1) fmt |= DT_CENTER;
    else r.right -= m_indent, fmt |= DT_RIGHT;
    out.DrawText(text, -1, &r, fmt);
    if (old) ::SelectObject(dc, old);
}

// ---- Static --------------------------------------------------------------------------------------------

void CSkinStatic::SetText(const char* text) {
    m_textValue = text ? text : "";
    // Repaints with erasing, so the previous text does not show through the transparent
    // background.
    if (m_hWnd) Invalidate(TRUE);
}

void CSkinStatic::OnPaint(HDC given) {
    PaintGivenOrOwn(m_hWnd, given, [this](HDC dc) { DoPaint(dc); });
}

void CSkinStatic::DoPaint(HDC dc) {
    RECT rc;
    GetClientRect(&rc);
    HGDIOBJ old = m_font ? ::SelectObject(dc, m_font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_color);
    // The same alignment codes as the gradient static, but without any indent.
    UINT align = m_align == 0 ? DT_LEFT : m_align == 1 ? DT_CENTER : DT_RIGHT;
    ::DrawTextA(dc, m_textValue.c_str(), (int)m_textValue.size(), &rc, DT_WORDBREAK | DT_VCENTER | DT_NOPREFIX | align);
    if (old) ::SelectObject(dc, old);
}
