// The one-bit conversion for printers of one bit per pixel.
#include "monochrome.h"

#include <gtest/gtest.h>

#include "bmp_fixtures.h"
#include "format_codes.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using namespace qx::img::testing;

// Every byte is the same level, so the picture is one flat grey; dpiX is set to 600 so the result
// can be checked for carrying it over.
Picture Flat(uint8_t level, uint32_t size) {
    Picture picture;
    picture.layout = PixelLayout::Grey;
    picture.bitsPerPixel = 8;
    picture.width = picture.height = size;
    picture.pixels.assign(picture.PixelBytes(), level);
    picture.dpiX = 600;
    return picture;
}

// Sums PixelAt over all pixels and divides by their count; on a one-bit result whose index 1 is
// the white palette entry, this is the share of white pixels.
double WhiteShare(const Picture& picture) {
    size_t white = 0;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) white += PixelAt(picture, x, y);
    }
    return double(white) / (double(picture.width) * picture.height);
}

TEST(Monochrome, ErrorDiffusionKeepsTheMeanLevel) {
    // Each level must come out as that share of white within 0.01: 64 gives about 0.251, roughly
    // 1028 of the 4096 pixels of a 64 by 64 picture.
    for (int level : {0, 1, 64, 128, 191, 254, 255}) {
        Picture result;
        ASSERT_TRUE(DitherToMonochrome(Flat(static_cast<uint8_t>(level), 64), result));
        EXPECT_NEAR(WhiteShare(result), level / 255.0, 0.01) << level;
        if (level == 0 || level == 255) {
            EXPECT_EQ(WhiteShare(result), level / 255.0);  // no stray dots at all
        }
    }
}

TEST(Monochrome, GivesOneBitIndexedBlackAndWhite) {
    Picture result;
    ASSERT_TRUE(DitherToMonochrome(Flat(100, 9), result));
    EXPECT_EQ(result.layout, PixelLayout::Indexed);
    EXPECT_EQ(result.bitsPerPixel, 1);
    EXPECT_EQ(result.width, 9u);
    // Rows are packed to whole bytes here: 9 pixels at one bit need 2 bytes, and 9 rows make 18.
    EXPECT_EQ(result.pixels.size(), 18u);
    EXPECT_EQ(result.dpiX, 600);
    EXPECT_EQ(result.palette, (std::vector<PaletteEntry>{{0, 0, 0, 255}, {255, 255, 255, 255}}));
}

TEST(Monochrome, ClearPixelsAreWhiteOnThePage) {
    Picture picture;
    picture.layout = PixelLayout::Rgba;
    picture.bitsPerPixel = 32;
    picture.width = picture.height = 4;
    // Zero bytes are black with alpha 0; a result that is all white shows that clear pixels are
    // set over white before the dither.
    picture.pixels.assign(picture.PixelBytes(), 0);  // black, fully transparent
    Picture result;
    ASSERT_TRUE(DitherToMonochrome(picture, result));
    EXPECT_EQ(WhiteShare(result), 1.0);
}

class MonochromeBitmap : public ScratchFolderTest {};

TEST_F(MonochromeBitmap, BitmapBecomesOneBitAndSavesSo) {
    BmpRecipe recipe;
    recipe.width = 16;
    recipe.height = 8;
    recipe.pixelData = PackedRows(PatternGrid(16, 8, 0x1000000), 24);
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(Put("a.bmp", MakeBmp(recipe)).c_str()), kImgSuccess);
    // A first argument of 1 is refused, and the bitmap stays at 24 bits.
    EXPECT_EQ(bitmap.MakeMonochrome(1, 0), kImgErrInvalidArgument);
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 24);

    ASSERT_EQ(bitmap.MakeMonochrome(0, 0), kImgSuccess);
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 1);
    std::vector<uint8_t> dib;
    ASSERT_EQ(bitmap.ExportDib(dib), kImgSuccess);
    // The exported block starts with the bitmap header, so the bit count sits at byte 14 of it.
    EXPECT_EQ(dib[14], 1);  // biBitCount
    ASSERT_EQ(bitmap.Save(PathOf("mono.bmp").c_str(), kFormatBmp), kImgSuccess);
    EXPECT_EQ(test::ReaderComplaintsAbout(PathOf("mono.bmp")), "");
    ImgFile file;
    file.SetFileName(PathOf("mono.bmp").c_str());
    ImgFileInfo info{};
    // The saved file is read back through ImgFile, so the depth checked is the one on disk, not
    // the one in memory.
    ASSERT_EQ(file.GetInfo(&info, 1), kImgSuccess);
    EXPECT_EQ(info.bitsPerPixel, 1);
}

}  // namespace
}  // namespace qx::img
