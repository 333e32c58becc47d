/*
 * Parses a bitmap's file header and information header into a Header, checking each offset and
 * size against the file before reading there. ReadHeader validates the signature and header size,
 * then reads dimensions, depth and compression from the core or the info layout, and checks which
 * depths each compression allows. It then takes the channel masks, defaulted or stated and vetted
 * by MasksSound, and copies the colour table. Last come the V4/V5 colour space and the span of any
 * embedded profile. A failed check returns false and may leave h partly filled.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "codecs/bmp/bmp_layout.h"

namespace qx::img::bmp {
namespace {

// One bit field: a single run of bits. Together the fields of a pixel must
// lie inside it and not overlap.
bool Contiguous(uint32_t mask) {
    // A zero mask, such as an absent alpha channel, passes; returning here also keeps
    // countr_zero's result of 32 out of a shift of a 32-bit value.
    if (mask == 0) return true;
    // Removing the trailing zeros leaves a run of ones exactly when the field is contiguous, and
    // adding one to such a run shares no bit with it: 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0;
    // 0x0A becomes 0x5, and 0x5 & 0x6 is 4, so it is refused.
    const uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

bool MasksSound(const ChannelMasks& m, unsigned bitsPerPixel) {
    if (m.red == 0 && m.green == 0 && m.blue == 0) return false;
    // Built in 64 bits so that 32 bits per pixel yields 0xFFFFFFFF without an oversized shift; 16
    // yields 0xFFFF.
    const uint64_t inside = (uint64_t{1} << bitsPerPixel) - 1;
    const uint32_t all[] = {m.red, m.green, m.blue, m.alpha};
    uint32_t seen = 0;
    for (uint32_t mask : all) {
        if (!Contiguous(mask) || (mask & ~inside) != 0 || (mask & seen) != 0) return false;
        seen |= mask;
    }
    return true;
}

double DpiOf(int32_t pixelsPerMetre) {
    // Pixels per metre to dots per inch, rounded to two decimals: 2835 gives 72.009, stored as
    // 72.01; zero or negative gives 0.
    return pixelsPerMetre > 0 ? std::round(pixelsPerMetre * 0.0254 * 100) / 100 : 0;
}

}  // namespace

ChannelMasks DefaultMasks(unsigned bitsPerPixel) {
    // Five bits each for red, green and blue at 16 bits; any other depth gets one byte each in the
    // low three bytes; no alpha either way.
    if (bitsPerPixel == 16) return ChannelMasks{0x7C00, 0x03E0, 0x001F, 0};
    return ChannelMasks{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

bool ReadHeader(std::span<const uint8_t> file, Header& h) {
    // The 14-byte file header and the 4-byte size field of the information header must both be
    // present before anything is read.
    if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return false;
    const uint8_t* f = file.data();
    const uint64_t pixelOffset = Le32(f + 10);
    h.headerSize = Le32(f + 14);
    const uint32_t size = h.headerSize;
    if (size != kCoreHeaderSize && size != kInfoHeaderSize && size != kV2HeaderSize &&
        size != kV3HeaderSize && size != kV4HeaderSize && size != kV5HeaderSize) {
        return false;
    }
    // Every fixed field read later lies within the stated header size, so the whole header must be
    // inside the file.
    if (file.size() < kFileHeaderSize + size) return false;
    const uint8_t* info = f + kFileHeaderSize;

    int64_t width = 0;
    int64_t height = 0;
    unsigned planes = 0;
    size_t paletteEntrySize = 4;
    uint32_t coloursUsed = 0;
    // Core dimensions are unsigned 16-bit, so such a file can never be top-down, and it carries no
    // compression, resolution or colour count.
    if (size == kCoreHeaderSize) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        h.bitsPerPixel = Le16(info + 10);
        paletteEntrySize = 3;
    } else {
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        planes = Le16(info + 12);
        h.bitsPerPixel = Le16(info + 14);
        h.compression = Le32(info + 16);
        h.dpiX = DpiOf(static_cast<int32_t>(Le32(info + 24)));
        h.dpiY = DpiOf(static_cast<int32_t>(Le32(info + 28)));
        coloursUsed = Le32(info + 32);
    }
    // Height may be negative but not zero, and the one int32 value whose negation does not fit an
    // int32 is refused.
    if (planes != 1 || width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min()) {
        return false;
    }
    h.topDown = height < 0;
    h.width = static_cast<uint32_t>(width);
    h.height = static_cast<uint32_t>(height < 0 ? -height : height);
    // Multiplied in 64 bits, so two large 32-bit dimensions cannot wrap past the kMaxPixels bound.
    if (uint64_t{h.width} * h.height > kMaxPixels) return false;

    const unsigned bits = h.bitsPerPixel;
    switch (h.compression) {
        case kRgb:
            if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
                return false;
            }
            break;
        case kRle8:
            // ExpandRle writes rows from the bottom up, so run-length data is accepted only
            // bottom-up and at its single depth.
            if (bits != 8 || h.topDown) return false;
            break;
        case kRle4:
            if (bits != 4 || h.topDown) return false;
            break;
        case kBitFields:
            if (bits != 16 && bits != 32) return false;
            break;
        default:
            return false;
    }

    // Masks: inside the larger headers, or as three words after the 40-byte one.
    size_t tableStart = kFileHeaderSize + size;
    // These defaults stand for 16- and 32-bit pictures unless the file states bit fields.
    if (bits == 16 || bits == 32) h.masks = DefaultMasks(bits);
    if (h.compression == kBitFields) {
        const uint8_t* m = info + 40;
        // A 40-byte header has no mask fields, so the three masks follow it and the colour table
        // starts 12 bytes later.
        if (size == kInfoHeaderSize) {
            if (file.size() < tableStart + 12) return false;
            m = f + tableStart;
            tableStart += 12;
        }
        h.masks = ChannelMasks{Le32(m), Le32(m + 4), Le32(m + 8),
                               size >= kV3HeaderSize ? Le32(m + 12) : 0};
        if (!MasksSound(h.masks, bits)) return false;
    }

    // The colour table: 2^bits entries unless the header names fewer.
    if (bits <= 8) {
        // For example, 4 bits gives 16 entries when coloursUsed is 0; a stated count above 16 is
        // refused.
        const uint32_t full = 1u << bits;
        if (coloursUsed > full) return false;
        const uint32_t count = coloursUsed != 0 ? coloursUsed : full;
        // Core entries are 3 bytes and the others 4; the table must end inside the file and no
        // later than the pixel data.
        const uint64_t tableEnd = tableStart + uint64_t{count} * paletteEntrySize;
        if (tableEnd > file.size() || tableEnd > pixelOffset) return false;
        h.palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = f + tableStart + size_t{i} * paletteEntrySize;
            // Entries are stored blue first; each is made fully opaque.
            h.palette[i] = PaletteEntry{e[2], e[1], e[0], 255};
        }
    } else if (pixelOffset < tableStart) {
        return false;
    }
    if (pixelOffset > file.size()) return false;
    h.pixelOffset = static_cast<size_t>(pixelOffset);

    // V4 and V5 hold the type at 56 and 48 bytes of endpoints and gamma from 60; V5 adds the
    // intent at 108, and a profile offset (from the information header's start) and length at 112
    // and 116.
    if (size == kV4HeaderSize || size == kV5HeaderSize) {
        ColourSpace space;
        space.type = Le32(info + 56);
        std::copy_n(info + 60, space.endpointsAndGamma.size(), space.endpointsAndGamma.begin());
        if (size == kV5HeaderSize) {
            space.intent = Le32(info + 108);
            if (space.type == kProfileLinked) {
                const uint64_t at = kFileHeaderSize + uint64_t{Le32(info + 112)};
                const uint64_t length = Le32(info + 116);
                // Summed in 64 bits, so a large offset plus length cannot wrap past the check.
                if (at + length > file.size()) return false;
                const auto name =
                    file.subspan(static_cast<size_t>(at), static_cast<size_t>(length));
                space.linkedName.assign(name.begin(), name.end());
            }
        }
        h.colourSpace = std::move(space);
    }
    if (size == kV5HeaderSize && Le32(info + 56) == kProfileEmbedded) {
        const uint64_t at = kFileHeaderSize + uint64_t{Le32(info + 112)};
        const uint64_t length = Le32(info + 116);
        if (length == 0 || at + length > file.size()) return false;
        // Not copied: profile views the file's bytes and is usable only while they live.
        h.profile = file.subspan(static_cast<size_t>(at), static_cast<size_t>(length));
    }
    return true;
}

}  // namespace qx::img::bmp
