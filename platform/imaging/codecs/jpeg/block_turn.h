// Blocks of DCT coefficients moved and turned by clockwise quarter turns:
// what the lossless and the luma-exact turns do to every block they keep.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

inline JDIMENSION RoundUp(JDIMENSION value, int multiple) {
    const auto m = static_cast<JDIMENSION>(multiple);
    return (value + m - 1) / m * m;
}

// The coefficient range every baseline Huffman table, the standard ones too,
// has codes for: AC values of up to 10 bits, DC values whose differences fit
// in 11. A damaged or crafted file can hold larger ones, which libjpeg reads
// without complaint; written with the standard tables they would make a
// file no decoder can follow.
struct CodableRange {
    JCOEF acLow = 0, acHigh = 0, dcLow = 0, dcHigh = 0;

    void Take(const JCOEF* block) {
        dcLow = std::min(dcLow, block[0]);
        dcHigh = std::max(dcHigh, block[0]);
        JCOEF low = 0, high = 0;
        for (int k = 1; k < DCTSIZE2; ++k) {
            low = std::min(low, block[k]);
            high = std::max(high, block[k]);
        }
        acLow = std::min(acLow, low);
        acHigh = std::max(acHigh, high);
    }
    bool Codable() const {
        return acLow >= -1023 && acHigh <= 1023 && dcLow >= -1024 && dcHigh <= 1023;
    }
};

// Rows [firstRow, endRow) of one component's blocks turned clockwise by
// quarter turns, each turned block taken from the source block under it.
struct BlockTurn {
    const std::vector<JBLOCKROW>* source = nullptr;  // every row of the unturned component
    // The unturned component's whole blocks: a mirrored axis runs back from
    // its last one.
    JDIMENSION sourceWidth = 0, sourceHeight = 0;
    // Source blocks past these are never read: a turned block beyond them
    // (the padding of a last, partial MCU) repeats the edge block.
    JDIMENSION readableWidth = 0, readableHeight = 0;
    JBLOCKARRAY turned = nullptr;  // its row 0 is turned row firstRow
    JDIMENSION firstRow = 0, endRow = 0;
    JDIMENSION turnedWidth = 0;  // blocks in a turned row, padding included
};

// Fills the turned rows and takes every turned block into range.
void TurnBlocks(const BlockTurn& turn, int clockwiseQuarterTurns, CodableRange& range);

}  // namespace qx::img::jpeg
