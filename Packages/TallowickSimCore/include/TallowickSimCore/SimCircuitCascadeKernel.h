#pragma once

// Scores a chip board deterministically: chips in reading order accumulate compute, compound
// their multipliers with at most one neighbour synergy each, and heat the die until it
// throttles.

#include "TallowickSimCore/SimCascadeEvaluation.h"
#include "TallowickSimCore/SimPlacedChip.h"

#include <span>

namespace SimCircuitCascadeKernel {

// A relic multiplier below 1 counts as 1; an empty board is valid.
SimCascadeEvaluation evaluateBoard(std::span<const SimPlacedChip> chips, double ambientTempC,
                                   double relicMultiplier);

} // namespace SimCircuitCascadeKernel
