/*
 * Hands out GDI fonts and pens, creating each only once per distinct set of arguments and keeping
 * it in a map under one lock, so repeated drawing calls share handles. The cache owns every handle
 * it returns; DeleteAll, which the destructor also runs, deletes them all, and earlier handles are
 * then gone. GetGdiCache creates one process-wide cache on first use under its own lock, and
 * FreeGdiCache destroys it.
 */
#include "base/gdicache.h"

#include <cstdio>
#include <memory>
#include <new>

#include "base/thread.h"

CGdiCache::~CGdiCache() { DeleteAll(); }

HFONT CGdiCache::GetFont(int height, const char* faceName, bool bold) {
    if (!faceName) faceName = "";
    char key[LF_FACESIZE + 32];
    // The key combines face, height and weight as text: face "X", height -12 and bold give
    // "X_-12_1".
    snprintf(key, sizeof(key), "%s_%d_%d", faceName, height, bold ? 1 : 0);
    SingleLock lock(&m_lock);
    auto it = m_fonts.find(key);
    if (it != m_fonts.end()) return it->second;
    HFONT font = ::CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, faceName);
    // A failed creation is not stored, so the caller gets null and the next call tries again.
    if (font) m_fonts.emplace(key, font);
    return font;
}

HPEN CGdiCache::GetPen(int style, int width, COLORREF color) {
    // Style and width each keep their low 16 bits in the upper half of the key, and the color
    // fills the lower 32 bits. For example, style 0, width 1 and color 0xFF give the key
    // 0x1000000FF.
    uint64_t high = (uint64_t)(int64_t)((int64_t)(int16_t)style * 65536 + (int16_t)width);
    uint64_t key = (high << 32) + (uint64_t)(uint32_t)color;
    SingleLock lock(&m_lock);
    auto it = m_pens.find(key);
    if (it != m_pens.end()) return it->second;
    HPEN pen = ::CreatePen(style, width, color);
    if (pen) m_pens.emplace(key, pen);
    return pen;
}

void CGdiCache::DeleteAll() {
    SingleLock lock(&m_lock);
    for (auto& f : m_fonts) ::DeleteObject(f.second);
    for (auto& p : m_pens) ::DeleteObject(p.second);
    m_fonts.clear();
    m_pens.clear();
}

size_t CGdiCache::GetFontCount() {
    SingleLock lock(&m_lock);
    return m_fonts.size();
}

size_t CGdiCache::GetPenCount() {
    SingleLock lock(&m_lock);
    return m_pens.size();
}

namespace {
CriticalSection g_cacheLock;
std::unique_ptr<CGdiCache> g_cache;
}  // namespace

CGdiCache* GetGdiCache() {
    SingleLock lock(&g_cacheLock);
    // If the allocation fails, g_cache stays empty, this returns null, and a later call tries
    // again.
    if (!g_cache) g_cache.reset(new (std::nothrow) CGdiCache());
    return g_cache.get();
}

void FreeGdiCache() {
    SingleLock lock(&g_cacheLock);
    g_cache.reset();
}
