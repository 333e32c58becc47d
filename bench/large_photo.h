// Large photos for the large-photo benchmark, written row by row straight
// from the encoder (a 2^28-pixel photo is never held whole here): 4:2:0,
// quality 92, soft gradients under fine sensor-like noise, so that it packs
// about as a camera's photo does.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qx::bench {

// Writes a width x height JPEG to file; false when it could not. With exif,
// a small EXIF block (Orientation 1) stands where a camera puts it, so that
// the photo takes the EXIF photo's way through the rotate command.
bool WriteLargePhoto(uint32_t width, uint32_t height, bool exif, std::FILE* file);

}  // namespace qx::bench
