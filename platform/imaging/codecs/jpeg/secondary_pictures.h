// The pictures a JPEG carries after its first one and lists in its
// multi-picture index (a large preview, a depth map, an HDR gain map): saved
// with the first picture, each turned as it was, and the index rewritten to
// where they now lie.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qx::img::jpeg {

// Turns one listed picture (a whole JPEG file) as the first one was turned.
using TurnListedPicture =
    std::function<bool(std::span<const uint8_t> picture, std::vector<uint8_t>& turned)>;

// out holds the first picture as saved from source, the source's index
// among the segments it kept. Every other picture the source's index lists
// is turned by turn and appended to out in the source's order, and out's
// index is given their new sizes and offsets (and the first picture's new
// size); a length the first picture's XMP states for one of them in its own
// directory of pictures (Item:Length, as HDR photos hold it) follows too. An index whose pictures
// cannot all be found whole in the source (no reader could find them either) is taken out of out.
// False when a picture that was found cannot be turned: the save fails rather than lose it.
bool AppendListedPictures(std::span<const uint8_t> source, std::vector<uint8_t>& out,
                          const TurnListedPicture& turn);

// Takes a kept index out of a saved first picture whose listed pictures are
// not written with it.
void DropMpIndex(std::vector<uint8_t>& out);

}  // namespace qx::img::jpeg
