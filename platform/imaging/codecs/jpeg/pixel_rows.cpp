/*
 * Converts one row of a Picture into 8-bit grey or 24-bit RGB for the encoder. Sample extracts a
 * packed or 16-bit sample by index, ScaleToByte stretches sub-byte values to 0..255, and
 * MaskedChannel scales a bit-field to 0..255. RowsReadable lists the layout and depth pairs these
 * paths handle, and the row readers assume one of them.
 */
#include "codecs/jpeg/pixel_rows.h"

#include <cstring>

namespace qx::img::jpeg {

namespace {

// One sample of `bits` bits (1, 2, 4, 8 or 16) at index x of a row.
unsigned Sample(const uint8_t* row, uint32_t x, unsigned bits) {
    switch (bits) {
        case 16:
            return row[2 * x + 1];  // the high byte of a little-endian sample
        case 8:
            return row[x];
        default: {
            // Sub-byte samples are packed from the most significant bit. With 2 bits, x=5 lies in
            // byte 1 at shift 8-2*(1+1)=4.
            const unsigned perByte = 8 / bits;
            const unsigned shift = 8 - bits * (x % perByte + 1);
            return (row[x / perByte] >> shift) & ((1u << bits) - 1);
        }
    }
}

uint8_t ScaleToByte(unsigned value, unsigned bits) {
    // 16-bit samples already arrive as their high byte, so 8 or more passes through.
    if (bits >= 8) return static_cast<uint8_t>(value);
    // Stretches to the full byte: a 4-bit 9 gives 9*255/15 = 153.
    return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
}

unsigned MaskedChannel(uint32_t word, uint32_t mask) {
    // The lowest set bit gives the shift, and the mask shifted down is the field's largest value.
    // For mask 0x7C00 the shift is 10 and the field is 31, so a value of 16 gives 16*255/31 = 131.
    // The 64-bit product keeps a 32-bit field from overflowing.
    if (mask == 0) return 0;
    unsigned shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const uint32_t field = mask >> shift;
    const uint64_t value = (word & mask) >> shift;
    return static_cast<unsigned>(value * 255 / field);
}

}  // namespace

bool IsGreyPicture(const Picture& p) {
    return p.layout == PixelLayout::Grey || p.layout == PixelLayout::GreyAlpha;
}

bool RowsReadable(const Picture& p) {
    switch (p.layout) {
        case PixelLayout::Indexed:
            // Indexed data needs a palette to look colours up in.
            return (p.bitsPerPixel == 1 || p.bitsPerPixel == 2 || p.bitsPerPixel == 4 ||
                    p.bitsPerPixel == 8) &&
                   !p.palette.empty();
        case PixelLayout::Grey:
            return p.bitsPerPixel == 1 || p.bitsPerPixel == 2 || p.bitsPerPixel == 4 ||
                   p.bitsPerPixel == 8 || p.bitsPerPixel == 16;
        case PixelLayout::GreyAlpha:
            // Grey-alpha carries two samples per pixel, so these depths mean 8 or 16 bits each.
            return p.bitsPerPixel == 16 || p.bitsPerPixel == 32;
        case PixelLayout::Rgb:
            return p.bitsPerPixel == 24 || p.bitsPerPixel == 48;
        case PixelLayout::Rgba:
            return p.bitsPerPixel == 32 || p.bitsPerPixel == 64;
        case PixelLayout::Masked:
            return p.bitsPerPixel == 16 || p.bitsPerPixel == 32;
    }
    return false;
}

void RowToRgb(const Picture& p, uint32_t y, uint8_t* rgb) {
    const uint8_t* row = p.pixels.data() + p.Stride() * y;
    // Packed 24-bit RGB already has the output layout.
    if (p.layout == PixelLayout::Rgb && p.bitsPerPixel == 24) {
        std::memcpy(rgb, row, size_t{p.width} * 3);
        return;
    }
    for (uint32_t x = 0; x < p.width; ++x) {
        uint8_t* out = rgb + 3 * size_t{x};
        switch (p.layout) {
            case PixelLayout::Indexed: {
                const unsigned index = Sample(row, x, p.bitsPerPixel);
                // An index past the palette reads a default entry instead of out of range.
                const PaletteEntry e = index < p.palette.size() ? p.palette[index] : PaletteEntry{};
                out[0] = e.red;
                out[1] = e.green;
                out[2] = e.blue;
                break;
            }
            case PixelLayout::Grey:
            case PixelLayout::GreyAlpha: {
                // Grey-alpha samples have half the pixel's bits; the grey one is at even index 2x
                // and alpha is skipped.
                const unsigned bits =
                    p.layout == PixelLayout::Grey ? p.bitsPerPixel : p.bitsPerPixel / 2u;
                const unsigned stepX = p.layout == PixelLayout::Grey ? x : 2 * x;
                out[0] = out[1] = out[2] = ScaleToByte(Sample(row, stepX, bits), bits);
                break;
            }
            case PixelLayout::Rgb:
            case PixelLayout::Rgba: {
                const unsigned channels = p.layout == PixelLayout::Rgb ? 3 : 4;
                // Channels are 8 or 16 bits here, and Sample returns a 16-bit channel's high byte,
                // so no scaling is needed. Alpha is dropped.
                const unsigned bits = p.bitsPerPixel / channels;
                for (unsigned i = 0; i < 3; ++i)
                    out[i] = static_cast<uint8_t>(Sample(row, channels * x + i, bits));
                break;
            }
            case PixelLayout::Masked: {
                uint32_t word = 0;
                // The pixel's 2 or 4 bytes are read little-endian into one word.
                const unsigned bytes = p.bitsPerPixel / 8u;
                for (unsigned i = 0; i < bytes; ++i)
                    word |= uint32_t{row[bytes * x + i]} << (8 * i);
                out[0] = static_cast<uint8_t>(MaskedChannel(word, p.masks.red));
                out[1] = static_cast<uint8_t>(MaskedChannel(word, p.masks.green));
                out[2] = static_cast<uint8_t>(MaskedChannel(word, p.masks.blue));
                break;
            }
        }
    }
}

void RowToGrey(const Picture& p, uint32_t y, uint8_t* grey) {
    const uint8_t* row = p.pixels.data() + p.Stride() * y;
    // 8-bit grey rows are copied as they are.
    if (p.layout == PixelLayout::Grey && p.bitsPerPixel == 8) {
        std::memcpy(grey, row, p.width);
        return;
    }
    // Any layout but Grey is read as grey-alpha, so this suits only pictures IsGreyPicture
    // accepts.
    const unsigned bits = p.layout == PixelLayout::Grey ? p.bitsPerPixel : p.bitsPerPixel / 2u;
    for (uint32_t x = 0; x < p.width; ++x) {
        const unsigned stepX = p.layout == PixelLayout::Grey ? x : 2 * x;
        grey[x] = ScaleToByte(Sample(row, stepX, bits), bits);
    }
}

}  // namespace qx::img::jpeg
