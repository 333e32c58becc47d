// The Windows bitmap file as this codec reads and writes it: the 14-byte file
// header, the information header in its sizes, and little-endian fields.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture.h"

namespace qx::img::bmp {

inline constexpr size_t kFileHeaderSize = 14;
inline constexpr uint32_t kCoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette
inline constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
inline constexpr uint32_t kV2HeaderSize = 52;    // + red, green, blue masks
inline constexpr uint32_t kV3HeaderSize = 56;    // + alpha mask
inline constexpr uint32_t kV4HeaderSize = 108;   // + colour space
inline constexpr uint32_t kV5HeaderSize = 124;   // + intent, embedded profile

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
};

// bV5CSType of a header whose colour profile is embedded in the file.
inline constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
inline constexpr uint32_t kProfileLinked = 0x4C494E4B;    // 'LINK'
inline constexpr uint32_t kSrgb = 0x73524742;             // 'sRGB'
inline constexpr uint32_t kIntentImages = 4;              // LCS_GM_IMAGES

// The colour space a V4 or V5 header states: its type, the endpoints and
// gamma of a calibrated one, the rendering intent (V5 only) and the file
// name of a linked profile. An embedded profile itself is the picture's.
struct ColourSpace {
    uint32_t type = kSrgb;
    std::array<uint8_t, 48> endpointsAndGamma{};
    uint32_t intent = kIntentImages;
    std::vector<uint8_t> linkedName;  // the profile data of a linked profile

    // Whether it says more than a plain header does (sRGB, for pictures): a
    // linked profile, calibration that is not all zero, another intent.
    bool Stated() const {
        if (type == kProfileLinked || intent != kIntentImages) return true;
        return type == 0 && std::any_of(endpointsAndGamma.begin(), endpointsAndGamma.end(),
                                        [](uint8_t b) { return b != 0; });
    }
};

// The masks a 16- or 32-bit picture has when the file states none.
ChannelMasks DefaultMasks(unsigned bitsPerPixel);

// Everything the headers say, checked against the file's size.
struct Header {
    uint32_t headerSize = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    unsigned bitsPerPixel = 0;
    uint32_t compression = kRgb;
    ChannelMasks masks;
    std::vector<PaletteEntry> palette;
    size_t pixelOffset = 0;
    double dpiX = 0;
    double dpiY = 0;
    std::span<const uint8_t> profile;        // an embedded colour profile, inside the file
    std::optional<ColourSpace> colourSpace;  // V4 and V5 headers
};

// Reads and checks the headers and the colour table. False for anything that
// is not a bitmap this codec reads in full.
bool ReadHeader(std::span<const uint8_t> file, Header& header);

// The pixels of an RLE8 or RLE4 stream into width x height 8-bit indices (top
// row first). Indices past a row's right edge are dropped. False for a run
// above the top row, a move that leaves the picture, or a stream that ends
// before its end mark (or before its last row was ended).
bool ExpandRle(std::span<const uint8_t> stream, const Header& header,
               std::vector<uint8_t>& indices);

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void PutLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace qx::img::bmp
