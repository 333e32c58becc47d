// What a save from a JPEG source carries over from it unchanged: the
// application segments and comments that describe the photo (XMP, IPTC, a
// maker's own segments, ...), byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qx::img::jpeg {

// The whole segments (marker, length and payload) of the source's head to
// write again, in their order. Left out are those the save writes anew or
// that the turn would make wrong: JFIF and its thumbnail extension, the EXIF
// block, the ICC profile, Adobe's colour transform (but for a CMYK or YCCK
// frame, whose inks it describes), and the FlashPix audio run directly after
// the EXIF block, which the rotate command puts back in its own place after
// the save. A multi-picture index is kept as it is, inside that run too: the
// codec rewrites it once the pictures it lists are written (or takes it out).
// An XMP packet is kept with what the turn changes rewritten (TurnedXmp):
// the picture was turned clockwise by quarterTurns since the load and is
// saved width x height.
std::vector<std::vector<uint8_t>> KeptSegments(std::span<const uint8_t> source, int quarterTurns,
                                               uint32_t width, uint32_t height);

}  // namespace qx::img::jpeg
