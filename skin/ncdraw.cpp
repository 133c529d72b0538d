/*
 * Draws a window's non-client area from skin images and answers the non-client messages in place
 * of the system frame, passing each one on while no theme is loaded. Attach records the original
 * style bits, loads the theme through LoadTheme and strips the system frame styles. OnNcCalcSize,
 * OnNcHitTest and the mouse handlers keep the hover and pressed hit codes, which Paint reads to
 * choose button frames. Every paint goes through Repaint, which builds the borders and caption in
 * off-screen canvases and blits them to the window DC. Maximising is done by hand to the work
 * area, keeping the earlier rectangle for Restore, and UpdateRegion cuts the window region from
 * the caption's mask colour.
 */
#include "skin/ncdraw.h"

#include <algorithm>

#include "base/gdicache.h"
#include "skin/skinmanager.h"

namespace {

// Draws the tiles of one border along x (horizontal) or y, `thickness` wide across it.
void DrawBorder(HDC dc, const CSkinBitmap& img, bool vertical, int start, int length, int across, int thickness,
                int headEnd, int tailStart) {
    if (img.IsNull() || length <= 0 || thickness <= 0) return;
    // The tile source length runs along the border: the image height for a side, its width for the
    // caption or bottom. Each tile is copied from offset 0 across, so only the first `thickness`
    // pixels of the image are used.
    int imageLength = vertical ? img.GetHeight() : img.GetWidth();
    HDC src = ::CreateCompatibleDC(dc);
    // The image must be selected into a memory DC to be a blit source; the old object goes back
    // before the DC is deleted.
    HGDIOBJ old = ::SelectObject(src, img.m_hObject);
    for (const BorderTile& t : TileBorder(start, length, imageLength, headEnd, tailStart)) {
        if (vertical) ::BitBlt(dc, across, t.dest, thickness, t.length, src, 0, t.src, SRCCOPY);
        else ::BitBlt(dc, t.dest, across, t.length, thickness, src, t.src, 0, SRCCOPY);
    }
    ::SelectObject(src, old);
    ::DeleteDC(src);
}

}  // namespace

// ---- Caption menu button ---------------------------------------------------------------------------

CaptionMenuButton::CaptionMenuButton(int id, const char* label, HBITMAP image, int x, int y, HWND owner)
    : CaptionMenuButton(id, label, MakeSharedBitmap(image), x, y, owner) {}

CaptionMenuButton::CaptionMenuButton(int id, const char* label, SharedBitmap shared, int x, int y, HWND owner)
    : id(id), label(label ? label : ""), image(shared.get()), x(x), y(y), owner(owner), bm(), m_image(std::move(shared)) {
    // The image's size is only known through its BITMAP; a null image leaves `bm` zeroed, so
    // frameWidth and height are 0 and Draw does nothing.
    if (image) ::GetObjectA(image, sizeof(bm), &bm);
    // The image holds four frames side by side, e.g. a 120-pixel-wide image gives 30-pixel frames.
    frameWidth = bm.bmWidth / 4;
    // A top-down DIB reports a negative height, so the absolute value is taken.
    height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
}

// Defaulted: the shared handle in m_image releases the image.
CaptionMenuButton::~CaptionMenuButton() = default;

// `x` counts back from the right edge of the client width, e.g. cw 1000, x 120, frameWidth 30
// gives columns 880 to 910.
SkinRect CaptionMenuButton::Rect(int cw) const { return SkinRect(cw - x, y, cw - x + frameWidth, y + height); }

void CaptionMenuButton::Click() {
    RECT wr = {0, 0, 0, 0};
    if (owner) ::GetWindowRect(owner, &wr);
    // The point handed to the owner lies under the button: `x` back from the window's right edge
    // and one button height below its top, in screen coordinates.
    POINT pt = {wr.right - x, wr.top + height};
    // SendMessage returns only once the owner has handled the click, so the flags below are
    // cleared after any menu it opens has closed.
    if (owner) ::SendMessageA(owner, kClickMessage, (WPARAM)id, MAKELPARAM(pt.x, pt.y));
    pressed = hover = false;
}

void CaptionMenuButton::Draw(HDC dc, int cw) {
    // m_drawing keeps a nested call from drawing again while a draw is under way.
    if (m_drawing || !image || frameWidth <= 0) return;
    m_drawing = true;
    // Frame 0 is the spare look, 3 pressed, 2 hover and 1 normal; pressed wins over hover.
    int frame = spare ? 0 : pressed ? 3 : hover ? 2 : 1;
    SkinRect r = Rect(cw);
    RECT dst = ToRect(r);
    // E.g. frame 2 with 30-pixel frames takes source columns 60 to 90.
    RECT src = {frame * frameWidth, 0, (frame + 1) * frameWidth, height};
    BlendBitmapPart(dc, dst, image, src, 255);
    if (!label.empty()) {
        CGdiCache* cache = GetGdiCache();
        // 12 pixels of character height: a 12-pixel cell leaves Chinese glyphs too small to read
        // where the face has no bitmaps at that size. The cache's font: never deleted here.
        HFONT font = cache ? cache->GetFont(-12, "宋体", false) : nullptr;
        // Without a cached font the DC keeps whatever font it has, and nothing is restored.
        HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, (hover || pressed) ? RGB(255, 255, 255) : spare ? RGB(16, 16, 16) : RGB(0, 0, 0));
        ::DrawTextA(dc, label.c_str(), (int)label.size(), &dst, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // Puts the DC's font back so the cached font stays out of the caller's DC.
        if (old) ::SelectObject(dc, old);
    }
    m_drawing = false;
}

// ---- Frame -------------------------------------------------------------------------------------------

CNcDraw::CNcDraw() = default;
CNcDraw::~CNcDraw() {
    // Only the copied small icon is owned here; the icon it was copied from belongs to the window
    // or module.
    if (m_smallIcon) ::DestroyIcon(m_smallIcon);
}

bool CNcDraw::Attach(HWND frame) {
    m_hWndFrame = frame;
    bool ok = LoadTheme();
    // The style is read before it is stripped, so the sizing, minimise and maximise flags describe
    // the frame as created.
    DWORD style = (DWORD)::GetWindowLongPtrA(frame, GWL_STYLE);
    m_hadSizing = (style & WS_THICKFRAME) != 0;
    m_hadMinimize = (style & WS_MINIMIZEBOX) != 0;
    m_hadMaximize = (style & WS_MAXIMIZEBOX) != 0;
    // Without a theme the style is left untouched and every handler passes its message on.
    if (!m_themeLoaded) return false;  // the system frame stays: its caption still works
    // Removing the system frame styles stops the system from drawing its own caption buttons and
    // sizing border.
    style &= ~(DWORD)(WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME | WS_SYSMENU);
    ::SetWindowLongPtrA(frame, GWL_STYLE, (LONG_PTR)style);
    ::SetWindowPos(frame, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so the skin's border sizes take
    // effect at once.
    return ok;
}

bool CNcDraw::LoadTheme() {
    ThemeFrameParams p;
    ReadThemeFrameParams(&p);
    bool ok = true;
    // All images are dropped first, so a reload starts empty; the button loop relies on
    // m_imgMaximize being null.
    for (CSkinBitmap* b : {&m_imgCaption, &m_imgLeft, &m_imgRight, &m_imgBottom, &m_imgClose, &m_imgRestore,
                           &m_imgMinimize, &m_imgMaximize})
        b->DeleteObject();
    // `ok` stays true only if all four border images load; the button images do not count.
    ok &= m_imgCaption.Load(p.title.c_str(), p.colorMask);
    ok &= m_imgLeft.Load(p.leftBorder.c_str(), p.colorMask);
    ok &= m_imgRight.Load(p.rightBorder.c_str(), p.colorMask);
    ok &= m_imgBottom.Load(p.bottomBorder.c_str(), p.colorMask);
    // Each border image is split into a head and tail measured from its ends, along the axis it
    // tiles on.
    SplitBorderImage(m_imgCaption.GetWidth(), p.topTopHeight, p.topBotHeight, &m_captionHead, &m_captionTail);
    SplitBorderImage(m_imgLeft.GetHeight(), p.leftTopHeight, p.leftBotHeight, &m_leftHead, &m_leftTail);
    SplitBorderImage(m_imgRight.GetHeight(), p.rightTopHeight, p.rightBotHeight, &m_rightHead, &m_rightTail);
    SplitBorderImage(m_imgBottom.GetWidth(), p.bottomTopHeight, p.bottomBotHeight, &m_bottomHead, &m_bottomTail);
    // The thickness of each border is half the image's extent across it, e.g. a 60-pixel-tall
    // caption image gives a 30-pixel caption.
    m_caption = m_imgCaption.GetHeight() / 2;
    m_left = m_imgLeft.GetWidth() / 2;
    m_right = m_imgRight.GetWidth() / 2;
    m_bottom = m_imgBottom.GetHeight() / 2;
    // Buttons the theme does not name keep an all-zero rectangle, which GetButtonRect reads as
    // absent.
    m_btnMin = m_btnMax = m_btnClose = m_btnRestore = RECT{0, 0, 0, 0};
    for (const ThemeFrameButton& b : p.buttons) {
        // Type 0 is close and 2 minimise; any other type fills the maximise image first and the
        // restore image after it.
        CSkinBitmap* img = b.type == 0 ? &m_imgClose
                           : b.type == 2 ? &m_imgMinimize
                           : m_imgMaximize.IsNull() ? &m_imgMaximize
                                                    : &m_imgRestore;
        RECT* rect = img == &m_imgClose ? &m_btnClose : img == &m_imgMinimize ? &m_btnMin
                     : img == &m_imgMaximize ? &m_btnMax : &m_btnRestore;
        // A button whose image fails to load keeps its zero rectangle.
        if (!img->Load(b.image.c_str(), p.colorMask)) continue;
        // The width is one frame of buttonImgCount (at least 1 to avoid dividing by zero) and the
        // height half the image, e.g. 90 by 40 with 3 frames gives 30 by 20.
        int w = img->GetWidth() / (int)std::max(1u, p.buttonImgCount), h = img->GetHeight() / 2;
        *rect = RECT{(LONG)b.x, (LONG)b.y, (LONG)b.x - w, (LONG)b.y + h};
    }
    m_textActive = p.textColorActive;
    m_textInactive = p.textColorInactive;
    m_textShift = (int)p.textShift;
    m_textShiftVert = (int)p.textShiftVert;
    m_transparency = p.enableTransparency != 0;
    // With transparency off the mask colour is 0, which DrawFrameButton passes along with the
    // flag.
    m_transparent = m_transparency ? p.colorMask : 0;
    // A zero caption height would leave nothing to draw or click, so that counts as no theme.
    m_themeLoaded = ok && m_caption > 0;
    return ok;
}

void CNcDraw::AddMenuButton(int id, const char* label, HBITMAP image, int x, int y) {
    AddMenuButton(id, label, MakeSharedBitmap(image), x, y);
}

void CNcDraw::AddMenuButton(int id, const char* label, SharedBitmap image, int x, int y) {
    // The button keeps the frame window as its owner, so buttons added before Attach get a null
    // owner and Click sends nothing.
    m_menuButtons.push_back(std::make_unique<CaptionMenuButton>(id, label, std::move(image), x, y, m_hWndFrame));
}

int CNcDraw::ClientWidth() const {
    RECT rc = {0, 0, 0, 0};
    if (m_hWndFrame) ::GetClientRect(m_hWndFrame, &rc);
    // With no frame, or if the call fails, the width is 0.
    return rc.right;
}

CRect CNcDraw::GetButtonRect(int type) const {
    RECT wr = {0, 0, 0, 0};
    if (m_hWndFrame) ::GetWindowRect(m_hWndFrame, &wr);
    int W = wr.right - wr.left;
    const RECT* r = type == 0 ? &m_btnClose : type == 2 ? &m_btnMin : &m_btnMax;
    // While maximised, a loaded restore image takes the maximise slot.
    if (type == 1 && m_state == kStateMaximized && !m_imgRestore.IsNull()) r = &m_btnRestore;
    // Both x extents zero marks a button the theme did not supply.
    if (type < 0 || type > 2 || (r->left == 0 && r->right == 0)) return CRect();
    // Stored rectangles count from the window's right edge, with right = x - w; e.g. W 800, x 40,
    // w 30 gives columns 760 to 790.
    return CRect(W - r->left, r->top, W - r->right, r->bottom);
}

NcGeometry CNcDraw::Geometry() const {
    NcGeometry g;
    RECT wr = {0, 0, 0, 0};
    ::GetWindowRect(m_hWndFrame, &wr);
    // Geometry is window-relative, matching the point OnNcHitTest passes to NcHitTest.
    g.width = wr.right - wr.left;
    g.height = wr.bottom - wr.top;
    g.left = m_left, g.right = m_right, g.bottom = m_bottom, g.caption = m_caption;
    g.sizing = m_hadSizing, g.minimizeBox = m_hadMinimize, g.maximizeBox = m_hadMaximize;
    g.maximized = m_state == kStateMaximized;
    auto toSkin = [](const CRect& r) { return SkinRect(r.left, r.top, r.right, r.bottom); };
    g.close = toSkin(GetButtonRect(0));
    g.maximize = toSkin(GetButtonRect(1));
    g.minimize = toSkin(GetButtonRect(2));
    int cw = ClientWidth();
    // Menu buttons are placed by client width, as Paint draws them.
    for (const auto& b : m_menuButtons) g.menuButtons.push_back(b->Rect(cw));
    g.iconWidth = ::GetSystemMetrics(SM_CXSMICON);
    g.iconHeight = ::GetSystemMetrics(SM_CYSMICON);
    return g;
}

// Both forms of WM_NCCALCSIZE arrive here.
LRESULT CNcDraw::OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* p) {
    if (!m_themeLoaded || !p) {
        SetMsgHandled(FALSE);
        return 0;
    }
    // Both forms carry the proposed window rectangle first; the client area is what the borders leave.
    RECT& r = p->rgrc[0];
    r.left += m_left;
    r.top += m_caption;
    r.right -= m_right;
    r.bottom -= m_bottom;
    // A window narrower or shorter than its borders gets an empty client area rather than an
    // inverted one, e.g. width 6 with borders 4 and 4.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    // When valid rectangles are asked for, the destination rectangle is set to the new client
    // area; returning 0 keeps the default alignment.
    if (calcValidRects) p->rgrc[1] = r;
    return 0;
}

UINT CNcDraw::OnNcHitTest(CPoint screen) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return 0;
    }
    RECT wr;
    ::GetWindowRect(m_hWndFrame, &wr);
    // The screen point is made window-relative before testing.
    return (UINT)NcHitTest(Geometry(), screen.x - wr.left, screen.y - wr.top);
}

void CNcDraw::Repaint() {
    // A hidden frame shows nothing: showing it sends WM_NCPAINT, which paints it then.
    if (!m_themeLoaded || !::IsWindow(m_hWndFrame) || !::IsWindowVisible(m_hWndFrame)) return;
    // The window DC covers the whole window, non-client area included.
    HDC dc = ::GetWindowDC(m_hWndFrame);
    if (!dc) return;
    Paint(dc);
    ::ReleaseDC(m_hWndFrame, dc);
}

// The update region is ignored: each paint redraws the whole frame.
void CNcDraw::OnNcPaint(HRGN) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return;
    }
    // From here on activation changes repaint the caption.
    m_ncPainted = true;
    Repaint();
}

void CNcDraw::DrawCaption(HDC dc, int W) {
    // The caption spans from the left border to the right border's start plus one pixel.
    DrawBorder(dc, m_imgCaption, false, m_left, W - m_left - m_right + 1, 0, m_caption, m_captionHead, m_captionTail);
    // The sides start at the top: their heads continue the caption's corners.
    DrawBorder(dc, m_imgLeft, true, 0, m_imgLeft.GetHeight(), 0, m_left, m_leftHead, m_leftTail);
    // Each side is drawn at its full image height from the top, starting inside the caption strip.
    DrawBorder(dc, m_imgRight, true, 0, m_imgRight.GetHeight(), W - m_right, m_right, m_rightHead, m_rightTail);
}

void CNcDraw::DrawFrameButton(HDC dc, const CSkinBitmap& image, int type, int code) {
    if (image.IsNull()) return;
    CRect r = GetButtonRect(type);
    if (r.IsRectEmpty()) return;
    // `code` is the hit code of this button; pressed shows frame 1, hover frame 2, otherwise frame
    // 0.
    int frame = m_pressed == code ? 1 : m_hover == code ? 2 : 0;
    int w = r.Width(), h = r.Height();
    // The frame width equals the button width, e.g. a 30-pixel button in hover state takes columns
    // 60 to 90.
    RECT src = {frame * w, 0, (frame + 1) * w, h};
    image.Draw(dc, r.left, r.top, &src, m_transparent, m_transparency);
}

void CNcDraw::Paint(HDC wdc) {
    // Counted for GetNcPaintCount.
    ++m_paints;
    RECT wr;
    ::GetWindowRect(m_hWndFrame, &wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top, C = m_caption;
    if (W <= 0 || H <= 0) return;
    // Borders, below the caption strip: each side's tiles are laid off-screen and the side goes to
    // the window in one blit (a blit to the window costs far more than one to memory).
    auto side = [&](const CSkinBitmap& img, bool vertical, int x, int y, int w, int h, int length, int thickness,
                    int head, int tail, int srcX, int srcY) {
        // The lambda builds the whole border strip in memory, then blits only the part from (srcX,
        // srcY) onto the window.
        if (img.IsNull() || w <= 0 || h <= 0) return;
        CDibCanvas strip(vertical ? thickness : length, vertical ? length : thickness);
        if (!strip.dc()) return;
        DrawBorder(strip.dc(), img, vertical, 0, length, 0, thickness, head, tail);
        ::BitBlt(wdc, x, y, w, h, strip.dc(), srcX, srcY, SRCCOPY);
    };
    if (H > C) {
        // Each side strip is built at the full window height so its tiles line up with
        // DrawCaption's, but only rows below the caption are blitted.
        side(m_imgLeft, true, 0, C, m_left, H - C, H, m_left, m_leftHead, m_leftTail, 0, C);
        side(m_imgRight, true, W - m_right, C, m_right, H - C, H, m_right, m_rightHead, m_rightTail, 0, C);
    }
    // The bottom border never climbs into the caption, e.g. H 40, caption 30, bottom 20 gives top
    // 30, source offset 10 and 10 rows blitted.
    const int bottomTop = std::max(H - m_bottom, C);
    side(m_imgBottom, false, m_left, bottomTop, W - m_left - m_right, H - bottomTop, W - m_left - m_right, m_bottom,
         m_bottomHead, m_bottomTail, 0, bottomTop - (H - m_bottom));

    // The caption, built off-screen.
    CDibCanvas cap(W, C);
    HDC dc = cap.dc();
    DrawCaption(dc, W);
    // Close is always drawn; minimise and maximise only if the frame had those styles.
    DrawFrameButton(dc, m_imgClose, 0, kHitClose);
    if (m_hadMinimize) DrawFrameButton(dc, m_imgMinimize, 2, kHitMinimize);
    if (m_hadMaximize)
        DrawFrameButton(dc, m_state == kStateMaximized && !m_imgRestore.IsNull() ? m_imgRestore : m_imgMaximize, 1,
                        kHitMaximize);
    int cw = ClientWidth();
    for (size_t i = 0; i < m_menuButtons.size(); ++i) {
        CaptionMenuButton& b = *m_menuButtons[i];
        // Menu buttons use hit codes from kHitMenuButton upward by index, the codes OnNcLButtonUp
        // maps back.
        int code = kHitMenuButton + (int)i;
        b.pressed = m_pressed == code;
        b.hover = m_hover == code;
        b.Draw(dc, cw);
    }
    // Icon.
    HICON icon = (HICON)::SendMessageA(m_hWndFrame, WM_GETICON, ICON_SMALL, 0);
    // Falls back from the small to the big icon, then to a resource icon of the executable.
    if (!icon) icon = (HICON)::SendMessageA(m_hWndFrame, WM_GETICON, ICON_BIG, 0);
    if (!icon) icon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128));
    if (icon) {
        int sx = ::GetSystemMetrics(SM_CXSMICON), sy = ::GetSystemMetrics(SM_CYSMICON);
        // The icon is scaled again only when the window's icon changes, so the copy is reused from
        // paint to paint.
        if (icon != m_iconSource || !m_smallIcon) {
            if (m_smallIcon) ::DestroyIcon(m_smallIcon);
            m_smallIcon = (HICON)::CopyImage(icon, IMAGE_ICON, sx, sy, 0);
            m_iconSource = icon;
        }
        // The icon sits right of the left border, 5 pixels from the top.
        if (m_smallIcon) ::DrawIconEx(dc, m_left, 5, m_smallIcon, sx, sy, 0, nullptr, DI_NORMAL);
    }
    // Title: Chinese titles need a font that can show them.
    if (m_title.empty()) {
        // The title is read from the window only while m_title is empty; OnSetText keeps it
        // current after that.
        char buf[260] = {0};
        ::GetWindowTextA(m_hWndFrame, buf, sizeof(buf));
        m_title = buf;
    }
    // An empty title falls back to a fixed name.
    const std::string title = m_title.empty() ? std::string("Velmora") : m_title;
    if (m_titleFont.IsNull()) m_titleFont.Attach(CreateArialGbkFont(14, FW_BOLD));
    HGDIOBJ oldFont = ::SelectObject(dc, m_titleFont);
    ::SetTextColor(dc, m_active ? m_textActive : m_textInactive);
    ::SetBkMode(dc, TRANSPARENT);
    // The title ends where the caption image's tail begins, counted from the right edge.
    RECT tr = {m_textShift, m_textShiftVert, W - (m_imgCaption.GetWidth() - m_captionTail), C};
    ::DrawTextA(dc, title.c_str(), (int)title.size(), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
    ::BitBlt(wdc, 0, 0, W, C, dc, 0, 0, SRCCOPY);
}

// Returning TRUE lets activation go ahead without the default non-client paint.
BOOL CNcDraw::OnNcActivate(BOOL active) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return TRUE;
    }
    // Default handling would paint the system caption over ours. Showing a frame activates it
    // just before its first WM_NCPAINT, which paints the active look anyway.
    m_active = active != FALSE;
    // Before the first WM_NCPAINT there is nothing on screen to refresh.
    if (m_ncPainted) Repaint();
    return TRUE;
}

LRESULT CNcDraw::OnSetText(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return 0;
    }
    // Store the text without letting the system draw its caption over ours: for that moment the
    // window has no caption style (hiding it instead would unmap it under Wine).
    LONG_PTR style = ::GetWindowLongPtrA(m_hWndFrame, GWL_STYLE);
    // Only a window that has the caption style has it stripped and put back.
    bool caption = (style & WS_CAPTION) != 0;
    if (caption) ::SetWindowLongPtrA(m_hWndFrame, GWL_STYLE, style & ~(LONG_PTR)WS_CAPTION);
    // DefWindowProc stores the text while no caption style is set.
    LRESULT r = ::DefWindowProcA(m_hWndFrame, msg, wParam, lParam);
    if (caption) ::SetWindowLongPtrA(m_hWndFrame, GWL_STYLE, style);
    // m_title follows the new text, so Paint need not query the window; an empty string makes
    // Paint read it again.
    m_title = lParam ? (const char*)lParam : "";
    Repaint();
    return r;
}

void CNcDraw::OnNcMouseMove(UINT hit, CPoint) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return;
    }
    if (!m_tracking) {
        // TME_NONCLIENT asks for WM_NCMOUSELEAVE, which clears m_tracking so the next move arms
        // tracking again.
        TRACKMOUSEEVENT t = {sizeof(t), TME_HOVER | TME_LEAVE | TME_NONCLIENT, m_hWndFrame, HOVER_DEFAULT};
        m_tracking = ::TrackMouseEvent(&t) != FALSE;
    }
    // Only a change of look is worth a repaint of the whole frame.
    bool changed = m_hover != (int)hit || m_pressed != 0;
    m_hover = (int)hit;
    m_pressed = 0;
    if (changed) Repaint();
    // Sizing edges and, when not maximised, the caption go to default handling, so the system sets
    // the cursor and starts moves.
    if (IsSizingHit((int)hit) || ((int)hit == kHitCaption && m_state != kStateMaximized)) SetMsgHandled(FALSE);
}

void CNcDraw::OnNcMouseLeave() {
    // Tracking has ended whether or not a theme is loaded.
    m_tracking = false;
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return;
    }
    bool changed = m_hover != 0 || m_pressed != 0;
    m_hover = m_pressed = 0;
    if (changed) Repaint();
}

void CNcDraw::OpenSystemMenu() {
    POINT pt;
    ::GetCursorPos(&pt);
    HMENU menu = ::GetSystemMenu(m_hWndFrame, FALSE);
    if (!menu) return;
    // TPM_RETURNCMD returns the chosen command rather than posting it; 0 means the menu was
    // dismissed.
    UINT cmd = (UINT)::TrackPopupMenu(menu, TPM_LEFTBUTTON | TPM_RETURNCMD, pt.x, pt.y, 0, m_hWndFrame, nullptr);
    // Posting WM_SYSCOMMAND lets the system carry out the command, as with its own menu.
    if (cmd) ::PostMessageA(m_hWndFrame, WM_SYSCOMMAND, cmd, MAKELPARAM(pt.x, pt.y));
}

void CNcDraw::OnNcLButtonDown(UINT hit, CPoint) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return;
    }
    // The hit code is kept so the button draws pressed and OnNcLButtonUp can match the release to
    // it.
    m_hover = m_pressed = (int)hit;
    // While maximised a caption press stays here, so the system never starts a move of the
    // maximised frame.
    if (IsSizingHit((int)hit) || ((int)hit == kHitCaption && m_state != kStateMaximized)) {
        SetMsgHandled(FALSE);  // the system moves and sizes
        return;
    }
    if ((int)hit == kHitSysMenu) OpenSystemMenu();
    Repaint();
}

void CNcDraw::ClearMenuFlags() {
    for (auto& b : m_menuButtons) b->pressed = b->hover = false;
}

void CNcDraw::OnNcLButtonUp(UINT hit, CPoint) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return;
    }
    int code = (int)hit;
    // Read before the codes are overwritten: a button acts only when the press started on it.
    bool wasPressed = m_pressed == code;
    m_hover = m_pressed = code;
    // A menu button draws pressed first, then Click runs synchronously; its own flags are cleared
    // by Click and the frame codes stay as they are.
    if (code >= kHitMenuButton && (size_t)(code - kHitMenuButton) < m_menuButtons.size()) {
        Repaint();
        m_menuButtons[code - kHitMenuButton]->Click();
        return;
    }
    m_hover = m_pressed = 0;
    if (wasPressed) {
        if (code == kHitClose) {
            ::SendMessageA(m_hWndFrame, WM_CLOSE, 0, 0);
            // WM_CLOSE may have destroyed the window, which then needs no repaint.
            if (!::IsWindow(m_hWndFrame)) return;
        } else if (code == kHitMinimize && m_hadMinimize) {
            // The state stays what the frame comes back to: the task bar restores it without us.
            ::ShowWindow(m_hWndFrame, SW_MINIMIZE);
        } else if (code == kHitMaximize && m_hadMaximize) {
            // Restore and maximise both move the window and repaint it at once.
            if (m_state == kStateMaximized) Restore();
            else MaximizeToWorkArea();
        }
    }
    // No menu button stays drawn hover or pressed once the release is handled.
    ClearMenuFlags();
    Repaint();
}

void CNcDraw::OnNcLButtonDblClk(UINT hit, CPoint) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return;
    }
    // Only a double-click on the caption of a sizable frame toggles maximise.
    if ((int)hit != kHitCaption || !m_hadSizing) return;
    if (m_state == kStateMaximized) Restore();
    else MaximizeToWorkArea();
    m_hover = m_pressed = 0;
    Repaint();
}

void CNcDraw::OnNcRButtonDown(UINT hit, CPoint) {
    if (!m_themeLoaded || (int)hit != kHitCaption) {
        SetMsgHandled(FALSE);
        return;
    }
    // A right press on the caption opens the system menu at the cursor.
    OpenSystemMenu();
}

void CNcDraw::OnActivate(UINT state, BOOL, HWND) {
    // The active flag is kept even without a theme; OnNcActivate is what repaints.
    m_active = state == WA_ACTIVE || state == WA_CLICKACTIVE;
    // Default processing still runs: it gives the window the keyboard focus.
    SetMsgHandled(FALSE);
}

void CNcDraw::OnGetMinMaxInfo(LPMINMAXINFO mmi) {
    if (!m_themeLoaded) {
        SetMsgHandled(FALSE);
        return;
    }
    // The skinned frame cannot be sized below 900 by 680 pixels.
    mmi->ptMinTrackSize.x = 900;
    mmi->ptMinTrackSize.y = 680;
}

void CNcDraw::MaximizeToWorkArea() {
    if (!m_hWndFrame) return;
    // When already maximised the stored rectangle is kept, so Restore still returns to the size
    // before the first maximise.
    MaximizeToWorkArea(m_state != kStateMaximized ? CWindow(m_hWndFrame).GetWindowRect() : m_restoreRect);
}

void CNcDraw::MaximizeToWorkArea(const RECT& restore) {
    if (!m_hWndFrame) return;
    // The restore rectangle and state are set even when the window is not moved.
    m_restoreRect = restore;
    m_state = kStateMaximized;
    RECT work;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // A frame created there already is left alone: moving it would lay it out and paint it again.
    const CRect now = CWindow(m_hWndFrame).GetWindowRect();
    // SPI_GETWORKAREA gives the primary display's work area, in screen coordinates as the window
    // rectangle is.
    if (now == work) return;
    ::MoveWindow(m_hWndFrame, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
    ::UpdateWindow(m_hWndFrame);
}

void CNcDraw::Restore() {
    // Does nothing unless the frame was maximised by this class.
    if (m_state != kStateMaximized) return;
    ::MoveWindow(m_hWndFrame, m_restoreRect.left, m_restoreRect.top, m_restoreRect.Width(), m_restoreRect.Height(), TRUE);
    // The state changes after the move, so any message the move sends still sees the maximised
    // state.
    m_state = kStateNormal;
    ::UpdateWindow(m_hWndFrame);
}

void CNcDraw::UpdateRegion() {
    // Skipped without a theme or once the window is gone.
    if (!m_themeLoaded || !::IsWindow(m_hWndFrame)) return;
    // The region follows the size alone: the WM_SIZE that showing a frame sends at the size it was
    // created at changes nothing, and setting the region again would repaint the whole frame.
    RECT now;
    ::GetWindowRect(m_hWndFrame, &now);
    const SIZE size = {now.right - now.left, now.bottom - now.top};
    // Only a change of window size makes a new region.
    if (m_regionMade && size.cx == m_regionSize.cx && size.cy == m_regionSize.cy) return;
    m_regionMade = true;
    m_regionSize = size;
    // Repaints even when no region is wanted, so a size change also redraws the frame.
    Repaint();
    if (!m_transparency) {
        ::SetWindowRgn(m_hWndFrame, nullptr, TRUE);
        return;
    }
    RECT wr;
    ::GetWindowRect(m_hWndFrame, &wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    // No region is made for an empty window or a theme without a caption.
    if (W <= 0 || H <= 0 || m_caption <= 0) return;
    CDibCanvas cap(W, m_caption);
    // The caption is drawn alone, without buttons, so the region follows the caption image's mask
    // colour.
    DrawCaption(cap.dc(), W);
    ::SelectObject(cap.dc(), ::GetStockObject(NULL_BRUSH));
    // The bitmap is detached from the canvas and deleted here once the region is made.
    HBITMAP bmp = cap.Detach();
    HRGN rgn = BitmapToRegion(bmp, m_transparent);
    ::DeleteObject(bmp);
    if (!rgn) return;
    // Everything below the caption is kept whole and joined to the caption's region.
    HRGN body = ::CreateRectRgn(0, m_caption, W, H);
    ::CombineRgn(rgn, rgn, body, RGN_OR);
    ::DeleteObject(body);
    ::SetWindowRgn(m_hWndFrame, rgn, TRUE);  // the window owns the region from here
}
