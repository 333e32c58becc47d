// An XMP packet kept with a turned picture: the properties the turn changes
// (the orientation, the picture's size and resolution) are rewritten, the
// rest of the packet stays as it is, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::img {

// The packet with tiff:Orientation mapped for the clockwise quarter turns,
// exif:PixelXDimension, exif:PixelYDimension, tiff:ImageWidth and
// tiff:ImageLength set to the saved picture's size, and tiff:XResolution and
// tiff:YResolution exchanged by an odd turn, each in attribute or element
// form. A property written in another way, or under another prefix, is left.
std::string TurnedXmp(std::string_view packet, int clockwiseQuarterTurns, uint32_t width,
                      uint32_t height);

}  // namespace qx::img
