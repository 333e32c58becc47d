// Load, a clockwise quarter turn, save in the code read, load again: for the
// PNG, TIFF and GIF files of the table, through the interface the rotate
// command uses. Lossless formats must come back turned pixel for pixel, at
// their own depth, with their palette.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include "format_codes.h"
#include "gif_fixture.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "png_fixture.h"
#include "tiff_fixture.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using namespace qx::img::testing;
using test::GifFrame;
using test::GifRecipe;
using test::PngRecipe;
using test::TiffRecipe;

constexpr uint32_t kWidth = 7;  // odd sizes, so that no row ends on a byte
constexpr uint32_t kHeight = 5;

// Grey layout only fixes the bit depth. The packed rows serve any colour type with the same bits
// per pixel.
std::vector<uint8_t> PatternRows(uint32_t width, uint32_t height, unsigned bitsPerPixel) {
    const Picture pattern =
        PatternPicture(PixelLayout::Grey, static_cast<uint8_t>(bitsPerPixel), width, height);
    return pattern.pixels;
}

// For palette files there are 2^depth entries, 16 for depth 4. The alpha list gives entry 0 alpha
// 0 and entry 1 alpha 128; the rest are left out of it.
std::vector<uint8_t> Png(int colourType, int depth, unsigned bitsPerPixel) {
    PngRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.colourType = colourType;
    recipe.depth = depth;
    recipe.rows = PatternRows(kWidth, kHeight, bitsPerPixel);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << depth); ++i) {
            recipe.paletteRgb.insert(recipe.paletteRgb.end(),
                                     {uint8_t(i * 3), uint8_t(255 - i), 7});
        }
        recipe.paletteAlpha = {0, 128};
    }
    return test::MakePng(recipe);
}

// Rows are packed at bitsPerSample × samples bits. A palette file gets a colour map of all reds,
// then all greens, then all blues, with 2^bitsPerSample 16-bit values each. % binds before <<, so
// each value sits in the high byte. For example, i = 2 in channel 1 gives (80 + 90) % 256 = 170,
// which becomes 43520.
std::vector<uint8_t> Tiff(uint16_t compression, uint16_t photometric, uint16_t bitsPerSample,
                          uint16_t samples) {
    TiffRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.compression = compression;
    recipe.photometric = photometric;
    recipe.bitsPerSample = bitsPerSample;
    recipe.samplesPerPixel = samples;
    recipe.pixels = PatternRows(kWidth, kHeight, bitsPerSample * samples);
    if (photometric == PHOTOMETRIC_PALETTE) {
        const size_t entries = size_t{1} << bitsPerSample;
        for (size_t channel = 0; channel < 3; ++channel) {
            for (size_t i = 0; i < entries; ++i) {
                recipe.colourMap.push_back(
                    static_cast<uint16_t>((i * 40 + channel * 90) % 256 << 8));
            }
        }
    }
    return test::MakeTiff(recipe);
}

// codeRead is the code GetInfo must report for the file; codeSaved is the code it is saved under.
struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int codeRead;
    int codeSaved;
};

// Depth is bits per pixel: png_rgb16 is 3 × 16 = 48, and png_rgba8 is 4 × 8 = 32. The LZW,
// PackBits and Deflate TIFFs read as three different codes but are all saved as kFormatTiff. Their
// compression is not required back.
std::vector<Case> Cases() {
    return {
        {"png_grey1", Png(PNG_COLOR_TYPE_GRAY, 1, 1), kFormatPng, kFormatPng},
        {"png_grey16", Png(PNG_COLOR_TYPE_GRAY, 16, 16), kFormatPng, kFormatPng},
        {"png_palette4", Png(PNG_COLOR_TYPE_PALETTE, 4, 4), kFormatPng, kFormatPng},
        {"png_rgb16", Png(PNG_COLOR_TYPE_RGB, 16, 48), kFormatPng, kFormatPng},
        {"png_rgba8", Png(PNG_COLOR_TYPE_RGB_ALPHA, 8, 32), kFormatPng, kFormatPng},
        {"tiff_none_rgb8", Tiff(COMPRESSION_NONE, PHOTOMETRIC_RGB, 8, 3), kFormatTiff, kFormatTiff},
        {"tiff_lzw_grey16", Tiff(COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 16, 1), kFormatTiffLzw,
         kFormatTiff},
        {"tiff_packbits_palette8", Tiff(COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE, 8, 1),
         kFormatTiffPackBits, kFormatTiff},
        {"tiff_deflate_palette4", Tiff(COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_PALETTE, 4, 1),
         kFormatTiffOther, kFormatTiff},
    };
}

// The picture after one clockwise quarter turn: the new pixel (x, y) is the
// old one at (y, height - 1 - x).
Picture TurnedClockwise(const Picture& before) {
    // dpi swaps with the sides. Pixels are zeroed first, so pad bits at row ends stay zero, as
    // decoders leave them. For a 7×5 picture turned to 5×7, new (0, 0) is old (0, 4): the
    // bottom-left pixel moves to the top-left.
    Picture turned = before;
    turned.width = before.height;
    turned.height = before.width;
    std::swap(turned.dpiX, turned.dpiY);
    turned.pixels.assign(turned.PixelBytes(), 0);
    for (uint32_t y = 0; y < turned.height; ++y) {
        for (uint32_t x = 0; x < turned.width; ++x) {
            SetPixel(turned, x, y, PixelAt(before, y, before.height - 1 - x));
        }
    }
    return turned;
}

class FormatRoundTrip : public ScratchFolderTest {};

// The file is saved over its own path. ReaderComplaintsAbout must return an empty string for the
// written file. The reload must match the clockwise turn in size, layout, depth, palette and every
// pixel. The saved file must then read as codeSaved, so the LZW TIFF comes back as kFormatTiff.
TEST_F(FormatRoundTrip, TurnedAndSavedInTheCodeReadComesBackTurnedExactly) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(std::string(c.name) + ".img", c.file);

        ImgFile file;
        ImgFileInfo info{};
        ASSERT_EQ(file.SetFileName(path.c_str()), kImgSuccess);
        ASSERT_EQ(file.GetInfo(&info, 1), kImgSuccess);
        EXPECT_EQ(info.formatCode, c.codeRead);

        ImgBitmap bitmap;
        ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
        Picture before;
        ASSERT_EQ(bitmap.CopyPicture(before), kImgSuccess);
        ASSERT_EQ(bitmap.Rotate(9000, 1, 0), kImgSuccess);
        ASSERT_EQ(bitmap.Save(path.c_str(), c.codeSaved, 0, 0, 0, 0), kImgSuccess);
        EXPECT_EQ(test::ReaderComplaintsAbout(path), "");

        ImgBitmap again;
        ASSERT_EQ(again.Load(path.c_str(), 0, 4), kImgSuccess);
        Picture after;
        ASSERT_EQ(again.CopyPicture(after), kImgSuccess);
        const Picture expected = TurnedClockwise(before);
        EXPECT_EQ(after.width, kHeight);
        EXPECT_EQ(after.height, kWidth);
        EXPECT_EQ(after.layout, expected.layout);
        EXPECT_EQ(after.bitsPerPixel, expected.bitsPerPixel);
        EXPECT_EQ(after.palette, expected.palette);
        EXPECT_TRUE(after.pixels == expected.pixels) << "pixels not turned exactly";

        ImgFile saved;
        ASSERT_EQ(saved.SetFileName(path.c_str()), kImgSuccess);
        ASSERT_EQ(saved.GetInfo(&info, 1), kImgSuccess);
        EXPECT_EQ(info.formatCode, c.codeSaved);
    }
}

// The 4×3 frame turns to 3×4, but a GIF save is refused with kImgErrNoSaveFormat. The file on disk
// stays byte for byte the same.
TEST_F(FormatRoundTrip, AGifLoadsAndTurnsButHasNoSaveCode) {
    GifRecipe recipe;
    recipe.screenWidth = 4;
    recipe.screenHeight = 3;
    recipe.globalMapRgb = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    GifFrame frame;
    frame.width = 4;
    frame.height = 3;
    frame.pixels = {0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2};
    recipe.frames.push_back(frame);
    const std::vector<uint8_t> gif = test::MakeGif(recipe);
    const std::string path = Put("anim.gif", gif);

    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(9000, 1, 0), kImgSuccess);
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(bitmap.GetHeight(), 4);
    EXPECT_EQ(bitmap.Save(path.c_str(), kFormatGif, 0, 0, 0, 0), kImgErrNoSaveFormat);
    EXPECT_EQ(Get("anim.gif"), gif);
}

// A save never cuts a file down: an animated PNG's frames and a TIFF's
// further pages go nowhere a format cannot hold them, and the target keeps
// every byte. The first frame or page still loads and turns (for printing).
TEST_F(FormatRoundTrip, FramesAndPagesAreNeverCutDownBySaving) {
    PngRecipe png;
    png.width = kWidth;
    png.height = kHeight;
    png.colourType = PNG_COLOR_TYPE_GRAY;
    png.rows = PatternRows(kWidth, kHeight, 8);
    TiffRecipe tiff;
    tiff.width = kWidth;
    tiff.height = kHeight;
    tiff.pixels = PatternRows(kWidth, kHeight, 8);
    tiff.secondPage = true;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int saveCode;
    };
    // Every case turns its first frame or page (width 7 becomes 5). Every save is refused with
    // kImgErrNoSaveFormat, even to the file's own format.
    const Case cases[] = {
        {"animated PNG as PNG", test::AnimatedPng(test::MakePng(png)), kFormatPng},
        {"animated PNG as BMP", test::AnimatedPng(test::MakePng(png)), kFormatBmp},
        {"two-page TIFF as PNG", test::MakeTiff(tiff), kFormatPng},
        {"two-page TIFF as JPEG", test::MakeTiff(tiff), kFormatJpeg444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put("picture", c.file);
        ImgBitmap bitmap;
        ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
        ASSERT_EQ(bitmap.Rotate(9000, 1, 0), kImgSuccess);
        EXPECT_EQ(bitmap.GetWidth(), static_cast<int>(kHeight));
        EXPECT_EQ(bitmap.Save(path.c_str(), c.saveCode, 0, 0, 0, 0), kImgErrNoSaveFormat);
        // The target is unchanged, and the folder holds no other file left by the refused save.
        EXPECT_EQ(Get("picture"), c.file);
        EXPECT_EQ(Names(), std::vector<std::string>{"picture"});
    }
}

}  // namespace
}  // namespace qx::img
