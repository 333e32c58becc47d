// Reading and writing Windows bitmaps.
#pragma once

#include <vector>

#include "codec.h"
#include "codecs/bmp/bmp_layout.h"

namespace qx::img::bmp {

// The whole picture, pixels included. False for any file this codec cannot
// read in full.
bool Decode(Bytes file, Picture& picture);

// The picture uncompressed at its own depth: indexed with its palette (grey
// with a grey ramp), 24-bit colour, 16 and 32 bits with their masks (bit
// fields when they are not the default ones). False for a layout a bitmap
// cannot hold at its depth. A colour space (that of the bitmap the picture
// was loaded from) is stated again in a V5 header.
bool Encode(const Picture& picture, std::vector<uint8_t>& out,
            const ColourSpace* colourSpace = nullptr);

}  // namespace qx::img::bmp
