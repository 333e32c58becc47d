// What the lossless and the luma-exact turns share: the source file's
// headers checked against the save asked for, then its coefficients, taken
// from the load that checked the file or read again; and the turned file
// started and finished around the turned coefficient arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/jpeg/jpeg_coefficient_turn.h"
#include "codecs/jpeg/jpeg_coefficients.h"

namespace qx::img::jpeg {

// Whether a file with these headers takes a turn of this kind.
using TurnApplies = bool (*)(const jpeg_decompress_struct& header, int clockwiseQuarterTurns);

// Written when coefficients holds the source's; NotLossless when the file
// does not take the turn (its sampling turned is not one the format code
// allows, its size turned is not the picture's, applies says no, or its
// coefficient arrays do not fit the budget: the turned ones are made in
// bands, never held); Failed when the file cannot be read.
TurnOutcome OpenTurnSource(const TurnRequest& request, TurnApplies applies,
                           std::unique_ptr<Coefficients>& coefficients);

// Starts the turned file in memory: the source's frame turned, the head's
// markers, the turned arrays (read while it is finished). False on failure;
// raises std::bad_alloc when libjpeg ran out of memory.
bool StartTurnedFile(Decompressor& source, const TurnRequest& request, const SaveHead& head,
                     jvirt_barray_ptr* turnedArrays, Compressor& turned);

// Encodes the turned arrays and lays out the file in out. uncodable: a
// turned band met a coefficient no baseline table can code (NotLossless,
// the photo is saved from its pixels).
TurnOutcome FinishTurnedFile(Compressor& turned, const SaveHead& head, const bool& uncodable,
                             std::vector<uint8_t>& out);

}  // namespace qx::img::jpeg
