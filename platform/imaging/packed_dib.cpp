/*
 * Writes a picture into one byte vector as a packed DIB. BuildPackedDib checks the size limits,
 * lets DibDepth choose the export depth, and writes the 40-byte header little-endian. At 8 bits or
 * fewer it also writes the colour table, then hands each row to WriteRow, which places it
 * bottom-up. One RGB scratch row is reused by every WriteRow call.
 */
#include "packed_dib.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "colour_rows.h"

namespace qx::img {
namespace {

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t PixelsPerMetre(double dpi) {
    // The negated test also turns NaN into 0, and the cap keeps the result inside 32 bits; 300 dpi
    // gives 11811 pixels per metre.
    if (!(dpi > 0) || dpi > 1e6) return 0;
    return static_cast<uint32_t>(std::lround(dpi / 0.0254));
}

// The depth a picture is exported at.
unsigned DibDepth(const Picture& picture) {
    const unsigned bits = picture.bitsPerPixel;
    switch (picture.layout) {
        case PixelLayout::Indexed:
        case PixelLayout::Grey:
            if (bits == 1 || bits == 4 || bits == 8) return bits;
            if (bits == 2) return 4;
            // Any other indexed depth falls to 24-bit colour; 16-bit grey narrows to 8.
            return picture.layout == PixelLayout::Grey ? 8 : 24;
        case PixelLayout::GreyAlpha:
            return 8;
        default:
            return 24;
    }
}

unsigned SubBytePixel(const uint8_t* row, uint32_t x, unsigned bits) {
    const size_t bit = size_t{x} * bits;
    // Example: 2 bits at x = 5 start at bit 10, so byte 1 is shifted right by 4 and masked with 3.
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

void FillColourTable(const Picture& picture, unsigned depth, uint8_t* table) {
    const size_t entries = size_t{1} << depth;
    // Palette entries past the picture's palette stay zero, that is black.
    std::memset(table, 0, entries * 4);
    if (picture.layout == PixelLayout::Indexed) {
        for (size_t i = 0; i < entries && i < picture.palette.size(); ++i) {
            const PaletteEntry& e = picture.palette[i];
            table[4 * i + 0] = OverWhite(e.blue, e.alpha);
            table[4 * i + 1] = OverWhite(e.green, e.alpha);
            table[4 * i + 2] = OverWhite(e.red, e.alpha);
        }
        return;
    }
    // A grey ramp over the levels the source depth has (a 2-bit picture
    // widened to 4 bits uses the first four entries).
    const unsigned sourceBits =
        picture.layout == PixelLayout::Grey && picture.bitsPerPixel < 8 ? picture.bitsPerPixel : 8;
    // A 2-bit ramp gives 0, 85, 170 and 255; 16-bit grey and grey with alpha use all 256 levels,
    // entry i being i.
    const size_t levels = size_t{1} << sourceBits;
    for (size_t i = 0; i < levels && i < entries; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
        table[4 * i + 0] = table[4 * i + 1] = table[4 * i + 2] = v;
    }
    // A keyed grey picture: its transparent level is laid over white.
    if (picture.layout == PixelLayout::Grey && picture.colourKey && *picture.colourKey < entries) {
        const size_t i = static_cast<size_t>(*picture.colourKey);
        table[4 * i + 0] = table[4 * i + 1] = table[4 * i + 2] = 255;
    }
}

// One row of the picture at the export depth, into out (already zeroed).
void WriteRow(const Picture& picture, unsigned depth, uint32_t y, uint8_t* out,
              std::vector<uint8_t>& rgb) {
    const uint8_t* row = picture.pixels.data() + y * picture.Stride();
    const unsigned bits = picture.bitsPerPixel;
    if (depth == 24) {
        RowAsRgbOnWhite(picture, y, rgb.data());
        for (uint32_t x = 0; x < picture.width; ++x) {
            // RowAsRgbOnWhite yields red first; the DIB wants blue first.
            out[3 * size_t{x} + 0] = rgb[3 * size_t{x} + 2];
            out[3 * size_t{x} + 1] = rgb[3 * size_t{x} + 1];
            out[3 * size_t{x} + 2] = rgb[3 * size_t{x} + 0];
        }
    } else if (depth == bits) {
        // The picture's stride is unpadded and never longer than the DIB's, so the zeroed padding
        // bytes stay zero.
        std::memcpy(out, row, picture.Stride());
    } else if (bits == 2) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const unsigned v = SubBytePixel(row, x, 2);
            // Each 2-bit value lands unchanged in a 4-bit nibble, the even pixel in the high one,
            // so it still names the same palette or ramp entry.
            out[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
    } else if (picture.layout == PixelLayout::Grey && bits == 16 && !picture.colourKey) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            out[x] = static_cast<uint8_t>(
                To8Bits(row[2 * size_t{x}] | (unsigned{row[2 * size_t{x} + 1]} << 8)));
        }
    } else {
        // Grey with alpha, or keyed 16-bit grey: the composited colour is grey,
        // so any channel serves.
        RowAsRgbOnWhite(picture, y, rgb.data());
        for (uint32_t x = 0; x < picture.width; ++x) out[x] = rgb[3 * size_t{x}];
    }
}

}  // namespace

bool BuildPackedDib(const Picture& picture, std::vector<uint8_t>& dib) {
    if (picture.width == 0 || picture.height == 0) return false;
    if (picture.pixels.size() < picture.PixelBytes()) return false;
    // Width and height go into signed 32-bit header fields.
    if (picture.width > uint32_t{std::numeric_limits<int32_t>::max()} ||
        picture.height > uint32_t{std::numeric_limits<int32_t>::max()}) {
        return false;
    }
    const unsigned depth = DibDepth(picture);
    // Rows pad to whole 32-bit words: 5 pixels at 24 bits take 120 bits, rounded up to 128, so 16
    // bytes.
    const uint64_t stride = ((uint64_t{picture.width} * depth + 31) / 32) * 4;
    const uint64_t imageBytes = stride * picture.height;
    const uint64_t tableBytes = depth <= 8 ? (uint64_t{1} << depth) * 4 : 0;
    const uint64_t total = kDibHeaderSize + tableBytes + imageBytes;
    // The image size must fit its 32-bit header field, and the whole block must fit a size_t on a
    // 32-bit build.
    if (imageBytes > std::numeric_limits<uint32_t>::max() ||
        total > std::numeric_limits<size_t>::max()) {
        return false;
    }

    // The block starts zeroed, which WriteRow and the row padding rely on.
    dib.assign(static_cast<size_t>(total), 0);
    uint8_t* header = dib.data();
    PutLe32(header + 0, kDibHeaderSize);
    PutLe32(header + 4, picture.width);
    PutLe32(header + 8, picture.height);  // positive: bottom-up rows
    PutLe16(header + 12, 1);              // planes
    PutLe16(header + 14, depth);
    PutLe32(header + 16, 0);  // BI_RGB
    PutLe32(header + 20, static_cast<uint32_t>(imageBytes));
    PutLe32(header + 24, PixelsPerMetre(picture.dpiX));
    PutLe32(header + 28, PixelsPerMetre(picture.dpiY));
    // biClrUsed and biClrImportant stay 0: the table is complete.
    if (tableBytes != 0) FillColourTable(picture, depth, header + kDibHeaderSize);

    std::vector<uint8_t> rgb(size_t{picture.width} * 3);
    uint8_t* rows = dib.data() + kDibHeaderSize + tableBytes;
    for (uint32_t y = 0; y < picture.height; ++y) {
        // The picture's top row goes last, matching the positive height.
        const size_t bottomUp = picture.height - 1 - y;
        WriteRow(picture, depth, y, rows + bottomUp * stride, rgb);
    }
    return true;
}

}  // namespace qx::img
