#include <cstring>

#include "codecs/bmp/bmp_decode.h"
#include "codecs/bmp/bmp_layout.h"

namespace qx::img::bmp {
namespace {

// Packs 8-bit indices (values below 2^bits) into rows of bits-wide pixels.
void PackIndices(const std::vector<uint8_t>& indices, Picture& picture) {
    const size_t stride = picture.Stride();
    const unsigned bits = picture.bitsPerPixel;
    picture.pixels.assign(picture.PixelBytes(), 0);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* in = indices.data() + size_t{y} * picture.width;
        uint8_t* out = picture.pixels.data() + y * stride;
        if (bits == 8) {
            std::memcpy(out, in, picture.width);
            continue;
        }
        for (uint32_t x = 0; x < picture.width; ++x) {
            const size_t bit = size_t{x} * bits;
            out[bit / 8] |= static_cast<uint8_t>(in[x] << (8 - bits - bit % 8));
        }
    }
}

bool DecodeUncompressed(Bytes file, const Header& h, Picture& picture) {
    const uint64_t fileStride = ((uint64_t{h.width} * h.bitsPerPixel + 31) / 32) * 4;
    if (h.pixelOffset + fileStride * h.height > file.size()) return false;
    const size_t stride = picture.Stride();
    picture.pixels.resize(picture.PixelBytes());
    for (uint32_t y = 0; y < h.height; ++y) {
        const uint32_t fileRow = h.topDown ? y : h.height - 1 - y;
        const uint8_t* in = file.data() + h.pixelOffset + fileRow * fileStride;
        uint8_t* out = picture.pixels.data() + y * stride;
        if (h.bitsPerPixel == 24) {
            // Stored blue, green, red.
            for (uint32_t x = 0; x < h.width; ++x) {
                out[3 * size_t{x} + 0] = in[3 * size_t{x} + 2];
                out[3 * size_t{x} + 1] = in[3 * size_t{x} + 1];
                out[3 * size_t{x} + 2] = in[3 * size_t{x} + 0];
            }
        } else {
            std::memcpy(out, in, stride);
        }
    }
    return true;
}

}  // namespace

bool Decode(Bytes file, Picture& picture) {
    Header h;
    if (!ReadHeader(file, h)) return false;
    Picture p;
    p.width = h.width;
    p.height = h.height;
    p.bitsPerPixel = static_cast<uint8_t>(h.bitsPerPixel);
    p.dpiX = h.dpiX;
    p.dpiY = h.dpiY;
    p.iccProfile.assign(h.profile.begin(), h.profile.end());
    if (h.bitsPerPixel <= 8) {
        p.layout = PixelLayout::Indexed;
        p.palette = h.palette;
    } else if (h.bitsPerPixel == 24) {
        p.layout = PixelLayout::Rgb;
    } else {
        p.layout = PixelLayout::Masked;
        p.masks = h.masks;
    }

    if (h.compression == kRle8 || h.compression == kRle4) {
        // A run of 255 pixels costs two bytes, and the escapes that skip
        // rows cost a few: no honest RLE file of any size comes near this
        // ratio, but a tiny hostile one could otherwise ask for a picture of
        // millions of rows (one index byte a pixel while it expands).
        constexpr uint64_t kRleMaxRatio = 4096;
        constexpr uint64_t kRleAlwaysAllowed = uint64_t{1} << 20;
        const uint64_t pixels = uint64_t{p.width} * p.height;
        if (pixels > kRleAlwaysAllowed && pixels / kRleMaxRatio > file.size()) return false;
        std::vector<uint8_t> indices;
        if (!ExpandRle(file.subspan(h.pixelOffset), h, indices)) return false;
        PackIndices(indices, p);
    } else if (!DecodeUncompressed(file, h, p)) {
        return false;
    }
    picture = std::move(p);
    return true;
}

}  // namespace qx::img::bmp
