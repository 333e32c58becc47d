// Reading JPEG files: the format code of each sampling, pixels, resolution
// and colour profile, and damaged or hostile files that must fail.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec.h"
#include "format_codes.h"
#include "jpeg_fixtures.h"

namespace qx::img {
namespace {

using test::JpegOptions;
using test::MakePhotoJpeg;
using test::Subsampling;

// One sampling and EXIF/progressive choice, with the format code ReadFacts must report for it.
struct CodeCase {
    Subsampling sampling;
    bool exif;
    bool progressive;
    int code;
};

TEST(JpegRead, EachSamplingHasItsFormatCode) {
    // Without EXIF, 4:4:0 shares the 4:2:2 code and grey shares the 4:4:4 code. With EXIF, only
    // 4:2:2 and 4:4:0 get their own code; every other sampling reports the plain EXIF code.
    const CodeCase cases[] = {
        {Subsampling::S420, false, false, kFormatJpeg420},
        {Subsampling::S422, false, false, kFormatJpeg422},
        {Subsampling::S440, false, false, kFormatJpeg422},
        {Subsampling::S444, false, true, kFormatJpeg444},
        {Subsampling::Grey, false, false, kFormatJpeg444},
        {Subsampling::S411, false, false, kFormatJpeg420},  // other samplings: the plain code
        {Subsampling::S422, true, false, kFormatExifJpeg422},
        {Subsampling::S440, true, true, kFormatExifJpeg422},
        {Subsampling::S420, true, false, kFormatExifJpeg},
        {Subsampling::S444, true, false, kFormatExifJpeg},
        {Subsampling::Grey, true, false, kFormatExifJpeg},
        {Subsampling::S411, true, false, kFormatExifJpeg},
    };
    for (const CodeCase& c : cases) {
        JpegOptions options;
        options.sampling = c.sampling;
        options.exif = c.exif;
        options.progressive = c.progressive;
        const auto file = MakePhotoJpeg(64, 48, options);
        SCOPED_TRACE(testing::Message()
                     << "sampling " << static_cast<int>(c.sampling) << " exif " << c.exif);
        // The file must be routed to the JPEG codec by its contents before its facts are checked.
        ASSERT_EQ(CodecForFile(file), &JpegCodec());
        FileFacts facts;
        ASSERT_TRUE(JpegCodec().ReadFacts(file, facts));
        EXPECT_EQ(facts.formatCode, c.code);
        EXPECT_EQ(facts.width, 64u);
        EXPECT_EQ(facts.height, 48u);
        // Grey files report one 8-bit sample per pixel; colour files report three.
        EXPECT_EQ(facts.bitsPerPixel, c.sampling == Subsampling::Grey ? 8u : 24u);
    }
}

TEST(JpegRead, PixelsMatchAnIndependentDecoderAndLazyLoadLeavesThemOut) {
    for (Subsampling s : {Subsampling::S420, Subsampling::Grey}) {
        JpegOptions options;
        options.sampling = s;
        const auto file = MakePhotoJpeg(75, 41, options);
        std::vector<uint8_t> expected;
        int w = 0, h = 0, channels = 0;
        // The reference decode returns interleaved samples, the size and the channel count, with 1
        // meaning grey.
        ASSERT_TRUE(test::DecodeWithTurbo(file, expected, w, h, channels));

        Picture picture;
        ASSERT_TRUE(JpegCodec().Decode(file, picture, true));
        EXPECT_EQ(picture.width, 75u);
        EXPECT_EQ(picture.height, 41u);
        EXPECT_EQ(picture.layout, channels == 1 ? PixelLayout::Grey : PixelLayout::Rgb);
        ASSERT_EQ(picture.pixels.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            worst = std::max(worst, std::abs(picture.pixels[i] - expected[i]));
        }
        // Only one level of rounding difference from the reference decoder is allowed.
        EXPECT_LE(worst, 1);

        Picture lazy;
        // A load without pixels must still report the same size and bits per pixel as a full
        // decode.
        ASSERT_TRUE(JpegCodec().Decode(file, lazy, false));
        EXPECT_TRUE(lazy.pixels.empty());
        EXPECT_EQ(lazy.width, 75u);
        EXPECT_EQ(lazy.bitsPerPixel, picture.bitsPerPixel);
    }
}

TEST(JpegRead, KeepsResolutionAndColourProfile) {
    JpegOptions options;
    options.dpi = 300;
    // 700 bytes of arbitrary data stand in for the profile: i * 7 wraps modulo 256 in the cast.
    // The read must return them byte for byte.
    for (int i = 0; i < 700; ++i) options.icc.push_back(static_cast<uint8_t>(i * 7));
    const auto file = MakePhotoJpeg(32, 32, options);
    Picture picture;
    ASSERT_TRUE(JpegCodec().Decode(file, picture, false));
    EXPECT_EQ(picture.dpiX, 300);
    EXPECT_EQ(picture.dpiY, 300);
    EXPECT_EQ(picture.iccProfile, options.icc);
}

TEST(JpegRead, APictureTooLargeToBufferIsStillCheckedWhole) {
    // 12000 x 6000 at 4:4:4: its coefficients would take 432 MB, more than
    // the codec buffers for a load without pixels.
    Picture flat;
    flat.width = 12000;
    flat.height = 6000;
    flat.layout = PixelLayout::Rgb;
    flat.bitsPerPixel = 24;
    // A flat mid-grey picture compresses to a small file, even though its pixels take 216 MB.
    flat.pixels.assign(flat.PixelBytes(), 0x80);
    JpegOptions options;
    options.sampling = Subsampling::S444;
    options.quality = 50;
    std::vector<uint8_t> file = test::MakeJpeg(flat, options);
    // Frees the 216 MB of pixels once the file is encoded.
    flat.pixels = {};
    ASSERT_FALSE(file.empty());
    Picture picture;
    // The lazy load must succeed even though it cannot buffer the coefficients.
    EXPECT_TRUE(JpegCodec().Decode(file, picture, false));
    EXPECT_EQ(picture.width, 12000u);
    // Cutting off the last quarter must still fail the lazy load, which shows the scan is read to
    // its end even without buffering.
    file.resize(file.size() - file.size() / 4);
    EXPECT_FALSE(JpegCodec().Decode(file, picture, false));
}

// Damage that must make every read of the pixels fail.
std::vector<uint8_t> Truncated(std::vector<uint8_t> file, double at) {
    // Keeps the given fraction of the bytes; 0.02 of a 200 x 120 file ends inside the headers.
    file.resize(static_cast<size_t>(file.size() * at));
    return file;
}

// Finds the first SOS marker and returns the offset just past its header: marker position + 2 +
// the big-endian length, which counts its own two bytes. It returns 0 when there is no SOS; a scan
// can never start at 0 because SOI sits there.
size_t ScanStart(const std::vector<uint8_t>& file) {
    for (size_t i = 2; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) return i + 2 + (file[i + 2] << 8 | file[i + 3]);
    }
    return 0;
}

std::vector<uint8_t> WithBadHuffmanCodes(std::vector<uint8_t> file) {
    // FF 00 is a stuffed 0xFF data byte: a long run of one bits, which no
    // Huffman table of a valid file gives a code.
    const size_t at = ScanStart(file) + (file.size() - ScanStart(file)) / 2;
    for (size_t i = 0; i < 64; i += 2) {
        file[at + i] = 0xFF;
        file[at + i + 1] = 0x00;
    }
    return file;
}

// Patches the first SOF0 or SOF2 header, where height sits at marker + 5 and width at marker + 7,
// both big-endian. A file without either marker comes back unchanged.
std::vector<uint8_t> WithSize(std::vector<uint8_t> file, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 8 < file.size(); ++i) {
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            file[i + 5] = static_cast<uint8_t>(height >> 8);
            file[i + 6] = static_cast<uint8_t>(height);
            file[i + 7] = static_cast<uint8_t>(width >> 8);
            file[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return file;
}

TEST(JpegRead, DamagedFilesFail) {
    JpegOptions baseline;
    JpegOptions progressive;
    progressive.progressive = true;
    const auto file = MakePhotoJpeg(200, 120, baseline);
    const auto progressiveFile = MakePhotoJpeg(200, 120, progressive);
    // Whole MCUs: a load without pixels keeps this one's coefficients.
    const auto wholeBlocks = MakePhotoJpeg(192, 128, baseline);
    // A missing SOS would leave ScanStart at 0 and put the Huffman damage in the wrong place.
    ASSERT_NE(ScanStart(file), 0u);

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated in the headers", Truncated(file, 0.02)},
        {"truncated in the scan data", Truncated(file, 0.6)},
        {"progressive, truncated in a later scan", Truncated(progressiveFile, 0.8)},
        {"whole MCUs, truncated in the scan data", Truncated(wholeBlocks, 0.7)},
        {"whole MCUs, bad Huffman data", WithBadHuffmanCodes(wholeBlocks)},
        {"bad Huffman data", WithBadHuffmanCodes(file)},
        {"absurd dimensions (65000 x 65000)", WithSize(file, 65000, 65000)},
        {"zero height", WithSize(file, 200, 0)},
        {"SOI and nothing else", {0xFF, 0xD8, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture;
        // Each damaged file must fail both without and with pixels, since these are separate
        // decode paths.
        EXPECT_FALSE(JpegCodec().Decode(c.bytes, picture, false));
        EXPECT_FALSE(JpegCodec().Decode(c.bytes, picture, true));
    }
    Picture intact;
    // The undamaged file still loads, so each failure above comes from its damage.
    EXPECT_TRUE(JpegCodec().Decode(file, intact, false));
}

}  // namespace
}  // namespace qx::img
