// One object of every built-in indicator, and the parameter block of the settings profile (its
// compatibility rule is in analysis/techtable.h).
#pragma once

#include "analysis/techs_more.h"
#include "analysis/techtable.h"

class CTechSet {
public:
    enum { kMembers = kBuiltInIndicatorCount, kReservedInts = 200 };
    CTechSet();
    CTechSet(const CTechSet&) = delete;
    CTechSet& operator=(const CTechSet&) = delete;
    ~CTechSet() = default;

    void Clear();
    void SetKData(CKData* series);
    // Loads or stores the parameter block. A damaged block (a failed archive, a count out of
    // bounds) leaves every member with its defaults and returns false.
    bool Serialize(CSPArchive& ar);
    // Members in block order, with their indicator ids.
    CParamTech* GetMember(int position) const { return m_members[position]; }
    static int GetMemberId(int position);

    // Members, one per row of the indicator table and in its order (the block's).
#define VELMORA_TECHSET_MEMBER(id, cls, member, ...) cls m_##member;
    VELMORA_BUILTIN_INDICATORS(VELMORA_TECHSET_MEMBER)
#undef VELMORA_TECHSET_MEMBER

private:
    CParamTech* m_members[kMembers];
};
