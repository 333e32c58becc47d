// Quarter turns of a decoded picture, for every layout and depth.
#pragma once

#include "picture.h"

namespace qx::img {

// Turns the picture clockwise by quarterTurns (any integer; taken modulo 4):
// its pixels, its size and its resolution. Palette, masks and colour profile
// stay as they are. False for a depth no layout has (the picture is then
// unchanged); raises std::bad_alloc when memory runs out.
bool TurnPicture(Picture& picture, int quarterTurns);

// The same for a picture whose pixels are not decoded yet: only its size and
// resolution change.
void TurnPictureFacts(Picture& picture, int quarterTurns);

// The count of clockwise quarter turns, 0 to 3, that an integer stands for.
inline int NormalisedTurns(int quarterTurns) { return ((quarterTurns % 4) + 4) % 4; }

}  // namespace qx::img
