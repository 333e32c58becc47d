/*
 * Converts one row of any picture layout and depth into 8-bit red, green and blue laid over white.
 * Each layout's loop reads its samples (packed high bit first below 8 bits, 16-bit ones
 * little-endian, masked ones from a little-endian word) and scales them to 0..255. It then hands
 * them with an alpha to put, which applies OverWhite and advances the output pointer. A Grey or
 * Rgb picture whose raw value equals colourKey gets alpha 0 and so comes out white.
 */
#include "colour_rows.h"

#include <bit>

namespace qx::img {
namespace {

unsigned Le16(const uint8_t* p) { return p[0] | (unsigned{p[1]} << 8); }

// Pixels under 8 bits are packed from the high bit down: with 2 bits, x = 5 starts at bit 10, so
// byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
unsigned SubBytePixel(const uint8_t* row, uint32_t x, unsigned bits) {
    const size_t bit = size_t{x} * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// One bit field of a masked word, scaled to 0..255.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    // A zero mask leaves max at 0, which Read takes as a missing channel. For example, mask 0x07E0
    // gives shift 5 and max 63.
    explicit Field(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    unsigned Read(uint32_t word, unsigned absent) const {
        if (max == 0) return absent;
        const uint64_t value = (word & mask) >> shift;
        // Rounds to the nearest 8-bit value: a 6-bit 32 gives (32 * 255 + 31) / 63 = 130. The
        // 64-bit product keeps a full 32-bit field times 255 from overflowing.
        return static_cast<unsigned>((value * 255 + max / 2) / max);
    }
};

}  // namespace

void RowAsRgbOnWhite(const Picture& picture, uint32_t y, uint8_t* rgb) {
    const uint8_t* row = picture.pixels.data() + y * picture.Stride();
    const unsigned bits = picture.bitsPerPixel;
    auto put = [&rgb](unsigned r, unsigned g, unsigned b, unsigned a) {
        *rgb++ = OverWhite(r, a);
        *rgb++ = OverWhite(g, a);
        *rgb++ = OverWhite(b, a);
    };
    switch (picture.layout) {
        case PixelLayout::Indexed:
            for (uint32_t x = 0; x < picture.width; ++x) {
                const unsigned index = bits == 8 ? row[x] : SubBytePixel(row, x, bits);
                if (index < picture.palette.size()) {
                    const PaletteEntry& e = picture.palette[index];
                    put(e.red, e.green, e.blue, e.alpha);
                } else {
                    put(0, 0, 0, 255);
                }
            }
            break;
        case PixelLayout::Grey:
            for (uint32_t x = 0; x < picture.width; ++x) {
                unsigned v = 0;
                unsigned raw = 0;
                if (bits == 16) {
                    raw = Le16(row + 2 * size_t{x});
                    v = To8Bits(raw);
                } else if (bits == 8) {
                    raw = v = row[x];
                } else {
                    raw = SubBytePixel(row, x, bits);
                    // Stretches the sub-byte range over 0..255: a 2-bit 2 becomes 2 * 255 / 3 =
                    // 170.
                    v = raw * 255u / ((1u << bits) - 1);
                }
                // The key is compared with the raw sample before scaling, so a 16-bit key must
                // match all 16 bits.
                put(v, v, v, picture.colourKey == raw ? 0 : 255);
            }
            break;
        case PixelLayout::GreyAlpha:
            for (uint32_t x = 0; x < picture.width; ++x) {
                unsigned v = 0;
                unsigned a = 0;
                if (bits == 32) {
                    v = To8Bits(Le16(row + 4 * size_t{x}));
                    a = To8Bits(Le16(row + 4 * size_t{x} + 2));
                } else {
                    v = row[2 * size_t{x}];
                    a = row[2 * size_t{x} + 1];
                }
                put(v, v, v, a);
            }
            break;
        case PixelLayout::Rgb:
        case PixelLayout::Rgba: {
            const bool alpha = picture.layout == PixelLayout::Rgba;
            const bool wide = bits == 48 || bits == 64;
            const size_t samples = alpha ? 4 : 3;
            for (uint32_t x = 0; x < picture.width; ++x) {
                unsigned s[4] = {0, 0, 0, 255};
                uint64_t raw = 0;
                for (size_t i = 0; i < samples; ++i) {
                    const size_t at = size_t{x} * samples + i;
                    const unsigned sample = wide ? Le16(row + 2 * at) : row[at];
                    // raw packs the unscaled samples in sample order, 8 or 16 bits each, so a
                    // single comparison with colourKey checks every channel.
                    raw |= uint64_t{sample} << (i * (wide ? 16 : 8));
                    s[i] = wide ? To8Bits(sample) : sample;
                }
                // A keyed colour picture: its transparent colour is white here.
                if (!alpha && picture.colourKey == raw) s[3] = 0;
                put(s[0], s[1], s[2], s[3]);
            }
            break;
        }
        case PixelLayout::Masked: {
            const Field red(picture.masks.red);
            const Field green(picture.masks.green);
            const Field blue(picture.masks.blue);
            const Field alpha(picture.masks.alpha);
            // Each masked pixel takes bits / 8 bytes, which are assembled into word lowest byte
            // first.
            const size_t bytes = bits / 8;
            for (uint32_t x = 0; x < picture.width; ++x) {
                const uint8_t* p = row + size_t{x} * bytes;
                uint32_t word = 0;
                for (size_t i = 0; i < bytes; ++i) word |= uint32_t{p[i]} << (8 * i);
                // A missing alpha mask reads as fully opaque, while a missing colour mask reads as
                // 0.
                put(red.Read(word, 0), green.Read(word, 0), blue.Read(word, 0),
                    alpha.Read(word, 255));
            }
            break;
        }
    }
}

}  // namespace qx::img
