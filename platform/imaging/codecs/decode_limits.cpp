/*
 * Grows an indexed picture's palette with default entries until every index its pixels use names
 * one.
 */
#include "codecs/decode_limits.h"

namespace qx::img {

void CoverPaletteIndexes(Picture& picture) {
    if (picture.layout != PixelLayout::Indexed || picture.bitsPerPixel == 0 ||
        picture.bitsPerPixel > 8) {
        return;
    }
    const unsigned bits = picture.bitsPerPixel;
    const unsigned mask = (1u << bits) - 1;
    const size_t stride = picture.Stride();
    unsigned highest = 0;
    for (uint32_t y = 0; y < picture.height && highest < mask; ++y) {
        const uint8_t* row = picture.pixels.data() + y * stride;
        for (uint32_t x = 0; x < picture.width; ++x) {
            const size_t bit = static_cast<size_t>(x) * bits;
            // Indices pack from each byte's high bits: at 4 bits, x = 3 starts at bit 12, so byte
            // 1 with shift 0, its low nibble.
            const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
            const unsigned index = (row[bit / 8] >> shift) & mask;
            if (index > highest) highest = index;
        }
    }
    if (picture.palette.size() <= highest) picture.palette.resize(highest + 1, PaletteEntry{});
}

}  // namespace qx::img
