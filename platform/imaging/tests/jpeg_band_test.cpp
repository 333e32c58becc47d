// Large pictures held in bands: the same saves with every band one row
// high, and what happens when the picture does not fit the memory budget.
// Small pictures are made to take the banded paths by small limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "codec.h"
#include "codecs/jpeg/band_limits.h"
#include "format_codes.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "jpeg_fixtures.h"

namespace qx::img {
namespace {

using jpeg::BandLimits;
using jpeg::ScopedBandLimits;
using test::JpegOptions;
using test::Subsampling;
using File = std::vector<uint8_t>;

// Every stored band one row, every made band one access.
constexpr BandLimits kRowBands{1, 1, uint64_t{800} << 20};

// Loads file without pixels (as the rotate command does), turns it and saves
// it in code; the encoded file, or nothing when the save failed.
File LoadTurnSave(const File& file, int turns, int code) {
    Picture picture;
    EXPECT_TRUE(JpegCodec().Decode(file, picture, false));
    if (turns & 1) std::swap(picture.width, picture.height);
    const SourceFile source{code, std::make_shared<const File>(file)};
    SaveRequest request;
    request.formatCode = code;
    request.quality = 2;
    request.source = &source;
    request.quarterTurnsSinceLoad = turns;
    File out;
    if (!JpegCodec().Encode(picture, request, out)) out.clear();
    return out;
}

int CodeOf(Subsampling sampling) {
    switch (sampling) {
        case Subsampling::S420:
            return kFormatJpeg420;
        case Subsampling::S422:
            return kFormatJpeg422;
        default:
            return kFormatJpeg444;
    }
}

TEST(JpegBands, RowBandsSaveWhatTheWholePictureSaves) {
    struct Case {
        const char* name;
        Subsampling sampling;
        bool progressive;
        uint32_t width, height;
        int turns;
    };
    // Lossless turns (whole MCUs on the edge that moves) and re-encoded ones.
    const Case cases[] = {
        {"4:2:0 lossless", Subsampling::S420, false, 96, 64, 1},
        {"4:2:0 re-encoded", Subsampling::S420, false, 101, 67, 1},
        {"4:2:2 lossless, three turns", Subsampling::S422, false, 96, 64, 3},
        {"4:2:2 re-encoded, half turn", Subsampling::S422, false, 99, 61, 2},
        {"4:4:4 lossless, half turn", Subsampling::S444, false, 96, 64, 2},
        {"grey re-encoded", Subsampling::Grey, false, 101, 67, 1},
        {"progressive lossless", Subsampling::S420, true, 96, 64, 1},
        {"progressive re-encoded", Subsampling::S420, true, 101, 67, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegOptions options;
        options.sampling = c.sampling;
        options.progressive = c.progressive;
        const File file = test::MakePhotoJpeg(c.width, c.height, options);
        const File whole = LoadTurnSave(file, c.turns, CodeOf(c.sampling));
        ASSERT_FALSE(whole.empty());
        const ScopedBandLimits rows(kRowBands);
        EXPECT_EQ(LoadTurnSave(file, c.turns, CodeOf(c.sampling)), whole);
    }
}

TEST(JpegBands, AProgressivePhotoTooLargeToDecodeWithItsCoefficientsSavesTheSame) {
    // A budget that holds the coefficients (27 KB) or the pixels (20 KB), not
    // both: the pixels are decoded from a single-scan copy of the file.
    for (const Subsampling sampling : {Subsampling::S420, Subsampling::Grey}) {
        SCOPED_TRACE(static_cast<int>(sampling));
        JpegOptions options;
        options.sampling = sampling;
        options.progressive = true;
        const File file = test::MakePhotoJpeg(101, 67, options);
        const File whole = LoadTurnSave(file, 1, CodeOf(sampling));
        ASSERT_FALSE(whole.empty());
        const ScopedBandLimits budget({1, 1, 30000});
        EXPECT_EQ(LoadTurnSave(file, 1, CodeOf(sampling)), whole);
    }
}

TEST(JpegBands, CoefficientsOverTheBudgetAreReEncodedFromThePixels) {
    // 4:4:4 coefficients take 6 bytes a pixel, the pixels 3: a budget between
    // holds only the pixels, and the lossless turn gives way to a re-encode.
    JpegOptions options;
    options.sampling = Subsampling::S444;
    const File file = test::MakePhotoJpeg(96, 64, options);
    const File lossless = LoadTurnSave(file, 1, kFormatJpeg444);
    File reEncoded;
    {
        const ScopedBandLimits budget({1, 1, 96 * 64 * 4});
        reEncoded = LoadTurnSave(file, 1, kFormatJpeg444);
    }
    ASSERT_FALSE(reEncoded.empty());
    EXPECT_NE(reEncoded, lossless);
    Picture a, b;
    ASSERT_TRUE(JpegCodec().Decode(lossless, a, true));
    ASSERT_TRUE(JpegCodec().Decode(reEncoded, b, true));
    ASSERT_EQ(b.width, 64u);
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(a.pixels[i] - b.pixels[i]));
    }
    EXPECT_LE(worst, 12);
}

TEST(JpegBands, APictureOverTheBudgetRunsOutOfMemory) {
    const struct {
        const char* name;
        uint32_t height;
    } cases[] = {{"lossless", 64}, {"re-encoded", 67}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const File file = test::MakePhotoJpeg(96, c.height, {});
        const ScopedBandLimits budget({1, 1, 96 * 8 * 3});
        Picture picture;
        ASSERT_TRUE(JpegCodec().Decode(file, picture, false));  // checked by its codes alone
        std::swap(picture.width, picture.height);
        const SourceFile source{kFormatJpeg420, std::make_shared<const File>(file)};
        SaveRequest request;
        request.formatCode = kFormatJpeg420;
        request.source = &source;
        request.quarterTurnsSinceLoad = 1;
        File out;
        EXPECT_THROW(JpegCodec().Encode(picture, request, out), std::bad_alloc);
    }
}

class JpegBandsApi : public testing::ScratchFolderTest {};

TEST_F(JpegBandsApi, ASaveThatCannotHoldThePictureLeavesThePhotoAlone) {
    const File photo = test::MakePhotoJpeg(96, 67, {});
    const std::string path = Put("photo.jpg", photo);
    const ScopedBandLimits budget({1, 1, 96 * 8 * 3});
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(9000, 1, 0), kImgSuccess);
    EXPECT_EQ(bitmap.Save(path.c_str(), kFormatJpeg420, 0, 2, 0, 0), kImgErrNoMemory);
    EXPECT_EQ(Get("photo.jpg"), photo);
    EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
}  // namespace qx::img
