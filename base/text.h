// Text in the program is GBK (code page 936); these routines convert it and scan it by whole
// characters, since a GBK trail byte can be '|', '\\' or a letter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/platform.h"

#ifdef _WIN32
typedef wchar_t WideChar;
#else
typedef char16_t WideChar;
#endif

enum : UINT {
    kCodePageAnsi = 0,   // this program's ANSI code page is always GBK
    kCodePageGbk = 936,
    kCodePageUtf8 = 65001,
};

// One text held as UTF-16 and as multibyte.
class CUnicodeString {
public:
    CUnicodeString();
    virtual ~CUnicodeString();
    CUnicodeString(const CUnicodeString&) = delete;
    CUnicodeString& operator=(const CUnicodeString&) = delete;

    // Converts a zero-terminated text of the code page; returns the wide length (0 on failure).
    int FromMultiByte(const char* text, UINT codePage);
    // Converts the wide text to the code page; the result lives until the next call.
    const char* ToMultiByte(UINT codePage, int* outLength);
    void SetWide(const WideChar* text, int length);

    const WideChar* GetWide() const { return m_pWide; }
    int GetWideLength() const { return m_nWideLength; }

private:
    void Free();
    char* m_pNarrow;
    WideChar* m_pWide;
    int m_nWideLength;
};

// UTF-8 (a service reply) to GBK; a null text gives an empty text.
void Utf8ToAnsi(std::string& out, const char* utf8);
std::string Utf8ToAnsi(const char* utf8);
// GBK to UTF-8, for logs and tests.
std::string AnsiToUtf8(const char* gbk);

// Bytes in the GBK character at p (1 or 2; 0 at the end of the text).
size_t GbkCharLength(const char* p);
// First occurrence of needle that starts on a character boundary, or null. An empty needle is
// never found.
const char* GbkFind(const char* text, const char* needle);
// The offset of the first occurrence of needle in text[0, length) that starts on a character
// boundary at or after from (itself a boundary), or std::string::npos. The text need not end in a
// zero, and one may stand inside it. An empty needle is never found.
size_t GbkFindIn(const char* text, size_t length, const char* needle, size_t from = 0);
// Case-insensitive compare of ASCII letters that are whole characters (trail bytes compare exactly).
int GbkCompareNoCase(const char* a, const char* b);
// The text with its single-byte ASCII letters lowercased and double-byte characters kept: two
// texts fold alike exactly when GbkCompareNoCase finds them equal, so the fold can key a hash.
std::string GbkFoldCase(const char* text);
// The longest prefix of at most maxBytes bytes that does not split a character (nor ends in half
// of one: a lead byte at the text's end).
size_t GbkSafeLength(const char* text, size_t maxBytes);

// Strict UTF-8: whole sequences, no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const char* p, size_t n);
// A control byte other than tab (and line ends when allowed), a NUL included.
bool HasControlBytes(const std::string& text, bool allowLineEnds);

// 7 when url starts with "http://", 8 with "https://", in any case (a scheme's case does not
// matter); 0 otherwise, for null too.
size_t WebSchemeLength(const char* url);
// A web address that is safe to open or fetch: the scheme, a host straight after it, at most 2048
// bytes, and no blank, control byte or '"' that could end it early on a command or request line.
bool IsWebAddress(const char* url);
// The same for a text that may hold a NUL byte, which makes it none.
bool IsWebAddress(const std::string& url);

// Decimal digits only, at least one, no sign or blank.
bool IsAllDigits(const std::string& text);
// The same, read as a number; false also when it passes limit.
bool ParseDecimal(const std::string& text, size_t limit, size_t& value);

// The text without blanks, tabs and line ends around it (only at its end with rightOnly). These
// bytes are never GBK trail bytes, so no character is cut.
std::string TrimBlanks(const std::string& text, bool rightOnly = false);
// The same in place: narrows [*begin, *end) to the text without them.
void TrimBlanks(const char** begin, const char** end, bool rightOnly = false);

// Splits at every occurrence of separator; empty pieces are dropped. Returns the number of
// separators found (0 adds the whole text; an empty separator never splits).
int SplitString(const char* text, const char* separator, std::vector<std::string>& out);

// Amount with the Chinese units: 亿 above 10^8, 万 above 10^4.
std::string FormatAmount(double value);
// Fixed decimals 0 to 6; any other count uses 2. A value that rounds to zero is written without a
// sign.
std::string FormatFixed(double value, int decimals);
// printf into a std::string.
std::string StringPrintf(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

enum { kListFiles = 0, kListFolders = 1, kListBoth = 2 };
// Names (without the folder) of the folder's entries of the kind; never "." or "..".
bool ListDirectory(const char* folder, std::vector<std::string>& out, int kind);
