#include "orientation.h"

namespace qx::img {

uint16_t TurnedOrientation(uint16_t orientation, int clockwiseQuarterTurns) {
    // A viewer shows the stored picture under the orientation's transform T.
    // Stored pixels turned by R are seen turned by R when the new transform
    // is R T R^-1. The turns (1, 3, 6, 8) commute with R; a mirror seen
    // through a quarter turn is the other mirror of its pair, and through a
    // half turn the same one.
    if ((clockwiseQuarterTurns & 1) == 0) return orientation;
    switch (orientation) {
        case 2:
            return 4;
        case 4:
            return 2;
        case 5:
            return 7;
        case 7:
            return 5;
        default:
            return orientation;
    }
}

}  // namespace qx::img
