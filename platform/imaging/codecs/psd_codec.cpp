// Photoshop documents (format code 76): recognised by their header and
// reported with their size and depth, but never decoded, so a load fails.
#include <cstring>

#include "codec.h"
#include "format_codes.h"

namespace qx::img {

namespace {

// "8BPS", version (1, or 2 for the large document format), six reserved
// bytes, channels, height, width, bits per channel, colour mode: all
// big-endian.
constexpr size_t kHeaderSize = 26;

uint32_t BigEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

class PsdCodecImpl final : public Codec {
  public:
    std::string_view Name() const override { return "psd"; }

    bool Recognises(Bytes file) const override {
        if (file.size() < 6 || std::memcmp(file.data(), "8BPS", 4) != 0) return false;
        const uint32_t version = BigEndian(file.data() + 4, 2);
        return version == 1 || version == 2;
    }

    bool ReadFacts(Bytes file, FileFacts& facts) const override {
        if (!Recognises(file) || file.size() < kHeaderSize) return false;
        const uint8_t* p = file.data();
        const uint32_t channels = BigEndian(p + 12, 2);
        const uint32_t height = BigEndian(p + 14, 4);
        const uint32_t width = BigEndian(p + 18, 4);
        const uint32_t depth = BigEndian(p + 22, 2);
        if (channels < 1 || channels > 56 || width == 0 || height == 0 ||
            !(depth == 1 || depth == 8 || depth == 16 || depth == 32)) {
            return false;
        }
        facts = FileFacts{kFormatPsd, width, height, depth * channels};
        return true;
    }

    bool Decode(Bytes, Picture&, bool) const override { return false; }
    bool Saves(int) const override { return false; }
    bool Encode(const Picture&, const SaveRequest&, std::vector<uint8_t>&) const override {
        return false;
    }
};

}  // namespace

const Codec& PsdCodec() {
    static const PsdCodecImpl codec;
    return codec;
}

}  // namespace qx::img
