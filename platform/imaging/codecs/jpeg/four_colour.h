// CMYK and YCCK JPEGs (prepress photos, scans). The toolkit turns them only
// in the coefficient domain, where no sample changes: their pixels as the
// toolkit holds them (RGB, for printing and export) are a plain conversion
// without the file's press profile and are never saved. A loaded four-colour
// picture therefore carries the quarter turns its source allows losslessly
// (Picture::sourceOnlyTurns); a save after any other turn is refused.
#pragma once

#include <cstdint>

#include "codecs/jpeg/jpeg_session.h"
#include "picture.h"

namespace qx::img::jpeg {

bool IsFourColour(const jpeg_decompress_struct& header);

// Bit n set: n clockwise quarter turns leave every block whole.
uint8_t LosslessTurnsOf(const jpeg_decompress_struct& header);

// Reads every Huffman code of a file whose headers d has read, keeping
// nothing (decoded at an eighth of the size).
bool CheckFourColourCodes(Decompressor& d);

// Decodes the file as 24-bit RGB rows into picture (whose size is set). A
// file with Adobe's APP14 segment stores its inks inverted, as Adobe's own
// programs write them; one without stores them as they are.
bool ReadFourColourPixels(Decompressor& d, Picture& picture);

}  // namespace qx::img::jpeg
