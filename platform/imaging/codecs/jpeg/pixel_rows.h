// Pixels as the JPEG encoder takes them: one row at a time as 8-bit grey or
// 24-bit RGB, from a picture of any of the toolkit's layouts.
#pragma once

#include <cstdint>

#include "picture.h"

namespace qx::img::jpeg {

// Whether RowToRgb / RowToGrey can read this picture's layout and depth.
bool RowsReadable(const Picture& picture);
// True when the picture has no colour of its own (grey layouts).
bool IsGreyPicture(const Picture& picture);
void RowToRgb(const Picture& picture, uint32_t y, uint8_t* rgb);
void RowToGrey(const Picture& picture, uint32_t y, uint8_t* grey);

}  // namespace qx::img::jpeg
