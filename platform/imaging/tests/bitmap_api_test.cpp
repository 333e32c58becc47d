// The bitmap and file objects as the plug-ins use them: results, quarter
// turns through the interface, and saves that never damage the file they
// replace.
#include <gtest/gtest.h>

#include "binary_file.h"
#include "bmp_fixtures.h"
#include "format_codes.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using namespace qx::img::testing;

// A 24-bit BMP whose pixel values run over the whole 2^24 range, so each pixel can be traced after
// a turn.
std::vector<uint8_t> Bmp24(uint32_t width, uint32_t height) {
    BmpRecipe recipe;
    recipe.width = static_cast<int32_t>(width);
    recipe.height = static_cast<int32_t>(height);
    recipe.pixelData = PackedRows(PatternGrid(width, height, 0x1000000), 24);
    return MakeBmp(recipe);
}

class BitmapApi : public ScratchFolderTest {
  protected:
    // EXPECT rather than ASSERT: on failure the test goes on with an empty picture, which then
    // fails the comparisons that follow.
    Picture Loaded(ImgBitmapBase& bitmap) {
        Picture picture;
        EXPECT_EQ(bitmap.CopyPicture(picture), kImgSuccess);
        return picture;
    }
};

// A missing file and a path that runs through a regular file cannot be opened; a text file and an
// empty file open but match no format. Width stays 0 after every failure.
TEST_F(BitmapApi, LoadFailuresHaveTheirOwnCodes) {
    const std::string text = Put("notes.jpg", {'h', 'e', 'l', 'l', 'o'});
    const std::string empty = Put("empty.bmp", {});
    struct Case {
        std::string path;
        int result;
    } cases[] = {
        {PathOf("missing.bmp"), kImgErrFileOpen},
        {text + "/inside.bmp", kImgErrFileOpen},  // a path through a regular file
        {text, kImgErrUnknownFormat},
        {empty, kImgErrUnknownFormat},
    };
    for (const Case& c : cases) {
        ImgBitmap bitmap;
        EXPECT_EQ(bitmap.Load(c.path.c_str(), 0, 4), c.result) << c.path;
        EXPECT_EQ(bitmap.GetWidth(), 0);
    }
    ImgBitmap bitmap;
    EXPECT_EQ(bitmap.Load(nullptr), kImgErrInvalidArgument);
}

// Asking for 8 bits from a 24-bit file is refused and loads nothing; asking for 24, or 0 for the
// file's own depth, succeeds.
TEST_F(BitmapApi, LoadKeepsTheFilesDepthAndRefusesAnother) {
    const std::string path = Put("a.bmp", Bmp24(3, 2));
    ImgBitmap bitmap;
    EXPECT_EQ(bitmap.Load(path.c_str(), 8, 4), kImgErrBadDepth);
    EXPECT_EQ(bitmap.GetWidth(), 0);
    ASSERT_EQ(bitmap.Load(path.c_str(), 24, 4), kImgSuccess);
    ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(bitmap.GetHeight(), 2);
    EXPECT_EQ(bitmap.GetBitsPerPixel(), 24);
}

// Only 0, 9000, 18000 and 27000 are accepted: -9000 is refused even though it means the same turn
// as 27000, and so is a full turn of 36000.
TEST_F(BitmapApi, OnlyQuarterTurnsAreAccepted) {
    const std::string path = Put("a.bmp", Bmp24(5, 3));
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str()), kImgSuccess);
    const Picture start = Loaded(bitmap);
    for (int angle : {-9000, 4500, 9001, 36000, 90}) {
        EXPECT_EQ(bitmap.Rotate(angle, 1, 0), kImgErrBadAngle) << angle;
    }
    EXPECT_EQ(bitmap.Rotate(0, 1, 0), kImgSuccess);
    EXPECT_EQ(Loaded(bitmap).pixels, start.pixels);

    ASSERT_EQ(bitmap.Rotate(18000, 1, 0), kImgSuccess);
    const Picture half = Loaded(bitmap);
    // A half turn of a 5 x 3 picture maps (x, y) to (4 - x, 2 - y), so the corner (0, 0) takes its
    // pixel from (4, 2).
    EXPECT_EQ(PixelAt(half, 0, 0), PixelAt(start, 4, 2));
    EXPECT_EQ(PixelAt(half, 4, 0), PixelAt(start, 0, 2));

    // After 18000 and then 9000 the total is 270 degrees, so 5 x 3 becomes 3 x 5; adding 27000 and
    // 18000 brings the total to 720, and the start pixels are back.
    ASSERT_EQ(bitmap.Rotate(9000, 1, 0), kImgSuccess);
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(bitmap.GetHeight(), 5);
    ASSERT_EQ(bitmap.Rotate(27000, 1, 0), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(18000, 1, 0), kImgSuccess);
    EXPECT_EQ(Loaded(bitmap).pixels, start.pixels);
}

// Free also clears the file name, so ReadComment reports no file name; Names shows that the
// refused save created no file.
TEST_F(BitmapApi, AFreedBitmapHoldsNothing) {
    const std::string path = Put("a.bmp", Bmp24(2, 2));
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str()), kImgSuccess);
    bitmap.Free();
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    EXPECT_EQ(bitmap.Rotate(9000), kImgErrNoImage);
    EXPECT_EQ(bitmap.Save(PathOf("b.bmp").c_str(), kFormatBmp), kImgErrNoImage);
    std::vector<uint8_t> dib;
    EXPECT_EQ(bitmap.ExportDib(dib), kImgErrNoImage);
    EXPECT_EQ(bitmap.MakeMonochrome(0, 0), kImgErrNoImage);
    EXPECT_EQ(bitmap.File().ReadComment(3, nullptr), kImgErrNoFileName);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.bmp"});
}

// The null pointer is refused even while no file name is set, so the argument check comes before
// the name check.
TEST_F(BitmapApi, InformationRecordFromTheHeaders) {
    ImgFile file;
    ImgFileInfo info{};
    EXPECT_EQ(file.GetInfo(&info, 1), kImgErrNoFileName);
    EXPECT_EQ(file.GetInfo(nullptr, 1), kImgErrInvalidArgument);
    file.SetFileName(Put("a.bmp", Bmp24(7, 4)).c_str());
    ASSERT_EQ(file.GetInfo(&info, 1), kImgSuccess);
    EXPECT_EQ(info.formatCode, kFormatBmp);
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 4);
    EXPECT_EQ(info.bitsPerPixel, 24);

    file.SetFileName(PathOf("missing.bmp").c_str());
    EXPECT_EQ(file.GetInfo(&info, 1), kImgErrFileOpen);
    // A failed GetInfo resets formatCode to 0, even though the record held kFormatBmp from the
    // call before.
    EXPECT_EQ(info.formatCode, 0);
}

// The paint rectangles are stored exactly as given, negative coordinates included, and none of
// them touches the pixels or the size.
TEST_F(BitmapApi, PaintRectanglesAreStoredAndChangeNothing) {
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(Put("a.bmp", Bmp24(4, 4)).c_str()), kImgSuccess);
    const Picture before = Loaded(bitmap);
    EXPECT_EQ(bitmap.SetPaintDestination({0, 0, 1200, 1800}), kImgSuccess);
    EXPECT_EQ(bitmap.SetPaintDestinationClip({1, 2, 3, 4}), kImgSuccess);
    EXPECT_EQ(bitmap.SetPaintSource({5, 6, 7, 8}), kImgSuccess);
    EXPECT_EQ(bitmap.SetPaintSourceClip({-1, -2, 9, 10}), kImgSuccess);
    EXPECT_EQ(bitmap.GetPaintDestination().bottom, 1800);
    EXPECT_EQ(bitmap.GetPaintDestinationClip().top, 2);
    EXPECT_EQ(bitmap.GetPaintSource().right, 7);
    EXPECT_EQ(bitmap.GetPaintSourceClip().left, -1);
    const Picture after = Loaded(bitmap);
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(after.width, before.width);
}

// Saving over the file the bitmap was loaded from leaves exactly one file, whole (the reader finds
// nothing wrong) and turned to 3 x 5.
TEST_F(BitmapApi, SaveOverItsOwnFileReplacesItWhole) {
    const std::string path = Put("photo.bmp", Bmp24(5, 3));
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str()), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(9000), kImgSuccess);
    ASSERT_EQ(bitmap.Save(path.c_str(), kFormatBmp, 0, 2, 0, 0), kImgSuccess);
    EXPECT_EQ(test::ReaderComplaintsAbout(path), "");
    EXPECT_EQ(Names(), std::vector<std::string>{"photo.bmp"});
    ImgBitmap again;
    ASSERT_EQ(again.Load(path.c_str()), kImgSuccess);
    EXPECT_EQ(again.GetWidth(), 3);
    EXPECT_EQ(again.GetHeight(), 5);
}

// An existing file named photo.bmp.qxnew keeps its bytes, so the save does not write to or remove
// a file of that name.
TEST_F(BitmapApi, SaveBesideAFileOfTheWorkingNameLeavesThatFileAlone) {
    const std::string path = Put("photo.bmp", Bmp24(5, 3));
    const std::vector<uint8_t> users = {'m', 'i', 'n', 'e'};
    Put("photo.bmp.qxnew", users);
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str()), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(9000), kImgSuccess);
    ASSERT_EQ(bitmap.Save(path.c_str(), kFormatBmp), kImgSuccess);
    EXPECT_EQ(Get("photo.bmp.qxnew"), users);
    EXPECT_EQ(Names(), (std::vector<std::string>{"photo.bmp", "photo.bmp.qxnew"}));
}

// Each failed save leaves the photo byte for byte as it was, and no new file.
TEST_F(BitmapApi, FailedSaveLeavesTheOriginalAndNoStrayFile) {
    // Write failures (a missing folder, a path through a file) are reported apart from replace
    // failures (the target is a folder); format and depth refusals come before anything is
    // written. Each case checks the photo byte for byte and that only the two names exist.
    const std::vector<uint8_t> original = Bmp24(6, 4);
    const std::string photo = Put("photo.bmp", original);
    fs::create_directory(dir_ / "folder");
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(photo.c_str()), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(9000), kImgSuccess);

    struct Case {
        const char* what;
        std::string path;
        int code;
        int bits;
        int result;
    } cases[] = {
        {"folder gone", PathOf("gone") + "/photo.bmp", kFormatBmp, 0, kImgErrFileWrite},
        {"path through a file", photo + "/photo.bmp", kFormatBmp, 0, kImgErrFileWrite},
        {"target is a folder", PathOf("folder"), kFormatBmp, 0, kImgErrFileReplace},
        {"read-only format", photo, kFormatGif, 0, kImgErrNoSaveFormat},
        {"unknown format", photo, 999, 0, kImgErrNoSaveFormat},
        {"another depth", photo, kFormatBmp, 8, kImgErrBadDepth},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bitmap.Save(c.path.c_str(), c.code, c.bits, 0, 0, 0), c.result) << c.what;
        EXPECT_EQ(Get("photo.bmp"), original) << c.what;
        EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "photo.bmp"})) << c.what;
        EXPECT_TRUE(fs::is_directory(dir_ / "folder")) << c.what;
    }

    // Another program holds the photo open: it cannot be replaced.
    {
        // While the holder keeps the photo open and denies writes, the save fails at the replace
        // step and leaves no working file behind.
        BinaryFile holder;
        ASSERT_TRUE(holder.Open(photo.c_str(), BinaryFile::Mode::ReadDenyWrite));
        EXPECT_EQ(bitmap.Save(photo.c_str(), kFormatBmp), kImgErrFileReplace);
    }
    EXPECT_EQ(Get("photo.bmp"), original);
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "photo.bmp"}));

    // Once it is let go the same save goes through.
    EXPECT_EQ(bitmap.Save(photo.c_str(), kFormatBmp), kImgSuccess);
    EXPECT_EQ(test::ReaderComplaintsAbout(photo), "");
    EXPECT_NE(Get("photo.bmp"), original);
}

}  // namespace
}  // namespace qx::img
