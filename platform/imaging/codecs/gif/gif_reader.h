// Reads the first image of a GIF file in memory with giflib; the images after
// it are never read.
#pragma once

#include "codec.h"

namespace qx::img::gif {

// The logical screen as the picture is drawn on it, 8 bits per pixel.
bool ReadGifFacts(Bytes file, FileFacts& facts);
bool ReadGif(Bytes file, Picture& picture);

}  // namespace qx::img::gif
