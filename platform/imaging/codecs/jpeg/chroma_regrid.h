// A subsampled chroma plane moved onto the block grid of its quarter turn,
// from coefficients to coefficients. When the plane's size is not a whole
// number of blocks, the turned grid is shifted against the source's by part
// of a block, so no block can simply move: each turned block mixes the
// samples of two source blocks.
//
// The samples are never formed. A turned block's coefficients are a linear
// function of the source blocks under it: along each axis, the inverse
// transform of the source blocks, the shift (and mirror) of the turn and the
// forward transform make one 8 x 16 matrix. Along an axis the turn keeps in
// step with the source grid the matrix is the identity (a mirror negates the
// odd frequencies), so a turned coefficient costs 8 multiply-adds per
// non-zero source coefficient, and most chroma coefficients are zero.
// Nothing is rounded to 8-bit samples on the way: the error is that of the
// new quantisation alone. Samples past the plane's edge repeat the edge, as
// an encoder pads a partial block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

// A component's whole-picture coefficient array, row by row.
struct BlockPlane {
    std::vector<JBLOCKROW> rows;
    JDIMENSION width = 0;   // blocks in a row
    JDIMENSION height = 0;  // rows of blocks
};

struct ChromaRegrid {
    const BlockPlane* source = nullptr;  // the blocks holding samples
    uint32_t sampleWidth = 0;            // the plane's size in samples
    uint32_t sampleHeight = 0;
    const UINT16* sourceSteps = nullptr;  // its quantisation steps, natural order
    int clockwiseQuarterTurns = 1;
    JDIMENSION turnedWidth = 0;  // the turned plane's blocks, padding included
    JDIMENSION turnedHeight = 0;
    const UINT16* turnedSteps = nullptr;  // the steps the turned blocks are quantised with
};

// The turned plane, made a band of rows at a time (the encoder reads it in
// order). The source must outlive it.
class ChromaRegridder {
  public:
    explicit ChromaRegridder(const ChromaRegrid& regrid);
    ~ChromaRegridder();
    ChromaRegridder(const ChromaRegridder&) = delete;
    ChromaRegridder& operator=(const ChromaRegridder&) = delete;

    // False when a turned step is 0 (nothing can be quantised with it).
    bool Ready() const { return plan_ != nullptr; }
    // Fills rows[0 .. count) with every block of turned rows
    // [first, first + count). Only when Ready().
    void Fill(JDIMENSION first, JDIMENSION count, JBLOCKARRAY rows) const;

  private:
    struct Plan;
    ChromaRegrid regrid_;
    std::unique_ptr<const Plan> plan_;
};

}  // namespace qx::img::jpeg
