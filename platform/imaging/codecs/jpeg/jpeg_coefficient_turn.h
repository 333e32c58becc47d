// The lossless quarter turn: the source file's DCT coefficients are turned
// block by block (the blocks moved, the coefficients inside transposed and
// the odd frequencies of the mirrored direction negated) and written again
// with the source's quantisation tables, also turned. No sample changes.
//
// It applies only where every block of the picture is whole in the turned
// direction: the edge that becomes the left or top edge must be a multiple
// of the MCU size, or its partial blocks would have to move inside the
// picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/jpeg/jpeg_save_head.h"

namespace qx::img::jpeg {

enum class TurnOutcome {
    Written,      // out holds the file
    NotLossless,  // the picture or its coefficients do not allow it: save from pixels
    Failed,       // the source cannot be read or the save failed
};

struct TurnRequest {
    std::span<const uint8_t> source;  // the JPEG file as loaded
    int clockwiseQuarterTurns = 0;
    int formatCode = 0;  // the sampling it allows must be the source's, turned
    uint32_t width = 0;  // the picture's size now, after the turns
    uint32_t height = 0;
    bool optimiseHuffman = false;  // a second pass over the coefficients
};

// The frame of a file turned by an odd number of quarter turns, set from the
// source's critical parameters: width and height exchanged, each component's
// sampling exchanged, and the quantisation steps transposed as the turned
// blocks' coefficients are.
void TurnFrameParameters(jpeg_compress_struct& turned);

TurnOutcome SaveTurnedCoefficients(const TurnRequest& request, const SaveHead& head,
                                   std::vector<uint8_t>& out);

// Whether a picture of this size and MCU allows the lossless turn.
bool TurnIsLossless(uint32_t width, uint32_t height, int mcuWidth, int mcuHeight,
                    int clockwiseQuarterTurns);

}  // namespace qx::img::jpeg
