// One photo of the list printed as a job of its own with one page: loaded,
// turned upright, its centred 2 : 3 part stretched into a 4 x 6 inch box at
// the printable area's top-left.
#pragma once

#include <windows.h>

#include <cstdint>

#include "imaging.h"
#include "page_layout.h"
#include "printer_seams.h"

namespace qx::swiftpage {

// True when the page was drawn and its job ended normally. The job is named
// string 14, "qx swiftpage". A photo far larger than its box is loaded
// reduced (page_reduction.h). A page whose picture could not be drawn is not
// sent as a blank sheet: its job is cancelled.
bool PrintPhotoPage(HDC printer, int32_t index, const DeviceCaps& caps,
                    const PhotoDrawer& draw = {});

// Draws the source part of the bitmap into the page rectangle. On a printer
// of one bit per pixel the bitmap is made monochrome first, and nothing is
// drawn unless that succeeds. True when StretchBlt succeeded.
bool DrawPhoto(HDC printer, ImgBitmapBase& bitmap, const ImgRect& source, const ImgRect& page,
               const DeviceCaps& caps);

}  // namespace qx::swiftpage
