// Reading any picture's pixels as 8-bit red, green and blue, with alpha laid
// over a white page: what a printer or a one-bit conversion sees.
#pragma once

#include <cstdint>

#include "picture.h"

namespace qx::img {

// Writes width x 3 bytes (red, green, blue) for row y of a picture that holds
// its pixels. An index outside the palette reads as black.
void RowAsRgbOnWhite(const Picture& picture, uint32_t y, uint8_t* rgb);

// A sample c of opacity a (both 0..255) laid over white.
inline uint8_t OverWhite(unsigned c, unsigned a) {
    return static_cast<uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// A 16-bit sample scaled to 8 bits, rounded.
inline unsigned To8Bits(unsigned sample16) { return (sample16 * 255u + 32767u) / 65535u; }

}  // namespace qx::img
