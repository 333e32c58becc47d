// GIF (format code 30), read only: the first image of the file, drawn on the
// logical screen, as an Indexed 8-bit picture with the image's colour map.
#include <cstring>

#include "codecs/codec_guard.h"
#include "codecs/gif/gif_reader.h"
#include "format_codes.h"

namespace qx::img {

namespace {

class GifCodecImpl final : public Codec {
  public:
    std::string_view Name() const override { return "gif"; }

    bool Recognises(Bytes file) const override {
        return file.size() >= 6 && (std::memcmp(file.data(), "GIF87a", 6) == 0 ||
                                    std::memcmp(file.data(), "GIF89a", 6) == 0);
    }

    bool ReadFacts(Bytes file, FileFacts& facts) const override {
        return CodecGuarded([&]() { return Recognises(file) && gif::ReadGifFacts(file, facts); },
                            false);
    }

    // The first image is checked only by decoding it, so the pixels always
    // come with the load.
    bool Decode(Bytes file, Picture& picture, bool /*withPixels*/) const override {
        return CodecGuarded(
            [&]() {
                Picture decoded;
                if (!Recognises(file) || !gif::ReadGif(file, decoded)) return false;
                picture = std::move(decoded);
                return true;
            },
            false);
    }

    bool Saves(int) const override { return false; }
    bool Encode(const Picture&, const SaveRequest&, std::vector<uint8_t>&) const override {
        return false;
    }
};

}  // namespace

const Codec& GifCodec() {
    static const GifCodecImpl codec;
    return codec;
}

}  // namespace qx::img
