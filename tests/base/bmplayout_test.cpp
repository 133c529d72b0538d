// Where the skin's BMP pictures keep their rows: the kinds the program reads, and a clear refusal
// (out untouched) for anything cut short, compressed or of another kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/bmplayout.h"

namespace {

// Appends the lowest `bytes` bytes of v, least significant first, which is the byte order of every
// BMP header field; Put(f, 54, 4) appends 36 00 00 00.
void Put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The defaults describe a plain 5x3 24-bit picture whose rows start right after the 54 header
// bytes; each case changes only the fields it tests.
struct Header {
    int32_t width = 5, height = 3;
    uint16_t bits = 24, planes = 1;
    uint32_t infoSize = 40, compression = 0, colours = 0, offset = 54;
};

// A file of the header and `body` bytes after it (rows or anything).
std::string MakeBmp(const Header& h, size_t body) {
    // Always writes a 14-byte file header and a 40-byte info header, whatever infoSize claims, so
    // 54 bytes precede the body, which is filled with 0x5A.
    std::string f = "BM";
    Put(f, uint32_t(54 + body), 4);
    Put(f, 0, 4);
    Put(f, h.offset, 4);
    Put(f, h.infoSize, 4);
    Put(f, uint32_t(h.width), 4);
    Put(f, uint32_t(h.height), 4);
    Put(f, h.planes, 2);
    Put(f, h.bits, 2);
    Put(f, h.compression, 4);
    Put(f, 0, 4);  // image size: may be 0 for uncompressed rows
    Put(f, 2835, 4);
    Put(f, 2835, 4);
    Put(f, h.colours, 4);
    Put(f, 0, 4);
    f.append(body, '\x5a');
    return f;
}

// Stride is a row's bytes rounded up to a multiple of four: 5 pixels at 24 bits are 15 bytes, so
// 16; 7 pixels are 21, so 24; 32-bit rows need no padding. A negative height counts as that many
// rows.
TEST(BmpLayout, RowsOfTheKindsTheSkinUses) {
    struct Case {
        int32_t width, height;
        uint16_t bits;
        uint32_t offset;
        size_t stride;
    } cases[] = {
        {5, 3, 24, 54, 16}, {4, 3, 24, 54, 12}, {1, 1, 24, 54, 4},  {7, -4, 24, 54, 24},
        {3, 2, 32, 54, 12}, {8, -2, 32, 60, 32}, {200, 60, 24, 54, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        Header h;
        h.width = c.width, h.height = c.height, h.bits = c.bits, h.offset = c.offset;
        const size_t rows = size_t(c.height < 0 ? -c.height : c.height);
        // The body fills the gap from byte 54 to the offset and then every row, so the last row
        // ends exactly at the end of the file; for 8x-2 at 32 bits with offset 60, that is 6 +
        // 2*32 = 70 bytes.
        const std::string f = MakeBmp(h, c.offset - 54 + c.stride * rows);
        BmpLayout l;
        ASSERT_TRUE(ReadBmpLayout(f.data(), f.size(), &l));
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.bitCount, c.bits);
        EXPECT_EQ(l.infoOffset, 14u);
        EXPECT_EQ(l.bitsOffset, c.offset);
        EXPECT_EQ(l.stride, c.stride);
        EXPECT_EQ(l.bitsSize, c.stride * rows);
        // One byte of the rows missing is a cut file.
        BmpLayout untouched;
        untouched.width = 77;
        EXPECT_FALSE(ReadBmpLayout(f.data(), f.size() - 1, &untouched));
        EXPECT_EQ(untouched.width, 77);
    }
}

TEST(BmpLayout, RefusesOtherKindsAndDamage) {
    // Despite its name this is a byte count: three rows of 16.
    const size_t rows = 48;  // 5 x 3 x 24: 16 bytes a row
    // Each case gets enough bytes for what its header claims, so only the header's content can
    // refuse it: the larger header gets 84 extra bytes (124 minus the 40 written), and the colour
    // table's 8 bytes reach offset 62.
    struct Case {
        const char* what;
        Header h;
        size_t body;
    } cases[] = {
        {"8-bit with a palette", [] { Header h; h.bits = 8; h.colours = 256; h.offset = 54 + 1024; return h; }(), 1024 + 16},
        {"16-bit", [] { Header h; h.bits = 16; return h; }(), rows},
        {"run-length coded", [] { Header h; h.compression = 1; return h; }(), rows},
        {"bit fields", [] { Header h; h.bits = 32; h.compression = 3; return h; }(), 60},
        {"24-bit with a colour table", [] { Header h; h.colours = 2; h.offset = 62; return h; }(), 8 + rows},
        {"a larger header", [] { Header h; h.infoSize = 124; return h; }(), rows + 84},
        {"an old small header", [] { Header h; h.infoSize = 12; return h; }(), rows},
        {"two planes", [] { Header h; h.planes = 2; return h; }(), rows},
        {"no width", [] { Header h; h.width = 0; return h; }(), rows},
        {"a negative width", [] { Header h; h.width = -5; return h; }(), rows},
        {"no height", [] { Header h; h.height = 0; return h; }(), rows},
        {"an absurd height", [] { Header h; h.height = 1 << 30; return h; }(), rows},
        {"an absurd top-down height", [] { Header h; h.height = -(1 << 30); return h; }(), rows},
        {"rows inside the header", [] { Header h; h.offset = 20; return h; }(), rows},
        {"rows past the end", [] { Header h; h.offset = 54 + 4096; return h; }(), rows},
        {"rows cut short", Header(), rows - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = MakeBmp(c.h, c.body);
        BmpLayout l;
        l.width = 77;
        EXPECT_FALSE(ReadBmpLayout(f.data(), f.size(), &l));
        EXPECT_EQ(l.width, 77) << "out untouched";
    }
    // Not a BMP at all, or cut inside its headers.
    const std::string good = MakeBmp(Header(), rows);
    BmpLayout l;
    ASSERT_TRUE(ReadBmpLayout(good.data(), good.size(), &l));
    std::string wrongMagic = good;
    wrongMagic[0] = 'P';
    EXPECT_FALSE(ReadBmpLayout(wrongMagic.data(), wrongMagic.size(), &l));
    // 0 and 2 bytes end at or just after the magic, 14 ends after the file header, and 53 is one
    // byte short of both headers.
    for (size_t n : {size_t(0), size_t(2), size_t(14), size_t(53)}) EXPECT_FALSE(ReadBmpLayout(good.data(), n, &l)) << n;
    EXPECT_FALSE(ReadBmpLayout(nullptr, good.size(), &l));
    EXPECT_FALSE(ReadBmpLayout(good.data(), good.size(), nullptr));
}

}  // namespace
