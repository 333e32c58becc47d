// Bounds every decoder applies before it allocates for a picture, so that a
// small hostile file cannot make the toolkit reserve memory it will never fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture.h"

namespace qx::img {

// Pixel bytes a picture of this size and depth needs, or 0 when it has more
// than kMaxPixels pixels (or none).
inline uint64_t BoundedPixelBytes(uint64_t width, uint64_t height, unsigned bitsPerPixel) {
    if (width == 0 || height == 0 || width > kMaxPixels || height > kMaxPixels ||
        width * height > kMaxPixels || bitsPerPixel == 0 || bitsPerPixel > 64) {
        return 0;
    }
    return (width * bitsPerPixel + 7) / 8 * height;
}

// True when `fileSize` compressed bytes can plausibly expand to `pixelBytes`:
// no compression a codec library reads packs data tighter than `maxRatio` to
// one. Small pictures always pass, so odd but honest files are never refused.
inline bool CouldHold(size_t fileSize, uint64_t pixelBytes, uint64_t maxRatio) {
    constexpr uint64_t kAlwaysAllowed = uint64_t{64} << 20;
    return pixelBytes <= kAlwaysAllowed || pixelBytes / maxRatio <= fileSize;
}

// Makes every index in an indexed picture name a palette entry: a file whose
// pixels point past its colour table gets opaque black entries for them, so
// that nothing downstream reads beyond the palette.
void CoverPaletteIndexes(Picture& picture);

}  // namespace qx::img
