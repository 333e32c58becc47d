/*
 * Drives the TIFF codec with files that MakeTiff builds from TiffRecipe descriptions. A table of
 * layouts is crossed with a table of compressions. Each combination must decode to exactly the
 * recipe's packed pixels and palette, report the format code tied to its compression, and survive
 * an uncompressed save and reload. Further tests cover planar and tiled storage, min-is-white,
 * 8-bit colour maps, multiple pages, associated alpha, CMYK and JPEG pages, profile and
 * resolution, and the limit of saving to uncompressed only. EntryOf and SetTagValue patch
 * first-directory entries in place, so that each damaged-file case corrupts a single tag.
 */
#include <cstring>
#include <functional>
#include <string>

#include "codec_test_support.h"
#include "format_codes.h"
#include "icc_fixture.h"
#include "tiff_fixture.h"

namespace qx::img {
namespace {

using test::MakeTiff;
using test::TiffRecipe;

// One pixel layout as TIFF tags describe it, together with the PixelLayout the codec must decode
// it to.
struct TiffLayoutCase {
    const char* name;
    uint16_t photometric;
    uint16_t bitsPerSample;
    uint16_t samples;
    bool alpha;
    PixelLayout layout;
};

// Other tests pick entries by index, e.g. kLayouts[11] is rgb8 and kLayouts[13] is rgba8, so
// reordering the table changes what they test.
const TiffLayoutCase kLayouts[] = {
    {"bilevel", PHOTOMETRIC_MINISBLACK, 1, 1, false, PixelLayout::Grey},
    {"grey2", PHOTOMETRIC_MINISBLACK, 2, 1, false, PixelLayout::Grey},
    {"grey4", PHOTOMETRIC_MINISBLACK, 4, 1, false, PixelLayout::Grey},
    {"grey8", PHOTOMETRIC_MINISBLACK, 8, 1, false, PixelLayout::Grey},
    {"grey16", PHOTOMETRIC_MINISBLACK, 16, 1, false, PixelLayout::Grey},
    {"greyAlpha8", PHOTOMETRIC_MINISBLACK, 8, 2, true, PixelLayout::GreyAlpha},
    {"greyAlpha16", PHOTOMETRIC_MINISBLACK, 16, 2, true, PixelLayout::GreyAlpha},
    {"palette1", PHOTOMETRIC_PALETTE, 1, 1, false, PixelLayout::Indexed},
    {"palette2", PHOTOMETRIC_PALETTE, 2, 1, false, PixelLayout::Indexed},
    {"palette4", PHOTOMETRIC_PALETTE, 4, 1, false, PixelLayout::Indexed},
    {"palette8", PHOTOMETRIC_PALETTE, 8, 1, false, PixelLayout::Indexed},
    {"rgb8", PHOTOMETRIC_RGB, 8, 3, false, PixelLayout::Rgb},
    {"rgb16", PHOTOMETRIC_RGB, 16, 3, false, PixelLayout::Rgb},
    {"rgba8", PHOTOMETRIC_RGB, 8, 4, true, PixelLayout::Rgba},
    {"rgba16", PHOTOMETRIC_RGB, 16, 4, true, PixelLayout::Rgba},
};

struct CompressionCase {
    const char* name;
    uint16_t compression;
    int formatCode;
};

// Each compression with the format code FactsOf must report for it; deflate has no code of its own
// and reports kFormatTiffOther.
const CompressionCase kCompressions[] = {
    {"none", COMPRESSION_NONE, kFormatTiff},
    {"lzw", COMPRESSION_LZW, kFormatTiffLzw},
    {"packbits", COMPRESSION_PACKBITS, kFormatTiffPackBits},
    {"deflate", COMPRESSION_ADOBE_DEFLATE, kFormatTiffOther},
};

// Fills a recipe for one layout and compression. The default width of 21 leaves rows of 1-, 2- and
// 4-bit samples ending inside a byte.
TiffRecipe SpecFor(const TiffLayoutCase& c, uint16_t compression, uint32_t width = 21,
                   uint32_t height = 9) {
    TiffRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bitsPerSample = c.bitsPerSample;
    recipe.samplesPerPixel = c.samples;
    recipe.photometric = c.photometric;
    recipe.compression = compression;
    // With height 9 this gives strips of 4, 4 and 1 rows.
    recipe.rowsPerStrip = 4;  // several strips, the last one short
    if (c.alpha) recipe.extraSample = EXTRASAMPLE_UNASSALPHA;
    // Passes bits per pixel and bits per sample, e.g. 48 and 16 for rgb16.
    recipe.pixels = test::SamplePixels(width, height, c.bitsPerSample * c.samples, c.bitsPerSample);
    if (c.photometric == PHOTOMETRIC_PALETTE) {
        // A palette of 2^bits entries. The TIFF colour map stores all reds, then all greens, then
        // all blues, at 16 bits each. Multiplying by 257 repeats the byte, so entry 1 of the red
        // plane is 37 × 257 = 9509.
        const size_t n = size_t{1} << c.bitsPerSample;
        for (int channel = 0; channel < 3; ++channel) {
            for (size_t i = 0; i < n; ++i) {
                recipe.colourMap.push_back(
                    static_cast<uint16_t>(((i * 37 + channel * 80) % 256) * 257));
            }
        }
    }
    return recipe;
}

// Rebuilds the expected palette by taking the high byte of each 16-bit map value, which undoes the
// × 257. Red, green and blue of entry i sit at i, n + i and 2n + i.
std::vector<PaletteEntry> PaletteOf(const TiffRecipe& recipe) {
    const size_t n = size_t{1} << recipe.bitsPerSample;
    std::vector<PaletteEntry> palette(n);
    for (size_t i = 0; i < n; ++i) {
        palette[i] =
            PaletteEntry{uint8_t(recipe.colourMap[i] >> 8), uint8_t(recipe.colourMap[n + i] >> 8),
                         uint8_t(recipe.colourMap[2 * n + i] >> 8)};
    }
    return palette;
}

class TiffLayouts : public ::testing::TestWithParam<std::tuple<TiffLayoutCase, CompressionCase>> {};

TEST_P(TiffLayouts, DecodesExactlyAndSavesUncompressedInTheSameLayout) {
    const auto& [layout, compression] = GetParam();
    const TiffRecipe recipe = SpecFor(layout, compression.compression);
    const std::vector<uint8_t> file = MakeTiff(recipe);
    const FileFacts facts = test::FactsOf(TiffCodec(), file);
    EXPECT_EQ(facts.formatCode, compression.formatCode);
    EXPECT_EQ(facts.width, recipe.width);
    // Bits per pixel is samples times bits per sample, e.g. greyAlpha16 gives 2 × 16 = 32.
    EXPECT_EQ(facts.bitsPerPixel, unsigned{layout.bitsPerSample} * layout.samples);

    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), file, picture));
    EXPECT_EQ(picture.layout, layout.layout);
    EXPECT_EQ(picture.bitsPerPixel, layout.bitsPerSample * layout.samples);
    EXPECT_TRUE(picture.pixels == recipe.pixels);
    if (layout.layout == PixelLayout::Indexed) {
        EXPECT_EQ(picture.palette, PaletteOf(recipe));
    }

    std::vector<uint8_t> saved;
    // Whatever compression the input used, the save asks for kFormatTiff, and the reloaded file
    // must report that code.
    const Picture again = test::SavedAndLoaded(TiffCodec(), picture, kFormatTiff, saved);
    test::ExpectSamePicture(picture, again);
    EXPECT_EQ(test::FactsOf(TiffCodec(), saved).formatCode, kFormatTiff);
}

// Combine yields 15 layouts × 4 compressions = 60 cases, named like "grey4_lzw".
INSTANTIATE_TEST_SUITE_P(AllLayouts, TiffLayouts,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::ValuesIn(kCompressions)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Planar and tiled pages come out as the same packed rows.
TEST(TiffCodec, PlanarAndTiledPagesReadAsContiguousRows) {
    struct Case {
        const char* name;
        TiffLayoutCase layout;
        bool planar;
        uint32_t tile;
    };
    // The indices pick rgb16, rgba8, grey4, rgb8 and rgba16 from kLayouts.
    const Case cases[] = {
        {"planar rgb16", kLayouts[12], true, 0},         {"planar rgba8", kLayouts[13], true, 0},
        {"tiled grey4", kLayouts[2], false, 16},         {"tiled rgb8", kLayouts[11], false, 16},
        {"tiled planar rgba16", kLayouts[14], true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A size of 37 × 19 with 16-pixel tiles leaves part tiles on the right (37 = 2 × 16 + 5)
        // and at the bottom (19 = 16 + 3).
        TiffRecipe recipe = SpecFor(c.layout, COMPRESSION_LZW, 37, 19);
        recipe.planar = c.planar;
        recipe.tileSize = c.tile;
        Picture picture;
        ASSERT_TRUE(test::DecodeWith(TiffCodec(), MakeTiff(recipe), picture));
        EXPECT_EQ(picture.layout, c.layout.layout);
        EXPECT_TRUE(picture.pixels == recipe.pixels);
    }
}

TEST(TiffCodec, MinIsWhiteIsReadWithBlackAtZero) {
    TiffRecipe recipe = SpecFor(kLayouts[0], COMPRESSION_PACKBITS, 8, 2);
    recipe.photometric = PHOTOMETRIC_MINISWHITE;
    // In min-is-white a 0 bit is white. Decoding inverts each byte so that black is 0: 0x0F
    // becomes 0xF0 and 0xFF becomes 0x00.
    recipe.pixels = {0x0F, 0xFF};  // white left, then black; a black row
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), MakeTiff(recipe), picture));
    EXPECT_EQ(picture.layout, PixelLayout::Grey);
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0xF0, 0x00}));
}

// Old writers put 8-bit values in the 16-bit colour map.
TEST(TiffCodec, ColourMapOfEightBitValuesIsTakenAsItIs) {
    TiffRecipe recipe = SpecFor(kLayouts[7], COMPRESSION_NONE, 8, 1);
    // A two-entry map for the 1-bit palette: reds 10 and 200, greens 20 and 210, blues 30 and 220.
    // Taking high bytes would make every value 0, so these must be read as 8-bit values.
    recipe.colourMap = {10, 200, 20, 210, 30, 220};
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), MakeTiff(recipe), picture));
    EXPECT_EQ(picture.palette,
              (std::vector<PaletteEntry>{{10, 20, 30, 255}, {200, 210, 220, 255}}));
}

// Every page is read, in its order and its own layout, and written back so.
TEST(TiffCodec, ReadsAndWritesEveryPageInItsOrder) {
    TiffRecipe recipe = SpecFor(kLayouts[11], COMPRESSION_LZW);
    // The further pages are grey2, palette2 and rgba16, each with its own size and compression.
    recipe.furtherPages = {SpecFor(kLayouts[1], COMPRESSION_PACKBITS, 5, 3),
                           SpecFor(kLayouts[8], COMPRESSION_NONE, 9, 2),
                           SpecFor(kLayouts[14], COMPRESSION_ADOBE_DEFLATE, 3, 7)};
    const std::vector<uint8_t> file = MakeTiff(recipe);
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), file, picture));
    // Facts describe the first page only.
    EXPECT_EQ(test::FactsOf(TiffCodec(), file).width, recipe.width);
    EXPECT_TRUE(picture.pixels == recipe.pixels);
    ASSERT_EQ(picture.morePages.size(), recipe.furtherPages.size());
    for (size_t i = 0; i < recipe.furtherPages.size(); ++i) {
        const TiffRecipe& expected = recipe.furtherPages[i];
        const Picture& page = picture.morePages[i];
        EXPECT_EQ(page.width, expected.width) << i;
        EXPECT_EQ(page.height, expected.height) << i;
        EXPECT_EQ(page.bitsPerPixel, expected.bitsPerSample * expected.samplesPerPixel) << i;
        EXPECT_TRUE(page.pixels == expected.pixels) << "page " << i;
    }
    // Only the second further page is indexed, so it is the only one with a palette to compare.
    EXPECT_EQ(picture.morePages[1].palette, PaletteOf(recipe.furtherPages[1]));

    std::vector<uint8_t> saved;
    const Picture again = test::SavedAndLoaded(TiffCodec(), picture, kFormatTiff, saved);
    test::ExpectSamePicture(picture, again);
    ASSERT_EQ(again.morePages.size(), picture.morePages.size());
    for (size_t i = 0; i < picture.morePages.size(); ++i) {
        test::ExpectSamePicture(picture.morePages[i], again.morePages[i]);
    }
}

// A page that cannot be read fails the whole file: no save may lose it.
TEST(TiffCodec, AnUnreadablePageFailsTheFile) {
    TiffRecipe recipe = SpecFor(kLayouts[11], COMPRESSION_LZW);
    recipe.furtherPages = {SpecFor(kLayouts[3], COMPRESSION_NONE, 64, 64)};
    std::vector<uint8_t> file = MakeTiff(recipe);
    Picture picture;
    // The intact file decodes, so the failure after the cut comes from the cut alone.
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), file, picture));
    file.resize(file.size() - 2000);  // the second page's pixels, cut
    EXPECT_FALSE(test::DecodeWith(TiffCodec(), file, picture));
}

TEST(TiffCodec, AssociatedAlphaIsReadAsStraightAlpha) {
    TiffRecipe recipe = SpecFor(kLayouts[13], COMPRESSION_NONE, 2, 1);
    recipe.extraSample = EXTRASAMPLE_ASSOCALPHA;
    // Premultiplied samples. The first pixel at alpha 128 divides back to 128, 64, 255, e.g. 64 ×
    // 255 / 128 ≈ 128. The second has alpha 0 and keeps its stored colour.
    recipe.pixels = {64, 32, 128, 128, /**/ 9, 9, 9, 0};
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), MakeTiff(recipe), picture));
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{128, 64, 255, 128, 9, 9, 9, 0}));
}

// Pages in other colour spaces come through libtiff's RGBA reader, as RGB:
// the alpha it fills in is no alpha of the page's.
TEST(TiffCodec, OtherColourSpacesBecomeRgbWithoutAlpha) {
    TiffRecipe cmyk;
    cmyk.width = 2;
    cmyk.height = 1;
    cmyk.samplesPerPixel = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    // Pure cyan ink, then pure black ink; these come out as RGB 0, 255, 255 and 0, 0, 0.
    cmyk.pixels = {255, 0, 0, 0, /**/ 0, 0, 0, 255};
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), MakeTiff(cmyk), picture));
    EXPECT_EQ(picture.layout, PixelLayout::Rgb);
    EXPECT_EQ(picture.bitsPerPixel, 24);
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0, 255, 255, 0, 0, 0}));

    TiffRecipe jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.samplesPerPixel = 3;
    jpeg.photometric = PHOTOMETRIC_YCBCR;
    // JPEG compression is lossy, hence the tolerance of 4 on each sample below.
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.rowsPerStrip = 16;
    for (int i = 0; i < 256; ++i) jpeg.pixels.insert(jpeg.pixels.end(), {200, 100, 50});
    const std::vector<uint8_t> file = MakeTiff(jpeg);
    // JPEG has no format code of its own, so it is reported as kFormatTiffOther.
    EXPECT_EQ(test::FactsOf(TiffCodec(), file).formatCode, kFormatTiffOther);
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), file, picture));
    EXPECT_EQ(picture.layout, PixelLayout::Rgb);
    ASSERT_EQ(picture.pixels.size(), 16u * 16 * 3);
    for (size_t i = 0; i < picture.pixels.size(); i += 3) {
        EXPECT_NEAR(picture.pixels[i], 200, 4);
        EXPECT_NEAR(picture.pixels[i + 1], 100, 4);
        EXPECT_NEAR(picture.pixels[i + 2], 50, 4);
    }
    std::vector<uint8_t> saved;
    // The converted RGB picture saves uncompressed and reloads unchanged.
    test::ExpectSamePicture(picture,
                            test::SavedAndLoaded(TiffCodec(), picture, kFormatTiff, saved));
}

TEST(TiffCodec, KeepsColourProfileAndResolution) {
    TiffRecipe recipe = SpecFor(kLayouts[11], COMPRESSION_LZW);
    recipe.iccProfile = test::TestIccProfile("RGB ");
    // Per-centimetre values are multiplied by 2.54: 118.11 gives 300 dpi and 59.055 gives 150.
    recipe.xResolution = 118.11f;  // per centimetre: 300 dots per inch
    recipe.yResolution = 59.055f;
    recipe.resolutionUnit = RESUNIT_CENTIMETER;
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), MakeTiff(recipe), picture));
    EXPECT_EQ(picture.iccProfile, recipe.iccProfile);
    EXPECT_NEAR(picture.dpiX, 300, 0.01);
    EXPECT_NEAR(picture.dpiY, 150, 0.01);
    std::vector<uint8_t> saved;
    test::ExpectSamePicture(picture,
                            test::SavedAndLoaded(TiffCodec(), picture, kFormatTiff, saved));
}

TEST(TiffCodec, SavesOnlyUncompressed) {
    EXPECT_TRUE(TiffCodec().Saves(kFormatTiff));
    // Every compressed TIFF code is refused, and so is a code from another format.
    for (const int code : {kFormatTiffLzw, kFormatTiffPackBits, kFormatTiffOther, kFormatPng}) {
        EXPECT_FALSE(TiffCodec().Saves(code)) << code;
    }
    Picture picture;
    ASSERT_TRUE(
        test::DecodeWith(TiffCodec(), MakeTiff(SpecFor(kLayouts[3], COMPRESSION_NONE)), picture));
    SaveRequest request;
    request.formatCode = kFormatTiffLzw;
    std::vector<uint8_t> out;
    // Encode refuses a request for a format that Saves refuses, even with a good picture.
    EXPECT_FALSE(TiffCodec().Encode(picture, request, out));
}

// Classic little-endian TIFF as libtiff writes it: the first directory's
// entry for a tag, so that a test can change its value.
size_t EntryOf(const std::vector<uint8_t>& file, uint16_t tag) {
    // Reads four little-endian bytes; the low byte comes first.
    auto read32 = [&](size_t at) {
        return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 |
               uint32_t{file[at + 3]} << 24;
    };
    // In a classic TIFF, bytes 4 to 7 hold the offset of the first directory.
    const size_t ifd = read32(4);
    const unsigned count = file[ifd] | file[ifd + 1] << 8;
    for (unsigned i = 0; i < count; ++i) {
        // After its 2-byte count, each entry takes 12 bytes: tag, type, value count, then the
        // value or an offset to it.
        const size_t entry = ifd + 2 + 12 * i;
        if ((file[entry] | file[entry + 1] << 8) == tag) return entry;
    }
    // Records a test failure and returns 0 when the tag is absent.
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

void SetTagValue(std::vector<uint8_t>& file, uint16_t tag, uint32_t value) {
    const size_t entry = EntryOf(file, tag);
    // Type 3 is SHORT, whose inline value fills the first 2 bytes of the 4-byte value field;
    // otherwise all 4 bytes are written.
    const bool shortValue = file[entry + 2] == 3;  // SHORT
    for (int i = 0; i < (shortValue ? 2 : 4); ++i) {
        file[entry + 8 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

TEST(TiffCodec, DamagedFilesFail) {
    TiffRecipe recipe = SpecFor(kLayouts[11], COMPRESSION_LZW, 64, 64);
    // With a single strip, the strip-offset entry holds the offset itself rather than a pointer to
    // a list.
    recipe.rowsPerStrip = 64;  // one strip, its offset in the directory entry
    const std::vector<uint8_t> good = MakeTiff(recipe);
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(TiffCodec(), good, picture));
    const size_t stripEntry = EntryOf(good, TIFFTAG_STRIPOFFSETS);
    // Reads that inline offset little-endian, so damage can be aimed at the pixel data.
    const uint32_t stripOffset = good[stripEntry + 8] | good[stripEntry + 9] << 8 |
                                 good[stripEntry + 10] << 16 |
                                 uint32_t{good[stripEntry + 11]} << 24;

    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // tag(t, v) makes a damage that writes value v into tag t.
    const auto tag = [](uint16_t t, uint32_t v) {
        return [=](std::vector<uint8_t>& f) { SetTagValue(f, t, v); };
    };
    const Damage damages[] = {
        {"header only", [](auto& f) { f.resize(8); }},
        {"cut in the pixels", [=](auto& f) { f.resize(stripOffset + 100); }},
        {"garbage compressed data",
         [=](auto& f) { std::memset(f.data() + stripOffset, 0xFF, 64); }},
        {"strip past the end", tag(TIFFTAG_STRIPOFFSETS, 0x7FFFFFF0)},
        {"strip longer than the file", tag(TIFFTAG_STRIPBYTECOUNTS, 0x7FFFFFF0)},
        {"over 2^28 pixels",
         [](auto& f) {
             // 2^15 × (2^13 + 1) = 2^28 + 2^15 pixels, just over 2^28.
             SetTagValue(f, TIFFTAG_IMAGEWIDTH, 1u << 15);
             SetTagValue(f, TIFFTAG_IMAGELENGTH, (1u << 13) + 1);
         }},
        {"far more pixels than the file can hold",
         [](auto& f) {
             // 81 million pixels declared in one strip, far more than the bytes the file holds.
             SetTagValue(f, TIFFTAG_IMAGEWIDTH, 9000);
             SetTagValue(f, TIFFTAG_IMAGELENGTH, 9000);
             SetTagValue(f, TIFFTAG_ROWSPERSTRIP, 9000);
         }},
        {"zero width", tag(TIFFTAG_IMAGEWIDTH, 0)},
        {"unknown compression", tag(TIFFTAG_COMPRESSION, 12345)},
        {"directory past the end", [](auto& f) { f[4] = f[5] = f[6] = 0xF0; }},
    };
    for (const Damage& damage : damages) {
        // Each damage applies to a fresh copy of the good file, so damages never build on one
        // another.
        std::vector<uint8_t> file = good;
        damage.apply(file);
        EXPECT_FALSE(test::DecodeWith(TiffCodec(), file, picture)) << damage.name;
    }
}

}  // namespace
}  // namespace qx::img
