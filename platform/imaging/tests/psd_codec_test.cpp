/*
 * Builds minimal PSD headers in memory and checks the codec's behaviour on them. Versions 1 and 2
 * select the PSD codec, which reports format code, width, height and bits per pixel from the
 * header but refuses to decode or save. Version 3 is not recognised, a header cut after the
 * version yields no facts, and a zero-padded compound-document signature finds no codec at all.
 */
#include "codec_test_support.h"
#include "format_codes.h"

namespace qx::img {
namespace {

std::vector<uint8_t> PsdHeader(uint16_t version, uint16_t channels, uint32_t height, uint32_t width,
                               uint16_t depth) {
    std::vector<uint8_t> file = {'8', 'B', 'P', 'S'};
    // Appends `value` as `bytes` big-endian bytes, most significant first; e.g. put(640, 4)
    // appends 0, 0, 2, 128.
    auto put = [&](uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(version, 2);
    // Six zero bytes separate the version from the channel count.
    put(0, 6);
    put(channels, 2);
    // Height is written before width, so PsdHeader takes them in that order: the test passes 480
    // then 640.
    put(height, 4);
    put(width, 4);
    put(depth, 2);
    put(3, 2);  // RGB
    put(0, 4);  // no colour mode data; the rest of the document is left out
    return file;
}

TEST(PsdCodec, ReportsItsFactsButDoesNotLoad) {
    for (const uint16_t version : {1, 2}) {
        const std::vector<uint8_t> file = PsdHeader(version, 4, 480, 640, 16);
        const Codec* codec = CodecForFile(Bytes(file.data(), file.size()));
        ASSERT_EQ(codec, &PsdCodec());
        const FileFacts facts = test::FactsOf(*codec, file);
        EXPECT_EQ(facts.formatCode, kFormatPsd);
        EXPECT_EQ(facts.width, 640u);
        EXPECT_EQ(facts.height, 480u);
        // Four channels of 16 bits each give 4 × 16 = 64 bits per pixel.
        EXPECT_EQ(facts.bitsPerPixel, 64u);
        Picture picture;
        EXPECT_FALSE(test::DecodeWith(*codec, file, picture));
        EXPECT_FALSE(codec->Saves(kFormatPsd));
    }
    const std::vector<uint8_t> version3 = PsdHeader(3, 3, 10, 10, 8);
    EXPECT_FALSE(PsdCodec().Recognises(Bytes(version3.data(), version3.size())));
    // Signature and version only: too short to hold channels, size or depth, so ReadFacts must
    // fail.
    const std::vector<uint8_t> cut = {'8', 'B', 'P', 'S', 0, 1, 0, 0};
    FileFacts facts;
    EXPECT_FALSE(PsdCodec().ReadFacts(Bytes(cut.data(), cut.size()), facts));
}

// FlashPix pictures live in compound documents: no codec takes them, so they
// neither load nor report a format code.
TEST(PsdCodec, FlashPixIsRecognisedByNoCodec) {
    std::vector<uint8_t> compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Zero padding to 1536 bytes, so the buffer is long enough that its length alone does not
    // leave it without a codec.
    compound.resize(1536, 0);
    EXPECT_EQ(CodecForFile(Bytes(compound.data(), compound.size())), nullptr);
}

}  // namespace
}  // namespace qx::img
