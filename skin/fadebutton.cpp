/*
 * Builds the skin's close button, composes the dark command button's four-frame strip from
 * borrowed bar pieces, an icon, a caption and a drop arrow, and runs the dark command bar that
 * places such buttons in a row. AddButton composes each strip before any window exists. Under
 * DeferButtonWindows a button gets only its normal frame and waits in m_pending, and the bar's
 * DoPaint draws it and posts kMakeButtonsMessage once. MakeButtonWindows then recomposes full
 * strips and creates the windows. LayoutButtons shows or hides each button window against the
 * client width, and button commands go on to the bar's parent.
 */
#include "skin/fadebutton.h"

#include <algorithm>
#include <memory>

#include "skin/skinbitmap.h"

// The default rect is 16 by 16. The loaded picture is handed to the button only after its window
// exists.
bool CreateSkinCloseButton(CSkinFadeStateButtonCtrl& button, HWND parent, DWORD style, UINT id) {
    CSkinBitmap image;
    CRect rect(0, 0, 16, 16);
    const bool loaded = image.LoadSkinFile("ExtraClose.png");
    // One frame is a quarter of the picture's width: a 64 by 16 picture gives a 16 by 16 button.
    if (loaded) rect = CRect(0, 0, image.GetWidth() / 4, image.GetHeight());
    if (!button.CreateSkinButton(parent, rect, nullptr, style, 0, id)) return false;
    if (loaded) button.SetBitmap(image.Detach());
    return true;
}

// ---- Dark command button ---------------------------------------------------------------------------

HBITMAP CSkinDarkCommandButtonCtrl::ComposeStrip(HFONT font, HBITMAP icon, const char* caption, bool dropArrow,
                                                 int* frameWidth, int onlyFrame) const {
    // With onlyFrame -1 the loops cover frames 0 to 3. With onlyFrame 1 they cover frame 1 alone.
    const int firstFrame = onlyFrame >= 0 ? onlyFrame : 0, endFrame = onlyFrame >= 0 ? onlyFrame + 1 : 4;
    std::string text = caption ? caption : "";
    BITMAP ib = {};
    bool hasIcon = icon && ::GetObjectA(icon, sizeof(ib), &ib);
    // A negative height marks a top-down DIB, so only its magnitude is used.
    int iconW = hasIcon ? ib.bmWidth : 0, iconH = hasIcon ? (ib.bmHeight < 0 ? -ib.bmHeight : ib.bmHeight) : 0;
    SIZE textSize = {0, 0};
    {
        // Text is measured on a 1 by 1 canvas because the strip's size depends on the result.
        CDibCanvas measure(1, 1);
        HGDIOBJ old = font ? ::SelectObject(measure.dc(), font) : nullptr;
        if (!text.empty()) ::GetTextExtentPoint32A(measure.dc(), text.c_str(), (int)text.size(), &textSize);
        if (old) ::SelectObject(measure.dc(), old);
    }
    const int W = DarkButtonFrameWidth(iconW, hasIcon, textSize.cx, !text.empty(), dropArrow);
    const int H = kHeight;
    CDibCanvas strip(4 * W, H);
    // Null tells every caller that no strip was made.
    if (!strip.bitmap() || !strip.bits()) return nullptr;
    // Piece by piece over the four frames, each piece selected once: a selection and a DC cost
    // more than the copy under Wine. The frames do not overlap, so the order leaves the pixels.
    HDC src = ::CreateCompatibleDC(strip.dc());
    // Each piece holds four frames of pieceWidth side by side. Frame f is read at pieceWidth*f and
    // written at f*W+dx. With W=100, the middle piece's frame 2 is read at 244, 122 wide, and
    // stretched to 88 pixels at x=206.
    auto copy = [&](HBITMAP piece, int dx, int w, int pieceWidth) {
        // A missing piece leaves that part of the frames as the canvas started.
        if (!piece) return;
        HGDIOBJ old = ::SelectObject(src, piece);
        ::SetStretchBltMode(strip.dc(), COLORONCOLOR);
        for (int f = firstFrame; f < endFrame; ++f) {
            const int x = f * W + dx, sx = pieceWidth * f;
            if (pieceWidth == w) ::BitBlt(strip.dc(), x, 0, w, H, src, sx, 0, SRCCOPY);
            else ::StretchBlt(strip.dc(), x, 0, w, H, src, sx, 0, pieceWidth, H, SRCCOPY);
        }
        ::SelectObject(src, old);
    };
    copy(m_left, 0, kCapWidth, kCapWidth);
    copy(m_middle, kCapWidth, W - 2 * kCapWidth, kMiddleWidth);
    copy(m_right, W - kCapWidth, kCapWidth, kCapWidth);
    if (hasIcon) {
        HGDIOBJ old = ::SelectObject(src, icon);
        // The icon also holds four frames. It is placed 10 pixels in and centred on row 14, so a
        // 16-high icon starts at y=6.
        const int fw = iconW / 4;
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        for (int f = firstFrame; f < endFrame; ++f)
            if (fw > 0 && iconH > 0)
                ::AlphaBlend(strip.dc(), f * W + 10, 14 - iconH / 2, fw, iconH, src, fw * f, 0, fw, iconH, blend);
        ::SelectObject(src, old);
    }
    ::DeleteDC(src);
    // Caption and arrow are GDI drawing: keep them opaque through the later blend.
    CDrawnAlphaFix fix(strip.bitmap());
    HGDIOBJ oldFont = font ? ::SelectObject(strip.dc(), font) : nullptr;
    ::SetBkMode(strip.dc(), TRANSPARENT);
    for (int f = firstFrame; f < endFrame; ++f) {
        // Frame 0 (disabled) draws caption and arrow in grey; the other frames use white.
        COLORREF color = f == 0 ? RGB(0x77, 0x77, 0x77) : RGB(255, 255, 255);
        // The caption starts after one icon frame's width.
        int x = f * W + 10 + (hasIcon ? iconW / 4 : 0);
        if (!text.empty()) {
            ::SetTextColor(strip.dc(), color);
            ::TextOutA(strip.dc(), x, 13 - textSize.cy / 2, text.c_str(), (int)text.size());
            x += textSize.cx;
            // The 4-pixel gap before the arrow is added only when an icon is present.
            if (hasIcon) x += 4;
        }
        if (dropArrow) {
            HPEN pen = ::CreatePen(PS_SOLID, 1, color);
            HBRUSH brush = ::CreateSolidBrush(color);
            HGDIOBJ op = ::SelectObject(strip.dc(), pen), ob = ::SelectObject(strip.dc(), brush);
            // The arrow is a filled triangle 6 pixels wide, pointing down from row 12 to row 15.
            POINT tri[3] = {{x + 2, 12}, {x + 8, 12}, {x + 5, 15}};
            ::Polygon(strip.dc(), tri, 3);
            ::SelectObject(strip.dc(), op);
            ::SelectObject(strip.dc(), ob);
            ::DeleteObject(pen);
            ::DeleteObject(brush);
        }
    }
    if (oldFont) ::SelectObject(strip.dc(), oldFont);
    // This must run after all GDI drawing and before Detach gives up the bitmap.
    fix.Apply();
    if (frameWidth) *frameWidth = W;
    // The caller owns the detached bitmap.
    return strip.Detach();
}

void CSkinDarkCommandButtonCtrl::UseStrip(HBITMAP strip) {
    // Composed strips have transparent corners, so the parent's background is painted under them.
    m_styleFlags = FADEBTN_TRANSPARENT;
    SetBitmap(strip);
    m_imageSet = true;
}

BOOL CSkinDarkCommandButtonCtrl::SetButtonImage(HBITMAP icon, const char* caption, bool dropArrow) {
    m_styleFlags = FADEBTN_TRANSPARENT;
    if (m_hWnd) Invalidate(FALSE);
    int W = 0;
    // Before the window exists no font is passed, and the measuring DC's default font is used.
    HBITMAP strip = ComposeStrip(m_hWnd ? GetFont() : nullptr, icon, caption, dropArrow, &W);
    if (!strip) {
        // Clears the old image so that a stale strip is not shown.
        SetBitmap(nullptr);
        return FALSE;
    }
    UseStrip(strip);
    // The window becomes one frame wide.
    if (m_hWnd) ResizeClient(W, kHeight);
    return TRUE;
}

// ---- Dark command bar -------------------------------------------------------------------------------

CSkinDarkCommandBarCtrl::~CSkinDarkCommandBarCtrl() = default;

// Buttons added earlier keep the piece handles they were built with.
void CSkinDarkCommandBarCtrl::SetBitmaps(HBITMAP background, HBITMAP left, HBITMAP middle, HBITMAP right) {
    m_background.Attach(background);
    m_left.Attach(left);
    m_middle.Attach(middle);
    m_right.Attach(right);
    if (m_hWnd) Invalidate(FALSE);
}

LRESULT CSkinDarkCommandBarCtrl::OnCreate(LPCREATESTRUCTA) {
    LOGFONTA lf;
    // The menu font is used when available, otherwise a 12-pixel fallback.
    if (GetMenuLogFont(&lf)) m_font.Attach(CreateGbkFont(lf));
    else m_font.CreateFont(-12, "宋体");
    SetFont(m_font, FALSE);
    TEXTMETRICA tm = {};
    {
        CClientDC dc(m_hWnd);
        CSelectObject sel(dc, m_font);
        ::GetTextMetricsA(dc, &tm);
    }
    // The width is unchanged. The height is the font's height, but never below 32.
    ResizeClient(-1, std::max((int)tm.tmHeight, 32), FALSE);
    m_spacing = 2;
    return 0;
}

void CSkinDarkCommandBarCtrl::OnDestroy() {
    // The buttons go after the bar's WM_DESTROY: they see the control gone and leave it be.
    m_closing = true;
    // Once m_closing is set, HostToolTip will not recreate this window while the buttons are being
    // destroyed.
    if (m_tip.m_hWnd) ::DestroyWindow(m_tip.Detach());
    SetMsgHandled(FALSE);
}

HWND CSkinDarkCommandBarCtrl::HostToolTip(bool make) {
    // Made at most once, and only on request while the bar lives. Buttons still deferred have no
    // window and register later through SetToolTipText.
    if (!m_tip.m_hWnd && make && m_hWnd && !m_closing && m_tip.Create(m_hWnd)) {
        for (const CommandButtonRecord& b : m_buttons)
            if (CWindowImplCore* w = b.window ? CWindowImplCore::FromHandle(b.window) : nullptr)
                static_cast<CSkinDarkCommandButtonCtrl*>(w)->ApplyToolTip();
    }
    return m_tip.m_hWnd;
}

BOOL CSkinDarkCommandBarCtrl::AddButton(const CommandButtonRecord& in) {
    CommandButtonRecord rec = in;
    auto made = std::make_unique<CSkinDarkCommandButtonCtrl>(m_left, m_middle, m_right);
    // The strip is composed first, so that the window is made at its size once. A deferred
    // button's shows only its normal frame until its window is made.
    const bool defer = m_defer && !m_makePosted;
    int width = 0;
    HBITMAP strip = made->ComposeStrip(m_font, rec.icon, rec.caption.c_str(), rec.dropArrow, &width,
                                       defer ? kFadeNormal : -1);
    HBITMAP icon = rec.icon;
    rec.icon = nullptr;
    // The icon is kept only by a deferred button with a strip, for its full recomposition. In
    // every other case it is deleted here.
    if (icon && (!defer || !strip)) ::DeleteObject(icon);  // the composed strip holds its pixels
    if (!strip) return FALSE;
    made->UseStrip(strip);
    RECT r = {10, 2, 10 + width, 2 + CSkinDarkCommandButtonCtrl::kHeight};
    // The first button sits at (10, 2). Each later one starts m_spacing past the previous right
    // edge: right 110 and spacing 2 give left 112.
    if (!m_buttons.empty()) ::OffsetRect(&r, m_buttons.back().rect.right + m_spacing - r.left, 0);
    made->ShareToolTip(this);
    if (defer) {
        rec.window = nullptr;
        rec.rect = r;
        // Width counts both edges: a 100-pixel rect gives 101.
        rec.width = r.right - r.left + 1;
        m_buttons.push_back(rec);
        // Pending now owns the icon and deletes it in its destructor.
        m_pending.emplace_back(m_buttons.size() - 1, std::move(made), icon);
        // A hidden bar is painted whole when shown; invalidating it was a trip to the server.
        if (m_hWnd && IsWindowVisible()) Invalidate(FALSE);
        return TRUE;
    }
    // On failure the record is not kept.
    if (!MakeButtonWindow(made, rec, r)) return FALSE;
    m_buttons.push_back(rec);
    LayoutButtons();
    return TRUE;
}

bool CSkinDarkCommandBarCtrl::MakeButtonWindow(std::unique_ptr<CSkinDarkCommandButtonCtrl>& made,
                                               CommandButtonRecord& rec, const RECT& r) {
    // Created without WS_VISIBLE; LayoutButtons decides whether it is shown.
    if (!made->Create(m_hWnd, r, "", WS_CHILD, 0, (UINT)rec.id))
        return false;  // no window, so no final message: made frees it (and the strip)
    // From here the window frees itself at its final message.
    CSkinDarkCommandButtonCtrl* button = made.release();
    button->SetAutoDelete(true);
    button->SetFont(m_font, FALSE);
    button->SetToolTipText(rec.tooltip.c_str());
    rec.window = button->m_hWnd;
    RECT wr;
    ::GetWindowRect(rec.window, &wr);
    ::MapWindowPoints(nullptr, m_hWnd, (LPPOINT)&wr, 2);
    rec.rect = wr;
    rec.width = wr.right - wr.left + 1;
    return true;
}

void CSkinDarkCommandBarCtrl::MakeButtonWindows() {
    if (!m_hWnd || m_closing) return;
    m_makePosted = true;  // buttons added from now on get their windows at once
    auto pending = std::move(m_pending);
    // The moved-from vector is cleared so that its state is known to be empty. The local copy
    // deletes the remaining icons when it goes out of scope.
    m_pending.clear();
    for (Pending& p : pending) {
        CommandButtonRecord& rec = m_buttons[p.index];
        int width = 0;
        // If recomposition fails, the button keeps its normal-frame-only strip.
        if (HBITMAP whole = p.made->ComposeStrip(m_font, p.icon, rec.caption.c_str(), rec.dropArrow, &width))
            p.made->UseStrip(whole);
        const RECT r = rec.rect;
        // A failed window leaves the record's window null, and made frees the object.
        MakeButtonWindow(p.made, rec, r);
    }
    LayoutButtons();
}

void CSkinDarkCommandBarCtrl::LayoutButtons() {
    if (!m_hWnd) return;
    RECT rc;
    GetClientRect(&rc);
    std::vector<int> rights;
    for (const auto& b : m_buttons) rights.push_back(b.rect.right);
    // One visibility entry per button, judged from the right edges against the client width.
    // Windowless records are skipped below.
    std::vector<bool> shown = CommandBarVisibility(rights, rc.right);
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].window) ::ShowWindow(m_buttons[i].window, shown[i] ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (!m_pending.empty() && IsWindowVisible()) Invalidate(FALSE);  // the bar draws those
}

// A button's command goes on to the bar's parent unchanged; menus and accelerators are not ours.
LRESULT CSkinDarkCommandBarCtrl::OnCommand(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Zero lParam means a menu or accelerator command, which goes to default handling.
    if (!lParam) {
        SetMsgHandled(FALSE);
        return 0;
    }
    HWND parent = ::GetParent(m_hWnd);
    if (parent) ::SendMessageA(parent, msg, wParam, lParam);
    return 1;
}

void CSkinDarkCommandBarCtrl::DoPaint(HDC dc) {
    RECT rc;
    GetClientRect(&rc);
    int w = rc.right, h = rc.bottom;
    // The background picture is stretched over the whole client area.
    if (!m_background.IsNull()) {
        CSize sz = m_background.GetSize();
        HDC src = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(src, m_background);
        ::SetStretchBltMode(dc, COLORONCOLOR);
        ::StretchBlt(dc, 0, 0, w, h, src, 0, 0, sz.cx, sz.cy, SRCCOPY);
        ::SelectObject(src, old);
        ::DeleteDC(src);
    } else {
        // Without a picture, three vertical bands are filled: blue to slate over the top half,
        // black down to 9 pixels from the bottom, then black to blue.
        TRIVERTEX v[6] = {
            {0, 0, 90 << 8, 100 << 8, 130 << 8, 0},         {w, h / 2 - 2, 53 << 8, 58 << 8, 69 << 8, 0},
            {0, h / 2 - 2, 0, 0, 0, 0},                     {w, h - 9, 0, 0, 0, 0},
            {0, h - 9, 0, 0, 0, 0},                         {w, h, 76 << 8, 94 << 8, 139 << 8, 0},
        };
        GRADIENT_RECT g[3] = {{0, 1}, {2, 3}, {4, 5}};
        ::GradientFill(dc, v, 6, g, 3, GRADIENT_FILL_RECT_V);
    }
    if (m_pending.empty()) return;
    // The deferred buttons as their windows draw them at rest: the normal frame over the bar.
    std::vector<int> rights;
    for (const auto& b : m_buttons) rights.push_back(b.rect.right);
    const std::vector<bool> shown = CommandBarVisibility(rights, w);
    for (const Pending& p : m_pending) {
        const RECT& r = m_buttons[p.index].rect;
        const int fw = r.right - r.left;
        // The rect's width equals the frame width, so the source is the normal frame of a strip
        // four frames wide.
        const RECT src = {fw * kFadeNormal, 0, fw * (kFadeNormal + 1), r.bottom - r.top};
        if (shown[p.index]) BlendBitmapPart(dc, r, p.made->GetImage(), src, 255);
    }
    // Posts only once. If PostMessage fails, m_makePosted stays false and the next paint tries
    // again.
    if (!m_makePosted && m_hWnd) m_makePosted = PostMessage(kMakeButtonsMessage) != FALSE;
}
