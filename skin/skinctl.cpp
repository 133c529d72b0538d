/*
 * Shared helpers for skinned controls: a pattern brush built from the part of the parent's client
 * area a control covers, brush-origin alignment, the menu font, opening web links, a 32-bit
 * top-down DIB canvas with its own memory DC, and alpha-blended drawing of one bitmap part or of
 * nine slices. CDrawnAlphaFix copies a 32-bit DIB's pixels when it is constructed and, in Apply,
 * passes the copy and the current pixels to MarkDrawnPixelsOpaque. Construct it before GDI drawing
 * into that DIB and call Apply after the drawing.
 */
#include "skin/skinctl.h"

#include <cstring>

#include "base/seams.h"
#include "base/text.h"

// Returns null when the control has no parent, has an empty window rectangle, or the canvas cannot
// be made. Otherwise the caller owns the brush. Its pattern starts at the control's top-left
// corner.
HBRUSH CreateParentBackgroundBrush(HWND control) {
    HWND parent = ::GetParent(control);
    if (!parent) return nullptr;
    RECT me;
    ::GetWindowRect(control, &me);
    const int cw = me.right - me.left, ch = me.bottom - me.top;
    if (cw <= 0 || ch <= 0) return nullptr;
    // The parent prints itself into a memory bitmap of the control's size, moved so that the
    // control's place lands on it: no window DC and no bitmap of the whole parent, which cost
    // milliseconds a control under Wine.
    POINT at = {me.left, me.top};
    ::ScreenToClient(parent, &at);
    CDibCanvas piece(cw, ch);
    if (!piece.dc() || !piece.bitmap()) return nullptr;
    ::SetViewportOrgEx(piece.dc(), -at.x, -at.y, nullptr);
    ::SendMessageA(parent, WM_ERASEBKGND, (WPARAM)piece.dc(), 0);
    ::SendMessageA(parent, WM_PRINTCLIENT, (WPARAM)piece.dc(), PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    ::SetViewportOrgEx(piece.dc(), 0, 0, nullptr);
    // The brush keeps its own copy of the pixels: the bitmap goes once it is made.
    HBITMAP bits = piece.Detach();
    HBRUSH brush = ::CreatePatternBrush(bits);
    ::DeleteObject(bits);
    return brush;
}

// A pattern brush from CreateParentBackgroundBrush lines up with the control only when the brush
// origin matches the viewport origin, for example when a parent has moved the viewport to print
// this control.
void AlignBrushToClient(HDC dc) {
    POINT org = {0, 0};
    ::GetViewportOrgEx(dc, &org);
    ::SetBrushOrgEx(dc, org.x, org.y, nullptr);
}

bool GetMenuLogFont(LOGFONTA* lf) {
    NONCLIENTMETRICSA ncm;
    std::memset(&ncm, 0, sizeof(ncm));
    ncm.cbSize = sizeof(ncm);
    if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) return false;
    *lf = ncm.lfMenuFont;
    // ANSI and OEM charsets become DEFAULT_CHARSET, so font mapping may pick a face able to show
    // text outside those two sets.
    if (lf->lfCharSet == ANSI_CHARSET || lf->lfCharSet == OEM_CHARSET) lf->lfCharSet = DEFAULT_CHARSET;
    return true;
}

bool OpenWebLink(const char* url) { return IsWebAddress(url) && OpenWebPage(url); }

CDrawnAlphaFix::CDrawnAlphaFix(HBITMAP dib) {
    DIBSECTION ds;
    // Only a 32-bit DIB section with mapped bits is tracked. In every other case m_bits is not set
    // here, and Apply checks m_bits before doing anything.
    if (!dib || ::GetObjectA(dib, sizeof(ds), &ds) != sizeof(ds) || ds.dsBm.bmBitsPixel != 32 || !ds.dsBm.bmBits)
        return;
    ::GdiFlush();
    m_bits = static_cast<uint32_t*>(ds.dsBm.bmBits);
    // A top-down DIB reports a negative height, so the absolute value is the row count. For
    // example, width 100 and height -50 give 5000 pixels. 32-bit rows carry no padding, so width
    // times rows covers all the bits.
    size_t n = (size_t)ds.dsBm.bmWidth * (size_t)(ds.dsBm.bmHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight);
    m_before.assign(m_bits, m_bits + n);
}

void CDrawnAlphaFix::Apply() {
    if (!m_bits) return;
    ::GdiFlush();
    MarkDrawnPixelsOpaque(m_before.data(), m_bits, m_before.size());
}

bool BlendBitmapPart(HDC dc, const RECT& target, HBITMAP bitmap, const RECT& source, BYTE alpha) {
    int tw = target.right - target.left, th = target.bottom - target.top;
    int sw = source.right - source.left, sh = source.bottom - source.top;
    // An empty target or source, a null DC or bitmap, or a zero alpha draws nothing and returns
    // false.
    if (!dc || !bitmap || tw <= 0 || th <= 0 || sw <= 0 || sh <= 0 || alpha == 0) return false;
    HDC src = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(src, bitmap);
    // AC_SRC_ALPHA uses the bitmap's own per-pixel alpha, which GDI expects premultiplied, and
    // scales it by the constant alpha.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    BOOL ok = ::AlphaBlend(dc, target.left, target.top, tw, th, src, source.left, source.top, sw, sh, bf);
    ::SelectObject(src, old);
    ::DeleteDC(src);
    return ok != FALSE;
}

void BlendNinePart(HDC dc, const RECT& t, HBITMAP bitmap, const RECT& s, int l, int tp, int r, int b, BYTE alpha) {
    // Corner sizes never exceed half of either rectangle.
    auto fit = [](int v, int a, int c) { return v < 0 ? 0 : v > a / 2 ? a / 2 : v > c / 2 ? c / 2 : v; };
    int tw = t.right - t.left, th = t.bottom - t.top, sw = s.right - s.left, sh = s.bottom - s.top;
    // Target and source use the same corner sizes, so corners are copied one to one and only the
    // edge and centre slices stretch.
    l = fit(l, tw, sw), r = fit(r, tw, sw), tp = fit(tp, th, sh), b = fit(b, th, sh);
    const int tx[4] = {t.left, t.left + l, t.right - r, t.right};
    const int ty[4] = {t.top, t.top + tp, t.bottom - b, t.bottom};
    const int sx[4] = {s.left, s.left + l, s.right - r, s.right};
    const int sy[4] = {s.top, s.top + tp, s.bottom - b, s.bottom};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            RECT dst = {tx[col], ty[row], tx[col + 1], ty[row + 1]};
            RECT src = {sx[col], sy[row], sx[col + 1], sy[row + 1]};
            // A slice of zero width or height, such as the centre when two corners take all the
            // room, makes BlendBitmapPart return false without drawing.
            BlendBitmapPart(dc, dst, bitmap, src, alpha);
        }
}

// Sizes below 1 become 1, so CreateDIBSection always gets a valid size.
CDibCanvas::CDibCanvas(int w, int h) : width(w > 0 ? w : 1), height(h > 0 ? h : 1) {
    BITMAPINFO bi = TopDownDib32Info(width, height);
    void* p = nullptr;
    m_bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    m_bits = static_cast<uint32_t*>(p);
    m_dc = ::CreateCompatibleDC(nullptr);
    if (m_dc && m_bmp) m_old = ::SelectObject(m_dc, m_bmp);
}

CDibCanvas::~CDibCanvas() {
    if (m_dc && m_old) ::SelectObject(m_dc, m_old);
    if (m_bmp) ::DeleteObject(m_bmp);
    if (m_dc) ::DeleteDC(m_dc);
}

// The bitmap is taken out of the DC and handed to the caller, who then owns it. The destructor
// later deletes only the DC, because m_bmp is null.
HBITMAP CDibCanvas::Detach() {
    if (m_dc && m_old) ::SelectObject(m_dc, m_old);
    m_old = nullptr;
    HBITMAP b = m_bmp;
    m_bmp = nullptr;
    m_bits = nullptr;
    return b;
}
