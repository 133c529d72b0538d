/*
 * Loads skin pictures from files into GDI bitmaps and draws them. BMP files go through the
 * program's own reader, with the system loader as fallback; JPG files go through an OLE picture;
 * PNG names go to LoadPngResource. SharedSkinPicture caches loaded pictures by full path with weak
 * references, so windows showing the same file share one bitmap for as long as any of them holds
 * it. CSkinBitmap draws its bitmap, or a part of it, by plain copy, stretch, alpha blend,
 * colour-keyed transparency, or a stretch that keeps its corners and edges. Free helpers build a
 * window region from the non-key pixels and convert colours between RGB and packed HSL bytes.
 */
#include "skin/skinbitmap.h"

#include <objbase.h>
#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/bmplayout.h"
#include "base/fsutil.h"
#include "base/thread.h"
#include "base/win32util.h"

// The last four characters are compared upper-cased: "a.bmp" gives 0 and "b.Jpg" gives 1. "c.jpeg"
// ends in "JPEG" and gives 2, as do null names and names shorter than four characters.
int GetImageType(const char* file) {
    size_t n = file ? strlen(file) : 0;
    if (n < 4) return 2;
    char ext[5];
    for (int i = 0; i < 4; ++i) ext[i] = (char)toupper((unsigned char)file[n - 4 + i]);
    ext[4] = '\0';
    if (strcmp(ext, ".BMP") == 0) return 0;
    if (strcmp(ext, ".JPG") == 0) return 1;
    return 2;
}

HBITMAP CreateBitmapFromPicture(IPicture* picture, COLORREF background) {
    if (!picture) return nullptr;
    OLE_XSIZE_HIMETRIC hmw = 0;
    OLE_YSIZE_HIMETRIC hmh = 0;
    picture->get_Width(&hmw);
    picture->get_Height(&hmh);
    HWND desk = ::GetDesktopWindow();
    HDC screen = ::GetDC(desk);
    if (!screen) return nullptr;
    // Picture sizes are in HIMETRIC (hundredths of a millimetre, 2540 to the inch): 2540 units at
    // 96 dots per inch give 96 pixels.
    int w = ::MulDiv(hmw, ::GetDeviceCaps(screen, LOGPIXELSX), 2540);
    int h = ::MulDiv(hmh, ::GetDeviceCaps(screen, LOGPIXELSY), 2540);
    HBITMAP bmp = nullptr;
    HDC mem = ::CreateCompatibleDC(screen);
    if (mem && w > 0 && h > 0) bmp = ::CreateCompatibleBitmap(screen, w, h);
    if (bmp) {
        HGDIOBJ old = ::SelectObject(mem, bmp);
        // A background of (COLORREF)-1 skips the fill, so the picture is rendered over whatever
        // the new bitmap holds.
        if (background != (COLORREF)-1) {
            HBRUSH brush = ::CreateSolidBrush(background);
            RECT r = {0, 0, w, h};
            ::FillRect(mem, &r, brush);
            ::DeleteObject(brush);
        }
        // The picture's origin is its bottom (a negative height), as Render expects.
        if (FAILED(picture->Render(mem, 0, 0, w, h, 0, hmh, hmw, -hmh, nullptr))) {
            ::SelectObject(mem, old);
            ::DeleteObject(bmp);
            bmp = nullptr;
        } else {
            ::SelectObject(mem, old);
        }
    }
    // Whether rendering succeeded or not, the memory DC and the screen DC are given back; on
    // failure the bitmap is already deleted and null is returned.
    if (mem) ::DeleteDC(mem);
    ::ReleaseDC(desk, screen);
    return bmp;
}

// Returns null for any file it does not take, so the caller can fall back to the system loader.
// The file is read whole, up to 64 MiB.
HBITMAP LoadBmpFile(const char* path) {
    std::string bytes;
    BmpLayout layout;
    // Rows stored top row first are left to the system, which does not keep them as they are.
    if (!path || !velmora::ReadWholeFile(path, bytes, 64 << 20) || !ReadBmpLayout(bytes.data(), bytes.size(), &layout) ||
        layout.height < 0)
        return nullptr;
    // Only the info header is copied into the zeroed BITMAPINFO; the pixels are copied separately,
    // row by row.
    BITMAPINFO info = {};
    std::memcpy(&info.bmiHeader, bytes.data() + layout.infoOffset, sizeof(BITMAPINFOHEADER));
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A section with no pixel memory is of no use here, so it is deleted rather than returned.
    if (bmp && !bits) {
        ::DeleteObject(bmp);
        return nullptr;
    }
    if (!bmp) return nullptr;
    // The pixels of each row; the padding after them stays zero, as the system leaves it.
    const size_t rowBytes = size_t(layout.width) * size_t(layout.bitCount / 8);
    // Steps one stride at a time through the pixel data, copying only the pixel bytes of each row.
    // For example, 24-bit rows 10 pixels wide copy 30 bytes of each row.
    for (size_t at = 0; at < layout.bitsSize; at += layout.stride)
        std::memcpy(static_cast<char*>(bits) + at, bytes.data() + layout.bitsOffset + at, rowBytes);
    return bmp;
}

// Dispatches on the extension found by GetImageType. The background colour matters only to the JPG
// path.
HBITMAP LoadSkinImage(const char* path, COLORREF background) {
    if (!path || !*path) return nullptr;
    switch (GetImageType(path)) {
    case 0:
        // The frame's pictures are read by the program; the system's loader took a millisecond
        // or two a picture under Wine and still takes the kinds the program does not read.
        if (HBITMAP bmp = LoadBmpFile(path)) return bmp;
        return (HBITMAP)::LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    case 1: {
        // The first call, given a length of -1, returns the wide length including the terminator,
        // and the buffer is sized from it.
        int n = ::MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
        if (n <= 0) return nullptr;
        std::vector<WCHAR> wide(n);
        ::MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
        IPicture* picture = nullptr;
        if (FAILED(::OleLoadPicturePath(wide.data(), nullptr, 0, background, IID_IPicture, (void**)&picture)) ||
            !picture)
            return nullptr;
        // The bitmap is drawn from the picture into a bitmap of its own, so the picture can be
        // released straight after.
        HBITMAP bmp = CreateBitmapFromPicture(picture, background);
        picture->Release();
        return bmp;
    }
    default: {
        // Bars and buttons name PNG pictures; without this they would load nothing and vanish.
        size_t n = strlen(path);
        if (n >= 4 && lstrcmpiA(path + n - 4, ".png") == 0) return LoadPngResource(path, nullptr);
        return nullptr;
    }
    }
}

// Draws a part of bitmap onto dc, leaving through every pixel of the transparent colour. A colour
// copy of the part and a monochrome mask of it are built, then the target is cleared and filled
// through the mask.
void DrawTransparent(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY,
                     COLORREF transparent, HPALETTE palette) {
    if (!dc || !bitmap || width <= 0 || height <= 0) return;
    HDC src = ::CreateCompatibleDC(dc);
    HDC copy = ::CreateCompatibleDC(dc);
    HDC mask = ::CreateCompatibleDC(dc);
    HBITMAP colour = ::CreateCompatibleBitmap(dc, width, height);
    HBITMAP mono = ::CreateBitmap(width, height, 1, 1, nullptr);
    HPALETTE oldPalDc = nullptr, oldPalCopy = nullptr;
    // The palette is selected only on palette devices, and it is put back at the end.
    if (palette && (::GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        oldPalDc = ::SelectPalette(dc, palette, FALSE);
        ::RealizePalette(dc);
        oldPalCopy = ::SelectPalette(copy, palette, FALSE);
    }
    // If any DC or bitmap could not be made, nothing is drawn, but whatever was made is still
    // freed below.
    if (src && copy && mask && colour && mono) {
        HGDIOBJ oldSrc = ::SelectObject(src, bitmap);
        HGDIOBJ oldCopy = ::SelectObject(copy, colour);
        HGDIOBJ oldMask = ::SelectObject(mask, mono);
        ::BitBlt(copy, 0, 0, width, height, src, srcX, srcY, SRCCOPY);
        // Mask: white where the part has the transparent colour.
        COLORREF oldBk = ::SetBkColor(copy, transparent);
        ::BitBlt(mask, 0, 0, width, height, copy, 0, 0, SRCCOPY);
        // Black out the transparent pixels of the copy.
        ::SetBkColor(copy, RGB(0, 0, 0));
        // When the monochrome mask is copied into a colour DC, its 1 bits take the background
        // colour (black) and its 0 bits take the text colour (white). SRCAND therefore keeps only
        // the opaque pixels of the copy.
        COLORREF oldText = ::SetTextColor(copy, RGB(255, 255, 255));
        ::BitBlt(copy, 0, 0, width, height, mask, 0, 0, SRCAND);
        ::SetBkColor(copy, oldBk);
        ::SetTextColor(copy, oldText);
        // Punch the opaque shape into the target, then fill it with the picture.
        COLORREF dcBk = ::SetBkColor(dc, RGB(255, 255, 255));
        // With white background and black text, the transparent mask bits become white and keep
        // the target, while the opaque bits become black and clear it. OR-ing in the copy then
        // fills only the cleared pixels.
        COLORREF dcText = ::SetTextColor(dc, RGB(0, 0, 0));
        ::BitBlt(dc, x, y, width, height, mask, 0, 0, SRCAND);
        ::BitBlt(dc, x, y, width, height, copy, 0, 0, SRCPAINT);
        ::SetBkColor(dc, dcBk);
        ::SetTextColor(dc, dcText);
        ::SelectObject(src, oldSrc);
        ::SelectObject(copy, oldCopy);
        ::SelectObject(mask, oldMask);
    }
    if (oldPalCopy) ::SelectPalette(copy, oldPalCopy, FALSE);
    if (oldPalDc) ::SelectPalette(dc, oldPalDc, FALSE);
    if (src) ::DeleteDC(src);
    if (copy) ::DeleteDC(copy);
    if (mask) ::DeleteDC(mask);
    if (colour) ::DeleteObject(colour);
    if (mono) ::DeleteObject(mono);
}

// Returns a region made of the pixels not of the transparent colour, one rectangle per run of such
// pixels in a row. Returns an empty region for an empty bitmap and null on failure.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF transparent) {
    if (!bitmap) return nullptr;
    BITMAP bm = {};
    if (!::GetObjectA(bitmap, sizeof(bm), &bm)) return nullptr;
    int w = bm.bmWidth, h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    if (w <= 0 || h <= 0) return ::CreateRectRgn(0, 0, 0, 0);
    // Every depth is read as 32-bit rows, top row first; 16-bit pictures compare at 5-6-5 precision.
    BITMAPINFO bi = TopDownDib32Info(w, h);
    std::vector<DWORD> px((size_t)w * h);
    HDC ic = ::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    if (!ic) return nullptr;
    int got = ::GetDIBits(ic, bitmap, 0, h, px.data(), &bi, DIB_RGB_COLORS);
    ::DeleteDC(ic);
    if (got != h) return nullptr;
    // Built as 0x00RRGGBB, the order in which a 32-bit DIB pixel reads as a DWORD; the alpha byte
    // falls outside the mask. For example, RGB(255,0,255) gives 0xFF00FF, which the 16-bit mask
    // turns into 0xF800F8.
    DWORD key = (GetRValue(transparent) << 16) | (GetGValue(transparent) << 8) | GetBValue(transparent);
    DWORD cmpMask = bm.bmBitsPixel == 16 ? 0xF8FCF8 : 0xFFFFFF;
    key &= cmpMask;

    std::vector<RECT> rects;
    rects.reserve(h);
    // Each row alternates between skipping key pixels and collecting others. A row of key, key,
    // other, other, other, key, other gives the rectangles [2,5) and [6,7).
    for (int y = 0; y < h; ++y) {
        const DWORD* row = &px[(size_t)y * w];
        int x = 0;
        while (x < w) {
            while (x < w && (row[x] & cmpMask) == key) ++x;
            int start = x;
            while (x < w && (row[x] & cmpMask) != key) ++x;
            if (x > start) rects.push_back(RECT{start, y, x, y + 1});
        }
    }
    HRGN result = ::CreateRectRgn(0, 0, 0, 0);
    // Regions are built in batches: some systems refuse a region of very many rectangles at once.
    const size_t kBatch = 2000;
    for (size_t i = 0; i < rects.size(); i += kBatch) {
        size_t n = std::min(kBatch, rects.size() - i);
        std::vector<BYTE> data(sizeof(RGNDATAHEADER) + n * sizeof(RECT));
        RGNDATA* rd = (RGNDATA*)data.data();
        rd->rdh.dwSize = sizeof(RGNDATAHEADER);
        rd->rdh.iType = RDH_RECTANGLES;
        rd->rdh.nCount = (DWORD)n;
        rd->rdh.nRgnSize = (DWORD)(n * sizeof(RECT));
        // The bound starts inverted, as {w,h,0,0}, so that the first rectangle sets it and later
        // ones only widen it.
        RECT bound = {w, h, 0, 0};
        for (size_t k = 0; k < n; ++k) {
            const RECT& r = rects[i + k];
            bound.left = std::min(bound.left, r.left);
            bound.top = std::min(bound.top, r.top);
            bound.right = std::max(bound.right, r.right);
            bound.bottom = std::max(bound.bottom, r.bottom);
        }
        rd->rdh.rcBound = bound;
        memcpy(rd->Buffer, &rects[i], n * sizeof(RECT));
        HRGN part = ::ExtCreateRegion(nullptr, (DWORD)data.size(), rd);
        // If any batch fails, the partly built region is deleted, so the result is either whole or
        // null.
        if (!part) {
            ::DeleteObject(result);
            return nullptr;
        }
        ::CombineRgn(result, result, part, RGN_OR);
        ::DeleteObject(part);
    }
    return result;
}

// Packs hue, lightness and saturation, each scaled to 0..255, into the low, middle and high bytes.
// Pure red gives hue 360, so H is 255, L is 127 and S is 255. A grey carries only its lightness.
DWORD RgbToHsl(COLORREF color) {
    int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    int mx = std::max(r, std::max(g, b));
    int mn = std::min(r, std::min(g, b));
    if (mx == mn) return (DWORD)((int)((mx + mn) / 510.0 * 255.0)) << 8;
    double l = (mx + mn) / 510.0;
    double s = l <= 0.5 ? (double)(mx - mn) / (mx + mn) : (double)(mx - mn) / (510 - mx - mn);
    double d = mx - mn;
    double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
    double hue;
    if (b == mx) hue = (4 + gc - rc) * 60;
    else if (g == mx) hue = (2 + rc - bc) * 60;
    else hue = (6 + bc - gc) * 60;
    if (hue > 360) hue -= 360;
    DWORD H = (DWORD)(int)(hue * 255 / 360) & 0xFF;
    DWORD L = (DWORD)(int)(l * 255) & 0xFF;
    DWORD S = (DWORD)(int)(s * 255) & 0xFF;
    return H | (L << 8) | (S << 16);
}

// Gives one channel of an HSL colour for a hue in degrees, wrapped once into 0..360 and clamped to
// 0..255.
BYTE HueToRgb(double p, double q, double hue) {
    if (hue > 360) hue -= 360;
    else if (hue < 0) hue += 360;
    double v;
    if (hue < 60) v = p + (q - p) * hue / 60;
    else if (hue < 180) v = q;
    else if (hue < 240) v = p + (q - p) * (240 - hue) / 60;
    else v = p;
    int c = (int)(v * 255);
    return (BYTE)std::max(0, std::min(255, c));
}

// Unpacks the bytes laid out by RgbToHsl. The red and blue channels read the hue 120 degrees to
// either side of green. Zero saturation returns the lightness as a grey.
COLORREF HslToRgb(DWORD hsl) {
    BYTE hb = hsl & 0xFF, lb = (hsl >> 8) & 0xFF, sb = (hsl >> 16) & 0xFF;
    double s = sb / 255.0;
    if (sb == 0) return RGB(lb, lb, lb);
    double l = lb / 255.0;
    double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    double p = 2 * l - q;
    double hue = hb * 360.0 / 255.0;
    return RGB(HueToRgb(p, q, hue + 120), HueToRgb(p, q, hue), HueToRgb(p, q, hue - 120));
}

// ---- CSkinBitmap ---------------------------------------------------------------------------

SharedBitmap MakeSharedBitmap(HBITMAP owned) {
    // A null handle gives an empty pointer; any other handle is deleted with DeleteObject when the
    // last holder lets go.
    if (!owned) return nullptr;
    return SharedBitmap(owned, [](HBITMAP b) { ::DeleteObject(b); });
}

SharedBitmap SharedSkinPicture(const char* file) {
    if (!file || !*file) return nullptr;
    // Weak entries: a picture lives while a window shows it, and a skin changed in between
    // (another folder, so another path) never gets the old one.
    static CriticalSection lock;
    // Expired entries stay in the map; a later call finds the weak pointer empty and loads the
    // picture again.
    static std::map<std::string, std::weak_ptr<std::remove_pointer<HBITMAP>::type>> pictures;
    const std::string path = GetSkinFilePath(file);
    // The lock is held during the load, so two callers asking for one path at once load it only
    // once.
    SingleLock hold(&lock);
    std::weak_ptr<std::remove_pointer<HBITMAP>::type>& entry = pictures[path];
    if (SharedBitmap held = entry.lock()) return held;
    // A failed load stores an empty entry, so the next call tries the file again.
    SharedBitmap made = MakeSharedBitmap(LoadSkinImage(path.c_str(), RGB(255, 255, 255)));
    entry = made;
    return made;
}

bool CSkinBitmap::Load(const char* path, COLORREF background) {
    // The old bitmap is dropped first, so a failed load leaves the object empty.
    DeleteObject();
    HBITMAP bmp = LoadSkinImage(path, background);
    if (!bmp) return false;
    Attach(bmp);
    return true;
}

// Any 32-bit bitmap is taken as carrying per-pixel alpha; AlphaDraw relies on this.
bool CSkinBitmap::HasAlpha() const {
    BITMAP bm = {};
    return m_hObject && GetBitmap(&bm) && bm.bmBitsPixel == 32;
}

namespace {
// A memory DC with the bitmap selected, for one drawing call.
class CSourceDC {
public:
    CSourceDC(HDC compatible, HBITMAP bmp) : m_dc(::CreateCompatibleDC(compatible)), m_old(nullptr) {
        if (m_dc) m_old = ::SelectObject(m_dc, bmp);
    }
    ~CSourceDC() {
        if (m_dc) {
            if (m_old) ::SelectObject(m_dc, m_old);
            ::DeleteDC(m_dc);
        }
    }
    // Ok only when the bitmap was selected, since SelectObject returns null on failure.
    bool Ok() const { return m_dc && m_old; }
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};
}  // namespace

// With no source rectangle, the whole picture is copied at x, y without stretching.
bool CSkinBitmap::DrawPart(HDC dc, int x, int y, const RECT* src) const {
    if (!m_hObject) return false;
    CRect part = src ? CRect(*src) : GetRect();
    CSourceDC mem(dc, m_hObject);
    if (!mem.Ok()) return false;
    ::BitBlt(dc, x, y, part.Width(), part.Height(), mem, part.left, part.top, SRCCOPY);
    return true;
}

bool CSkinBitmap::Draw(HDC dc, int x, int y, const RECT* src, COLORREF transparent, bool useTransparent) const {
    if (useTransparent) {
        CRect part = src ? CRect(*src) : GetRect();
        DrawTransparent(dc, x, y, part.Width(), part.Height(), m_hObject, part.left, part.top, transparent);
    } else {
        DrawPart(dc, x, y, src);
    }
    return true;
}

// Copies from the picture's top-left corner at the size of rect. Nothing is stretched, so a rect
// larger than the picture reads past its edge.
bool CSkinBitmap::Blit(HDC dc, const RECT& rect) const {
    if (!m_hObject) return false;
    CSourceDC mem(dc, m_hObject);
    if (!mem.Ok()) return false;
    ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, mem, 0, 0, SRCCOPY);
    return true;
}

bool CSkinBitmap::StretchDraw(HDC dc, const RECT& target, const RECT* src) const {
    if (!m_hObject) return false;
    CRect part = src ? CRect(*src) : GetRect();
    CSourceDC mem(dc, m_hObject);
    if (!mem.Ok()) return false;
    // COLORONCOLOR drops the rows and columns that are squeezed out instead of blending them; the
    // DC's old mode is restored afterwards.
    int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, mem, part.left,
                 part.top, part.Width(), part.Height(), SRCCOPY);
    ::SetStretchBltMode(dc, oldMode);
    return true;
}

bool CSkinBitmap::AlphaDraw(HDC dc, const RECT& target, const RECT* src, BYTE alpha) const {
    if (!m_hObject) return false;
    CRect part = src ? CRect(*src) : GetRect();
    CSourceDC mem(dc, m_hObject);
    if (!mem.Ok()) return false;
    // alpha is a constant opacity applied on top of the per-pixel alpha, which is used only for
    // 32-bit sources.
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, alpha, (BYTE)(HasAlpha() ? AC_SRC_ALPHA : 0)};
    return ::AlphaBlend(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, mem,
                        part.left, part.top, part.Width(), part.Height(), bf) != FALSE;
}

bool CSkinBitmap::CreateStretched(CEnBitmap& target, const RECT& rect, int capX, int capY) const {
    if (!m_hObject) return false;
    const int W = GetWidth(), H = GetHeight();
    const int TW = rect.right - rect.left, TH = rect.bottom - rect.top;
    if (W <= 0 || H <= 0 || TW <= 0 || TH <= 0) return false;
    // A cap beyond the picture would read outside it.
    int X = std::max(0, std::min(capX, W - 1));
    int Y = std::max(0, std::min(capY, H - 1));
    if (capX <= 0) X = 0;
    if (capY <= 0) Y = 0;

    CBitmap made;
    made.CreateDIB32(TW, TH);
    if (made.IsNull()) return false;
    HDC screen = ::GetDC(nullptr);
    {
        CSourceDC src(screen, m_hObject);
        CSourceDC dst(screen, made);
        if (!src.Ok() || !dst.Ok()) {
            ::ReleaseDC(nullptr, screen);
            return false;
        }
        ::SetStretchBltMode(dst, COLORONCOLOR);
        // Pieces of no width or height are skipped (a target smaller than the picture).
        auto copy = [&](int dx, int dy, int w, int h, int sx, int sy) {
            if (w > 0 && h > 0) ::BitBlt(dst, dx, dy, w, h, src, sx, sy, SRCCOPY);
        };
        auto stretch = [&](int dx, int dy, int w, int h, int sx, int sy, int sw, int sh) {
            if (w > 0 && h > 0 && sw > 0 && sh > 0) ::StretchBlt(dst, dx, dy, w, h, src, sx, sy, sw, sh, SRCCOPY);
        };
        if (X == 0 && Y == 0) {
            stretch(0, 0, TW, TH, 0, 0, W, H);
        } else if (Y == 0) {
            copy(0, 0, X, TH, 0, 0);
            stretch(X, 0, TW - W, TH, X, 0, 1, H);
            copy(TW - (W - X), 0, W - X, TH, X, 0);
        } else if (X == 0) {
            copy(0, 0, std::min(TW, W), Y, 0, 0);  // the picture has only W columns
            stretch(0, Y, W, TH - H, 0, Y, W, 1);
            copy(0, TH - (H - Y), W, H - Y, 0, Y);
        } else {
            copy(0, 0, X, Y, 0, 0);
            copy(TW - (W - X), 0, W - X, Y, X, 0);
            copy(0, TH - (H - Y), X, H - Y, 0, Y);
            copy(TW - (W - X), TH - (H - Y), W - X, H - Y, X, Y);
            stretch(X, 0, TW - W, Y, X, 0, 1, Y);                          // top edge
            stretch(X, TH - (H - Y), TW - W, H - Y, X, Y, 1, H - Y);       // bottom edge
            stretch(0, Y, X, TH - H, 0, Y, X, 1);                          // left edge
            stretch(TW - (W - X), Y, W - X, TH - H, X, Y, W - X, 1);       // right edge
            stretch(X, Y, TW - W, TH - H, X, Y, 1, 1);                     // centre
        }
    }
    ::ReleaseDC(nullptr, screen);
    target.Attach(made.Detach());
    return true;
}

// A stretched bitmap is built at each call and copied to rect's position.
bool CSkinBitmap::DrawStretched(HDC dc, const RECT& rect, int capX, int capY) const {
    CEnBitmap tmp;
    if (!CreateStretched(tmp, rect, capX, capY)) return false;
    CSourceDC mem(dc, tmp);
    if (!mem.Ok()) return false;
    ::BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, mem, 0, 0, SRCCOPY);
    return true;
}
