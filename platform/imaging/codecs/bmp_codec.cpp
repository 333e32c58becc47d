// Windows bitmaps (format code 6): read in every common form, saved
// uncompressed at the picture's own depth.
#include "codecs/bmp/bmp_decode.h"
#include "codecs/bmp/bmp_layout.h"
#include "format_codes.h"

namespace qx::img {
namespace {

class BmpFileCodec final : public Codec {
  public:
    std::string_view Name() const override { return "bmp"; }
    bool Recognises(Bytes file) const override {
        return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
    }
    bool ReadFacts(Bytes file, FileFacts& facts) const override {
        bmp::Header header;
        if (!bmp::ReadHeader(file, header)) return false;
        facts = FileFacts{kFormatBmp, header.width, header.height, header.bitsPerPixel};
        return true;
    }
    // Bitmaps decode quickly: the pixels always come at once.
    bool Decode(Bytes file, Picture& picture, bool /*withPixels*/) const override {
        return bmp::Decode(file, picture);
    }
    bool Saves(int formatCode) const override { return formatCode == kFormatBmp; }
    // A bitmap loaded from a bitmap keeps the colour space its header stated.
    bool Encode(const Picture& picture, const SaveRequest& request,
                std::vector<uint8_t>& out) const override {
        bmp::Header source;
        if (request.source != nullptr && request.source->bytes &&
            Recognises(*request.source->bytes) && bmp::ReadHeader(*request.source->bytes, source) &&
            source.colourSpace && source.colourSpace->Stated()) {
            return bmp::Encode(picture, out, &*source.colourSpace);
        }
        return bmp::Encode(picture, out);
    }
};

}  // namespace

const Codec& BmpCodec() {
    static const BmpFileCodec codec;
    return codec;
}

}  // namespace qx::img
