// A picture as a packed device-independent bitmap: BITMAPINFOHEADER (40
// bytes), the colour table at 8 bits per pixel or fewer (2^bits entries), then
// bottom-up rows padded to 4 bytes.
//
// Indexed pictures of 1, 4 and 8 bits and grey ones of 1, 4 and 8 bits keep
// their depth (grey with a grey ramp); 2-bit ones widen to 4 bits, 16-bit grey
// narrows to 8. Grey with alpha becomes 8-bit grey, everything else 24-bit
// BGR. Alpha, of pixels or of palette entries, is laid over white.
#pragma once

#include <cstdint>
#include <vector>

#include "picture.h"

namespace qx::img {

inline constexpr uint32_t kDibHeaderSize = 40;

// False when the picture holds no pixels or is too large for the 32-bit
// fields of the header. Raises std::bad_alloc when memory runs out.
bool BuildPackedDib(const Picture& picture, std::vector<uint8_t>& dib);

}  // namespace qx::img
