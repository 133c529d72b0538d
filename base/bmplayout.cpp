/*
 * Checks a BMP held in memory and reports where its pixel rows lie, reading the 14-byte file
 * header and the 40-byte info header as little-endian fields. It refuses anything other than one
 * plane, 24 or 32 bits, no compression and no colour table, and it bounds both sides. It then
 * checks that every row fits between the pixel offset and the end of the data before writing out.
 */
#include "base/bmplayout.h"


namespace {

uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool ReadBmpLayout(const void* data, size_t size, BmpLayout* out) {
    const size_t kFileHeader = 14, kInfoHeader = 40;
    if (!data || !out || size < kFileHeader + kInfoHeader) return false;
    const unsigned char* b = static_cast<const unsigned char*>(data);
    if (b[0] != 'B' || b[1] != 'M') return false;
    const unsigned char* info = b + kFileHeader;
    const uint32_t bitsOffset = Le32(b + 10);
    const int32_t width = int32_t(Le32(info + 4)), height = int32_t(Le32(info + 8));
    const uint16_t planes = Le16(info + 12), bitCount = Le16(info + 14);
    const uint32_t compression = Le32(info + 16), coloursUsed = Le32(info + 32);
    if (Le32(info) != kInfoHeader || planes != 1 || (bitCount != 24 && bitCount != 32) || compression != 0 ||
        coloursUsed != 0)
        return false;
    // Bounded so that the row arithmetic below cannot overflow, and no larger than a skin needs.
    const int32_t kMaxSide = 16384;
    if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide) return false;
    // A negative height marks a picture stored top row first, so the row count is its magnitude.
    const size_t rows = size_t(height < 0 ? -int64_t(height) : int64_t(height));
    // Each row is rounded up to whole four-byte words: width 3 at 24 bits gives (72 + 31) / 32 * 4
    // = 12 bytes.
    const size_t stride = (size_t(width) * bitCount + 31) / 32 * 4;
    // Subtracting only after bitsOffset <= size is known keeps the comparison from wrapping.
    if (bitsOffset < kFileHeader + kInfoHeader || bitsOffset > size || stride * rows > size - bitsOffset) return false;
    out->width = width;
    out->height = height;
    out->bitCount = bitCount;
    out->infoOffset = kFileHeader;
    out->bitsOffset = bitsOffset;
    out->stride = stride;
    out->bitsSize = stride * rows;
    return true;
}
