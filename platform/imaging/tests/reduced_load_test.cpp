// Loading a picture reduced by 2, 4 or 8: the size rounded up, the pixels the
// means of the blocks they stand for (a JPEG decoded at that scale comes
// close to them), nothing a full load would refuse accepted, and a save that
// writes the reduced picture, never the file's own.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>

#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "jpeg_fixtures.h"
#include "jpeg_variants_fixture.h"
#include "png_fixture.h"

namespace qx::img {
namespace {

using Bytes8 = std::vector<uint8_t>;

ImgLoadOptions Reduction(uint32_t factor) {
    ImgLoadOptions options;
    options.reduction = factor;
    return options;
}

// Sample c of pixel (x, y) of an 8-bit RGB or grey picture.
int SampleAt(const Picture& picture, uint32_t x, uint32_t y, int c) {
    const unsigned channels = picture.bitsPerPixel / 8;
    return picture.pixels[y * picture.Stride() + x * channels + static_cast<unsigned>(c)];
}

// The mean of the block of `whole` that pixel (x, y) of the reduced picture
// stands for.
double BlockMean(const Picture& whole, uint32_t factor, uint32_t x, uint32_t y, int c) {
    double sum = 0;
    int count = 0;
    for (uint32_t sy = y * factor; sy < std::min(whole.height, (y + 1) * factor); ++sy) {
        for (uint32_t sx = x * factor; sx < std::min(whole.width, (x + 1) * factor); ++sx) {
            sum += SampleAt(whole, sx, sy, c);
            ++count;
        }
    }
    return sum / count;
}

class ReducedLoads : public testing::ScratchFolderTest {};

TEST_F(ReducedLoads, JpegIsDecodedAtTheReducedScale) {
    const struct {
        uint32_t width, height;
        test::Subsampling sampling;
        bool progressive;
        uint32_t factor;
    } cases[] = {
        {1001, 757, test::Subsampling::S420, false, 2},
        {1001, 757, test::Subsampling::S444, false, 4},
        {640, 481, test::Subsampling::Grey, false, 8},
        {333, 250, test::Subsampling::S420, true, 4},
        {203, 151, test::Subsampling::S422, false, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " / " << c.factor);
        test::JpegOptions options;
        options.sampling = c.sampling;
        options.progressive = c.progressive;
        options.quality = 95;
        const std::string path = Put("photo.jpg", test::MakePhotoJpeg(c.width, c.height, options));

        ImgBitmap whole;
        ASSERT_EQ(whole.Load(path.c_str()), kImgSuccess);
        Picture full;
        ASSERT_EQ(whole.CopyPicture(full), kImgSuccess);

        const ImgLoadOptions reduction = Reduction(c.factor);
        ImgBitmap reduced;
        ASSERT_EQ(reduced.Load(path.c_str(), 0, 4, &reduction), kImgSuccess);
        const uint32_t width = (c.width + c.factor - 1) / c.factor;
        const uint32_t height = (c.height + c.factor - 1) / c.factor;
        EXPECT_EQ(reduced.GetWidth(), static_cast<int>(width));
        EXPECT_EQ(reduced.GetHeight(), static_cast<int>(height));
        Picture small;
        ASSERT_EQ(reduced.CopyPicture(small), kImgSuccess);
        ASSERT_EQ(small.bitsPerPixel, full.bitsPerPixel);
        ASSERT_EQ(small.pixels.size(), small.PixelBytes());

        // The scaled transform is not an average of the decoded pixels, but
        // it shows the same picture: close on the whole, nowhere far off.
        const int channels = small.bitsPerPixel / 8;
        double difference = 0;
        double worst = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                for (int ch = 0; ch < channels; ++ch) {
                    const double d =
                        std::abs(SampleAt(small, x, y, ch) - BlockMean(full, c.factor, x, y, ch));
                    difference += d;
                    worst = std::max(worst, d);
                }
            }
        }
        EXPECT_LT(difference / (static_cast<double>(width) * height * channels), 4.0);
        EXPECT_LT(worst, 96.0);
    }
}

// A CMYK or YCCK photo (a prepress scan) prints as a full load shows it, and
// its reduced stand-in pixels are never saved.
TEST_F(ReducedLoads, FourColourJpegIsShownReducedAndNeverSaved) {
    Picture rgb;
    rgb.width = 96;
    rgb.height = 64;
    rgb.layout = PixelLayout::Rgb;
    rgb.bitsPerPixel = 24;
    rgb.pixels.resize(rgb.PixelBytes());
    for (uint32_t y = 0; y < rgb.height; ++y) {
        for (uint32_t x = 0; x < rgb.width; ++x) {
            uint8_t* p = &rgb.pixels[y * rgb.Stride() + x * 3];
            p[0] = x < 48 ? 220 : 30;
            p[1] = y < 32 ? 200 : 40;
            p[2] = 120;
        }
    }
    for (const bool ycck : {false, true}) {
        SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
        test::FourColourOptions options;
        options.ycck = ycck;
        const std::string path = Put("inks.jpg", test::MakeFourColourJpeg(rgb, options));
        ImgBitmap whole;
        ASSERT_EQ(whole.Load(path.c_str()), kImgSuccess);
        Picture full;
        ASSERT_EQ(whole.CopyPicture(full), kImgSuccess);

        const ImgLoadOptions quarter = Reduction(4);
        ImgBitmap reduced;
        ASSERT_EQ(reduced.Load(path.c_str(), 0, 4, &quarter), kImgSuccess);
        Picture small;
        ASSERT_EQ(reduced.CopyPicture(small), kImgSuccess);
        ASSERT_EQ(small.width, 24u);
        ASSERT_EQ(small.height, 16u);
        ASSERT_EQ(small.layout, PixelLayout::Rgb);
        // Away from the colour edges each reduced pixel is the full load's.
        for (const auto& [x, y] : {std::pair{3u, 3u}, {20u, 3u}, {3u, 12u}, {20u, 12u}}) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(SampleAt(small, x, y, c), BlockMean(full, 4, x, y, c), 6.0)
                    << x << ", " << y << " sample " << c;
            }
        }
        const Bytes8 before = ReadAll(path);
        EXPECT_LT(reduced.Save(path.c_str(), 23, 0, 0, 0, 0), 0);
        EXPECT_EQ(ReadAll(path), before);
    }
}

TEST_F(ReducedLoads, OtherFormatsAverageEachBlockOverWhite) {
    // 5 x 3 RGBA: the reduced picture is 3 x 2, its right column and bottom
    // row standing for blocks cut short by the edges.
    test::PngRecipe recipe;
    recipe.width = 5;
    recipe.height = 3;
    recipe.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t i = 0; i < 15; ++i) {
        const uint8_t alpha = i % 4 == 0 ? 0 : i % 4 == 1 ? 128 : 255;
        recipe.rows.insert(recipe.rows.end(),
                           {static_cast<uint8_t>(17 * i), static_cast<uint8_t>(250 - 13 * i),
                            static_cast<uint8_t>(90 + i), alpha});
    }
    const std::string path = Put("alpha.png", test::MakePng(recipe));
    const ImgLoadOptions reduction = Reduction(2);
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4, &reduction), kImgSuccess);
    Picture small;
    ASSERT_EQ(bitmap.CopyPicture(small), kImgSuccess);
    ASSERT_EQ(small.width, 3u);
    ASSERT_EQ(small.height, 2u);
    ASSERT_EQ(small.layout, PixelLayout::Rgb);

    auto overWhite = [&](uint32_t x, uint32_t y, int c) {
        const uint8_t* p = &recipe.rows[(y * 5 + x) * 4];
        return (p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255;
    };
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0, count = 0;
                for (uint32_t sy = 2 * y; sy < std::min(3u, 2 * y + 2); ++sy) {
                    for (uint32_t sx = 2 * x; sx < std::min(5u, 2 * x + 2); ++sx) {
                        sum += overWhite(sx, sy, c);
                        ++count;
                    }
                }
                EXPECT_EQ(SampleAt(small, x, y, c), (sum + count / 2) / count)
                    << x << ", " << y << " sample " << c;
            }
        }
    }
}

TEST_F(ReducedLoads, RefusesWhatAFullLoadRefusesAndFactorsItCannotTake) {
    Bytes8 photo = test::MakePhotoJpeg(96, 64, {});
    const std::string good = Put("good.jpg", photo);
    photo.resize(photo.size() * 2 / 3);
    const std::string cut = Put("cut.jpg", photo);
    for (const uint32_t factor : {2u, 4u, 8u}) {
        const ImgLoadOptions reduction = Reduction(factor);
        ImgBitmap bitmap;
        EXPECT_LT(bitmap.Load(cut.c_str(), 0, 4, &reduction), 0) << factor;
        EXPECT_EQ(bitmap.GetWidth(), 0);
        EXPECT_EQ(bitmap.Load(good.c_str(), 24, 4, &reduction), kImgSuccess) << factor;
        EXPECT_EQ(bitmap.Load(good.c_str(), 8, 4, &reduction), kImgErrBadDepth) << factor;
    }
    for (const uint32_t factor : {3u, 16u}) {
        const ImgLoadOptions reduction = Reduction(factor);
        ImgBitmap bitmap;
        EXPECT_EQ(bitmap.Load(good.c_str(), 0, 4, &reduction), kImgErrInvalidArgument) << factor;
    }
    // A picture smaller than the factor still has a pixel each way.
    const std::string tiny = Put("tiny.jpg", test::MakePhotoJpeg(9, 7, {}));
    const ImgLoadOptions eighth = Reduction(8);
    ImgBitmap small;
    ASSERT_EQ(small.Load(tiny.c_str(), 0, 4, &eighth), kImgSuccess);
    EXPECT_EQ(small.GetWidth(), 2);
    EXPECT_EQ(small.GetHeight(), 1);
    // 0 and 1 load the picture at its own size.
    for (const uint32_t factor : {0u, 1u}) {
        const ImgLoadOptions reduction = Reduction(factor);
        ImgBitmap bitmap;
        ASSERT_EQ(bitmap.Load(good.c_str(), 0, 4, &reduction), kImgSuccess);
        EXPECT_EQ(bitmap.GetWidth(), 96);
        EXPECT_EQ(bitmap.GetHeight(), 64);
    }
}

TEST_F(ReducedLoads, SavesTheReducedPictureAndReportsTheFilesOwnFacts) {
    test::JpegOptions options;
    options.sampling = test::Subsampling::S444;  // a lossless turn were the file saved
    options.exif = true;
    const std::string path = Put("photo.jpg", test::MakePhotoJpeg(64, 48, options));
    const ImgLoadOptions reduction = Reduction(2);
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4, &reduction), kImgSuccess);
    ImgFileInfo info{};
    ASSERT_EQ(bitmap.File().GetInfo(&info, 1), kImgSuccess);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_EQ(info.formatCode, 101);

    ASSERT_EQ(bitmap.Rotate(9000), kImgSuccess);
    ASSERT_EQ(bitmap.Save(PathOf("small.jpg").c_str(), 101, 0, 2), kImgSuccess);
    ImgBitmap saved;
    ASSERT_EQ(saved.Load(PathOf("small.jpg").c_str()), kImgSuccess);
    EXPECT_EQ(saved.GetWidth(), 24);
    EXPECT_EQ(saved.GetHeight(), 32);
}

}  // namespace
}  // namespace qx::img
