/*
 * Holds one pointer per built-in indicator member, in the indicator table's row order, so that
 * clearing, attaching a series and reading or writing the parameter block all walk the members in
 * that same order.
 */
#include "analysis/techset.h"

CTechSet::CTechSet() {
#define VELMORA_TECHSET_ADDRESS(id, cls, member, ...) &m_##member,
    // The macro gives one member address per table row, and the assert below ties their count to
    // kMembers.
    CParamTech* const members[] = {VELMORA_BUILTIN_INDICATORS(VELMORA_TECHSET_ADDRESS)};
#undef VELMORA_TECHSET_ADDRESS
    static_assert(sizeof members / sizeof members[0] == size_t(kMembers), "one member per indicator row");
    for (int i = 0; i < kMembers; ++i) m_members[i] = members[i];
}

int CTechSet::GetMemberId(int position) {
    return position >= 0 && position < kMembers ? kBuiltInIndicators[position].id : 0;
}

void CTechSet::Clear() {
    for (CParamTech* m : m_members) m->Clear();
}

void CTechSet::SetKData(CKData* series) {
    for (CParamTech* m : m_members) m->SetKData(series);
}

bool CTechSet::Serialize(CSPArchive& ar) {
    bool ok = true;
    for (CParamTech* m : m_members) {
        if (!m->Serialize(ar)) {
            ok = false;
            break;
        }
    }
    if (ar.IsStoring()) {
        for (int i = 0; i < kReservedInts; ++i) ar.WriteInt(-1);
        return !ar.IsFailed();
    }
    if (ok) {
        for (int i = 0; i < kReservedInts; ++i) ar.ReadInt();
        ok = !ar.IsFailed();
    }
    // A failed load resets every member to its defaults; each member is cleared after any load.
    for (CParamTech* m : m_members) {
        if (!ok) m->SetDefaultParameters();
        m->Clear();
    }
    return ok;
}
