// A JPEG decoded straight to a reduced size: libjpeg scales each block's
// inverse transform down to 4, 2 or 1 samples a side, so a photo many times
// larger than what it is shown or printed at never exists whole in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "picture.h"

namespace qx::img::jpeg {

// True for the factors libjpeg decodes at directly: 2, 4 and 8.
bool IsJpegReduction(unsigned factor);

// Decodes every code of the file (as strictly as a full load: a warning is a
// failure) into 24-bit RGB or 8-bit grey rows of ceil(width / factor) by
// ceil(height / factor) pixels. Drops the coefficients and rows that an
// earlier full load kept for a save: whoever wants a reduced picture wants
// the memory more.
// A large file is decoded on two threads (see two_part_rows.h), which a test
// can have meet at MCU row splitRow.
bool DecodeJpegReduced(std::span<const uint8_t> file, unsigned factor, Picture& picture,
                       std::optional<uint32_t> splitRow = std::nullopt);

}  // namespace qx::img::jpeg
