// Where one photo goes on a 4 x 6 inch page: which part of the photo is
// printed (the centred 2 : 3 part of its upright form) and where on the
// printable area it lands. Plain arithmetic in doubles; every conversion to
// an integer truncates toward zero.
#pragma once

#include <cstdint>

#include "imaging.h"

namespace qx::swiftpage {

struct PageLayout {
    ImgRect source;    // in pixels of the upright photo
    ImgRect page;      // in device pixels, (0, 0) the printable area's top-left
    ImgRect photoBox;  // the 4 x 6 inch box laid on the upright photo (the
                       // toolkit's paint source; nothing reads it back)
};

struct PrinterGeometry {
    int32_t dpiX;     // LOGPIXELSX
    int32_t dpiY;     // LOGPIXELSY
    int32_t horzRes;  // HORZRES: printable width in device pixels
    int32_t vertRes;  // VERTRES: printable height
};

// A photo wider than tall is turned a quarter counter-clockwise first.
inline bool NeedsTurn(int32_t width, int32_t height) { return width > height; }

// The layout for a photo already upright: width <= height, or square.
// A photo loaded reduced by a factor (page_reduction.h) gets the same page,
// with the crop and the box laid on it in the reduced photo's pixels.
PageLayout LayoutUpright(int32_t width, int32_t height, const PrinterGeometry& printer,
                         uint32_t reduction = 1);

// The layout for a photo as loaded: turned first when it needs it.
PageLayout LayoutAsLoaded(int32_t width, int32_t height, const PrinterGeometry& printer,
                          uint32_t reduction = 1);

// Whether the bitmap (loaded reduced by `reduction`) is turned for its page:
// when the photo is wider than tall, by the file's own size.
bool TurnsForPage(ImgBitmapBase& bitmap, uint32_t reduction);

// Hands the page rectangle and the photo's box to the toolkit's paint
// settings, which change nothing visible.
void SetPaintFromLayout(ImgBitmapBase& bitmap, const PageLayout& layout);

// Turns the bitmap upright when it is wider than tall (a quarter
// counter-clockwise; the result is not looked at), works out the layout from
// its size afterwards and hands the page rectangle and the photo's box to the
// toolkit's paint settings, which change nothing visible.
PageLayout LayoutPhotoPage(ImgBitmapBase& bitmap, const PrinterGeometry& printer,
                           uint32_t reduction = 1);

}  // namespace qx::swiftpage
