// The EXIF thumbnail of a turned photo: a small JPEG of its own inside the
// APP1 block, which must show the picture turned as the photo's pixels are,
// or a viewer that trusts it shows the photo the old way round.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qx::img::jpeg {

// The thumbnail turned clockwise by the quarter turns: decoded, turned and
// encoded again with its own quantisation tables (turned) and sampling, and
// without a JFIF segment, as EXIF thumbnails are written. False when it cannot
// be read or written; the caller then leaves the thumbnail out.
bool TurnThumbnail(std::span<const uint8_t> thumbnail, int clockwiseQuarterTurns,
                   std::vector<uint8_t>& out);

}  // namespace qx::img::jpeg
