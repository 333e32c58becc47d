// The EXIF and TIFF Orientation tag through a quarter turn of the stored
// pixels.
#pragma once

#include <cstdint>

namespace qx::img {

// The Orientation value (1 to 8) that shows a picture whose stored pixels
// were turned clockwise by the quarter turns turned as well: 1, 3, 6 and 8
// stay, and an odd turn exchanges 2 with 4 and 5 with 7. Any other value is
// handed back as it is.
uint16_t TurnedOrientation(uint16_t orientation, int clockwiseQuarterTurns);

}  // namespace qx::img
