// Windows bitmaps built byte by byte for the tests, independent of the codec.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qx::img::testing {

// A picture as the file states it: one value per pixel, top row first. The
// value is the palette index, 0xRRGGBB for 24 bits, or the 16/32-bit word.
struct Grid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> values;
    // Callers must have filled values with width*height entries, row-major from the top row;
    // size_t{y} widens the product so large grids do not wrap in 32 bits before the index is
    // formed.
    uint32_t At(uint32_t x, uint32_t y) const { return values[size_t{y} * width + x]; }
};

// Values 0 .. modulus-1 in a pattern that differs along both axes.
inline Grid PatternGrid(uint32_t width, uint32_t height, uint32_t modulus, uint32_t salt = 7) {
    // Values start empty and are appended row by row, so the push order matches the y*width + x
    // layout that At reads.
    Grid grid{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps before the final modulo, so every value lands in
            // 0..modulus-1; modulus must be at least 1.
            grid.values.push_back((x * 2654435761u + y * 40503u * salt + x * y) % modulus);
        }
    }
    return grid;
}

// The grid turned clockwise by a quarter.
inline Grid TurnedClockwise(const Grid& grid) {
    // Width and height swap places: a 3-wide, 2-high grid turns into one 2 wide and 3 high.
    Grid turned{grid.height, grid.width, {}};
    for (uint32_t y = 0; y < turned.height; ++y) {
        for (uint32_t x = 0; x < turned.width; ++x) {
            // Turned pixel (x, y) reads source column y, row height-1-x: for a 2-high source,
            // turned (0,0) takes source (0,1), the bottom-left pixel, which a clockwise turn
            // brings to the top-left.
            turned.values.push_back(grid.At(y, grid.height - 1 - x));
        }
    }
    return turned;
}

// Low byte first; only the low 16 bits of v are kept.
inline void Le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Four bytes, least significant first.
inline void Le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Uncompressed rows padded to 4 bytes, bottom-up unless topDown.
inline std::vector<uint8_t> PackedRows(const Grid& grid, unsigned bits, bool topDown = false) {
    // Bits per row rounded up to a whole 32-bit word, in bytes: 5 pixels at 4 bits is 20 bits, so
    // 4 bytes; 5 pixels at 24 bits is 120 bits, so 16 bytes, the last one padding.
    const size_t stride = ((size_t{grid.width} * bits + 31) / 32) * 4;
    // Zero-filled so the padding stays 0 and the sub-byte OR below starts from clear bits.
    std::vector<uint8_t> data(stride * grid.height, 0);
    for (uint32_t i = 0; i < grid.height; ++i) {
        // Bottom-up files store grid row height-1-i as file row i.
        const uint32_t y = topDown ? i : grid.height - 1 - i;
        uint8_t* row = data.data() + i * stride;
        for (uint32_t x = 0; x < grid.width; ++x) {
            const uint32_t v = grid.At(x, y);
            if (bits < 8) {
                const size_t bit = size_t{x} * bits;
                // The leftmost pixel takes the highest bits: at 4 bits x=0 shifts by 4 and x=1 by
                // 0, sharing one byte; v must fit in bits or it spills into its neighbour.
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
            } else {
                // Byte-sized pixels go least significant byte first, so 24-bit 0xRRGGBB is stored
                // as B, G, R.
                for (unsigned b = 0; b < bits / 8; ++b) {
                    row[x * (bits / 8) + b] = static_cast<uint8_t>(v >> (8 * b));
                }
            }
        }
    }
    return data;
}

// RLE8 or RLE4 runs of equal values, an end of line after each row and an end
// of bitmap.
inline std::vector<uint8_t> RleRows(const Grid& grid, bool nibbles) {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < grid.height; ++i) {
        // RLE rows are always written bottom-up.
        const uint32_t y = grid.height - 1 - i;
        for (uint32_t x = 0; x < grid.width;) {
            uint32_t n = 1;
            while (x + n < grid.width && n < 255 && grid.At(x + n, y) == grid.At(x, y)) ++n;
            data.push_back(static_cast<uint8_t>(n));
            const uint32_t v = grid.At(x, y);
            // For RLE4 the index fills both nibbles so the run repeats one colour: index 3 becomes
            // 0x33; the index must fit in 4 bits.
            data.push_back(static_cast<uint8_t>(nibbles ? (v << 4) | v : v));
            x += n;
        }
        // Escape 0,0 ends each line.
        data.push_back(0);
        data.push_back(0);
    }
    // Escape 0,1 ends the bitmap.
    data.push_back(0);
    data.push_back(1);
    return data;
}

struct BmpRecipe {
    uint32_t headerSize = 40;  // 12, 40, 52, 56, 108 or 124
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    // Red, green, blue and alpha, in that order, as written to the 52/56-byte headers or after the
    // 40-byte one.
    std::array<uint32_t, 4> masks{};
    bool masksAfterHeader = false;  // the 40-byte header's three bit fields
    int32_t pixelsPerMetre = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint8_t> pixelData;
};

inline std::vector<uint8_t> MakeBmp(const BmpRecipe& recipe) {
    // The 12-byte core header takes 3-byte palette entries; every larger header takes 4.
    const size_t entry = recipe.headerSize == 12 ? 3 : 4;
    const size_t table = recipe.palette.size() * entry + (recipe.masksAfterHeader ? 12 : 0);
    // Pixel data offset: 14-byte file header, info header, masks and palette; a 40-byte header
    // with 256 colours gives 14+40+1024 = 1078.
    const uint32_t offset = static_cast<uint32_t>(14 + recipe.headerSize + table);
    std::vector<uint8_t> out = {'B', 'M'};
    // File size, then two reserved zero words, then the pixel offset.
    Le32(out, static_cast<uint32_t>(offset + recipe.pixelData.size()));
    Le32(out, 0);
    Le32(out, offset);
    Le32(out, recipe.headerSize);
    if (recipe.headerSize == 12) {
        // The core header stores width and height in 16 bits, so a negative height keeps only its
        // low 16 bits.
        Le16(out, static_cast<uint32_t>(recipe.width));
        Le16(out, static_cast<uint32_t>(recipe.height));
        Le16(out, 1);
        Le16(out, recipe.bits);
    } else {
        Le32(out, static_cast<uint32_t>(recipe.width));
        Le32(out, static_cast<uint32_t>(recipe.height));
        Le16(out, 1);
        Le16(out, recipe.bits);
        Le32(out, recipe.compression);
        // Image size is stated as the pixel data's actual length.
        Le32(out, static_cast<uint32_t>(recipe.pixelData.size()));
        Le32(out, static_cast<uint32_t>(recipe.pixelsPerMetre));
        Le32(out, static_cast<uint32_t>(recipe.pixelsPerMetre));
        Le32(out, recipe.coloursUsed);
        Le32(out, 0);
        // A 52-byte header adds three masks, a 56-byte or larger one adds the alpha mask too.
        if (recipe.headerSize >= 52) {
            for (int i = 0; i < (recipe.headerSize >= 56 ? 4 : 3); ++i) Le32(out, recipe.masks[i]);
        }
        // Pads the header with zeros up to headerSize, which fills the remaining fields of 108-
        // and 124-byte headers.
        out.resize(14 + recipe.headerSize, 0);
    }
    if (recipe.masksAfterHeader) {
        for (int i = 0; i < 3; ++i) Le32(out, recipe.masks[i]);
    }
    // Entries go blue, green, red, plus a zero byte when entry is 4.
    for (uint32_t colour : recipe.palette) {
        out.push_back(static_cast<uint8_t>(colour));
        out.push_back(static_cast<uint8_t>(colour >> 8));
        out.push_back(static_cast<uint8_t>(colour >> 16));
        if (entry == 4) out.push_back(0);
    }
    out.insert(out.end(), recipe.pixelData.begin(), recipe.pixelData.end());
    return out;
}

// A palette of n distinct colours.
inline std::vector<uint32_t> DistinctPalette(size_t n) {
    std::vector<uint32_t> palette;
    for (size_t i = 0; i < n; ++i) {
        palette.push_back(static_cast<uint32_t>((i * 0x3B1D5F + 0x102030) & 0xFFFFFF));
    }
    return palette;
}

}  // namespace qx::img::testing
