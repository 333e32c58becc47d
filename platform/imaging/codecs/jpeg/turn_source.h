// What the lossless and the luma-exact turns start from: the source file's
// headers checked against the save asked for, then its coefficients, taken
// from the load that checked the file or read again.
#pragma once

#include <memory>

#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/jpeg_coefficients.h"

namespace qx::img::jpeg {

// Whether a file with these headers takes a turn of this kind.
using TurnApplies = bool (*)(const jpeg_decompress_struct& header, int clockwiseQuarterTurns);

// Written when coefficients holds the source's; NotLossless when the file
// does not take the turn (its sampling turned is not one the format code
// allows, its size turned is not the picture's, applies says no, or
// heldSets sets of its coefficient arrays, as the turn holds at once, do not
// fit the budget); Failed when the file cannot be read.
TurnOutcome OpenTurnSource(const TurnRequest& request, TurnApplies applies, int heldSets,
                           std::unique_ptr<Coefficients>& coefficients);

}  // namespace qx::img::jpeg
