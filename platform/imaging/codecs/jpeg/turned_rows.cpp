#include "codecs/jpeg/turned_rows.h"

#include <cstring>

namespace qx::img::jpeg {

namespace {

// Turned pixel (tx, ty) of a w x h source is source pixel
//   1 turn:  (ty, h - 1 - tx)        2 turns: (w - 1 - tx, h - 1 - ty)
//   3 turns: (w - 1 - ty, tx)
template <size_t Bytes, int Turns>
void Copy(const PlainPixels& s, uint32_t first, uint32_t count, uint8_t* band, size_t bandStride) {
    const uint32_t w = s.width, h = s.height;
    if constexpr (Turns == 0) {
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(band + bandStride * i, s.Row(first + i), Bytes * w);
        }
    } else if constexpr (Turns == 2) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* from = s.Row(h - 1 - (first + i));
            uint8_t* to = band + bandStride * i;
            for (uint32_t tx = 0; tx < w; ++tx) {
                std::memcpy(to + Bytes * tx, from + Bytes * (w - 1 - tx), Bytes);
            }
        }
    } else {
        // A turned row is a source column: each source row gives a short run
        // of count pixels, one to each row of the band.
        // The run of a source row some rows ahead is asked for early: the
        // rows are far apart, which the hardware's own prefetching misses.
        constexpr uint32_t kAhead = 8;
        const size_t run = Bytes * count;
        for (uint32_t tx = 0; tx < h; ++tx) {
            uint8_t* to = band + Bytes * tx;
            if (tx + kAhead < h) {
                const uint8_t* ahead = Turns == 1
                                           ? s.Row(h - 1 - (tx + kAhead)) + Bytes * first
                                           : s.Row(tx + kAhead) + Bytes * (w - first - count);
                for (size_t b = 0; b < run; b += 64) __builtin_prefetch(ahead + b);
                __builtin_prefetch(ahead + run - 1);
            }
            if constexpr (Turns == 1) {
                const uint8_t* from = s.Row(h - 1 - tx) + Bytes * first;
                for (uint32_t i = 0; i < count; ++i) {
                    std::memcpy(to + bandStride * i, from + Bytes * i, Bytes);
                }
            } else {
                const uint8_t* from = s.Row(tx) + Bytes * (w - 1 - first);
                for (uint32_t i = 0; i < count; ++i) {
                    std::memcpy(to + bandStride * i, from - Bytes * i, Bytes);
                }
            }
        }
    }
}

template <size_t Bytes>
void CopyWith(const PlainPixels& s, int turns, uint32_t first, uint32_t count, uint8_t* band,
              size_t bandStride) {
    switch (turns & 3) {
        case 1:
            return Copy<Bytes, 1>(s, first, count, band, bandStride);
        case 2:
            return Copy<Bytes, 2>(s, first, count, band, bandStride);
        case 3:
            return Copy<Bytes, 3>(s, first, count, band, bandStride);
        default:
            return Copy<Bytes, 0>(s, first, count, band, bandStride);
    }
}

}  // namespace

void CopyTurnedRows(const PlainPixels& source, int turns, uint32_t first, uint32_t count,
                    uint8_t* band, size_t bandStride) {
    if (source.bytesPerPixel == 1) {
        CopyWith<1>(source, turns, first, count, band, bandStride);
    } else {
        CopyWith<3>(source, turns, first, count, band, bandStride);
    }
}

}  // namespace qx::img::jpeg
