// MACD with its warm-up found in steps of 4 bars: the volume MACD and the own signal indicators.
#pragma once

#include <initializer_list>

#include "analysis/passes/lines.h"
#include "analysis/techs.h"

// MACD whose full computation starts where all three averages have decayed, found in steps of 4
// bars (the volume MACD and ids 8, 55-57); the computation, the range pass and the signal are MACD's.
class CStepMACD : public CMACD {
protected:
    CStepMACD(const char* layout, std::initializer_list<int> ints, const char* caption, int source);
    int WarmUpStart(int index) override;
};
