// The settings-file format the Windows profile calls read ("[section]" lines, "key=value"
// lines), parsed from text in memory: for the files read often (the skin's theme) and for the
// builds that have no profile calls.
#pragma once

#include <cstddef>
#include <string>

namespace profile {

// A piece of a line, looked at in place.
struct Span {
    const char* p;
    size_t n;
};

Span Trim(Span s);
// Names compare without regard to ASCII case.
bool SameName(Span a, const char* b);
// "[name]" with blanks around: the trimmed name.
bool IsSection(Span line, Span* name);
// "key=value" into its trimmed parts; false for a line without "=".
bool SplitPair(Span line, Span* key, Span* value);
// The value of key in section within text, as the profile calls give it: blanks around it
// dropped, one pair of enclosing quotes taken off. False when the file has no such key.
bool LookUp(const std::string& text, const char* section, const char* key, std::string* value);

}  // namespace profile
