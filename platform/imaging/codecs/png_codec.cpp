// PNG (format code 17): every colour type and depth, saved with the same
// colour type and depth, palette, colour profile and resolution.
#include <algorithm>
#include <cstring>

#include "codecs/codec_guard.h"
#include "codecs/png/png_chunks.h"
#include "codecs/png/png_internal.h"
#include "format_codes.h"

namespace qx::img {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// An animated PNG: its animation control or frames are there. libpng reads
// its default image only, and no save writes the frames back.
bool Animated(Bytes file) {
    for (const png::Chunk& chunk : png::ChunksOf(file)) {
        if (chunk.type == "acTL" || chunk.type == "fcTL" || chunk.type == "fdAT") return true;
    }
    return false;
}

// The bits of one pixel for a colour type and sample depth, or 0 when the
// pair is not one PNG allows.
unsigned PixelBits(unsigned colourType, unsigned depth) {
    switch (colourType) {
        case 0:
            return (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? depth
                                                                                         : 0;
        case 3:
            return (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? depth : 0;
        case 2:
            return (depth == 8 || depth == 16) ? 3 * depth : 0;
        case 4:
            return (depth == 8 || depth == 16) ? 2 * depth : 0;
        case 6:
            return (depth == 8 || depth == 16) ? 4 * depth : 0;
        default:
            return 0;
    }
}

class PngCodecImpl final : public Codec {
  public:
    std::string_view Name() const override { return "png"; }

    bool Recognises(Bytes file) const override {
        return file.size() >= sizeof png::kSignature &&
               std::memcmp(file.data(), png::kSignature, sizeof png::kSignature) == 0;
    }

    // The header chunk must come first, 13 bytes long.
    bool ReadFacts(Bytes file, FileFacts& facts) const override {
        if (!Recognises(file) || file.size() < 8 + 8 + 13) return false;
        const uint8_t* ihdr = file.data() + 8;
        if (BigEndian32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
        const uint32_t width = BigEndian32(ihdr + 8);
        const uint32_t height = BigEndian32(ihdr + 12);
        const unsigned bits = PixelBits(ihdr[17], ihdr[16]);
        if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || bits == 0) {
            return false;
        }
        facts = FileFacts{kFormatPng, width, height, bits};
        return true;
    }

    bool Decode(Bytes file, Picture& picture, bool /*withPixels*/) const override {
        // The whole file is checked (every CRC, the compressed data, the end
        // chunk) only by decoding it, so the pixels always come with it.
        return CodecGuarded(
            [&]() {
                Picture decoded;
                if (!png::ReadPng(file, decoded)) return false;
                decoded.framesLeftOut = Animated(file);
                picture = std::move(decoded);
                return true;
            },
            false);
    }

    bool Saves(int formatCode) const override { return formatCode == kFormatPng; }

    bool Encode(const Picture& picture, const SaveRequest& request,
                std::vector<uint8_t>& out) const override {
        if (request.formatCode != kFormatPng) return false;
        return CodecGuarded(
            [&]() {
                std::vector<uint8_t> bytes;
                if (!png::WritePng(picture, bytes)) return false;
                // What the source held beyond the picture goes with it.
                if (request.source != nullptr && request.source->bytes &&
                    Recognises(*request.source->bytes) &&
                    !png::CarryChunks(*request.source->bytes, request.quarterTurnsSinceLoad,
                                      picture.width, picture.height, bytes)) {
                    return false;
                }
                out = std::move(bytes);
                return true;
            },
            false);
    }
};

}  // namespace

const Codec& PngCodec() {
    static const PngCodecImpl codec;
    return codec;
}

}  // namespace qx::img
