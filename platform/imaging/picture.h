// A decoded picture as the toolkit holds it between load and save: the pixels
// at the file's own depth and layout, so that a quarter turn and a save give
// back the same depth, palette, alpha and colour profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx::img {

// How the bits of one pixel are read. Samples wider than 8 bits are 16-bit
// values in the machine's (little-endian) order.
enum class PixelLayout : uint8_t {
    Indexed,    // 1, 2, 4 or 8 bits: an index into the palette
    Grey,       // 1, 2, 4, 8 or 16 bits: one grey sample
    GreyAlpha,  // 16 or 32 bits: grey, then alpha
    Rgb,        // 24 or 48 bits: red, green, blue
    Rgba,       // 32 or 64 bits: red, green, blue, alpha
    Masked,     // 16 or 32 bits: one little-endian word split by the masks (BMP bit fields)
};

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    bool operator==(const PaletteEntry&) const = default;
};

// The bit fields of a Masked pixel; a zero alpha mask means no alpha.
struct ChannelMasks {
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    uint32_t alpha = 0;
    bool operator==(const ChannelMasks&) const = default;
};

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelLayout layout = PixelLayout::Rgb;
    uint8_t bitsPerPixel = 24;  // of one whole pixel, all samples together

    // height rows of Stride() bytes, the top row first, no padding between
    // rows; pixels narrower than a byte are packed from the high bit down.
    // Empty while a codec has not yet decoded them (see Codec::Decode).
    std::vector<uint8_t> pixels;
    std::vector<PaletteEntry> palette;  // Indexed only
    ChannelMasks masks;                 // Masked only
    std::vector<uint8_t> iccProfile;    // the embedded colour profile, if any
    // Grey and Rgb only: the one pixel value drawn transparent (a PNG's
    // tRNS colour), as the pixel's samples read little-endian, the first
    // sample lowest; a sample narrower than a byte is the value itself.
    std::optional<uint64_t> colourKey;
    double dpiX = 0;  // 0 when the file states no resolution
    double dpiY = 0;
    // Non-zero for a picture whose pixels only stand in for the file's (a
    // CMYK JPEG shown as RGB): it is saved only from its source, by the codec
    // that read it, and only when turned by a count of clockwise quarter
    // turns n (since the load) whose bit (1 << n) is set here.
    uint8_t sourceOnlyTurns = 0;

    size_t Stride() const { return (static_cast<size_t>(width) * bitsPerPixel + 7) / 8; }
    size_t PixelBytes() const { return Stride() * height; }
    bool HasPixels() const { return !pixels.empty() || width == 0 || height == 0; }
};

// Pictures above this many pixels are refused by every decoder: a hostile
// header must not make the toolkit allocate without bound.
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

}  // namespace qx::img
