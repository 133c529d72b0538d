// Where the pixels of the skin's BMP pictures lie: uncompressed 24- and 32-bit pictures with the
// plain 40-byte header and no colour table. Anything else is refused, and the caller takes the
// system's loader.
#pragma once

#include <cstddef>
#include <cstdint>

struct BmpLayout {
    int width = 0;
    int height = 0;        // as the header gives it: negative for a picture stored top row first
    int bitCount = 0;      // 24 or 32
    size_t infoOffset = 0; // the 40-byte BITMAPINFOHEADER
    size_t bitsOffset = 0;
    size_t stride = 0;     // bytes a row, a multiple of four
    size_t bitsSize = 0;   // stride times the rows
};

// False (out untouched) for data that is not such a BMP or is cut short.
bool ReadBmpLayout(const void* data, size_t size, BmpLayout* out);
