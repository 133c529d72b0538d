// The GDI canvas on a 32-bit DIB: what it draws lands where the recording canvas says.
#include "charts/gdicanvas.h"
#include "charts/dib.h"
#include "base/gdicache.h"
#include "analysis/stprofile.h"
#include "charts/chartdraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace charts;

namespace {

using chart_test::Dib;

const Color kRed = MakeColor(255, 0, 0), kGreen = MakeColor(0, 255, 0), kBack = MakeColor(0, 0, 0x84);

}  // namespace

TEST(GdiCanvas, FillsFramesAndLinesAtTheirPixels) {
    Dib dib(200, 100);
    GdiCanvas c(dib.dc());
    c.FillRect(Rect(0, 0, 200, 100), kBack);
    c.FrameRect(Rect(10, 10, 50, 40), kRed);
    c.Line(60, 20, 120, 20, kGreen, 1, kPenSolid);
    EXPECT_EQ(dib.At(10, 10), kRed);
    EXPECT_EQ(dib.At(49, 39), kRed);
    EXPECT_EQ(dib.At(30, 25), kBack);  // a frame leaves its inside alone
    EXPECT_EQ(dib.At(60, 20), kGreen);
    EXPECT_EQ(dib.At(120, 20), kBack);  // the end point is left out
}

TEST(GdiCanvas, ClipKeepsDrawingInsideAndXorTwiceRestores) {
    Dib dib(200, 100);
    GdiCanvas c(dib.dc());
    c.FillRect(Rect(0, 0, 200, 100), kBack);
    {
        ClipScope clip(c, Rect(20, 20, 80, 80));
        c.FillRect(Rect(0, 0, 200, 100), kRed);
        c.Text(10, 30, "上证指数 1A0001", kGreen, Font(14), kAlignLeft);
    }
    EXPECT_EQ(dib.At(20, 20), kRed);
    EXPECT_EQ(dib.At(19, 50), kBack);
    EXPECT_EQ(dib.At(80, 50), kBack);
    // The clip is gone after the scope.
    c.FillRect(Rect(150, 0, 160, 10), kGreen);
    EXPECT_EQ(dib.At(155, 5), kGreen);

    std::vector<uint32_t> before = dib.Snapshot();
    c.XorLine(0, 50, 199, 50);
    EXPECT_NE(dib.Snapshot(), before);
    c.XorLine(0, 50, 199, 50);
    EXPECT_EQ(dib.Snapshot(), before);
}

TEST(GdiCanvas, ChineseTextDrawsInk) {
    Dib dib(200, 40);
    GdiCanvas c(dib.dc());
    c.FillRect(Rect(0, 0, 200, 40), kBack);
    c.Text(4, 4, "上证指数", kGreen, Font(16), kAlignLeft);
    int lit = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) lit += dib.At(x, y) != kBack;
    EXPECT_GT(lit, 60);
    EXPECT_GT(c.TextWidth("上证指数", Font(16)), c.TextWidth("1A00", Font(16)));
}

TEST(GdiCanvas, DottedLinesAlternatePixelsAndXorUsesItsColour) {
    Dib dib(40, 10);
    GdiCanvas c(dib.dc());
    c.FillRect(Rect(0, 0, 40, 10), kBack);
    c.Line(0, 2, 20, 2, kRed, 1, kPenDot);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(dib.At(x, 2), x % 2 == 0 ? kRed : kBack) << x;
    // XOR with the background's own colour clears to black, and again restores.
    c.XorLine(0, 5, 10, 5, kBack);
    EXPECT_EQ(dib.At(3, 5), MakeColor(0, 0, 0));
    c.XorLine(0, 5, 10, 5, kBack);
    EXPECT_EQ(dib.At(3, 5), kBack);
}

// A shape batch and a one-pixel polyline leave the pixels the single calls leave: thin, flat and
// one-pixel rectangles, lines in all four directions, lines of no length, runs that touch or
// overlap in a column, level, upright and 45-degree runs of a polyline and turns between them, a
// walk of one column a point as a chart zoomed out draws (both ways), under each case of clips.
TEST(GdiCanvas, BatchesAndPolylinesDrawWhatTheSingleCallsDraw) {
    ShapeBatch s;
    s.color = kRed;
    s.fills = {Rect(2, 2, 3, 3), Rect(5, 2, 6, 30), Rect(8, 4, 30, 5), Rect(10, 10, 12, 12), Rect(14, 10, 19, 40),
               Rect(40, 40, 40, 50), Rect(-5, 60, 8, 70), Rect(32, 2, 33, 20)};
    s.frames = {Rect(20, 10, 21, 11), Rect(22, 10, 23, 20), Rect(24, 10, 34, 11), Rect(36, 10, 38, 20),
                Rect(40, 10, 45, 13), Rect(50, 10, 61, 40), Rect(32, 15, 33, 25), Rect(70, 70, 75, 70),
                Rect(62, 10, 64, 11), Rect(62, 12, 64, 30), Rect(65, 12, 76, 14)};
    s.lines = {Point(80, 10), Point(80, 40), Point(82, 40), Point(82, 10), Point(84, 20), Point(100, 20),
               Point(100, 22), Point(84, 22), Point(86, 30), Point(96, 45), Point(90, 50), Point(90, 50),
               Point(32, 24), Point(32, 30), Point(32, 30), Point(32, 36), Point(32, 38), Point(32, 33),
               Point(0, 95), Point(150, 95)};
    std::vector<Point> line = {Point(10, 80), Point(11, 80), Point(12, 80), Point(12, 80), Point(13, 82),
                               Point(14, 82), Point(15, 82), Point(15, 85), Point(15, 88), Point(16, 70),
                               Point(17, 70), Point(16, 70), Point(20, 90), Point(20, 86), Point(20, 84),
                               Point(21, 85), Point(23, 87), Point(24, 86), Point(26, 84), Point(27, 85),
                               Point(30, 87), Point(31, 88), Point(31, 88), Point(32, 89)};
    // Steps of -9 to 9 pixels, one column each, rightwards and then back leftwards.
    const int steps[] = {0, 1, -1, 2, -2, 3, -3, 4, -5, 6, -7, 8, -9, 9, 5, -4, 7, -6, 0, -8, 1, 2, -1};
    Point at(40, 55);
    line.push_back(at);
    for (int dy : steps) line.push_back(at = Point(at.x + 1, at.y + dy));
    for (int dy : steps) line.push_back(at = Point(at.x - 1, at.y - dy + 1));

    struct Case {
        const char* name;
        std::vector<Rect> clips;  // pushed in turn before drawing
        bool popBeforeLine;       // the innermost clip is popped between the shapes and the line
        int minRed;               // the shapes' pixels at least left inside the clips
    };
    const Case cases[] = {
        {"no clip", {}, false, 300},
        {"one clip", {Rect(1, 1, 110, 96)}, false, 300},
        {"nested clips", {Rect(1, 1, 110, 96), Rect(12, 6, 62, 90)}, false, 100},
        {"a clip popped before the line", {Rect(1, 1, 110, 96), Rect(12, 6, 62, 90)}, true, 100},
        {"a clip cutting the walk", {Rect(45, 50, 58, 62)}, false, 0},
    };
    for (const Case& k : cases) {
        auto draw = [&](bool batched) {
            auto dib = std::make_unique<Dib>(120, 100);
            Dib* const out = dib.get();
            // The single calls through GDI alone: on a bitmap that is not a DIB section the canvas
            // writes no pixel itself. Its picture is then copied into the DIB to be read.
            HDC screen = ::GetDC(nullptr);
            HDC gdi = batched ? nullptr : ::CreateCompatibleDC(screen);
            HBITMAP ddb = batched ? nullptr : ::CreateCompatibleBitmap(screen, 120, 100);
            ::ReleaseDC(nullptr, screen);
            HGDIOBJ old = batched ? nullptr : ::SelectObject(gdi, ddb);
            struct Done {
                std::function<void()> f;
                ~Done() { f(); }
            } done{[&] {
                if (batched) return;
                ::BitBlt(out->dc(), 0, 0, 120, 100, gdi, 0, 0, SRCCOPY);
                ::SelectObject(gdi, old);
                ::DeleteObject(ddb);
                ::DeleteDC(gdi);
            }};
            GdiCanvas c(batched ? dib->dc() : gdi);
            c.FillRect(Rect(0, 0, 120, 100), kBack);
            for (const Rect& r : k.clips) c.PushClip(r);
            if (batched) {
                c.DrawShapes(s);
            } else {
                for (const Rect& r : s.fills) c.FillRect(r, kRed);
                for (const Rect& r : s.frames) c.FrameRect(r, kRed);
                for (size_t i = 0; i + 1 < s.lines.size(); i += 2)
                    c.Line(s.lines[i].x, s.lines[i].y, s.lines[i + 1].x, s.lines[i + 1].y, kRed);
            }
            size_t pushed = k.clips.size();
            if (k.popBeforeLine && pushed > 0) {
                c.PopClip();
                --pushed;
            }
            if (batched) {
                c.Polyline(line, kGreen);
            } else {
                for (size_t i = 0; i + 1 < line.size(); ++i)
                    c.Line(line[i].x, line[i].y, line[i + 1].x, line[i + 1].y, kGreen);
            }
            for (; pushed > 0; --pushed) c.PopClip();
            return dib;
        };
        auto batched = draw(true), single = draw(false);
        int red = 0, green = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 120; ++x) {
                EXPECT_EQ(batched->At(x, y), single->At(x, y)) << k.name << " at " << x << "," << y;
                red += single->At(x, y) == kRed;
                green += single->At(x, y) == kGreen;
            }
        }
        EXPECT_GE(red, k.minRed) << k.name;
        EXPECT_GT(green, 20) << k.name;
    }
}

// Polylines and shape batches on a DIB section are written into its bits: every slope and
// direction, cut by a clip, in a top-down and a bottom-up picture, must give GDI's own pixels.
TEST(GdiCanvas, LinesWrittenIntoTheBitsMatchGdiAtEverySlope) {
    for (const bool bottomUp : {false, true}) {
        const int w = 64, h = 64;
        auto make = [&](uint32_t** bits) {
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
            bi.bmiHeader.biWidth = w;
            bi.bmiHeader.biHeight = bottomUp ? h : -h;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            HDC dc = ::CreateCompatibleDC(nullptr);
            HBITMAP bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(bits), nullptr, 0);
            ::SelectObject(dc, bmp);
            return std::make_pair(dc, bmp);
        };
        uint32_t *ours = nullptr, *theirs = nullptr;
        auto a = make(&ours), b = make(&theirs);
        HPEN pen = ::CreatePen(PS_SOLID, 1, kRed);
        HBRUSH back = ::CreateSolidBrush(kBack);
        const RECT all = {0, 0, w, h};
        for (int clipped = 0; clipped < 2; ++clipped) {
            for (int dy = -24; dy <= 24; ++dy) {
                for (int dx = -24; dx <= 24; ++dx) {
                    const Point from(32, 30), to(32 + dx, 30 + dy), after(32 + dx + 3, 30 + dy - 7);
                    const Rect cut = clipped ? Rect(20, 25, 45, 40) : Rect(0, 0, w, h);
                    ::FillRect(b.first, &all, back);
                    {
                        const int saved = ::SaveDC(b.first);
                        ::IntersectClipRect(b.first, cut.left, cut.top, cut.right, cut.bottom);
                        HGDIOBJ old = ::SelectObject(b.first, pen);
                        const POINT pts[3] = {{from.x, from.y}, {to.x, to.y}, {after.x, after.y}};
                        ::Polyline(b.first, pts, 3);
                        ::MoveToEx(b.first, to.x, to.y, nullptr);
                        ::LineTo(b.first, from.x - 9, from.y + 5);
                        ::SelectObject(b.first, old);
                        ::RestoreDC(b.first, saved);
                    }
                    {
                        GdiCanvas c(a.first);
                        c.FillRect(Rect(0, 0, w, h), kBack);
                        ClipScope clip(c, cut);
                        c.Polyline({from, to, after}, kRed);
                        ShapeBatch s;
                        s.color = kRed;
                        s.lines = {to, Point(from.x - 9, from.y + 5)};
                        c.DrawShapes(s);
                    }
                    ::GdiFlush();
                    ASSERT_EQ(0, std::memcmp(ours, theirs, size_t(w) * h * 4))
                        << "dx " << dx << " dy " << dy << (clipped ? " clipped" : "") << (bottomUp ? " bottom-up" : "");
                }
            }
        }
        ::DeleteObject(pen);
        ::DeleteObject(back);
        for (auto* p : {&a, &b}) {
            ::DeleteDC(p->first);
            ::DeleteObject(p->second);
        }
    }
}

// Single lines and frames go into the bits too: a one-pixel solid line at any slope, a level or
// upright line of the alternate dotted pen (the grid), in either direction, odd and even lengths,
// and a frame of any shape, cut by a clip on either side, must leave GDI's own pixels.
TEST(GdiCanvas, SingleLinesWrittenIntoTheBitsMatchGdi) {
    const int w = 48, h = 48;
    Dib ours(w, h), theirs(w, h);
    LOGBRUSH lb = {BS_SOLID, kRed, 0};
    HPEN dots = ::ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
    HPEN solid = ::CreatePen(PS_SOLID, 1, kRed);
    HBRUSH back = ::CreateSolidBrush(kBack);
    const RECT all = {0, 0, w, h};
    const Rect clips[] = {Rect(0, 0, w, h), Rect(13, 11, 30, 34), Rect(14, 12, 31, 35), Rect(0, 0, 5, 5)};
    struct Case { int x1, y1, x2, y2; } cases[] = {
        {4, 20, 40, 20}, {4, 20, 41, 20}, {40, 21, 4, 21}, {41, 22, 4, 22}, {-7, 23, 60, 23}, {60, 24, -7, 24},
        {20, 3, 20, 44}, {21, 3, 21, 45}, {22, 44, 22, 3}, {23, 45, 23, 3}, {24, -9, 24, 60}, {25, 60, 25, -9},
        {10, 10, 10, 10}, {12, 30, 13, 30}, {5, 5, 40, 17}, {40, 40, 9, 2}, {30, 5, 20, 44}, {-5, 50, 50, -3},
    };
    for (const Rect& cut : clips) {
        for (const Case& k : cases) {
            for (const PenStyle style : {kPenDot, kPenSolid}) {
                if (style == kPenDot && k.x1 != k.x2 && k.y1 != k.y2) continue;  // DrawDotLine draws those dot by dot
                ::FillRect(theirs.dc(), &all, back);
                const int saved = ::SaveDC(theirs.dc());
                ::IntersectClipRect(theirs.dc(), cut.left, cut.top, cut.right, cut.bottom);
                HGDIOBJ old = ::SelectObject(theirs.dc(), style == kPenDot ? dots : solid);
                ::MoveToEx(theirs.dc(), k.x1, k.y1, nullptr);
                ::LineTo(theirs.dc(), k.x2, k.y2);
                ::SelectObject(theirs.dc(), old);
                ::RestoreDC(theirs.dc(), saved);
                {
                    GdiCanvas c(ours.dc());
                    c.FillRect(Rect(0, 0, w, h), kBack);
                    ClipScope clip(c, cut);
                    c.Line(k.x1, k.y1, k.x2, k.y2, kRed, 1, style);
                }
                ASSERT_EQ(ours.Snapshot(), theirs.Snapshot())
                    << (style == kPenDot ? "dotted " : "solid ") << k.x1 << "," << k.y1 << " to " << k.x2 << ","
                    << k.y2 << " in " << cut.left << "," << cut.top << "," << cut.right << "," << cut.bottom;
            }
        }
    }
    // Frames too: thin, flat, one pixel, and cut.
    HBRUSH red = ::CreateSolidBrush(kRed);
    const Rect frames[] = {Rect(5, 5, 30, 20), Rect(5, 5, 6, 30), Rect(5, 5, 7, 30), Rect(5, 5, 30, 7),
                           Rect(10, 10, 11, 11), Rect(-5, -5, 60, 60), Rect(12, 12, 32, 36), Rect(20, 20, 20, 30)};
    for (const Rect& cut : clips) {
        for (const Rect& f : frames) {
            ::FillRect(theirs.dc(), &all, back);
            const int saved = ::SaveDC(theirs.dc());
            ::IntersectClipRect(theirs.dc(), cut.left, cut.top, cut.right, cut.bottom);
            const RECT rc = {f.left, f.top, f.right, f.bottom};
            ::FrameRect(theirs.dc(), &rc, red);
            ::RestoreDC(theirs.dc(), saved);
            {
                GdiCanvas c(ours.dc());
                c.FillRect(Rect(0, 0, w, h), kBack);
                ClipScope clip(c, cut);
                c.FrameRect(f, kRed);
            }
            ASSERT_EQ(ours.Snapshot(), theirs.Snapshot()) << "frame " << f.left << "," << f.top << "," << f.right << ","
                                                          << f.bottom << " in " << cut.left << "," << cut.top << ","
                                                          << cut.right << "," << cut.bottom;
        }
    }
    ::DeleteObject(red);
    ::DeleteObject(dots);
    ::DeleteObject(solid);
    ::DeleteObject(back);
}

// A text drawn again on a plain background is copied from where it was first drawn: the same
// pixels as GDI's own text, at every position, over a line, cut by a clip, and in another colour.
TEST(GdiCanvas, RepeatedTextsGiveGdisPixels) {
    const int w = 240, h = 60;
    Dib ours(w, h), theirs(w, h);
    const Rect clip(0, 0, 200, 50);
    struct Item {
        int x, y;
        const char* text;
        Color c;
    } items[] = {{3, 2, "07", kGreen},  {40, 2, "07", kGreen},  {77, 3, "07", kGreen},   {120, 20, "12", kRed},
                 {150, 20, "07", kRed}, {5, 20, "07", kGreen},  {190, 2, "07", kGreen},  {60, 35, "上证", kGreen},
                 {100, 35, "上证", kGreen}, {30, 26, "07", kGreen}, {-3, 40, "07", kGreen}};
    {
        GdiCanvas c(ours.dc());
        c.FillRect(Rect(0, 0, w, h), kBack);
        c.Line(0, 30, w, 30, kRed);  // under the text at (30, 26)
        ClipScope scope(c, clip);
        for (const Item& i : items) c.Text(i.x, i.y, i.text, i.c, Font(12), kAlignLeft);
    }
    {
        GdiCanvas c(theirs.dc());
        c.FillRect(Rect(0, 0, w, h), kBack);
        c.Line(0, 30, w, 30, kRed);
    }
    HDC dc = theirs.dc();
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    ::SetBkMode(dc, TRANSPARENT);
    CGdiCache* cache = GetGdiCache();
    ASSERT_TRUE(cache);
    ::SelectObject(dc, cache->GetFont(12, Font().face, false));
    for (const Item& i : items) {
        ::SetTextColor(dc, i.c);
        ::TextOutA(dc, i.x, i.y, i.text, int(std::strlen(i.text)));
    }
    ::RestoreDC(dc, saved);
    int lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(ours.At(x, y), theirs.At(x, y)) << x << "," << y;
            lit += ours.At(x, y) != kBack;
        }
    EXPECT_GT(lit, 300);
}

// Texts placed right of their point, or centred on their line, and texts cut by a clip (a scale
// label in its cell), are copied too once drawn: each must give GDI's own pixels whether it is
// drawn the first time or again, cut or whole, in a bold face or a Chinese one.
TEST(GdiCanvas, PlacedAndCutTextsGiveGdisPixels) {
    const int w = 260, h = 120;
    struct Item {
        int x, y;
        const char* text;
        Color c;
        int align;
        Rect cut;
        bool bold;
    };
    const Rect all(0, 0, w, h);
    const Item items[] = {
        {60, 4, "-0.03", kGreen, kAlignRight | kAlignTop, Rect(0, 0, 60, 16), false},   // cut at its right end
        {60, 24, "-0.03", kGreen, kAlignRight | kAlignTop, all, false},                  // the same, whole
        {150, 4, "-0.03", kGreen, kAlignRight | kAlignTop, Rect(130, 6, 150, 14), false}, // cut on all sides
        {150, 24, "7.05", kRed, kAlignRight | kAlignVCenter, all, false},
        {200, 24, "7.05", kRed, kAlignLeft | kAlignVCenter, all, false},
        {250, 44, "7.05", kRed, kAlignRight | kAlignBottom, Rect(220, 30, 250, 44), false},
        {10, 60, "4.80万", kGreen, kAlignLeft, Rect(0, 0, 30, h), false},  // cut before it is whole
        {70, 60, "4.80万", kGreen, kAlignLeft, all, false},
        {130, 60, "上证指数", kRed, kAlignRight, all, true},
        {240, 60, "上证指数", kRed, kAlignRight, Rect(0, 0, 230, 70), true},
        {-4, 90, "879", kGreen, kAlignLeft, all, false},  // past the picture's edge
        {100, 90, "879", kGreen, kAlignLeft, all, false},
        // Centred, of odd and even advances, whole and cut.
        {170, 90, "879", kGreen, kAlignCenter, all, false},
        {200, 90, "7.05", kRed, kAlignCenter, all, false},
        {230, 90, "-0.03", kGreen, kAlignCenter | kAlignBottom, Rect(215, 70, 250, 82), false},
        {40, 104, "上证指数", kRed, kAlignCenter, all, true},
        {110, 104, "板", kGreen, kAlignCenter, all, false},
        {150, 104, "笔", kGreen, kAlignCenter, Rect(140, 104, 150, 120), false},
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass finds every text drawn before
        Dib ours(w, h), theirs(w, h);
        {
            GdiCanvas c(ours.dc());
            c.FillRect(all, kBack);
            for (const Item& i : items) {
                ClipScope clip(c, i.cut);
                c.Text(i.x, i.y, i.text, i.c, Font(i.align == kAlignLeft ? 14 : 12, i.bold), i.align);
            }
        }
        HDC dc = theirs.dc();
        const RECT r = {0, 0, w, h};
        HBRUSH back = ::CreateSolidBrush(kBack);
        ::FillRect(dc, &r, back);
        ::DeleteObject(back);
        ::SetBkMode(dc, TRANSPARENT);
        CGdiCache* cache = GetGdiCache();
        ASSERT_TRUE(cache);
        for (const Item& i : items) {
            const int saved = ::SaveDC(dc);
            ::IntersectClipRect(dc, i.cut.left, i.cut.top, i.cut.right, i.cut.bottom);
            ::SelectObject(dc, cache->GetFont(i.align == kAlignLeft ? 14 : 12, Font().face, i.bold));
            TEXTMETRICA tm = {};
            ::GetTextMetricsA(dc, &tm);
            const int top = (i.align & kAlignBottom) ? i.y - tm.tmHeight : (i.align & kAlignVCenter) ? i.y - tm.tmHeight / 2 : i.y;
            ::SetTextColor(dc, i.c);
            ::SetTextAlign(dc, ((i.align & kAlignRight) ? TA_RIGHT : (i.align & kAlignCenter) ? TA_CENTER : TA_LEFT) | TA_TOP);
            ::TextOutA(dc, i.x, top, i.text, int(std::strlen(i.text)));
            ::RestoreDC(dc, saved);
        }
        int lit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(ours.At(x, y), theirs.At(x, y)) << x << "," << y << " pass " << pass;
                lit += ours.At(x, y) != kBack;
            }
        EXPECT_GT(lit, 400);
    }
}

// Clips nested, with texts stamped and texts and fills GDI must draw (a text over a band of
// another colour is not stamped) in between: every pixel as GDI draws under the same clips. A
// text met the first time is drawn by GDI too, and stamped from the second: both paints match.
TEST(GdiCanvas, NestedClipsHoldForStampsAndGdiAlike) {
    const int w = 200, h = 100;
    const Rect outer(10, 10, 150, 90), inner(40, 20, 120, 70);
    struct Step {
        enum { kPush, kPop, kFill, kText } what;
        Rect r;
        Color c;
        int x, y;
        const char* text;
    };
    const Step steps[] = {
        {Step::kPush, outer, 0, 0, 0, nullptr},
        {Step::kText, Rect(), kGreen, 30, 4, "-12.34"},        // stamped, cut at the outer top
        {Step::kPush, inner, 0, 0, 0, nullptr},
        {Step::kFill, Rect(0, 30, w, 36), kRed, 0, 0, nullptr},  // GDI, under both clips
        {Step::kText, Rect(), kGreen, 36, 26, "4.80万"},       // over the band: GDI, under both
        {Step::kText, Rect(), kRed, 110, 50, "879"},           // stamped, cut at the inner right
        {Step::kPop, Rect(), 0, 0, 0, nullptr},
        {Step::kFill, Rect(0, 80, w, 84), kGreen, 0, 0, nullptr},  // GDI, the outer clip only
        {Step::kText, Rect(), kRed, 120, 74, "7.05"},
        {Step::kPop, Rect(), 0, 0, 0, nullptr},
        {Step::kFill, Rect(0, 95, w, 97), kRed, 0, 0, nullptr},  // no clip left
    };
    Dib ours(w, h), theirs(w, h), again(w, h);
    for (Dib* dib : {&ours, &again}) {
        GdiCanvas c(dib->dc());
        c.FillRect(Rect(0, 0, w, h), kBack);
        for (const Step& s : steps) {
            if (s.what == Step::kPush) c.PushClip(s.r);
            if (s.what == Step::kPop) c.PopClip();
            if (s.what == Step::kFill) c.FillRect(s.r, s.c);
            if (s.what == Step::kText) c.Text(s.x, s.y, s.text, s.c, Font(12), kAlignLeft);
        }
    }
    HDC dc = theirs.dc();
    const RECT all = {0, 0, w, h};
    HBRUSH back = ::CreateSolidBrush(kBack);
    ::FillRect(dc, &all, back);
    ::DeleteObject(back);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    CGdiCache* cache = GetGdiCache();
    ASSERT_TRUE(cache);
    ::SelectObject(dc, cache->GetFont(12, Font().face, false));
    std::vector<int> saved;
    for (const Step& s : steps) {
        if (s.what == Step::kPush) {
            saved.push_back(::SaveDC(dc));
            ::IntersectClipRect(dc, s.r.left, s.r.top, s.r.right, s.r.bottom);
        }
        if (s.what == Step::kPop) {
            ::RestoreDC(dc, saved.back());
            saved.pop_back();
        }
        if (s.what == Step::kFill) {
            HBRUSH b = ::CreateSolidBrush(s.c);
            const RECT r = {s.r.left, s.r.top, s.r.right, s.r.bottom};
            ::FillRect(dc, &r, b);
            ::DeleteObject(b);
        }
        if (s.what == Step::kText) {
            ::SetTextColor(dc, s.c);
            ::TextOutA(dc, s.x, s.y, s.text, int(std::strlen(s.text)));
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(ours.At(x, y), theirs.At(x, y)) << x << "," << y;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(again.At(x, y), theirs.At(x, y)) << x << "," << y << ", painted again";
    EXPECT_EQ(ours.At(5, 33), kBack) << "the band stops at the inner clip";
    EXPECT_EQ(ours.At(100, 33), kRed);
    EXPECT_EQ(ours.At(5, 82), kBack);
    EXPECT_EQ(ours.At(15, 82), kGreen);
    EXPECT_EQ(ours.At(5, 96), kRed);
}

// A cached drawing shown for one stock, then another, then the other again over a cleared
// background: the picture put back is the last one drawn (its bitmap taken over, not made anew).
TEST(GdiCanvas, CachedDrawingPutsBackTheLastPictureDrawn) {
    const int w = 120, h = 40;
    const Rect area(10, 5, 110, 35);
    Dib dib(w, h);
    CachedDrawing cache;
    auto paint = [&](const char* text, bool* drew) {
        GdiCanvas c(dib.dc());
        c.FillRect(Rect(0, 0, w, h), kBack);
        *drew = cache.Paint(c, area, [&](Canvas& into) {
            into.FrameRect(area, kRed);
            into.Text(area.left + 4, area.top + 4, text, kGreen, Font(14), kAlignLeft);
        });
    };
    bool drew = false;
    paint("600898", &drew);
    EXPECT_TRUE(drew);
    paint("-12.34", &drew);
    EXPECT_TRUE(drew);
    const std::vector<uint32_t> second = dib.Snapshot();
    paint("-12.34", &drew);
    EXPECT_FALSE(drew);  // put back
    EXPECT_EQ(dib.Snapshot(), second);
    // A picture of another size is not written over.
    GdiCanvas c(dib.dc());
    std::unique_ptr<Picture> small = c.SavePicture(Rect(0, 0, 10, 10));
    ASSERT_TRUE(small);
    EXPECT_FALSE(c.SavePictureOver(*small, Rect(0, 0, 11, 10)));
    EXPECT_TRUE(c.SavePictureOver(*small, Rect(5, 5, 15, 15)));
}

// The profile's colours as GDI draws them: one whose byte above the blue is damaged would be taken
// for a palette index and come out black, the rising bars' red on a black ground too.
TEST(GdiCanvas, AProfileColourWithADamagedHighByteDrawsAsItsOwnColour) {
    CColorClassContainer& schemes = GetProfile().GetColorClasses();
    const CColorClassContainer kept = schemes;
    CColorClass damaged;
    damaged.m_aColorRef.SetSize(kColorRise + 1);
    for (COLORREF stored : {0x010000FFu, 0xFF0000FFu}) {
        damaged.m_aColorRef[kColorRise] = stored;
        schemes.RemoveAll();
        schemes.Add(damaged);
        schemes.SetCurrent(0);
        Dib dib(20, 10);
        GdiCanvas c(dib.dc());
        c.FillRect(Rect(0, 0, 20, 10), kBack);
        const ChartPalette palette = ChartPalette::FromProfile();
        c.FillRect(Rect(0, 0, 10, 10), palette[kColorRise]);
        c.Line(10, 5, 20, 5, palette[kColorRise], 1, kPenSolid);
        EXPECT_EQ(dib.At(5, 5), kRed) << std::hex << stored;
        EXPECT_EQ(dib.At(15, 5), kRed) << std::hex << stored;
    }
    schemes = kept;
}
