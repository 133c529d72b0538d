/*
 * Reads a layout string once into per-int ranges and per-kind counts, then uses them to reset,
 * check, caption, compare, copy and store the parameter vectors. The constructor parses the layout
 * and then calls SetDefaultParameters, so an object holds its defaults until values are copied or
 * loaded. ValidFor checks another object's values against this object's layout, and
 * CopyUsableParameters uses it to choose between taking those values and falling back to defaults.
 * Any copy that changes a value ends with Clear.
 */
#include "analysis/techparams.h"

#include <climits>
#include <cstdio>

#include "base/text.h"

namespace {

bool IsIntKind(char c) { return c == 'D' || c == 'd' || c == 'L' || c == 'l' || c == 'T' || c == 'N' || c == 'M' || c == 'm'; }
bool IsDoubleKind(char c) { return c == 'F' || c == 'f'; }
bool IsDayLike(char c) { return c == 'D' || c == 'd' || c == 'M' || c == 'm'; }

// Valid range of an int of the given kind.
void IntRange(char c, int* low, int* high) {
    switch (c) {
    case 'D': case 'd': *low = 1, *high = kMaxTechDays; return;
    case 'L': case 'l': *low = -kMaxTechLevel, *high = kMaxTechLevel; return;
    case 'T': *low = 1, *high = 2; return;
    case 'N': *low = 0, *high = INT_MAX; return;
    // Only M and m reach this default, because callers test IsIntKind first.
    default: *low = 0, *high = kMaxTechDays; return;  // M, m
    }
}

}  // namespace

int DayCacheLine(const CSPDWordArray& days, int n) {
    // Only the first kLines entries are searched; with duplicate day counts the first match wins.
    for (int k = 0; k < days.GetSize() && k < CTechnique::kLines; ++k)
        if (int(days[k]) == n) return k;
    return -1;
}

CParamTech::CParamTech(const char* layout, std::initializer_list<int> ints, std::initializer_list<double> doubles,
                       std::initializer_list<DWORD> days, const char* caption,
                       std::initializer_list<const char*> strings)
    : m_layout(layout), m_caption(caption), m_nInts(0), m_nDoubles(0), m_nStrings(0), m_bDays(false),
      m_defInts(ints), m_defDoubles(doubles), m_defDays(days) {
    for (const char* s : strings) m_defStrings.push_back(s);
    for (const char* p = m_layout; *p; ++p) {
        // Int letters past kMaxInts are neither ranged nor counted, so ValidFor then demands that
        // many ints exactly.
        if (IsIntKind(*p) && m_nInts < kMaxInts) {
            int low, high;
            IntRange(*p, &low, &high);
            m_intLow[m_nInts] = low;
            // Storing the span as unsigned turns the range test into one comparison. For D, low is
            // 1: a value of 0 gives unsigned(0) - 1, which wraps to UINT_MAX and exceeds the span.
            // For N, any negative value wraps above INT_MAX.
            m_intSpan[m_nInts] = unsigned(high) - unsigned(low);
            ++m_nInts;
        } else if (IsDoubleKind(*p)) {
            ++m_nDoubles;
        } else if (*p == 'A') {
            m_bDays = true;
        } else if (*p == 'S') {
            ++m_nStrings;
        }
    }
    SetDefaultParameters();
}

void CParamTech::SetDefaultParameters() {
    m_ints = m_defInts;
    m_doubles = m_defDoubles;
    m_strings = m_defStrings;
    m_days.RemoveAll();
    for (DWORD d : m_defDays) m_days.Add(d);
}

bool CParamTech::IsValidParameters() { return ValidFor(*this); }

bool CParamTech::ValidFor(const CParamTech& p) const {
    // Int and double counts must match the layout exactly, but extra strings are allowed.
    if (p.m_ints.size() != m_nInts || p.m_doubles.size() != m_nDoubles || p.m_strings.size() < m_nStrings)
        return false;
    for (size_t k = 0; k < m_nInts; ++k)
        if (unsigned(p.m_ints[k]) - unsigned(m_intLow[k]) > m_intSpan[k]) return false;
    for (size_t k = 0; k < m_nDoubles; ++k)
        if (!(p.m_doubles[k] > 0)) return false;
    if (m_bDays) {
        const int n = p.m_days.GetSize();
        if (n < 1) return false;
        for (int k = 0; k < n; ++k)
            if (p.m_days[k] - 1 >= DWORD(kMaxTechDays)) return false;
    }
    for (size_t k = 0; k < m_nStrings; ++k)
        if (p.m_strings[k].empty()) return false;
    return true;
}

std::string CParamTech::GetNameParams() {
    // A caption of exactly "A" lists the day array, so {5, 10, 20} gives "(5,10,20)". An empty
    // array gives an empty string.
    if (m_caption[0] == 'A' && m_caption[1] == 0) {
        if (m_days.GetSize() == 0) return std::string();
        std::string text = "(";
        for (int k = 0; k < m_days.GetSize(); ++k) {
            if (k) text += ",";
            text += std::to_string(m_days[k]);
        }
        return text + ")";
    }
    int v[5] = {0, 0, 0, 0, 0};
    int n = 0;
    size_t ni = 0;
    for (const char* p = m_layout; *p && n < 5; ++p) {
        if (!IsIntKind(*p)) continue;
        // ni advances on every int kind so it stays aligned with m_ints, but only D, d, M and m
        // feed the caption. For layout "DLL" with ints {12, 10, -10}, v becomes {12, 0, 0, 0, 0}.
        if (ni < m_ints.size() && IsDayLike(*p)) v[n++] = m_ints[ni];
        ++ni;
    }
    char buffer[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-security"
    // The caption is the format, and it always receives five ints whether it uses them or not.
    std::snprintf(buffer, sizeof(buffer), m_caption, v[0], v[1], v[2], v[3], v[4]);
#pragma GCC diagnostic pop
    return buffer;
}

bool CParamTech::SameParameters(const CParamTech& o) const {
    if (m_ints != o.m_ints || m_doubles != o.m_doubles || m_strings != o.m_strings ||
        m_days.GetSize() != o.m_days.GetSize())
        return false;
    for (int k = 0; k < m_days.GetSize(); ++k)
        if (m_days[k] != o.m_days[k]) return false;
    return true;
}

void CParamTech::CopyParameters(const CParamTech& other) {
    // Layouts are compared by pointer, not by content. Equal values return early without Clear, so
    // the caches survive.
    if (&other == this || m_layout != other.m_layout || SameParameters(other)) return;
    m_ints = other.m_ints;
    m_doubles = other.m_doubles;
    m_strings = other.m_strings;
    m_days.Copy(other.m_days);
    Clear();
}

bool CParamTech::AtDefaults() const {
    if (m_ints != m_defInts || m_doubles != m_defDoubles || m_strings != m_defStrings ||
        size_t(m_days.GetSize()) != m_defDays.size())
        return false;
    for (int k = 0; k < m_days.GetSize(); ++k)
        if (m_days[k] != m_defDays[size_t(k)]) return false;
    return true;
}

void CParamTech::CopyUsableParameters(const CParamTech& other) {
    if (&other == this || m_layout != other.m_layout) return;
    // If the other object's values are out of range, this object falls back to its defaults. When
    // it already holds them nothing changes and Clear is skipped.
    if (ValidFor(other)) return CopyParameters(other);
    if (AtDefaults()) return;
    SetDefaultParameters();
    Clear();
}

bool CParamTech::Serialize(CSPArchive& ar) {
    size_t ni = 0, nd = 0, ns = 0;
    for (const char* p = m_layout; *p; ++p) {
        char c = *p;
        // A lower-case letter advances its kind's index but is neither read nor written. A and S
        // are always stored.
        bool stored = c >= 'A' && c <= 'Z';
        if (IsIntKind(c)) {
            if (stored) {
                if (ar.IsStoring())
                    ar.WriteInt(m_ints[ni]);
                else
                    m_ints[ni] = ar.ReadInt();
            }
            ++ni;
        } else if (IsDoubleKind(c)) {
            if (stored) {
                if (ar.IsStoring())
                    ar.WriteDouble(m_doubles[nd]);
                else
                    m_doubles[nd] = ar.ReadDouble();
            }
            ++nd;
        } else if (c == 'A') {
            if (ar.IsStoring()) {
                ar.WriteInt(m_days.GetSize());
                for (int k = 0; k < m_days.GetSize(); ++k) ar.WriteInt(int32_t(m_days[k]));
            } else {
                int32_t count = ar.ReadInt();
                // A damaged file must not make us allocate gigabytes.
                if (ar.IsFailed() || count < 0 || count > kMaxStoredDays) return false;
                m_days.RemoveAll();
                // Each day is not range-checked as it is read. A failed read shows up in the
                // IsFailed result at the end.
                for (int k = 0; k < count; ++k) m_days.Add(DWORD(ar.ReadInt()));
            }
        } else if (c == 'S') {
            if (ar.IsStoring())
                ar.WriteString(m_strings[ns]);
            else if (!ar.ReadString(m_strings[ns]))
                return false;
            ++ns;
        }
    }
    return !ar.IsFailed();
}
