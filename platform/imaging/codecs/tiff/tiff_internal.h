// The TIFF codec's reader and writer, each on a whole file in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "codec.h"

namespace qx::img::tiff {

// The first page's format code (80 to 83) and facts; false for a file libtiff
// cannot open or whose compression it does not read.
bool ReadTiffFacts(Bytes file, FileFacts& facts);
// Every page of the directory chain, the further ones in picture.morePages;
// false when any of them cannot be read.
bool ReadTiff(Bytes file, Picture& picture);
// Uncompressed, every page (the picture, then its further pages) in its own
// layout and depth.
bool WriteTiff(const Picture& picture, std::vector<uint8_t>& out, bool bigEndian = false);

// Turns premultiplied colour samples (8 or 16 bits, alpha last) into straight
// ones, the way the toolkit holds alpha.
void UnpremultiplyAlpha(Picture& picture);

}  // namespace qx::img::tiff
