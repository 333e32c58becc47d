/*
 * Tests the PNG codec by building PNG files from recipes with MakePng, decoding them, saving the
 * resulting Picture again and comparing the two. A parameterised suite covers each colour type and
 * depth listed in kPngCases, both plain and interlaced. Separate tests check palette alpha,
 * single-colour transparency keys, colour profile and resolution, palette indexes past the table,
 * pictures the encoder must refuse, and damaged files that must not decode.
 */
#include <png.h>

#include <functional>
#include <string>

#include "codec_test_support.h"
#include "format_codes.h"
#include "icc_fixture.h"
#include "packed_dib.h"
#include "png_fixture.h"

namespace qx::img {
namespace {

using test::MakePng;
using test::PngRecipe;

// One row of the parameter table: the PNG colour type and bit depth to write, plus the layout and
// bits per pixel the decoded picture must report.
struct PngCase {
    int colourType;
    int depth;
    PixelLayout layout;
    unsigned bitsPerPixel;
};

// Builds the gtest case name, e.g. "type3_depth4" for a 4-bit palette file; gtest requires each
// name to be unique.
std::string Name(const PngCase& c) {
    return "type" + std::to_string(c.colourType) + "_depth" + std::to_string(c.depth);
}

// Every colour type and depth PNG has.
const PngCase kPngCases[] = {
    {PNG_COLOR_TYPE_GRAY, 1, PixelLayout::Grey, 1},
    {PNG_COLOR_TYPE_GRAY, 2, PixelLayout::Grey, 2},
    {PNG_COLOR_TYPE_GRAY, 4, PixelLayout::Grey, 4},
    {PNG_COLOR_TYPE_GRAY, 8, PixelLayout::Grey, 8},
    {PNG_COLOR_TYPE_GRAY, 16, PixelLayout::Grey, 16},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 8, PixelLayout::GreyAlpha, 16},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 16, PixelLayout::GreyAlpha, 32},
    {PNG_COLOR_TYPE_RGB, 8, PixelLayout::Rgb, 24},
    {PNG_COLOR_TYPE_RGB, 16, PixelLayout::Rgb, 48},
    {PNG_COLOR_TYPE_RGB_ALPHA, 8, PixelLayout::Rgba, 32},
    {PNG_COLOR_TYPE_RGB_ALPHA, 16, PixelLayout::Rgba, 64},
    {PNG_COLOR_TYPE_PALETTE, 1, PixelLayout::Indexed, 1},
    {PNG_COLOR_TYPE_PALETTE, 2, PixelLayout::Indexed, 2},
    {PNG_COLOR_TYPE_PALETTE, 4, PixelLayout::Indexed, 4},
    {PNG_COLOR_TYPE_PALETTE, 8, PixelLayout::Indexed, 8},
};

// Builds a 13 by 11 recipe for a case; the sample pixels depend only on the bits per pixel, so
// plain and interlaced recipes carry the same rows.
PngRecipe SpecFor(const PngCase& c, bool interlaced) {
    PngRecipe recipe;
    // At 1 bit per pixel a 13-pixel row is 13 bits, two bytes with 3 padding bits; at 2 bits it is
    // 26 bits over four bytes.
    recipe.width = 13;  // odd, so that packed rows end inside a byte
    recipe.height = 11;
    recipe.colourType = c.colourType;
    recipe.depth = c.depth;
    recipe.interlaced = interlaced;
    recipe.rows = test::SamplePixels(recipe.width, recipe.height, c.bitsPerPixel, c.bitsPerPixel);
    if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
        // Fills all 2^depth palette entries with (i, 255-i, i*7); uint8_t keeps only the low byte,
        // so at depth 8, i = 40 gives 280, stored as 24.
        for (int i = 0; i < (1 << c.depth); ++i) {
            recipe.paletteRgb.insert(recipe.paletteRgb.end(),
                                     {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
        }
    }
    return recipe;
}

class PngLayouts : public ::testing::TestWithParam<PngCase> {};

// The expected pixels come from the plain recipe and serve both passes, so interlacing must not
// change a single decoded byte.
TEST_P(PngLayouts, DecodesExactlyPlainAndInterlacedAndSavesTheSameTypeAndDepth) {
    const PngCase& c = GetParam();
    const PngRecipe recipe = SpecFor(c, false);
    const std::vector<uint8_t> expectedPixels =
        c.depth == 16 ? test::Swapped16(recipe.rows) : recipe.rows;
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        // The file is rebuilt on each pass with only the interlace flag changed.
        const std::vector<uint8_t> file = MakePng(SpecFor(c, interlaced));
        const FileFacts facts = test::FactsOf(PngCodec(), file);
        EXPECT_EQ(facts.formatCode, kFormatPng);
        EXPECT_EQ(facts.bitsPerPixel, c.bitsPerPixel);

        Picture picture;
        ASSERT_TRUE(test::DecodeWith(PngCodec(), file, picture));
        EXPECT_EQ(picture.layout, c.layout);
        EXPECT_EQ(picture.bitsPerPixel, c.bitsPerPixel);
        EXPECT_TRUE(picture.pixels == expectedPixels);
        if (c.layout == PixelLayout::Indexed) {
            ASSERT_EQ(picture.palette.size(), size_t{1} << c.depth);
            // Entry 1 is (1, 255-1, 1*7) from SpecFor, and with no tRNS chunk its alpha must be
            // fully opaque.
            EXPECT_EQ(picture.palette[1], (PaletteEntry{1, 254, 7, 255}));
        }

        std::vector<uint8_t> saved;
        const Picture again = test::SavedAndLoaded(PngCodec(), picture, kFormatPng, saved);
        test::ExpectSamePicture(picture, again);
        // The saved header: the source's colour type and depth, not interlaced.
        ASSERT_GT(saved.size(), 29u);
        // IHDR data begins at byte 16, after the 8-byte signature and the chunk's length and type,
        // so depth is byte 24, colour type byte 25 and interlace method byte 28; the size check
        // keeps index 28 in range.
        EXPECT_EQ(saved[24], c.depth);
        EXPECT_EQ(saved[25], c.colourType);
        EXPECT_EQ(saved[28], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, PngLayouts, ::testing::ValuesIn(kPngCases),
                         [](const auto& info) { return Name(info.param); });

TEST(PngCodec, PaletteTransparencyGoesIntoTheEntriesAndIsSavedAgain) {
    // Index 13 of kPngCases is the 4-bit palette case, so the palette has 16 entries.
    PngRecipe recipe = SpecFor(kPngCases[13], false);  // palette, 4 bits
    recipe.paletteAlpha = {0, 128};
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(PngCodec(), MakePng(recipe), picture));
    EXPECT_EQ(picture.palette[0].alpha, 0);
    EXPECT_EQ(picture.palette[1].alpha, 128);
    EXPECT_EQ(picture.palette[2].alpha, 255);
    std::vector<uint8_t> saved;
    test::ExpectSamePicture(picture, test::SavedAndLoaded(PngCodec(), picture, kFormatPng, saved));
}

// One transparent grey or colour stays a key: the picture keeps its colour
// type and depth (a 2-bit grey file is not raised to 8-bit grey and alpha),
// and a save writes the same tRNS again.
TEST(PngCodec, TransparentColourKeyStaysAKey) {
    PngRecipe grey;
    grey.width = 4;
    grey.height = 1;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.depth = 2;
    grey.rows = {0b00011011};  // 0, 1, 2, 3
    // Grey level 2 is the key, so the third pixel of the row is the transparent one.
    grey.transparentGrey = 2;
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(PngCodec(), MakePng(grey), picture));
    EXPECT_EQ(picture.layout, PixelLayout::Grey);
    EXPECT_EQ(picture.bitsPerPixel, 2);
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0b00011011}));
    EXPECT_EQ(picture.colourKey, 2u);
    std::vector<uint8_t> saved;
    Picture again = test::SavedAndLoaded(PngCodec(), picture, kFormatPng, saved);
    test::ExpectSamePicture(picture, again);
    EXPECT_EQ(again.colourKey, 2u);

    PngRecipe rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.colourType = PNG_COLOR_TYPE_RGB;
    rgb.depth = 16;
    // The first pixel's big-endian samples 0x1234, 1 and 2 equal the key below, so only it is
    // transparent; the second pixel is black.
    rgb.rows = {0x12, 0x34, 0, 1, 0, 2, /**/ 0, 0, 0, 0, 0, 0};
    rgb.transparentRgb = std::vector<uint16_t>{0x1234, 1, 2};
    ASSERT_TRUE(test::DecodeWith(PngCodec(), MakePng(rgb), picture));
    EXPECT_EQ(picture.layout, PixelLayout::Rgb);
    EXPECT_EQ(picture.bitsPerPixel, 48);
    // The key packs red in the low 16 bits, green in bits 16 to 31 and blue from bit 32.
    EXPECT_EQ(picture.colourKey, 0x1234u | uint64_t{1} << 16 | uint64_t{2} << 32);
    again = test::SavedAndLoaded(PngCodec(), picture, kFormatPng, saved);
    test::ExpectSamePicture(picture, again);
    EXPECT_EQ(again.colourKey, picture.colourKey);

    // Printed, the transparent colour is laid over white as an alpha of 0 was.
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BuildPackedDib(picture, dib));
    // A packed DIB starts with its 40-byte header, and 24-bit pixels follow it directly.
    const uint8_t* pixels = dib.data() + 40;  // 24-bit: no colour table
    // Two pixels at 3 bytes each are compared: the keyed pixel becomes white, the black one stays
    // black.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 6),
              (std::vector<uint8_t>{255, 255, 255, 0, 0, 0}));
}

TEST(PngCodec, KeepsColourProfileAndResolution) {
    PngRecipe recipe = SpecFor(kPngCases[7], false);  // RGB, 8 bits
    recipe.iccProfile = test::TestIccProfile("RGB ");
    // 11811 pixels per metre times 0.0254 metres per inch is about 299.9994, inside the 0.01
    // tolerance below.
    recipe.pixelsPerMetre = 11811;  // 300 dots per inch
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(PngCodec(), MakePng(recipe), picture));
    EXPECT_EQ(picture.iccProfile, recipe.iccProfile);
    EXPECT_NEAR(picture.dpiX, 300, 0.01);
    EXPECT_NEAR(picture.dpiY, 300, 0.01);
    std::vector<uint8_t> saved;
    test::ExpectSamePicture(picture, test::SavedAndLoaded(PngCodec(), picture, kFormatPng, saved));
    EXPECT_GE(test::FindChunk(saved, "iCCP"), 0);
    EXPECT_GE(test::FindChunk(saved, "pHYs"), 0);
}

// Indexes past the end of the colour table get entries of their own, so that
// nothing reads past the palette and the picture can be saved again.
TEST(PngCodec, IndexPastThePaletteGetsAnEntry) {
    PngRecipe recipe;
    recipe.width = 3;
    recipe.height = 1;
    recipe.colourType = PNG_COLOR_TYPE_PALETTE;
    recipe.depth = 8;
    // The palette has two entries (six RGB bytes), so index 9 lies past it and the table must grow
    // to 10 entries.
    recipe.rows = {0, 1, 9};
    recipe.paletteRgb = {10, 20, 30, 40, 50, 60};
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(PngCodec(), MakePng(recipe), picture));
    ASSERT_EQ(picture.palette.size(), 10u);
    EXPECT_EQ(picture.palette[1], (PaletteEntry{40, 50, 60, 255}));
    // Entries added to cover stray indexes are opaque black.
    EXPECT_EQ(picture.palette[9], (PaletteEntry{0, 0, 0, 255}));
    std::vector<uint8_t> saved;
    test::ExpectSamePicture(picture, test::SavedAndLoaded(PngCodec(), picture, kFormatPng, saved));
}

TEST(PngCodec, SavesOnlyPngAndNoPictureItCannotHold) {
    EXPECT_TRUE(PngCodec().Saves(kFormatPng));
    EXPECT_FALSE(PngCodec().Saves(kFormatTiff));
    // Three pictures the encoder must refuse: a Masked layout, 3 pixel bytes for a 2 by 2 picture,
    // and an Indexed picture with an empty palette.
    Picture masked;
    masked.width = masked.height = 1;
    masked.layout = PixelLayout::Masked;
    masked.bitsPerPixel = 16;
    masked.pixels = {0, 0};
    Picture shortPixels;
    shortPixels.width = shortPixels.height = 2;
    shortPixels.pixels = {1, 2, 3};
    Picture noPalette;
    noPalette.width = noPalette.height = 1;
    noPalette.layout = PixelLayout::Indexed;
    noPalette.bitsPerPixel = 8;
    noPalette.pixels = {0};
    SaveRequest request;
    request.formatCode = kFormatPng;
    for (const Picture* picture : {&masked, &shortPixels, &noPalette}) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(PngCodec().Encode(*picture, request, out));
    }
}

// Writes the most significant byte first, as PNG stores integers: i = 0 takes bits 24 to 31.
void PutBigEndian32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

TEST(PngCodec, DamagedFilesFail) {
    PngRecipe recipe;
    recipe.width = recipe.height = 32;
    recipe.colourType = PNG_COLOR_TYPE_RGB;
    recipe.rows = test::SamplePixels(32, 32, 24);
    recipe.pixelsPerMetre = 2835;
    const std::vector<uint8_t> good = MakePng(recipe);
    // FindChunk offsets point at a chunk's length field, so its data starts 8 bytes later, after
    // length and type.
    const long ihdr = test::FindChunk(good, "IHDR");
    const long idat = test::FindChunk(good, "IDAT");
    const long phys = test::FindChunk(good, "pHYs");
    ASSERT_TRUE(ihdr >= 0 && idat >= 0 && phys >= 0);
    Picture picture;
    // The undamaged file must decode, so each failure below comes from its own damage alone.
    ASSERT_TRUE(test::DecodeWith(PngCodec(), good, picture));

    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    const auto cutTo = [](size_t size) {
        return [size](std::vector<uint8_t>& f) { f.resize(size); };
    };
    // Flips bits in one byte of a chunk's data; with fixCrc the CRC is recomputed so that only the
    // content is bad, otherwise the chunk CRC no longer matches.
    const auto flip = [](long chunk, size_t inData, bool fixCrc) {
        return [=](std::vector<uint8_t>& f) {
            f[chunk + 8 + inData] ^= 0x5A;
            if (fixCrc) test::FixChunkCrc(f, chunk);
        };
    };
    const auto dimensions = [ihdr](uint32_t width, uint32_t height) {
        return [=](std::vector<uint8_t>& f) {
            PutBigEndian32(f, ihdr + 8, width);
            PutBigEndian32(f, ihdr + 12, height);
            test::FixChunkCrc(f, ihdr);
        };
    };
    // Offset 13 in IHDR's 13-byte data is the first CRC byte; offset 0 in IDAT is the first byte
    // of the zlib stream header; cutting 12 bytes drops the final 12-byte chunk; cutting to 20
    // stops inside IHDR's width and height.
    const Damage damages[] = {
        {"cut in the header", cutTo(20)},
        {"cut in the pixels", cutTo(static_cast<size_t>(idat) + 100)},
        {"no end chunk", cutTo(good.size() - 12)},
        {"last byte missing", cutTo(good.size() - 1)},
        {"header CRC", flip(ihdr, 13, false)},
        {"pixel data CRC", flip(idat, 50, false)},
        {"ancillary chunk CRC", flip(phys, 2, false)},
        {"compressed data", flip(idat, 40, true)},
        {"compression header", flip(idat, 0, true)},
        {"zero width", dimensions(0, 32)},
        {"over 2^28 pixels", dimensions(1u << 15, (1u << 13) + 1)},
        {"far more pixels than the file can hold", dimensions(8000, 8000)},
        {"width past 2^31", dimensions(0x80000000u, 1)},
    };
    for (const Damage& damage : damages) {
        // Each damage starts from a fresh copy of the good file, so no damage carries over to the
        // next.
        std::vector<uint8_t> file = good;
        damage.apply(file);
        EXPECT_FALSE(test::DecodeWith(PngCodec(), file, picture)) << damage.name;
    }
}

}  // namespace
}  // namespace qx::img
