// What the Windows benchmarks share: a clock, and a memory DC over a top-down 32-bit bitmap whose
// pixels the loop can write or read.
#pragma once

#include <windows.h>

#include <cstdint>

namespace win_bench {

// Seconds from the performance counter.
inline double Now() {
    static const double perSecond = [] {
        LARGE_INTEGER q;
        ::QueryPerformanceFrequency(&q);
        return double(q.QuadPart);
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return double(t.QuadPart) / perSecond;
}

struct MemoryDC {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    uint32_t* bits = nullptr;  // top-down rows of width pixels
    int width, height;
    MemoryDC(int w, int h) : width(w), height(h) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* p = nullptr;
        dc = ::CreateCompatibleDC(nullptr);
        bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = ::SelectObject(dc, bmp);
    }
    ~MemoryDC() {
        ::SelectObject(dc, old);
        ::DeleteObject(bmp);
        ::DeleteDC(dc);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
};

}  // namespace win_bench
