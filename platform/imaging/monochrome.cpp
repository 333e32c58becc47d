/*
 * Converts any picture to a 1-bit black-and-white picture: each row is composited over white as
 * RGB, reduced to luminance and thresholded, and the rounding error is spread to neighbours on
 * this row and the next.
 */
#include "monochrome.h"

#include <algorithm>
#include <vector>

#include "colour_rows.h"

namespace qx::img {

bool DitherToMonochrome(const Picture& picture, Picture& result) {
    if (picture.pixels.size() < picture.PixelBytes()) return false;
    Picture out;
    out.width = picture.width;
    out.height = picture.height;
    out.layout = PixelLayout::Indexed;
    out.bitsPerPixel = 1;
    out.palette = {PaletteEntry{0, 0, 0, 255}, PaletteEntry{255, 255, 255, 255}};
    out.dpiX = picture.dpiX;
    out.dpiY = picture.dpiY;
    // Zero bits are palette index 0, black; only white pixels set a bit.
    out.pixels.assign(out.PixelBytes(), 0);

    // Errors carried to this row and the next, with a cell of margin each side.
    std::vector<int> current(size_t{picture.width} + 2, 0);
    std::vector<int> next(size_t{picture.width} + 2, 0);
    std::vector<uint8_t> rgb(size_t{picture.width} * 3);
    const size_t stride = out.Stride();
    for (uint32_t y = 0; y < picture.height; ++y) {
        RowAsRgbOnWhite(picture, y, rgb.data());
        std::fill(next.begin(), next.end(), 0);
        uint8_t* row = out.pixels.data() + y * stride;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &rgb[3 * size_t{x}];
            // The weights sum to 1000 and the +500 rounds, so pure white gives exactly 255.
            const int luminance = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
            // Errors are kept in sixteenths.
            const int wanted = luminance * 16 + current[x + 1];
            const bool white = wanted >= 128 * 16;
            const int error = wanted - (white ? 255 * 16 : 0);
            if (white) row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            // Example: luminance 100 with no carried error gives 1600, below 2048, so black; 700
            // goes right, and 300, 500 and 100 go to the row below.
            current[x + 2] += error * 7 / 16;
            next[x] += error * 3 / 16;
            next[x + 1] += error * 5 / 16;
            next[x + 2] += error * 1 / 16;
        }
        std::swap(current, next);
    }
    result = std::move(out);
    return true;
}

}  // namespace qx::img
