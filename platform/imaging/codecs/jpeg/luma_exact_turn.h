// The luma-exact quarter turn, for a photo whose luma blocks stay whole in the
// turned direction while its subsampled chroma blocks do not: a 4:2:0 photo
// 3000 rows high has 375 whole rows of 8-row luma blocks, but 187.5 rows of
// chroma blocks, so the lossless turn would have to move a half block inside
// the picture.
//
// The luma coefficients are turned exactly as the lossless turn turns them
// (the same quantised values, transposed; not one luma sample changes). Only
// the two chroma planes are decoded, turned and encoded again with the
// photo's own chroma tables (transposed with the turn), all in one linear
// step from coefficients to coefficients (chroma_regrid.h). Most of a photo's
// detail is in its luma, so the result is closer to the original than a full
// re-encode, and it costs less: the entropy-coded data is read once and no
// pixel is formed.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

// Whether a file with these headers takes the luma-exact turn: YCbCr, chroma
// sampled once per MCU, luma blocks whole in the turned direction, and the
// lossless turn not possible.
bool LumaExactTurnApplies(const jpeg_decompress_struct& header, int clockwiseQuarterTurns);

// NotLossless when the file does not take this turn (it is then re-encoded
// from its pixels), as for the lossless turn.
TurnOutcome SaveLumaExactTurn(const TurnRequest& request, const SaveHead& head,
                              std::vector<uint8_t>& out);

// On by default. Off, such photos are re-encoded whole from their pixels:
// what the benchmarks compare the turn with.
void AllowLumaExactTurn(bool allowed);

}  // namespace qx::img::jpeg
