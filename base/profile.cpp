/*
 * Parses INI-style text in place, using Span views into the caller's buffer, so nothing is copied
 * until a value is found. LookUp walks the text one line at a time, tracks whether the latest
 * "[section]" header matches, and returns the first matching key's value within it.
 */
#include "base/profile.h"

#include <cctype>
#include <cstring>

#include "base/text.h"

namespace profile {

Span Trim(Span s) {
    const char* b = s.p;
    const char* e = s.p + s.n;
    TrimBlanks(&b, &e);
    return Span{b, static_cast<size_t>(e - b)};
}

bool SameName(Span a, const char* b) {
    size_t n = std::strlen(b);
    if (a.n != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a.p[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The name ends at the first ']' and anything after it is ignored: "[ Main ] x" gives "Main".
bool IsSection(Span line, Span* name) {
    Span t = Trim(line);
    if (t.n < 2 || t.p[0] != '[') return false;
    const char* e = static_cast<const char*>(std::memchr(t.p, ']', t.n));
    if (!e) return false;
    *name = Trim(Span{t.p + 1, static_cast<size_t>(e - t.p - 1)});
    return true;
}

// Only the first '=' splits the line, so "a=b=c" has key "a" and value "b=c".
bool SplitPair(Span line, Span* key, Span* value) {
    const char* eq = static_cast<const char*>(std::memchr(line.p, '=', line.n));
    if (!eq) return false;
    *key = Trim(Span{line.p, static_cast<size_t>(eq - line.p)});
    *value = Trim(Span{eq + 1, static_cast<size_t>(line.p + line.n - eq - 1)});
    return true;
}

bool LookUp(const std::string& text, const char* section, const char* key, std::string* value) {
    bool inSection = false;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* feed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        Span line{p, static_cast<size_t>((feed ? feed : end) - p)};
        // A line ending in "\r\n" keeps its '\r' here; Trim removes it before any comparison.
        p = feed ? feed + 1 : end;
        Span name, k, v;
        if (IsSection(line, &name)) {
            // Any header updates the flag. A later section with the same name turns matching back
            // on, so keys in a repeated section are found.
            inSection = SameName(name, section);
            continue;
        }
        if (inSection && SplitPair(line, &k, &v) && SameName(k, key)) {
            // Quotes come off only when both ends hold the same quote character: 'x' gives x,
            // while "x' stays as it is.
            if (v.n >= 2 && (v.p[0] == '"' || v.p[0] == '\'') && v.p[v.n - 1] == v.p[0]) v = Span{v.p + 1, v.n - 2};
            value->assign(v.p, v.n);
            return true;
        }
    }
    return false;
}

}  // namespace profile
