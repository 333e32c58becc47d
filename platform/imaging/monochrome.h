// The one-bit conversion for printers of one bit per pixel.
#pragma once

#include "picture.h"

namespace qx::img {

// The picture's luminance (alpha laid over white) diffused to black and white
// by Floyd-Steinberg error diffusion: a 1-bit Indexed picture with the
// palette {black, white}, the same size and resolution. False when the
// picture holds no pixels. Raises std::bad_alloc when memory runs out.
bool DitherToMonochrome(const Picture& picture, Picture& result);

}  // namespace qx::img
