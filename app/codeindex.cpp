/*
 * Files stocks and indicators into 256 lists indexed by a character, so a lookup scans only the
 * list for the first typed character. Key sources with "(a|b)" groups expand into up to
 * kMaxKeyVariants texts. AddItem files each text under its first character and the item once under
 * its code's first character, plus extra filing for '*' codes and for the composite index under
 * '0'. Build clears the index, then fills it under the container's lock; m_stockCodes maps values
 * back to codes.
 */
#include "app/codeindex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "analysis/catalog.h"
#include "analysis/techtable.h"
#include "analysis/techuser.h"
#include "store/container.h"

namespace {

// The composite index, also filed under '0' and listed for typed zeros or "000001".
const char kCompositeCode[] = "1A0001_1";

// The characters a list may be filed under; '*' only where the filing step allows it.
bool IsKeyChar(char c, bool starAllowed) {
    // 0x60-0x69 are the numeric-pad virtual-key codes 96-105 that IsSearchKey accepts.
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 0x60 && u <= 0x69) || u == ' ' ||
           (starAllowed && u == '*');
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Typed texts that also stand for the composite index: its well-known code 000001 and the zeros
// a user types on the way there.
bool TypesCompositeAlias(const char* typed) {
    static const char* const kZeros[] = {"0", "00", "000", "0000", "00000"};
    for (const char* z : kZeros)
        if (std::strcmp(typed, z) == 0) return true;
    return std::strstr(typed, "000001") != nullptr;
}

// Bytes of the whole character at text[i]: a GBK lead byte takes its trail byte with it.
size_t CharBytes(const std::string& text, size_t i) {
    // A lead byte in the last position counts as one byte, so the scan never reads past the end.
    return static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
}

}  // namespace

bool IsSearchKey(int vk) { return (vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90) || (vk >= 96 && vk <= 105) || vk == 32; }

// Example: candidate "*ST" and typed "ST" skip the star and match; "SX" fails at 'X'; "STAB"
// matches once the candidate runs out. An empty typed text matches any candidate.
bool MatchTypedKey(const char* candidate, const char* typed) {
    if (!candidate || !typed) return false;
    while (*typed) {
        if (!*candidate) return true;
        if (*candidate == *typed) {
            ++candidate;
            ++typed;
        } else if (*candidate == '*') {
            ++candidate;
        } else {
            return false;
        }
    }
    return true;
}

// Example: "*ST(C|Z)" sets star, builds "STC" and "STZ", and returns "STC", "*STC", "STZ", "*STZ".
std::vector<std::string> CodeIndex::ExpandKeys(const std::string& source) {
    size_t i = 0;
    const bool star = !source.empty() && source[0] == '*';
    if (star) i = 1;
    std::vector<std::string> texts(1);
    // Alternative j goes to every text of the copy j; the product is cut at the cap.
    auto applyGroup = [&texts](const std::vector<std::string>& alternatives) {
        // Reached empty only by an unclosed group with no '|'. Its text is dropped and the texts
        // stay as they were.
        if (alternatives.empty()) return;
        const size_t m = texts.size();
        // Example: 40 texts and 2 alternatives make 80, but only the first 64 are built.
        // Alternative j is the outer loop, so (C|Z)(C|Z) gives "CC", "ZC", "CZ", "ZZ".
        const size_t total = std::min(alternatives.size() * m, kMaxKeyVariants);
        std::vector<std::string> next;
        next.reserve(total);
        for (size_t j = 0; j < alternatives.size() && next.size() < total; ++j)
            for (size_t t = 0; t < m && next.size() < total; ++t) next.push_back(texts[t] + alternatives[j]);
        texts.swap(next);
    };
    bool inGroup = false;
    std::vector<std::string> alternatives;
    std::string current;
    while (i < source.size()) {
        const size_t n = CharBytes(source, i);
        const char c = source[i];
        // '|' and ')' count only as single-byte characters, so a GBK trail byte equal to '|' stays
        // inside its character.
        if (inGroup && n == 1 && c == '|') {
            alternatives.push_back(current);
            current.clear();
        } else if (inGroup && n == 1 && c == ')') {
            alternatives.push_back(current);
            current.clear();
            applyGroup(alternatives);
            alternatives.clear();
            inGroup = false;
        } else if (inGroup) {
            current.append(source, i, n);
        } else if (n == 1 && c == '(') {
            inGroup = true;
        } else {
            for (std::string& t : texts) t.append(source, i, n);
        }
        i += n;
    }
    // An unclosed group keeps the alternatives a '|' ended.
    if (inGroup) applyGroup(alternatives);

    std::vector<std::string> keys;
    for (const std::string& t : texts) {
        if (t.empty()) continue;
        // With a star each text takes two slots, so at most 32 texts are kept. Empty texts, such
        // as the one from "(|A)", are skipped.
        if (keys.size() + (star ? 2 : 1) > kMaxKeyVariants) break;
        keys.push_back(t);
        if (star) keys.push_back("*" + t);
    }
    return keys;
}

// The byte is cast to unsigned char, so bytes from 0x80 up use lists 128-255 and never give a
// negative index.
void CodeIndex::File(char c, const SearchEntry& entry) { m_lists[static_cast<unsigned char>(c)].push_back(entry); }

void CodeIndex::AddItem(const std::string& code, const std::string& keySource, const std::string& name,
                        uint32_t value) {
    std::vector<std::string> keys = ExpandKeys(keySource);
    const bool byCodeOnly = keys.empty();
    if (byCodeOnly) keys.push_back(code);
    bool filedUnderCode = false;
    for (const std::string& key : keys) {
        const SearchEntry entry{code, key, name, value};
        // For a code starting with '*', the item goes under '*'. When both the key source and the
        // code have two bytes, the code's second character then stands in as c.
        char c = code.empty() ? '\0' : code[0];
        if (c == '*') {
            File('*', entry);
            if (keySource.size() >= 2 && code.size() >= 2) c = code[1];
        }
        const char first = key.empty() ? '\0' : key[0];
        // Each key is filed under its own first character. The flag notes when that is also the
        // code's character, so the code filing below is not repeated.
        if (IsKeyChar(first, true)) {
            File(first, entry);
            if (first == c) filedUnderCode = true;
        }
        // The code's character is used at most once per item, however many keys there are.
        // Example: "600000_1" with key "PFYH" goes under 'P' and once under '6'.
        if (first != c && c != '*' && IsKeyChar(c, false) && !filedUnderCode) {
            File(c, entry);
            filedUnderCode = true;
            if (code == kCompositeCode) File('0', entry);
        }
        // With no key, the key is the code itself, so first equals c and the branch above does not
        // fire; this line files the composite under '0'.
        if (byCodeOnly && code == kCompositeCode) File('0', entry);
    }
}

void CodeIndex::Clear() {
    for (auto& list : m_lists) list.clear();
    m_stockCodes.clear();
}

int CodeIndex::Build(CStockContainer& stocks, bool withIndicators) {
    Clear();
    {
        SingleLock lock(&stocks.GetLock());
        const int count = stocks.GetSize();
        // Sized to the container so each value indexes it directly; skipped slots stay empty.
        m_stockCodes.assign(static_cast<size_t>(std::max(count, 0)), std::string());
        // The code list holds the composite index twice; one standing per code is enough.
        std::unordered_set<std::string> filed;
        filed.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const CStockInfo& info = stocks[i];
            std::string code = info.GetStockCode();
            // Codes of five characters or fewer are skipped. A repeated code keeps its first index
            // only.
            if (code.size() <= 5 || !filed.insert(code).second) continue;
            AddItem(code, info.GetStockShortName(), info.GetStockName(), static_cast<uint32_t>(i));
            m_stockCodes[static_cast<size_t>(i)] = std::move(code);
        }
    }
    if (withIndicators) {
        // Numbered on from the built-in ids: the first plug-in is the number after the last of them.
        const int total = kBuiltInIndicatorCount + std::max(TechUserGetCount(), 0);
        for (int n = 1; n <= total; ++n) {
            // Example: n up to kLastBuiltInIndicatorId keeps its id; the next n maps to
            // kTechUserIdBase, and ids run on from there.
            const int id = n <= kLastBuiltInIndicatorId ? n : n + (kTechUserIdBase - kLastBuiltInIndicatorId - 1);
            char code[16];
            // Example: n = 7 gives "07_2".
            std::snprintf(code, sizeof code, "%02d_2", n);
            AddItem(code, GetTechnicalShortName(id), GetTechnicalName(id), static_cast<uint32_t>(id) | kSearchIndicatorBit);
        }
    }
    // Always 1; nothing in the build reports failure.
    return 1;
}

void CodeIndex::Lookup(const char* typed, std::vector<SearchLine>& out) const {
    out.clear();
    if (!typed) return;
    while (IsBlank(*typed)) ++typed;
    if (!*typed) return;
    const std::vector<SearchEntry>& list = GetList(*typed);
    const bool composite = TypesCompositeAlias(typed);
    for (const SearchEntry& e : list) {
        if (MatchTypedKey(e.code.c_str(), typed)) {
            // The last two characters are dropped from the shown code. Example: "600000_1" is
            // shown as "600000  " followed by the name.
            const size_t plain = e.code.size() >= 2 ? e.code.size() - 2 : 0;
            std::string text;
            text.reserve(plain + 2 + e.name.size());
            text.append(e.code, 0, plain).append("  ").append(e.name);
            out.push_back({std::move(text), e.value});
        } else if (composite && e.code == kCompositeCode) {
            out.push_back({"000001  " + e.name, e.value});
        }
        // Checked separately from the code, so one entry can give two lines: one by code and one
        // by key.
        if (e.key != e.code && MatchTypedKey(e.key.c_str(), typed)) {
            std::string text;
            text.reserve(e.key.size() + 2 + e.name.size());
            text.append(e.key).append("  ").append(e.name);
            out.push_back({std::move(text), e.value});
        }
    }
}

std::string CodeIndex::GetStockCode(uint32_t value) const {
    // An indicator value, or an index at or past the stored size, gives an empty string.
    if (value & kSearchIndicatorBit || value >= m_stockCodes.size()) return std::string();
    return m_stockCodes[value];
}
