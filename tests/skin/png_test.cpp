// The skin's PNG pictures decoded by the program's own decoder give the very bitmap GDI+ gives:
// the same size, row order, depth and premultiplied bits; its BMP pictures read by the program give
// the DIB section the system's loader makes.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/pngdecode.h"
#include "base/win32util.h"
#include "skin/skinbitmap.h"
#include "skin/skinmanager.h"

namespace {

// Holds what GetObjectA reports for a bitmap handle, plus whether that report is usable by the
// comparisons below.
struct Dib {
    DIBSECTION ds = {};
    bool ok = false;
};

Dib Describe(HBITMAP b) {
    Dib d;
    // ok needs three things: a non-null handle, GetObjectA filling a whole DIBSECTION (which it
    // does only for DIB sections, not device-dependent bitmaps), and a non-null bits pointer that
    // the byte comparisons read.
    d.ok = b && ::GetObjectA(b, sizeof(d.ds), &d.ds) == sizeof(d.ds) && d.ds.dsBm.bmBits;
    return d;
}

// The skin's pictures of one kind ("*.png"), with their folder.
std::vector<std::string> SkinFiles(const char* pattern) {
    // The folder comes from GetSkinFilePath with an empty name. It is put directly in front of
    // both the search pattern and each found name.
    const std::string folder = GetSkinFilePath("");
    std::vector<std::string> paths;
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((folder + pattern).c_str(), &fd);
    // No match, or no folder, gives an empty list; the callers report it through ASSERT_FALSE with
    // the folder in the message.
    if (h == INVALID_HANDLE_VALUE) return paths;
    // The do-while is needed because FindFirstFileA has already put the first match in fd before
    // the loop starts.
    do paths.push_back(folder + fd.cFileName);
    while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    return paths;
}

TEST(SkinPng, OwnDecoderGivesWhatGdiplusGives) {
    const std::vector<std::string> paths = SkinFiles("*.png");
    ASSERT_FALSE(paths.empty()) << GetSkinFilePath("");
    // Counts alpha values other than 0 and 255. Only those pixels make premultiplying round, so
    // they show whether the byte comparison ever met rounding.
    size_t translucent = 0;  // pixels whose premultiplying rounds
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // The program's own decoder takes every picture of the skin (else GDI+ would be compared
        // with itself).
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PngPixels px;
        ASSERT_TRUE(DecodePng(file.data(), file.size(), &px));
        // Index 3 of each 4-byte BGRA pixel is its alpha. The bool adds 0 or 1.
        for (size_t i = 3; i < px.bgra.size(); i += 4) translucent += px.bgra[i] != 0 && px.bgra[i] != 255;
        HBITMAP mine = LoadPngResource(path.c_str(), nullptr);
        HBITMAP theirs = LoadImageFileWithGdiplus(path.c_str());
        const Dib a = Describe(mine), b = Describe(theirs);
        ASSERT_TRUE(a.ok);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(a.ds.dsBm.bmWidth, b.ds.dsBm.bmWidth);
        EXPECT_EQ(a.ds.dsBm.bmHeight, b.ds.dsBm.bmHeight);
        // The sign of biHeight gives the row order: negative means the top row comes first,
        // positive means the bottom row comes first.
        EXPECT_EQ(a.ds.dsBmih.biHeight, b.ds.dsBmih.biHeight);  // the same row order
        EXPECT_EQ(a.ds.dsBm.bmBitsPixel, b.ds.dsBm.bmBitsPixel);
        // Stride times rows, taken from the own bitmap. For example, 256 pixels at 32 bits gives
        // 1024 bytes per row, and 22 rows gives 22528 bytes.
        const size_t bytes = size_t(a.ds.dsBm.bmWidthBytes) * size_t(a.ds.dsBm.bmHeight);
        // Bytes are compared only when both bitmaps agree on stride and height. Otherwise the
        // checks above already fail, and reading `bytes` from the other bitmap could run past its
        // end.
        if (a.ds.dsBm.bmWidthBytes == b.ds.dsBm.bmWidthBytes && a.ds.dsBm.bmHeight == b.ds.dsBm.bmHeight) {
            const unsigned char* x = static_cast<const unsigned char*>(a.ds.dsBm.bmBits);
            const unsigned char* y = static_cast<const unsigned char*>(b.ds.dsBm.bmBits);
            size_t first = bytes;
            // The loop stops at the first difference. `first` stays equal to `bytes` when every
            // byte matches.
            for (size_t i = 0; i < bytes && first == bytes; ++i)
                if (x[i] != y[i]) first = i;
            // gtest streams the message only on failure, so x[first] is read only when first <
            // bytes. first | 3 is the alpha byte of the same pixel; for example, byte 9 reports
            // the alpha at 11.
            EXPECT_EQ(first, bytes) << "byte " << first << ": " << int(x[first]) << " against " << int(y[first])
                                    << " (alpha " << int(y[first | 3]) << ")";
        }
        ::DeleteObject(mine);
        ::DeleteObject(theirs);
    }
    // Across all pictures, at least one pixel must have been translucent, so the premultiplied
    // comparison is known to have mattered.
    EXPECT_GT(translucent, 0u);
}

// The same header, row order, depth and bits.
void ExpectSameDib(HBITMAP mine, HBITMAP theirs) {
    // Unlike the PNG test, this also compares stride, bit count and compression. A failed ASSERT
    // here ends only this helper, not the calling test.
    const Dib a = Describe(mine), b = Describe(theirs);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.ds.dsBm.bmWidth, b.ds.dsBm.bmWidth);
    EXPECT_EQ(a.ds.dsBm.bmHeight, b.ds.dsBm.bmHeight);
    EXPECT_EQ(a.ds.dsBm.bmWidthBytes, b.ds.dsBm.bmWidthBytes);
    EXPECT_EQ(a.ds.dsBm.bmBitsPixel, b.ds.dsBm.bmBitsPixel);
    EXPECT_EQ(a.ds.dsBmih.biHeight, b.ds.dsBmih.biHeight);
    EXPECT_EQ(a.ds.dsBmih.biBitCount, b.ds.dsBmih.biBitCount);
    EXPECT_EQ(a.ds.dsBmih.biCompression, b.ds.dsBmih.biCompression);
    // Without matching stride and height, memcmp over `bytes` could read past the smaller bitmap.
    if (a.ds.dsBm.bmWidthBytes != b.ds.dsBm.bmWidthBytes || a.ds.dsBm.bmHeight != b.ds.dsBm.bmHeight) return;
    const size_t bytes = size_t(a.ds.dsBm.bmWidthBytes) * size_t(a.ds.dsBm.bmHeight);
    EXPECT_EQ(std::memcmp(a.ds.dsBm.bmBits, b.ds.dsBm.bmBits, bytes), 0);
}

HBITMAP SystemBmp(const std::string& path) {
    // LR_CREATEDIBSECTION makes the system loader return a DIB section, so Describe accepts it and
    // its bits can be compared.
    return (HBITMAP)::LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
}

TEST(SkinBmp, OwnReaderGivesWhatTheSystemGives) {
    const std::vector<std::string> paths = SkinFiles("*.bmp");
    ASSERT_FALSE(paths.empty()) << GetSkinFilePath("");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        HBITMAP mine = LoadBmpFile(path.c_str());
        // Every BMP that ships with the skin must go through the program's own reader, not a
        // fallback.
        ASSERT_NE(mine, nullptr) << "the program reads every picture of the skin";
        HBITMAP theirs = SystemBmp(path);
        ExpectSameDib(mine, theirs);
        ::DeleteObject(mine);
        ::DeleteObject(theirs);
    }
}

// Pictures of other shapes: odd widths (padded rows, the padding in the file not zero) and 32 bits;
// the kinds the program does not read (top row first, palettes, colour tables) go to the
// system's loader through LoadSkinImage.
TEST(SkinBmp, RowsPaddingAndOtherKinds) {
    char temp[MAX_PATH];
    ASSERT_GT(::GetTempPathA(sizeof(temp), temp), 0u);
    // The process id in the name keeps test runs that happen at the same time from writing the
    // same temporary file.
    const std::string path = std::string(temp) + "velmora-bmp-" + std::to_string(::GetCurrentProcessId()) + ".bmp";
    // Writes a BMP with a file header, an info header, a colour table of 4 bytes per colour, and
    // then the pixel rows.
    auto write = [&](int w, int h, int bits, int colours) {
        // A negative h asks for rows stored top row first, so the row count is its absolute value.
        const int rows = h < 0 ? -h : h;
        // Rows are padded to a multiple of 4 bytes. For example, w=3 at 24 bits gives (72+31)/32*4
        // = 12 bytes: 9 bytes of pixels and 3 of padding.
        const int stride = (w * bits + 31) / 32 * 4;
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof(ih);
        ih.biWidth = w;
        ih.biHeight = h;
        ih.biPlanes = 1;
        ih.biBitCount = WORD(bits);
        ih.biClrUsed = DWORD(colours);
        // The two-byte BMP signature "BM", stored little-endian.
        fh.bfType = 0x4D42;
        fh.bfOffBits = DWORD(sizeof(fh) + sizeof(ih) + 4 * colours);
        fh.bfSize = DWORD(fh.bfOffBits + stride * rows);
        std::string file(reinterpret_cast<const char*>(&fh), sizeof(fh));
        file.append(reinterpret_cast<const char*>(&ih), sizeof(ih));
        for (int i = 0; i < 4 * colours; ++i) file.push_back(char(i * 37));
        // The row term (i / stride * 13) makes each row different and leaves non-zero bytes in the
        // padding. For example, with stride 12, byte 12 is 12*7+13 = 97.
        for (int i = 0; i < stride * rows; ++i) file.push_back(char((i * 7 + i / stride * 13) & 0xFF));
        // The temporary ofstream is closed at the end of the statement, so the file is complete
        // before the loaders open it.
        std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    };
    struct Case {
        int w, h, bits, colours;
        // Whether LoadBmpFile itself must accept the case. The others must be refused by it and
        // still load through LoadSkinImage.
        bool ownReader;
    } cases[] = {
        {1, 1, 24, 0, true},   {3, 5, 24, 0, true},    {10, 3, 32, 0, true},  {5, 2, 32, 0, true},
        {7, -4, 24, 0, false}, {5, -6, 32, 0, false}, {9, 4, 8, 256, false}, {6, 2, 24, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits << ", " << c.colours << " colours");
        write(c.w, c.h, c.bits, c.colours);
        HBITMAP mine = LoadBmpFile(path.c_str());
        // The own reader must accept exactly the cases marked for it: bottom-up rows at 24 or 32
        // bits with no colours.
        EXPECT_EQ(mine != nullptr, c.ownReader);
        HBITMAP loaded = LoadSkinImage(path.c_str(), RGB(255, 255, 255));
        HBITMAP theirs = SystemBmp(path);
        ASSERT_NE(theirs, nullptr);
        // Whichever path LoadSkinImage takes, the result must match the system loader byte for
        // byte.
        ExpectSameDib(loaded, theirs);
        // mine is null for the cases the own reader refuses, so it is deleted only when it exists.
        if (mine) ::DeleteObject(mine);
        ::DeleteObject(loaded);
        ::DeleteObject(theirs);
    }
    ::DeleteFileA(path.c_str());
}

}  // namespace
