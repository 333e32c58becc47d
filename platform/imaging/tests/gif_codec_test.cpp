/*
 * Tests the GIF decoder on files built from recipes by MakeGif, through the shared test helpers
 * for reading facts and decoding. A decode gives the first frame only, as 8-bit indexes on the
 * full screen. Areas a frame leaves uncovered take the background colour, and the transparent
 * index gets alpha zero. The codec has no save path. Damaged headers and data make the decode
 * fail.
 */
#include <functional>

#include "codec_test_support.h"
#include "format_codes.h"
#include "gif_fixture.h"

namespace qx::img {
namespace {

using test::GifFrame;
using test::GifRecipe;
using test::MakeGif;

// Four RGB triples, so indexes 0 to 3 are valid.
const std::vector<uint8_t> kFourColours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// One 8-bit row of `count` sample bytes, each reduced modulo `colours` so every value is a valid
// index. The seed picks the pattern.
std::vector<uint8_t> Indexes(int count, int colours, uint32_t seed) {
    std::vector<uint8_t> pixels = test::SamplePixels(count, 1, 8, seed);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(p % colours);
    return pixels;
}

// A single frame at (0, 0) covering the whole screen, with no local map or transparent index. Its
// indexes come from seed 3.
GifRecipe OneFrame(int width, int height, bool interlaced) {
    GifRecipe recipe;
    recipe.screenWidth = width;
    recipe.screenHeight = height;
    recipe.globalMapRgb = kFourColours;
    recipe.frames.push_back(
        GifFrame{0, 0, width, height, interlaced, {}, std::nullopt, Indexes(width * height, 4, 3)});
    return recipe;
}

// Consecutive RGB triples in order; a trailing incomplete triple is dropped.
std::vector<PaletteEntry> Palette(const std::vector<uint8_t>& rgb) {
    std::vector<PaletteEntry> palette;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        palette.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return palette;
}

// A second frame with other indexes (seed 99) is added. Only the first frame's indexes must come
// back, plain or interlaced, so an interlaced frame comes back in plain row order.
TEST(GifCodec, ReadsTheFirstFramePlainOrInterlacedAsIndexedEightBit) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        GifRecipe recipe = OneFrame(23, 17, interlaced);
        GifFrame second = recipe.frames[0];
        second.pixels = Indexes(23 * 17, 4, 99);
        recipe.frames.push_back(second);
        const std::vector<uint8_t> file = MakeGif(recipe);

        const FileFacts facts = test::FactsOf(GifCodec(), file);
        EXPECT_EQ(facts.formatCode, kFormatGif);
        EXPECT_EQ(facts.width, 23u);
        EXPECT_EQ(facts.height, 17u);
        EXPECT_EQ(facts.bitsPerPixel, 8u);

        Picture picture;
        ASSERT_TRUE(test::DecodeWith(GifCodec(), file, picture));
        EXPECT_EQ(picture.layout, PixelLayout::Indexed);
        EXPECT_EQ(picture.bitsPerPixel, 8);
        EXPECT_EQ(picture.palette, Palette(kFourColours));
        EXPECT_TRUE(picture.pixels == recipe.frames[0].pixels);
    }
}

// A frame smaller than the screen, with its own colour map: the rest of the
// screen shows the background colour of the global map.
TEST(GifCodec, DrawsTheFrameOnTheScreenInItsBackgroundColour) {
    // A 3×2 frame at (2, 1) on a 6×4 screen uses a two-entry local map. The palette holds those
    // two entries plus the global background colour (green) at index 2. That index fills every
    // screen pixel outside the frame, so row 1 reads 2, 2, then the frame's 0, 1, 0, then 2.
    GifRecipe recipe;
    recipe.screenWidth = 6;
    recipe.screenHeight = 4;
    recipe.background = 2;  // green in the global map
    recipe.globalMapRgb = kFourColours;
    const std::vector<uint8_t> local = {10, 10, 10, 20, 20, 20};
    recipe.frames.push_back(GifFrame{2, 1, 3, 2, false, local, std::nullopt, {0, 1, 0, 1, 1, 1}});
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(GifCodec(), MakeGif(recipe), picture));
    ASSERT_EQ(picture.palette.size(), 3u);
    EXPECT_EQ(picture.palette[2], (PaletteEntry{0, 255, 0, 255}));
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{2, 2, 2, 2, 2, 2,  //
                                                    2, 2, 0, 1, 0, 2,  //
                                                    2, 2, 1, 1, 1, 2,  //
                                                    2, 2, 2, 2, 2, 2}));
}

// Only entry 3 becomes transparent; the others keep alpha 255.
TEST(GifCodec, TransparentIndexHasAlphaZero) {
    GifRecipe recipe = OneFrame(4, 4, false);
    recipe.frames[0].transparentIndex = 3;
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(GifCodec(), MakeGif(recipe), picture));
    EXPECT_EQ(picture.palette[3].alpha, 0);
    EXPECT_EQ(picture.palette[0].alpha, 255);
}

// There is no save for GIF by any route. Saves is false, CodecForSave returns null, and Encode
// fails even on a picture the codec decoded.
TEST(GifCodec, HasNoSave) {
    EXPECT_FALSE(GifCodec().Saves(kFormatGif));
    EXPECT_EQ(CodecForSave(kFormatGif), nullptr);
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(GifCodec(), MakeGif(OneFrame(4, 4, false)), picture));
    SaveRequest request;
    request.formatCode = kFormatGif;
    std::vector<uint8_t> out;
    EXPECT_FALSE(GifCodec().Encode(picture, request, out));
}

TEST(GifCodec, DamagedFilesFail) {
    const std::vector<uint8_t> good = MakeGif(OneFrame(64, 64, false));
    Picture picture;
    ASSERT_TRUE(test::DecodeWith(GifCodec(), good, picture));
    // Header 6, screen 7, global map 12: the image descriptor starts at 25.
    ASSERT_EQ(good[25], ',');
    // Stores v little-endian, the byte order of GIF's 16-bit fields.
    const auto put16 = [](std::vector<uint8_t>& f, size_t at, unsigned v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // Screen width and height sit at 6 and 8, and the frame's width and height at 30 and 32. The
    // code size byte is at 35, right after the descriptor, because there is no local map. 65535²
    // exceeds 2^28 (268,435,456). 12000² = 144,000,000 stays under that limit but is far more than
    // the file holds.
    const Damage damages[] = {
        {"screen only", [](auto& f) { f.resize(13); }},
        {"cut in the pixels", [](auto& f) { f.resize(f.size() / 2); }},
        {"no image at all",
         [](auto& f) {
             // Keeps header, screen and global map, then adds the trailer, leaving no image.
             f.resize(25);
             f.push_back(';');
         }},
        {"screen over 2^28 pixels",
         [=](auto& f) {
             put16(f, 6, 65535);
             put16(f, 8, 65535);
         }},
        {"frame far larger than its data",
         [=](auto& f) {
             put16(f, 30, 12000);
             put16(f, 32, 12000);
         }},
        {"screen far larger than the file",
         [=](auto& f) {
             put16(f, 6, 12000);
             put16(f, 8, 12000);
         }},
        {"zero-sized frame", [=](auto& f) { put16(f, 30, 0); }},
        {"code size past 8 bits", [](auto& f) { f[35] = 12; }},
    };
    for (const Damage& damage : damages) {
        // Each damage starts from a fresh copy of the good file.
        std::vector<uint8_t> file = good;
        damage.apply(file);
        EXPECT_FALSE(test::DecodeWith(GifCodec(), file, picture)) << damage.name;
    }
}

}  // namespace
}  // namespace qx::img
