/*
 * Text helpers for narrow strings in GBK. CUnicodeString holds one wide buffer and one narrow
 * result and converts between GBK, UTF-8 and UTF-16. Other helpers search, compare and fold case
 * while stepping over two-byte GBK characters, validate UTF-8 and web addresses, and trim, split
 * and format numbers. Conversion uses the Windows code-page calls on Windows and iconv elsewhere;
 * with iconv, input that cannot be converted is replaced rather than rejected. The ANSI code page
 * always resolves to GBK, so "Ansi" in these names means GBK.
 */
#include "base/text.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#else
#include <iconv.h>
#endif

#include "base/fsutil.h"

namespace {

UINT ResolveCodePage(UINT cp) { return cp == kCodePageAnsi ? kCodePageGbk : cp; }

#ifndef _WIN32
const char* IconvName(UINT cp) {
    switch (ResolveCodePage(cp)) {
    case kCodePageGbk: return "CP936";
    case kCodePageUtf8: return "UTF-8";
    case 1252: return "CP1252";
    default: return nullptr;
    }
}

// Converts with iconv; an invalid or unmappable unit becomes one replacement unit so that a bad
// reply still yields text.
std::string IconvAll(const char* to, const char* from, const char* in, size_t inBytes, size_t unit,
                     const char* replacement, size_t replacementBytes) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return out;
    // Four output bytes per input byte plus some slack; when that is not enough, E2BIG below
    // appends the converted part and the loop refills the buffer.
    std::vector<char> buf(inBytes * 4 + 16);
    char* src = const_cast<char*>(in);
    size_t left = inBytes;
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), dst - buf.data());
        if (r == (size_t)-1) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: replace one unit and go on.
            out.append(replacement, replacementBytes);
            // unit is the width of one input unit (1 for bytes, 2 for UTF-16), so each bad unit
            // costs one replacement; a tail shorter than a unit is skipped whole.
            size_t skip = left < unit ? left : unit;
            src += skip;
            left -= skip;
            // Resets the converter's shift state after the skip, so the next unit starts fresh.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}
#endif

}  // namespace

// Holds a malloc'd wide copy with its length, plus the last narrow conversion. A pointer returned
// by ToMultiByte lasts until the next conversion, Free or destruction.
CUnicodeString::CUnicodeString() : m_pNarrow(nullptr), m_pWide(nullptr), m_nWideLength(0) {}

CUnicodeString::~CUnicodeString() { Free(); }

void CUnicodeString::Free() {
    std::free(m_pNarrow);
    std::free(m_pWide);
    m_pNarrow = nullptr;
    m_pWide = nullptr;
    m_nWideLength = 0;
}

void CUnicodeString::SetWide(const WideChar* text, int length) {
    Free();
    // A negative length is treated as zero, which still gives an empty, zero-terminated buffer.
    if (length < 0) length = 0;
    m_pWide = static_cast<WideChar*>(std::malloc((length + 1) * sizeof(WideChar)));
    if (!m_pWide) return;
    if (length) std::memcpy(m_pWide, text, length * sizeof(WideChar));
    m_pWide[length] = 0;
    m_nWideLength = length;
}

int CUnicodeString::FromMultiByte(const char* text, UINT codePage) {
    Free();
    if (!text) return 0;
#ifdef _WIN32
    UINT cp = ResolveCodePage(codePage);
    // With length -1 the first call measures the output including its terminator, and the second
    // call fills the buffer.
    int n = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
    if (n <= 0) return 0;
    m_pWide = static_cast<WideChar*>(std::malloc((n + 1) * sizeof(WideChar)));
    if (!m_pWide) return 0;
    n = MultiByteToWideChar(cp, 0, text, -1, m_pWide, n + 1);
    if (n <= 0) {
        Free();
        return 0;
    }
    // Example: "ab" measures n = 3, so the length is 2.
    m_nWideLength = n - 1;  // without the terminating zero
    m_pWide[m_nWideLength] = 0;
#else
    const char* name = IconvName(codePage);
    if (!name) return 0;
    static const char kReplacement[2] = {'\xFD', '\xFF'};  // U+FFFD in UTF-16LE
    std::string wide = IconvAll("UTF-16LE", name, text, std::strlen(text), 1, kReplacement, 2);
    // iconv's output is byte pairs; halving the size drops an odd trailing byte.
    SetWide(reinterpret_cast<const WideChar*>(wide.data()), static_cast<int>(wide.size() / 2));
#endif
    return m_nWideLength;
}

const char* CUnicodeString::ToMultiByte(UINT codePage, int* outLength) {
    // The previous narrow result is freed first, so earlier pointers from this method become
    // invalid.
    std::free(m_pNarrow);
    m_pNarrow = nullptr;
    if (outLength) *outLength = 0;
#ifdef _WIN32
    UINT cp = ResolveCodePage(codePage);
    // A string that was never set converts as empty instead of failing.
    const WideChar* src = m_pWide ? m_pWide : L"";
    int n = WideCharToMultiByte(cp, 0, src, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    m_pNarrow = static_cast<char*>(std::malloc(n + 1));
    if (!m_pNarrow) return nullptr;
    n = WideCharToMultiByte(cp, 0, src, -1, m_pNarrow, n + 1, nullptr, nullptr);
    if (n <= 0) {
        std::free(m_pNarrow);
        m_pNarrow = nullptr;
        return nullptr;
    }
    m_pNarrow[n - 1] = 0;
    if (outLength) *outLength = n - 1;
#else
    const char* name = IconvName(codePage);
    if (!name) return nullptr;
    std::string narrow = IconvAll(name, "UTF-16LE", reinterpret_cast<const char*>(m_pWide),
                                  m_nWideLength * sizeof(WideChar), 2, "?", 1);
    m_pNarrow = static_cast<char*>(std::malloc(narrow.size() + 1));
    if (!m_pNarrow) return nullptr;
    std::memcpy(m_pNarrow, narrow.data(), narrow.size());
    m_pNarrow[narrow.size()] = 0;
    if (outLength) *outLength = static_cast<int>(narrow.size());
#endif
    return m_pNarrow;
}

// Converts through UTF-16; if a step fails, out may be left empty.
void Utf8ToAnsi(std::string& out, const char* utf8) {
    out.clear();
    if (!utf8) return;
    CUnicodeString u;
    u.FromMultiByte(utf8, kCodePageUtf8);
    int n = 0;
    const char* s = u.ToMultiByte(kCodePageGbk, &n);
    if (s) out.assign(s, n);
}

std::string Utf8ToAnsi(const char* utf8) {
    std::string out;
    Utf8ToAnsi(out, utf8);
    return out;
}

std::string AnsiToUtf8(const char* gbk) {
    std::string out;
    if (!gbk) return out;
    CUnicodeString u;
    u.FromMultiByte(gbk, kCodePageGbk);
    int n = 0;
    const char* s = u.ToMultiByte(kCodePageUtf8, &n);
    if (s) out.assign(s, n);
    return out;
}

// Example: lead byte 0xB0 followed by 0xA1 counts as 2, but a lead byte just before the terminator
// counts as 1, so a walk never steps past the zero.
size_t GbkCharLength(const char* p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!c) return 0;
    if (c >= 0x81 && c <= 0xFE && p[1] != 0) return 2;
    return 1;
}

const char* GbkFind(const char* text, const char* needle) {
    if (!text || !needle || !*needle) return nullptr;
    size_t n = std::strlen(needle);
    // Matches are tried only at character starts, so a needle never matches across the second byte
    // of one character and the first byte of the next.
    for (const char* p = text; *p; p += GbkCharLength(p)) {
        if (std::strncmp(p, needle, n) == 0) return p;
    }
    return nullptr;
}

size_t GbkFindIn(const char* text, size_t length, const char* needle, size_t from) {
    const size_t n = needle ? std::strlen(needle) : 0;
    if (!text || n == 0) return std::string::npos;
    for (size_t i = from; i + n <= length;) {
        if (std::memcmp(text + i, needle, n) == 0) return i;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte in the last position of the range steps one byte, so i never jumps past
        // length.
        i += c >= 0x81 && c <= 0xFE && i + 1 < length ? 2 : 1;
    }
    return std::string::npos;
}

// Returns like strcmp. ASCII letters are compared without case only when they stand as single-byte
// characters; two-byte characters compare byte by byte.
int GbkCompareNoCase(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        unsigned c = *p, d = *q;
        size_t lp = GbkCharLength(reinterpret_cast<const char*>(p));
        size_t lq = GbkCharLength(reinterpret_cast<const char*>(q));
        if (lp == 1 && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (lq == 1 && d >= 'A' && d <= 'Z') d += 'a' - 'A';
        if (c != d) return c < d ? -1 : 1;
        if (!c) return 0;
        if (lp == 2 || lq == 2) {
            if (lp != lq) return lp < lq ? -1 : 1;
            if (p[1] != q[1]) return p[1] < q[1] ? -1 : 1;
        }
        p += lp;
        q += lq;
    }
}

// Only single-byte A–Z are lowered; a GBK second byte that falls in that range stays as it is.
std::string GbkFoldCase(const char* text) {
    std::string out;
    if (!text) return out;
    out.reserve(std::strlen(text));
    for (const char* p = text; *p;) {
        const size_t n = GbkCharLength(p);
        if (n == 1) {
            const char c = *p;
            out += c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
        } else {
            out.append(p, n);
        }
        p += n;
    }
    return out;
}

// Counts only whole characters that fit within maxBytes. With "a" followed by two two-byte
// characters, maxBytes 3 gives 3 and maxBytes 2 gives 1.
size_t GbkSafeLength(const char* text, size_t maxBytes) {
    size_t used = 0;
    while (text[used]) {
        const unsigned char c = static_cast<unsigned char>(text[used]);
        // A lead byte with nothing after it is half a character, no part of the text.
        if (c >= 0x81 && c <= 0xFE && text[used + 1] == 0) break;
        size_t n = GbkCharLength(text + used);
        if (used + n > maxBytes) break;
        used += n;
    }
    return used;
}

bool IsUtf8(const char* p, size_t n) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    size_t i = 0;
    while (i < n) {
        unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned min;
        // Lead bytes 0xC0, 0xC1, 0xF5 and above, and continuation bytes with no lead, are refused
        // outright.
        if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000;
        else return false;
        if (n - i < len) return false;
        // 0x7F >> len keeps the lead byte's payload bits: 5 for two-byte forms, 4 for three, 3 for
        // four.
        unsigned v = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            v = (v << 6) | (s[i + k] & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogate halves, and
        // values past the Unicode range.
        if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool HasControlBytes(const std::string& text, bool allowLineEnds) {
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) continue;
        if (c == '\t' || (allowLineEnds && (c == '\r' || c == '\n'))) continue;
        return true;
    }
    return false;
}

size_t WebSchemeLength(const char* url) {
    if (!url) return 0;
    for (const char* scheme : {"http://", "https://"}) {
        size_t i = 0;
        for (; scheme[i]; ++i) {
            const char c = url[i];  // the text's end stops here too: no scheme byte is NUL
            if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != scheme[i]) break;
        }
        if (!scheme[i]) return i;
    }
    return 0;
}

bool IsWebAddress(const char* url) {
    const size_t rest = WebSchemeLength(url);
    if (!rest) return false;
    const size_t length = std::strlen(url);
    // Something must follow the scheme, it must not start with '/', and the whole address may be
    // at most 2048 bytes. Spaces, control bytes, DEL and '"' anywhere reject it.
    if (length <= rest || url[rest] == '/' || length > 2048) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c == 0x7F || c == '"') return false;
    }
    return true;
}

bool IsWebAddress(const std::string& url) {
    // An embedded zero would make c_str() stop early and pass a shortened address, so such strings
    // fail.
    return url.find('\0') == std::string::npos && IsWebAddress(url.c_str());
}

void TrimBlanks(const char** begin, const char** end, bool rightOnly) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (*end > *begin && blank((*end)[-1])) --*end;
    while (!rightOnly && *begin < *end && blank(**begin)) ++*begin;
}

bool IsAllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Fails on empty or non-digit text and as soon as the running value passes limit; value may hold a
// partial result on failure.
bool ParseDecimal(const std::string& text, size_t limit, size_t& value) {
    if (!IsAllDigits(text)) return false;
    value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<size_t>(c - '0');
        if (value > limit) return false;
    }
    return true;
}

std::string TrimBlanks(const std::string& text, bool rightOnly) {
    const char* b = text.data();
    const char* e = b + text.size();
    TrimBlanks(&b, &e, rightOnly);
    return std::string(b, e);
}

// Returns the number of separators found and skips empty pieces: "a,,b," with "," gives 3 and the
// pieces "a" and "b". Text without the separator, including any text when the separator is empty,
// is added whole and the result is 0.
int SplitString(const char* text, const char* separator, std::vector<std::string>& out) {
    if (!text) return 0;
    const char* hit = GbkFind(text, separator);
    if (!hit) {
        out.emplace_back(text);
        return 0;
    }
    size_t sepLen = std::strlen(separator);
    int count = 0;
    const char* start = text;
    while (hit) {
        if (hit > start) out.emplace_back(start, hit - start);
        ++count;
        start = hit + sepLen;
        hit = GbkFind(start, separator);
    }
    if (*start) out.emplace_back(start);
    return count;
}

std::string StringPrintf(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass formats into a stack buffer; longer output is formatted again into the
    // string, using the copied va_list because args is spent.
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, n);
    } else {
        out.resize(n + 1);
        std::vsnprintf(&out[0], n + 1, format, copy);
        out.resize(n);
    }
    va_end(copy);
    return out;
}

std::string FormatAmount(double value) {
    // The units follow the size, whatever the sign.
    double mag = std::fabs(value);
    // Magnitudes above 1e8 or 1e4 are divided by them and get two decimals plus a suffix, so
    // 123456 gives "12.35" and the suffix. Whole numbers print without decimals (42 gives "42");
    // others print with two (42.5 gives "42.50").
    if (mag > 100000000.0) return StringPrintf("%.2f亿", value / 100000000.0);
    if (mag > 10000.0) return StringPrintf("%.2f万", value / 10000.0);
    if (mag - std::trunc(mag) < 0.0001) return StringPrintf("%.0f", value);
    return StringPrintf("%.2f", value);
}

std::string FormatFixed(double value, int decimals) {
    static const char* const kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%.6f"};
    // A decimals value outside 0 to 6 falls back to two.
    const char* f = (decimals >= 0 && decimals <= 6) ? kFormats[decimals] : "%.2f";
    std::string text = StringPrintf(f, value);
    // A small negative value rounds to zero: "-0.00" would read as a fall.
    if (text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

bool ListDirectory(const char* folder, std::vector<std::string>& out, int kind) {
    std::vector<velmora::FolderEntry> entries;
    // Returns true even for a null or unlistable folder; out then keeps its earlier contents, with
    // nothing added.
    if (!folder || !velmora::ListFolder(folder, entries)) return true;
    for (const velmora::FolderEntry& e : entries)
        if (kind == kListBoth || (kind == kListFolders) == e.folder) out.push_back(e.name);
    return true;
}
