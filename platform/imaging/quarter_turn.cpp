/*
 * Turns a picture and its further pages clockwise by quarter turns. TurnPicture checks every page
 * with Turnable before any pixels move, so a refusal leaves all pages as they were. TurnPage then
 * builds a new pixel buffer per page, asking SourceOf where each target pixel comes from and
 * copying whole-byte or sub-byte pixels unchanged, so palette, masks, key and profile still apply.
 * A page whose pixels are not decoded only has its width, height and resolution swapped, as
 * TurnPictureFacts does for all pages.
 */
#include "quarter_turn.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qx::img {
namespace {

// Where the pixel at (x, y) of the turned picture comes from in the source
// (of sourceWidth x sourceHeight), for one, two or three clockwise turns.
struct SourceOf {
    int turns;
    uint32_t sourceWidth;
    uint32_t sourceHeight;
    // Example: a 4 x 3 source turned once is 3 x 4, and its target pixel (0, 0) comes from (0, 2),
    // the source's bottom-left corner. Any turn count other than 1 or 2 maps as three.
    void operator()(uint32_t x, uint32_t y, uint32_t& sx, uint32_t& sy) const {
        switch (turns) {
            case 1:
                sx = y;
                sy = sourceHeight - 1 - x;
                break;
            case 2:
                sx = sourceWidth - 1 - x;
                sy = sourceHeight - 1 - y;
                break;
            default:
                sx = sourceWidth - 1 - y;
                sy = x;
                break;
        }
    }
};

// Whole-byte pixels of N bytes, walked in tiles so that both the source and
// the target stay in cache for large pictures.
template <size_t N>
void TurnWholeBytes(const Picture& source, Picture& target, const SourceOf& from) {
    // With 64 x 64 tiles, one tile reads at most 64 source rows or columns, whatever the turn.
    constexpr uint32_t kTile = 64;
    const size_t sourceStride = source.Stride();
    const size_t targetStride = target.Stride();
    for (uint32_t ty = 0; ty < target.height; ty += kTile) {
        const uint32_t yEnd = std::min(target.height, ty + kTile);
        for (uint32_t tx = 0; tx < target.width; tx += kTile) {
            const uint32_t xEnd = std::min(target.width, tx + kTile);
            for (uint32_t y = ty; y < yEnd; ++y) {
                uint8_t* out = target.pixels.data() + y * targetStride + size_t{tx} * N;
                for (uint32_t x = tx; x < xEnd; ++x, out += N) {
                    uint32_t sx = 0;
                    uint32_t sy = 0;
                    from(x, y, sx, sy);
                    std::memcpy(out, source.pixels.data() + sy * sourceStride + size_t{sx} * N, N);
                }
            }
        }
    }
}

// Pixels of 1, 2 or 4 bits, packed from the high bit down.
void TurnSubByte(const Picture& source, Picture& target, const SourceOf& from) {
    const unsigned bits = source.bitsPerPixel;
    const unsigned mask = (1u << bits) - 1;
    const size_t sourceStride = source.Stride();
    const size_t targetStride = target.Stride();
    // Target bits are ORed in, so the buffer, padding bits at row ends included, must start at
    // zero.
    std::fill(target.pixels.begin(), target.pixels.end(), uint8_t{0});
    for (uint32_t y = 0; y < target.height; ++y) {
        uint8_t* row = target.pixels.data() + y * targetStride;
        for (uint32_t x = 0; x < target.width; ++x) {
            uint32_t sx = 0;
            uint32_t sy = 0;
            from(x, y, sx, sy);
            const size_t sourceBit = size_t{sx} * bits;
            const uint8_t byte = source.pixels[sy * sourceStride + sourceBit / 8];
            // Example: at 4 bits, pixel 3 starts at bit 12, the low nibble of byte 1.
            const unsigned value = (byte >> (8 - bits - sourceBit % 8)) & mask;
            const size_t targetBit = size_t{x} * bits;
            row[targetBit / 8] |= static_cast<uint8_t>(value << (8 - bits - targetBit % 8));
        }
    }
}

void TurnPageFacts(Picture& picture, int quarterTurns) {
    // Only an odd count exchanges the sides and the two resolutions; a half turn keeps both.
    if (NormalisedTurns(quarterTurns) % 2 == 1) {
        std::swap(picture.width, picture.height);
        std::swap(picture.dpiX, picture.dpiY);
    }
}

bool Turnable(const Picture& picture) {
    switch (picture.bitsPerPixel) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
        case 48:
        case 64:
            // Empty pixels are not decoded yet and only their facts turn; decoded ones must hold
            // every row.
            return picture.pixels.empty() || picture.pixels.size() >= picture.PixelBytes();
        default:
            // Depths the turn cannot copy are allowed only while nothing is decoded.
            return picture.pixels.empty();
    }
}

bool TurnPage(Picture& picture, int turns) {
    if (picture.pixels.empty()) {
        TurnPageFacts(picture, turns);
        return true;
    }
    if (picture.pixels.size() < picture.PixelBytes()) return false;
    Picture target;
    target.layout = picture.layout;
    target.bitsPerPixel = picture.bitsPerPixel;
    // A half turn keeps the sides; one or three turns exchange them.
    target.width = turns == 2 ? picture.width : picture.height;
    target.height = turns == 2 ? picture.height : picture.width;
    target.pixels.resize(target.PixelBytes());

    const SourceOf from{turns, picture.width, picture.height};
    switch (picture.bitsPerPixel) {
        case 1:
        case 2:
        case 4:
            TurnSubByte(picture, target, from);
            break;
        case 8:
            TurnWholeBytes<1>(picture, target, from);
            break;
        case 16:
            TurnWholeBytes<2>(picture, target, from);
            break;
        case 24:
            TurnWholeBytes<3>(picture, target, from);
            break;
        case 32:
            TurnWholeBytes<4>(picture, target, from);
            break;
        case 48:
            TurnWholeBytes<6>(picture, target, from);
            break;
        case 64:
            TurnWholeBytes<8>(picture, target, from);
            break;
        default:
            return false;
    }
    // Only the pixel buffer is taken; layout and depth are unchanged, and the palette and other
    // fields stay with the picture.
    picture.pixels = std::move(target.pixels);
    TurnPageFacts(picture, turns);
    return true;
}

}  // namespace

void TurnPictureFacts(Picture& picture, int quarterTurns) {
    TurnPageFacts(picture, quarterTurns);
    for (Picture& page : picture.morePages) TurnPageFacts(page, quarterTurns);
}

bool TurnPicture(Picture& picture, int quarterTurns) {
    const int turns = NormalisedTurns(quarterTurns);
    if (turns == 0) return true;
    // Every page or none.
    if (!Turnable(picture)) return false;
    for (const Picture& page : picture.morePages) {
        if (!Turnable(page)) return false;
    }
    if (!TurnPage(picture, turns)) return false;
    // Results go unchecked: each page passed Turnable, which rules out both cases TurnPage
    // refuses.
    for (Picture& page : picture.morePages) TurnPage(page, turns);
    return true;
}

}  // namespace qx::img
