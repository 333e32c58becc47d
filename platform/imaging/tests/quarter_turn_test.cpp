/*
 * Checks TurnPicture, which rotates a Picture in place by a count of clockwise quarter turns. On
 * odd counts, width and height swap, and so do dpiX and dpiY; palette, masks, ICC profile and
 * depth pass through unchanged, and each pixel lands where the inverse index formulas predict.
 * Parameterised cases cover packed indexed depths down to 1 bit as well as wide RGB and RGBA
 * depths. Separate tests cover a picture larger than a tile, one with no pixels, and an
 * unsupported depth that must be refused with the picture left as it was.
 */
#include "quarter_turn.h"

#include <gtest/gtest.h>

#include "imaging_test_support.h"

namespace qx::img {
namespace {

using testing::PatternPicture;
using testing::PixelAt;

TEST(QuarterTurn, ClockwiseQuarterTurnPutsTheLeftColumnOnTop) {
    // 1 2 3        4 1
    // 4 5 6   ->   5 2
    //              6 3
    Picture picture;
    picture.layout = PixelLayout::Grey;
    picture.bitsPerPixel = 8;
    picture.width = 3;
    picture.height = 2;
    picture.pixels = {1, 2, 3, 4, 5, 6};
    // One clockwise turn: the left column, 1 over 4, read from bottom to top, becomes the top row
    // 4, 1.
    ASSERT_TRUE(TurnPicture(picture, 1));
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ(picture.height, 3u);
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));

    // Two more turns from the one-turn state give three turns in all, the same as one
    // counter-clockwise turn.
    ASSERT_TRUE(TurnPicture(picture, 2));  // now 270 degrees from the start
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
}

// One parameter: a layout paired with its bits per pixel.
struct Depth {
    PixelLayout layout;
    uint8_t bits;
};

class QuarterTurnDepths : public ::testing::TestWithParam<Depth> {};

// Odd sizes, so that rows of narrow pixels end inside a byte.
constexpr uint32_t kWidth = 13;
// At 1 bit, a 13-pixel row is 13 bits, and at 2 bits it is 26 bits, so neither fills whole bytes.
constexpr uint32_t kHeight = 5;

TEST_P(QuarterTurnDepths, EveryTurnMovesEachPixelExactly) {
    const Depth depth = GetParam();
    Picture source = PatternPicture(depth.layout, depth.bits, kWidth, kHeight);
    // These values need not suit the layout; they are only checked to come through each turn
    // unchanged.
    source.palette = {PaletteEntry{1, 2, 3, 4}, PaletteEntry{5, 6, 7, 8}};
    source.masks = ChannelMasks{0xF800, 0x07E0, 0x001F, 0};
    source.iccProfile = {9, 9, 9};
    source.dpiX = 300;
    source.dpiY = 72;

    for (int turns = 1; turns <= 3; ++turns) {
        Picture turned = source;
        ASSERT_TRUE(TurnPicture(turned, turns));
        const bool odd = turns % 2 == 1;
        ASSERT_EQ(turned.width, odd ? kHeight : kWidth);
        ASSERT_EQ(turned.height, odd ? kWidth : kHeight);
        // Source dpi is 300 by 72, so an odd turn must give dpiX 72.
        EXPECT_EQ(turned.dpiX, odd ? 72 : 300);
        EXPECT_EQ(turned.pixels.size(), turned.PixelBytes());
        EXPECT_EQ(turned.palette, source.palette);
        EXPECT_EQ(turned.masks, source.masks);
        EXPECT_EQ(turned.iccProfile, source.iccProfile);
        EXPECT_EQ(turned.bitsPerPixel, depth.bits);
        for (uint32_t y = 0; y < turned.height; ++y) {
            for (uint32_t x = 0; x < turned.width; ++x) {
                uint32_t sx = x;
                uint32_t sy = y;
                // Inverse map for one clockwise turn: turned (0,0) comes from source (0,4), the
                // bottom-left pixel.
                if (turns == 1) sx = y, sy = kHeight - 1 - x;
                if (turns == 2) sx = kWidth - 1 - x, sy = kHeight - 1 - y;
                // Three turns act as one counter-clockwise turn: turned (0,0) comes from source
                // (12,0), the top-right pixel.
                if (turns == 3) sx = kWidth - 1 - y, sy = x;
                ASSERT_EQ(PixelAt(turned, x, y), PixelAt(source, sx, sy))
                    << turns << " turns, at " << x << "," << y;
            }
        }
    }
}

TEST_P(QuarterTurnDepths, FourTurnsAndATurnUndoneGiveTheSameBytes) {
    const Depth depth = GetParam();
    const Picture source = PatternPicture(depth.layout, depth.bits, kWidth, kHeight);

    Picture picture = source;
    // Four single turns are the identity, so the whole byte vector must match, not only the
    // pixels.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(TurnPicture(picture, 1));
    EXPECT_EQ(picture.pixels, source.pixels);
    EXPECT_EQ(picture.width, source.width);

    // One turn followed by three makes four, which must undo itself.
    ASSERT_TRUE(TurnPicture(picture, 1));
    ASSERT_TRUE(TurnPicture(picture, 3));
    EXPECT_EQ(picture.pixels, source.pixels);
    EXPECT_EQ(picture.width, source.width);
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndDepths, QuarterTurnDepths,
    ::testing::Values(Depth{PixelLayout::Indexed, 1}, Depth{PixelLayout::Indexed, 2},
                      Depth{PixelLayout::Indexed, 4}, Depth{PixelLayout::Indexed, 8},
                      Depth{PixelLayout::Grey, 16}, Depth{PixelLayout::Rgb, 24},
                      Depth{PixelLayout::Rgba, 32}, Depth{PixelLayout::Rgb, 48},
                      Depth{PixelLayout::Rgba, 64}, Depth{PixelLayout::Masked, 16},
                      Depth{PixelLayout::GreyAlpha, 32}),
    [](const ::testing::TestParamInfo<Depth>& info) {
        // Builds a case name from the layout's integer value and the depth, keeping gtest names
        // made of letters, digits and underscores.
        return std::to_string(static_cast<int>(info.param.layout)) + "_" +
               std::to_string(info.param.bits) + "bits";
    });

TEST(QuarterTurn, LargePictureCrossesTileEdges) {
    // Sizes that are not multiples of the tile, in both directions.
    const Picture source = PatternPicture(PixelLayout::Rgb, 24, 130, 67);
    Picture turned = source;
    ASSERT_TRUE(TurnPicture(turned, 1));
    for (uint32_t y = 0; y < turned.height; ++y) {
        for (uint32_t x = 0; x < turned.width; ++x) {
            // The same inverse map as one clockwise turn in the parameterised test, here over a
            // 130 × 67 source.
            ASSERT_EQ(PixelAt(turned, x, y), PixelAt(source, y, source.height - 1 - x));
        }
    }
}

TEST(QuarterTurn, PictureWithoutPixelsTurnsItsSizeOnly) {
    Picture picture;
    picture.width = 40;
    picture.height = 30;
    picture.dpiX = 200;
    // With no pixels only the size and dpi swap: width 40 becomes 30, and dpiX 200 moves to dpiY.
    ASSERT_TRUE(TurnPicture(picture, 3));
    EXPECT_EQ(picture.width, 30u);
    EXPECT_EQ(picture.height, 40u);
    EXPECT_EQ(picture.dpiY, 200);
    EXPECT_TRUE(picture.pixels.empty());
}

TEST(QuarterTurn, UnknownDepthIsRefusedAndLeftAlone) {
    Picture picture;
    picture.width = 2;
    picture.height = 1;
    // Twelve bits per pixel must be refused, leaving width and pixels untouched.
    picture.bitsPerPixel = 12;
    picture.pixels = {1, 2, 3};
    EXPECT_FALSE(TurnPicture(picture, 1));
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace qx::img
