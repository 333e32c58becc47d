// A picture made smaller by a whole factor: each pixel of the result is the
// mean colour of the factor x factor block it stands for (fewer at the right
// and bottom edges), alpha laid over white as a printer would show it.
#pragma once

#include "picture.h"

namespace qx::img {

// 24-bit RGB of ceil(width / factor) x ceil(height / factor). False when the
// source holds no pixels or the factor is 0. Raises std::bad_alloc when memory
// runs out.
bool ReducePicture(const Picture& source, unsigned factor, Picture& reduced);

}  // namespace qx::img
