// Rows of a picture turned clockwise by quarter turns, taken band by band
// from its unturned pixels as the encoder asks for them: the pixels are read
// in short runs along the source rows and written into a band that stays in
// the caches, instead of being scattered over a whole turned copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::img::jpeg {

// 8-bit grey (1 byte a pixel) or 24-bit RGB (3) rows, the top row first:
// stride bytes apart from data, or, where rows is set, each where it points
// (rows held in bands).
struct PlainPixels {
    const uint8_t* data = nullptr;
    size_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int bytesPerPixel = 3;
    const uint8_t* const* rows = nullptr;

    const uint8_t* Row(uint32_t y) const { return rows != nullptr ? rows[y] : data + stride * y; }
};

inline uint32_t TurnedWidth(const PlainPixels& p, int turns) {
    return (turns & 1) ? p.height : p.width;
}
inline uint32_t TurnedHeight(const PlainPixels& p, int turns) {
    return (turns & 1) ? p.width : p.height;
}

// Writes rows [first, first + count) of the picture turned clockwise by turns
// quarter turns into band, one row every bandStride bytes.
void CopyTurnedRows(const PlainPixels& source, int turns, uint32_t first, uint32_t count,
                    uint8_t* band, size_t bandStride);

}  // namespace qx::img::jpeg
