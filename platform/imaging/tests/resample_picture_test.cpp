// A part of a picture averaged down to a size of its own: each pixel the
// mean of the area it covers, pixels covered in part weighted by that part.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "resample_picture.h"

namespace qx::img {
namespace {

Picture Grey(uint32_t width, uint32_t height, std::vector<uint8_t> samples) {
    Picture p;
    p.width = width;
    p.height = height;
    p.layout = PixelLayout::Grey;
    p.bitsPerPixel = 8;
    p.pixels = std::move(samples);
    return p;
}

// The mean of the source area target pixel (x, y) covers, worked out in
// two dimensions at once: each source pixel counts for the part of it
// inside the target pixel's rectangle.
double AreaMean(const Picture& source, const PictureArea& area, uint32_t width, uint32_t height,
                uint32_t x, uint32_t y, unsigned channel) {
    const double sx = static_cast<double>(area.width) / width;
    const double sy = static_cast<double>(area.height) / height;
    const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
    const unsigned channels = source.bitsPerPixel / 8;
    double sum = 0;
    for (uint32_t py = 0; py < area.height; ++py) {
        const double h = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
        if (h <= 0) continue;
        for (uint32_t px = 0; px < area.width; ++px) {
            const double w = std::min<double>(px + 1, x1) - std::max<double>(px, x0);
            if (w <= 0) continue;
            sum += w * h *
                   source.pixels[(area.top + py) * source.Stride() + (area.left + px) * channels +
                                 channel];
        }
    }
    return sum / (sx * sy);
}

TEST(ResamplePicture, WeighsAPixelCoveredInPartByThatPart) {
    // Three pixels into two: each target pixel covers one and a half.
    Picture out;
    ASSERT_TRUE(ResamplePicture(Grey(3, 1, {0, 90, 180}), {0, 0, 3, 1}, 2, 1, out));
    EXPECT_EQ(out.layout, PixelLayout::Grey);
    ASSERT_EQ(out.pixels, (std::vector<uint8_t>{30, 150}));
}

TEST(ResamplePicture, AveragesThePartAskedForAndNothingAroundIt) {
    std::mt19937 random(7);
    const struct {
        uint32_t width, height;  // of the picture
        PictureArea area;
        uint32_t toWidth, toHeight;
        bool rgb;
    } cases[] = {
        {40, 30, {5, 3, 31, 19}, 13, 7, true},    // by no whole factor, from inside
        {40, 30, {0, 0, 40, 30}, 20, 15, false},  // a whole factor: plain block means
        {40, 30, {10, 4, 12, 20}, 12, 20, true},  // the same size: the part copied
        {17, 23, {1, 2, 16, 21}, 1, 1, true},     // one pixel: the part's mean
    };
    for (const auto& c : cases) {
        Picture source = Grey(c.width, c.height, {});
        if (c.rgb) {
            source.layout = PixelLayout::Rgb;
            source.bitsPerPixel = 24;
        }
        source.pixels.resize(source.PixelBytes());
        for (uint8_t& sample : source.pixels) sample = static_cast<uint8_t>(random());
        Picture out;
        ASSERT_TRUE(ResamplePicture(source, c.area, c.toWidth, c.toHeight, out));
        ASSERT_EQ(out.width, c.toWidth);
        ASSERT_EQ(out.height, c.toHeight);
        ASSERT_EQ(out.bitsPerPixel, source.bitsPerPixel);
        const unsigned channels = source.bitsPerPixel / 8;
        int worst = 0;
        for (uint32_t y = 0; y < c.toHeight; ++y) {
            for (uint32_t x = 0; x < c.toWidth; ++x) {
                for (unsigned ch = 0; ch < channels; ++ch) {
                    const double want = AreaMean(source, c.area, c.toWidth, c.toHeight, x, y, ch);
                    const int got = out.pixels[y * out.Stride() + x * channels + ch];
                    worst = std::max(worst, static_cast<int>(std::abs(got - want) + 0.5));
                }
            }
        }
        EXPECT_LE(worst, 1) << c.toWidth << " x " << c.toHeight;
    }
}

// A picture large enough for two threads, each making half the rows: the
// rows on both sides of where they meet, and the first and last, are the
// area means as everywhere else.
TEST(ResamplePicture, MakesALargePictureOnTwoThreadsWithoutASeam) {
    std::mt19937 random(11);
    Picture source = Grey(700, 600, {});
    source.layout = PixelLayout::Rgb;
    source.bitsPerPixel = 24;
    source.pixels.resize(source.PixelBytes());
    for (uint8_t& sample : source.pixels) sample = static_cast<uint8_t>(random());
    const PictureArea area{3, 5, 690, 590};
    Picture out;
    ASSERT_TRUE(ResamplePicture(source, area, 301, 257, out));
    int worst = 0;
    for (const uint32_t y : {0u, 127u, 128u, 129u, 256u}) {
        for (uint32_t x = 0; x < out.width; ++x) {
            for (unsigned ch = 0; ch < 3; ++ch) {
                const double want = AreaMean(source, area, out.width, out.height, x, y, ch);
                const int got = out.pixels[y * out.Stride() + x * 3 + ch];
                worst = std::max(worst, static_cast<int>(std::abs(got - want) + 0.5));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(ResamplePicture, LaysAlphaOverWhite) {
    Picture rgba = Grey(2, 1, {0, 0, 0, 0, 0, 0, 0, 255});  // transparent, then opaque black
    rgba.layout = PixelLayout::Rgba;
    rgba.bitsPerPixel = 32;
    Picture out;
    ASSERT_TRUE(ResamplePicture(rgba, {0, 0, 2, 1}, 1, 1, out));
    EXPECT_EQ(out.bitsPerPixel, 24);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{128, 128, 128}));
}

TEST(ResamplePicture, RefusesAPartOutsideThePictureAndAnyEnlargement) {
    const Picture source = Grey(4, 4, std::vector<uint8_t>(16, 50));
    const struct {
        PictureArea area;
        uint32_t width, height;
    } refused[] = {
        {{0, 0, 4, 4}, 5, 4}, {{0, 0, 4, 4}, 4, 5},          {{0, 0, 4, 4}, 0, 2},
        {{1, 0, 4, 4}, 2, 2}, {{0, 3, 4, 2}, 2, 1},          {{0, 0, 0, 4}, 1, 1},
        {{4, 0, 1, 1}, 1, 1}, {{UINT32_MAX, 0, 2, 2}, 1, 1},
    };
    for (const auto& r : refused) {
        Picture out;
        EXPECT_FALSE(ResamplePicture(source, r.area, r.width, r.height, out))
            << r.area.left << "," << r.area.top << " " << r.area.width << " x " << r.area.height
            << " to " << r.width << " x " << r.height;
    }
    Picture out;
    EXPECT_FALSE(ResamplePicture(Grey(4, 4, {}), {0, 0, 4, 4}, 2, 2, out)) << "no pixels";
}

}  // namespace
}  // namespace qx::img
