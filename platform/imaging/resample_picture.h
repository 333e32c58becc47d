// A part of a picture made smaller to a size of its own by area averaging:
// each pixel of the result is the mean of the part of the source it covers,
// a source pixel covered in part counting for that part. For a picture that
// still holds far more pixels than the device it goes to, so that the device
// gets no more than it can show.
#pragma once

#include <cstdint>

#include "picture.h"

namespace qx::img {

struct PictureArea {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// An 8-bit grey picture stays grey; any other becomes 24-bit RGB, alpha laid
// over white. The result keeps the colour profile. False when the area is
// empty or not inside the picture, the picture holds no pixels, or the size
// asked for is empty or larger than the area in either direction. Raises
// std::bad_alloc when memory runs out.
bool ResamplePicture(const Picture& source, const PictureArea& area, uint32_t width,
                     uint32_t height, Picture& resampled);

}  // namespace qx::img
