#include "codecs/bmp/bmp_layout.h"

namespace qx::img::bmp {

bool ExpandRle(std::span<const uint8_t> stream, const Header& header,
               std::vector<uint8_t>& indices) {
    const uint32_t width = header.width;
    const uint32_t height = header.height;
    const bool nibbles = header.compression == kRle4;
    // Pixels the stream skips keep index 0.
    indices.assign(size_t{width} * height, 0);

    // The stream runs from the bottom row up.
    uint32_t x = 0;
    uint32_t row = 0;  // counted from the bottom
    size_t at = 0;
    // Indices past the right edge are dropped, as other readers do: some
    // writers encode each row's padding as pixels.
    auto put = [&](uint8_t value) {
        if (x < width) indices[size_t{height - 1 - row} * width + x++] = value;
    };

    while (at + 2 <= stream.size()) {
        const uint8_t count = stream[at];
        const uint8_t value = stream[at + 1];
        at += 2;
        if (count > 0) {
            // A run: the same index, or two alternating nibbles.
            if (row >= height) return false;
            for (unsigned i = 0; i < count; ++i) {
                put(nibbles ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++row;
                if (row > height) return false;
                break;
            case 1:  // end of bitmap
                return true;
            case 2: {  // move right and up
                if (at + 2 > stream.size()) return false;
                const uint8_t right = stream[at];
                const uint8_t up = stream[at + 1];
                at += 2;
                if (right > width - x || up > height - row) return false;
                x += right;
                row += up;
                // Only the very end of the picture may be reached this way.
                if (row == height && x != 0) return false;
                break;
            }
            default: {  // literal indices, padded to a 16-bit boundary
                const unsigned n = value;
                const size_t bytes = nibbles ? (n + 1) / 2 : n;
                const size_t padded = (bytes + 1) & ~size_t{1};
                if (row >= height || at + padded > stream.size()) return false;
                for (unsigned i = 0; i < n; ++i) {
                    if (nibbles) {
                        const uint8_t b = stream[at + i / 2];
                        put(static_cast<uint8_t>(i % 2 == 0 ? b >> 4 : b & 0x0F));
                    } else {
                        put(stream[at + i]);
                    }
                }
                at += padded;
                break;
            }
        }
    }
    // A stream without its end mark is whole only when every row was ended.
    return row >= height;
}

}  // namespace qx::img::bmp
