// TIFF (format codes 80 uncompressed, 81 LZW, 82 PackBits, 83 any other
// compression libtiff reads): every page is read; every TIFF is saved
// uncompressed (80) with all its pages, each in its own layout and depth.
#include <cstring>

#include "codecs/codec_guard.h"
#include "codecs/tiff/tiff_internal.h"
#include "codecs/tiff/tiff_tags.h"
#include "format_codes.h"

namespace qx::img {

namespace {

class TiffCodecImpl final : public Codec {
  public:
    std::string_view Name() const override { return "tiff"; }

    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    bool Recognises(Bytes file) const override {
        if (file.size() < 8) return false;
        const uint8_t* p = file.data();
        const bool little = p[0] == 'I' && p[1] == 'I' && p[3] == 0 && (p[2] == 42 || p[2] == 43);
        const bool big = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43);
        return little || big;
    }

    bool ReadFacts(Bytes file, FileFacts& facts) const override {
        return CodecGuarded([&]() { return Recognises(file) && tiff::ReadTiffFacts(file, facts); },
                            false);
    }

    // Pixels always come with the load: only decoding every strip shows that
    // the file is whole.
    bool Decode(Bytes file, Picture& picture, bool /*withPixels*/) const override {
        return CodecGuarded(
            [&]() {
                Picture decoded;
                if (!Recognises(file) || !tiff::ReadTiff(file, decoded)) return false;
                picture = std::move(decoded);
                return true;
            },
            false);
    }

    bool Saves(int formatCode) const override { return formatCode == kFormatTiff; }
    bool WritesPages() const override { return true; }

    bool Encode(const Picture& picture, const SaveRequest& request,
                std::vector<uint8_t>& out) const override {
        if (request.formatCode != kFormatTiff) return false;
        return CodecGuarded(
            [&]() {
                // A TIFF source's descriptive tags and EXIF and GPS directories go
                // with each page, in the source's byte order.
                Bytes source;
                if (request.source != nullptr && request.source->bytes &&
                    Recognises(*request.source->bytes)) {
                    source = *request.source->bytes;
                }
                std::vector<uint8_t> bytes;
                if (!tiff::WriteTiff(picture, bytes, tiff::IsBigEndianTiff(source))) return false;
                if (!source.empty() &&
                    !tiff::CarryTags(source, request.quarterTurnsSinceLoad, bytes)) {
                    return false;
                }
                out = std::move(bytes);
                return true;
            },
            false);
    }
};

}  // namespace

const Codec& TiffCodec() {
    static const TiffCodecImpl codec;
    return codec;
}

}  // namespace qx::img
