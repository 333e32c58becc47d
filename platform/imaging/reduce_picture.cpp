/*
 * Shrinks a picture by a whole factor using box averaging. Output rows are built one at a time:
 * each source row in the block is converted to RGB on white and added, by output column, into one
 * running sum per channel. Each sum is then divided by the real number of pixels in its block,
 * rounded to nearest. Edge blocks may be smaller: a width of 10 at factor 4 gives 3 output
 * columns, and the last one averages only 2 source columns.
 */
#include "reduce_picture.h"

#include <algorithm>
#include <vector>

#include "colour_rows.h"

namespace qx::img {

bool ReducePicture(const Picture& source, unsigned factor, Picture& reduced) {
    if (factor == 0 || !source.HasPixels() || source.width == 0 || source.height == 0) return false;
    Picture out;
    out.width = (source.width + factor - 1) / factor;
    out.height = (source.height + factor - 1) / factor;
    out.layout = PixelLayout::Rgb;
    out.bitsPerPixel = 24;
    // Dividing the resolution by the factor keeps the printed size: 300 dpi at factor 4 becomes
    // 75.
    out.dpiX = source.dpiX / factor;
    out.dpiY = source.dpiY / factor;
    out.pixels.resize(out.PixelBytes());

    std::vector<uint8_t> row(size_t{source.width} * 3);
    std::vector<uint32_t> sums(size_t{out.width} * 3);
    for (uint32_t outY = 0; outY < out.height; ++outY) {
        std::fill(sums.begin(), sums.end(), 0u);
        const uint32_t firstY = outY * factor;
        // The last output row may cover fewer rows: with height 10 and factor 4, outY 2 starts at
        // row 8 and takes 2 rows, not 4.
        const uint32_t rows = std::min(factor, source.height - firstY);
        for (uint32_t y = firstY; y < firstY + rows; ++y) {
            RowAsRgbOnWhite(source, y, row.data());
            for (uint32_t x = 0; x < source.width; ++x) {
                uint32_t* sum = &sums[size_t{x / factor} * 3];
                const uint8_t* rgb = &row[size_t{x} * 3];
                sum[0] += rgb[0];
                sum[1] += rgb[1];
                sum[2] += rgb[2];
            }
        }
        uint8_t* target = out.pixels.data() + outY * out.Stride();
        for (uint32_t outX = 0; outX < out.width; ++outX) {
            const uint32_t columns = std::min(factor, source.width - outX * factor);
            // The divisor is the real block size, and adding count / 2 rounds to nearest: a sum of
            // 5 over a 2 x 1 edge block gives 3.
            const uint32_t count = columns * rows;
            for (int c = 0; c < 3; ++c) {
                target[size_t{outX} * 3 + c] =
                    static_cast<uint8_t>((sums[size_t{outX} * 3 + c] + count / 2) / count);
            }
        }
    }
    reduced = std::move(out);
    return true;
}

}  // namespace qx::img
