// The luma-exact quarter turn: a photo whose luma blocks stay whole but whose
// subsampled chroma blocks do not keeps its luma coefficients exactly (moved
// and transposed) and has only its chroma decoded and encoded again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "codecs/jpeg/luma_exact_turn.h"
#include "codecs/jpeg/save_route.h"
#include "format_codes.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "jpeg_fixtures.h"

namespace qx::img {
namespace {

using jpeg::SaveRoute;
using test::JpegLayout;
using test::JpegOptions;
using test::Subsampling;
using File = std::vector<uint8_t>;

// The luma (first component) coefficients of a layout, turned clockwise by
// turns quarter turns the way the JPEG standard's transform allows without
// loss: blocks moved, each block transposed, odd horizontal frequencies negated.
std::vector<int16_t> TurnedLuma(const JpegLayout& layout, int turns) {
    uint32_t widthBlocks = (layout.width + 7) / 8;
    uint32_t heightBlocks = (layout.height + 7) / 8;
    std::vector<int16_t> blocks = layout.coefficients[0];
    for (int t = 0; t < turns; ++t) {
        std::vector<int16_t> turned(blocks.size());
        const uint32_t newWidth = heightBlocks, newHeight = widthBlocks;
        for (uint32_t y = 0; y < newHeight; ++y) {
            for (uint32_t x = 0; x < newWidth; ++x) {
                const uint32_t sx = y, sy = heightBlocks - 1 - x;
                const int16_t* from = &blocks[(size_t{sy} * widthBlocks + sx) * 64];
                int16_t* to = &turned[(size_t{y} * newWidth + x) * 64];
                for (int r = 0; r < 8; ++r) {
                    for (int c = 0; c < 8; ++c) {
                        const int16_t v = from[c * 8 + r];
                        to[r * 8 + c] = (c & 1) ? static_cast<int16_t>(-v) : v;
                    }
                }
            }
        }
        blocks.swap(turned);
        widthBlocks = newWidth;
        heightBlocks = newHeight;
    }
    return blocks;
}

// Turns RGB pixels clockwise, independently of the toolkit.
std::vector<uint8_t> TurnedPixels(const std::vector<uint8_t>& rgb, int width, int height,
                                  int turns) {
    std::vector<uint8_t> current = rgb;
    for (int t = 0; t < turns; ++t) {
        std::vector<uint8_t> turned(current.size());
        for (int y = 0; y < width; ++y) {
            for (int x = 0; x < height; ++x) {
                const uint8_t* from = &current[(size_t(height - 1 - x) * width + y) * 3];
                std::copy(from, from + 3, &turned[(size_t(y) * height + x) * 3]);
            }
        }
        current.swap(turned);
        std::swap(width, height);
    }
    return current;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

std::vector<uint8_t> DecodedRgb(const File& file, int& width, int& height) {
    std::vector<uint8_t> pixels;
    int channels = 0;
    EXPECT_TRUE(test::DecodeWithTurbo(file, pixels, width, height, channels));
    EXPECT_EQ(channels, 3);
    return pixels;
}

class JpegLumaExact : public testing::ScratchFolderTest {
  protected:
    void TearDown() override {
        jpeg::AllowLumaExactTurn(true);
        ScratchFolderTest::TearDown();
    }
    // Loads, turns and saves the file through the toolkit's interface, as the
    // rotate command does; the route the save took comes back in route.
    File Turn(const File& file, int turns, int code, SaveRoute& route) {
        const std::string path = Put("photo.jpg", file);
        ImgBitmap bitmap;
        EXPECT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
        EXPECT_EQ(bitmap.Rotate(turns * 9000, 1, 0), kImgSuccess);
        EXPECT_EQ(bitmap.Save(path.c_str(), code, 0, 2, 0, 0), kImgSuccess);
        route = jpeg::LastSaveRoute();
        return Get("photo.jpg");
    }
};

TEST_F(JpegLumaExact, A420PhotoOfFortyRowsKeepsItsLumaCoefficientsTransposed) {
    JpegOptions options;
    options.quality = 85;
    const File file = test::MakePhotoJpeg(64, 40, options);
    SaveRoute route = SaveRoute::None;
    const File saved = Turn(file, 1, kFormatJpeg420, route);
    EXPECT_EQ(route, SaveRoute::LumaExactTurn);

    JpegLayout before, after;
    ASSERT_TRUE(test::ReadJpegLayout(file, before));
    ASSERT_TRUE(test::ReadJpegLayout(saved, after));
    ASSERT_EQ(after.components, 3);
    EXPECT_EQ(after.width, 40u);
    EXPECT_EQ(after.height, 64u);
    EXPECT_EQ(after.coefficients[0], TurnedLuma(before, 1));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(after.h[c], before.v[c]);
        EXPECT_EQ(after.v[c], before.h[c]);
    }

    // The picture is the turned original, with the error of the chroma
    // re-encode alone: closer than the full re-encode of the same photo.
    int width = 0, height = 0, savedWidth = 0, savedHeight = 0;
    const auto original = DecodedRgb(file, width, height);
    const auto reference = TurnedPixels(original, width, height, 1);
    const auto lumaExact = DecodedRgb(saved, savedWidth, savedHeight);
    ASSERT_EQ(savedWidth, 40);
    ASSERT_EQ(savedHeight, 64);
    jpeg::AllowLumaExactTurn(false);
    const File reEncoded = Turn(file, 1, kFormatJpeg420, route);
    EXPECT_EQ(route, SaveRoute::PixelEncode);
    const auto full = DecodedRgb(reEncoded, savedWidth, savedHeight);
    const double lumaExactPsnr = Psnr(reference, lumaExact), fullPsnr = Psnr(reference, full);
    EXPECT_GT(lumaExactPsnr, fullPsnr);
    EXPECT_GT(lumaExactPsnr, 35.0);
    EXPECT_LE(WorstDifference(reference, lumaExact), 48);
}

TEST_F(JpegLumaExact, FourTurnsGiveBackTheLumaCoefficients) {
    // 64 x 40 turns luma-exact, 40 x 64 losslessly, and so on.
    const File file = test::MakePhotoJpeg(64, 40, {});
    File current = file;
    std::vector<SaveRoute> routes;
    for (int turn = 0; turn < 4; ++turn) {
        SaveRoute route = SaveRoute::None;
        current = Turn(current, 1, kFormatJpeg420, route);
        routes.push_back(route);
    }
    EXPECT_EQ(routes,
              (std::vector<SaveRoute>{SaveRoute::LumaExactTurn, SaveRoute::CoefficientTurn,
                                      SaveRoute::LumaExactTurn, SaveRoute::CoefficientTurn}));
    JpegLayout before, after;
    ASSERT_TRUE(test::ReadJpegLayout(file, before));
    ASSERT_TRUE(test::ReadJpegLayout(current, after));
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.quantTables, before.quantTables);
    EXPECT_EQ(after.coefficients[0], before.coefficients[0]);
}

TEST_F(JpegLumaExact, WhichPhotosTakeIt) {
    const struct {
        uint32_t width, height;
        Subsampling sampling;
        int turns;
        SaveRoute route;
    } cases[] = {
        // Whole luma blocks on the edge that becomes the top or left one.
        {64, 40, Subsampling::S420, 1, SaveRoute::LumaExactTurn},
        {40, 64, Subsampling::S420, 3, SaveRoute::LumaExactTurn},
        {40, 56, Subsampling::S420, 2, SaveRoute::LumaExactTurn},
        {61, 40, Subsampling::S420, 1, SaveRoute::LumaExactTurn},  // cut blocks go to the bottom
        {48, 40, Subsampling::S440, 1, SaveRoute::LumaExactTurn},
        // Cut luma blocks: the full re-encode.
        {64, 36, Subsampling::S420, 1, SaveRoute::PixelEncode},
        {36, 64, Subsampling::S420, 3, SaveRoute::PixelEncode},
        // Whole MCUs, or 4:2:2 with whole 8-row MCUs: the lossless turn.
        {64, 48, Subsampling::S420, 1, SaveRoute::CoefficientTurn},
        {64, 40, Subsampling::S422, 1, SaveRoute::CoefficientTurn},
        // Not luma and chroma: re-encoded.
        {64, 36, Subsampling::Grey, 1, SaveRoute::PixelEncode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " sampling "
                                          << static_cast<int>(c.sampling) << " turns " << c.turns);
        JpegOptions options;
        options.sampling = c.sampling;
        const File file = test::MakePhotoJpeg(c.width, c.height, options);
        const int code = c.sampling == Subsampling::S420   ? kFormatJpeg420
                         : c.sampling == Subsampling::Grey ? kFormatJpeg444
                                                           : kFormatJpeg422;
        SaveRoute route = SaveRoute::None;
        const File saved = Turn(file, c.turns, code, route);
        EXPECT_EQ(route, c.route);

        int width = 0, height = 0, savedWidth = 0, savedHeight = 0;
        std::vector<uint8_t> original, back;
        int channels = 0;
        ASSERT_TRUE(test::DecodeWithTurbo(file, original, width, height, channels));
        ASSERT_TRUE(test::DecodeWithTurbo(saved, back, savedWidth, savedHeight, channels));
        if (channels != 3) continue;
        EXPECT_GT(Psnr(TurnedPixels(original, width, height, c.turns), back), 30.0);
        if (route == SaveRoute::LumaExactTurn) {
            JpegLayout before, after;
            ASSERT_TRUE(test::ReadJpegLayout(file, before));
            ASSERT_TRUE(test::ReadJpegLayout(saved, after));
            EXPECT_EQ(after.coefficients[0], TurnedLuma(before, c.turns));
        }
    }
}

}  // namespace
}  // namespace qx::img
