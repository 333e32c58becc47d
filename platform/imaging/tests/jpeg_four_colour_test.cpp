// CMYK and YCCK JPEGs: turned in the coefficient domain with Adobe's segment
// kept, shown as RGB with the ink convention their markers state, and never
// re-encoded: a turn that could not be lossless is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "codec.h"
#include "format_codes.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "jpeg_fixtures.h"
#include "jpeg_variants_fixture.h"
#include "quarter_turn.h"

namespace qx::img {
namespace {

using File = std::vector<uint8_t>;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{230, 20, 20};
constexpr Rgb kBlue{20, 20, 230};
constexpr Rgb kGrey{128, 128, 128};

// Grey, with a red 16 x 16 block at the top left and a blue one at the bottom left.
Picture Corners(uint32_t width, uint32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Rgb c = x < 16 && y < 16 ? kRed : x < 16 && y + 16 >= height ? kBlue : kGrey;
            p.pixels.insert(p.pixels.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                             static_cast<uint8_t>(c.b)});
        }
    }
    return p;
}

void ExpectColourAt(const Picture& p, uint32_t x, uint32_t y, Rgb expected) {
    const uint8_t* px = &p.pixels[(size_t{y} * p.width + x) * 3];
    EXPECT_NEAR(px[0], expected.r, 12) << "at " << x << ", " << y;
    EXPECT_NEAR(px[1], expected.g, 12) << "at " << x << ", " << y;
    EXPECT_NEAR(px[2], expected.b, 12) << "at " << x << ", " << y;
}

TEST(JpegFourColour, TurnsItsCoefficientsAndKeepsAdobesSegment) {
    const struct {
        const char* name;
        test::FourColourOptions options;
    } cases[] = {
        {"CMYK, Adobe", {false, true}},
        {"CMYK, no Adobe segment", {false, false}},
        {"YCCK", {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const File file = test::MakeFourColourJpeg(Corners(64, 48), c.options);
        ASSERT_FALSE(file.empty());
        FileFacts facts;
        ASSERT_TRUE(JpegCodec().ReadFacts(file, facts));
        EXPECT_EQ(facts.formatCode, kFormatJpeg420);

        // Read as RGB with the convention the markers state.
        Picture shown;
        ASSERT_TRUE(JpegCodec().Decode(file, shown, true));
        EXPECT_EQ(shown.layout, PixelLayout::Rgb);
        EXPECT_EQ(shown.sourceOnlyTurns, 0xF);
        ExpectColourAt(shown, 4, 4, kRed);
        ExpectColourAt(shown, 4, 44, kBlue);
        ExpectColourAt(shown, 40, 24, kGrey);

        // Loaded as the rotate command loads it, turned clockwise and saved.
        Picture picture;
        ASSERT_TRUE(JpegCodec().Decode(file, picture, false));
        TurnPictureFacts(picture, 1);
        const SourceFile source{facts.formatCode, std::make_shared<const File>(file)};
        SaveRequest request;
        request.formatCode = facts.formatCode;
        request.quality = 2;
        request.source = &source;
        request.quarterTurnsSinceLoad = 1;
        File saved;
        ASSERT_TRUE(JpegCodec().Encode(picture, request, saved));

        EXPECT_EQ(test::AdobeSegmentOf(saved), test::AdobeSegmentOf(file));
        EXPECT_EQ(test::MarkerText(saved).find("FFE0"), std::string::npos)
            << "no JFIF in a four-colour file: " << test::MarkerText(saved);
        test::JpegLayout before, after;
        ASSERT_TRUE(test::ReadJpegLayout(file, before));
        ASSERT_TRUE(test::ReadJpegLayout(saved, after));
        ASSERT_EQ(after.components, 4);
        EXPECT_EQ(after.width, 48u);
        EXPECT_EQ(after.height, 64u);
        const auto expected = test::CoefficientsTurnedClockwise(before);
        ASSERT_EQ(expected.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(after.h[k], before.v[k]) << k;
            EXPECT_EQ(after.v[k], before.h[k]) << k;
            EXPECT_TRUE(after.coefficients[k] == expected[k]) << "component " << k;
        }
        Picture turned;
        ASSERT_TRUE(JpegCodec().Decode(saved, turned, true));
        ExpectColourAt(turned, 44, 4, kRed);
        ExpectColourAt(turned, 4, 4, kBlue);
    }
}

class JpegFourColourApi : public testing::ScratchFolderTest {};

TEST_F(JpegFourColourApi, SavedOnlyFromTheSourceAndOnlyAfterALosslessTurn) {
    // A turn moves the bottom edge to the left (9000), or the right edge to
    // the top (27000): that edge must be whole 8-pixel blocks.
    const struct {
        uint32_t width, height;
        int expected9000, expected18000, expected27000;
    } sizes[] = {
        {64, 48, kImgSuccess, kImgSuccess, kImgSuccess},
        {64, 44, kImgErrBadAngle, kImgErrBadAngle, kImgSuccess},
        {60, 48, kImgSuccess, kImgErrBadAngle, kImgErrBadAngle},
        {60, 44, kImgErrBadAngle, kImgErrBadAngle, kImgErrBadAngle},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
        const File file = test::MakeFourColourJpeg(Corners(s.width, s.height), {});
        const int expected[] = {s.expected9000, s.expected18000, s.expected27000};
        for (int turns = 1; turns <= 3; ++turns) {
            SCOPED_TRACE(turns);
            const std::string path = Put("scan.jpg", file);
            ImgBitmap bitmap;
            ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
            // Turning is always fine: showing and printing turn the pixels.
            ASSERT_EQ(bitmap.Rotate(9000 * turns, 1, 0), kImgSuccess);
            const bool odd = (turns & 1) != 0;
            EXPECT_EQ(bitmap.GetWidth(), static_cast<int>(odd ? s.height : s.width));
            std::vector<uint8_t> dib;
            EXPECT_EQ(bitmap.ExportDib(dib), kImgSuccess);
            // Writing is not, unless no block moves inside the picture.
            EXPECT_EQ(bitmap.Save(path.c_str(), kFormatJpeg420, 0, 2, 0, 0), expected[turns - 1]);
            if (expected[turns - 1] != kImgSuccess) {
                EXPECT_EQ(Get("scan.jpg"), file);
            } else {
                test::JpegLayout saved;
                ASSERT_TRUE(test::ReadJpegLayout(Get("scan.jpg"), saved));
                EXPECT_EQ(saved.components, 4);
                EXPECT_EQ(saved.width, odd ? s.height : s.width);
            }
        }
        // Never written from the pixels: not in another format, not edited.
        const std::string path = Put("scan.jpg", file);
        ImgBitmap shown;
        ASSERT_EQ(shown.Load(path.c_str(), 0, 4), kImgSuccess);
        EXPECT_EQ(shown.Save(PathOf("scan.bmp").c_str(), 6, 0, 0, 0, 0), kImgErrEncode);
        ASSERT_EQ(shown.MakeMonochrome(0, 0), kImgSuccess);
        EXPECT_EQ(shown.Save(path.c_str(), kFormatJpeg420, 0, 2, 0, 0), kImgErrEncode);
        EXPECT_EQ(Get("scan.jpg"), file);
        EXPECT_EQ(Names(), std::vector<std::string>{"scan.jpg"});
    }
}

}  // namespace
}  // namespace qx::img
