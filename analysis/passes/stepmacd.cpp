#include "analysis/passes/stepmacd.h"

CStepMACD::CStepMACD(const char* layout, std::initializer_list<int> ints, const char* caption, int source)
    : CMACD(layout, ints, caption) {
    m_nSource = source;
}

// The signal average decays as well, so its days take part in the warm-up.
int CStepMACD::WarmUpStart(int index) { return DecayStartBy4(index, {m_fOld[0], m_fOld[1], m_fOld[2]}); }
