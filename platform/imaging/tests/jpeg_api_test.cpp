// JPEG photos through the toolkit's public interface: load, quarter turn and
// save in the code read, as the rotate command does it.
#include <gtest/gtest.h>

#include <cstring>

#include "codec.h"
#include "format_codes.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "jpeg_fixtures.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using test::JpegOptions;
using test::Subsampling;

class JpegApi : public testing::ScratchFolderTest {
  protected:
    // Clears every comment slot with a null value of length zero so that registrations made
    // through the static SetComment in one test are not carried into the saves of the next. The
    // scratch folder is removed only after that.
    void TearDown() override {
        for (int slot = 0; slot < kCommentSlotCount; ++slot) {
            ImgFileSettings::SetComment(slot, nullptr, 0);
        }
        ScratchFolderTest::TearDown();
    }
    // Reads only the header facts through ImgFile and ignores what GetInfo returns. Because info
    // is value-initialised, any field the call does not fill compares as zero.
    static ImgFileInfo Info(const std::string& path) {
        ImgFile file;
        file.SetFileName(path.c_str());
        ImgFileInfo info{};
        file.GetInfo(&info, 1);
        return info;
    }
};

// Each case writes a generated photo whose header must already report the expected code, turns it
// a quarter turn and saves it under that same code. Width and height swap, so a 1001-wide, 96-high
// source becomes 96 wide and 1001 high. Widths 1001 and 99 are not whole multiples of the MCU size
// (16 for 4:2:0, 8 for 4:4:4).
TEST_F(JpegApi, EachCodeTurnsAndSavesInTheCodeRead) {
    const struct {
        int code;
        Subsampling sampling;
        uint32_t width;
    } cases[] = {
        {kFormatJpeg420, Subsampling::S420, 160},     {kFormatJpeg420, Subsampling::S420, 1001},
        {kFormatJpeg422, Subsampling::S422, 160},     {kFormatJpeg444, Subsampling::Grey, 160},
        {kFormatExifJpeg422, Subsampling::S422, 160}, {kFormatExifJpeg, Subsampling::S444, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " width " << c.width);
        JpegOptions options;
        options.sampling = c.sampling;
        // The generated file carries an EXIF block exactly when the code is an EXIF one, which the
        // assert on the read code then confirms.
        options.exif = IsExifJpegCode(c.code);
        const std::string path = Put("photo.jpg", test::MakePhotoJpeg(c.width, 96, options));
        ASSERT_EQ(Info(path).formatCode, c.code);

        ImgBitmap bitmap;
        ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
        ASSERT_EQ(bitmap.Rotate(9000, 1, 0), kImgSuccess);
        EXPECT_EQ(bitmap.GetWidth(), 96);
        // The save goes over the very file it was loaded from, and the result must draw no
        // complaint from the reader.
        ASSERT_EQ(bitmap.Save(path.c_str(), c.code, 0, 2, 0, 0), kImgSuccess);
        EXPECT_EQ(test::ReaderComplaintsAbout(path), "");
        bitmap.Free();

        const ImgFileInfo info = Info(path);
        EXPECT_EQ(info.formatCode, c.code);
        EXPECT_EQ(info.width, 96);
        EXPECT_EQ(info.height, static_cast<int32_t>(c.width));
        // A single entry means the save replaced photo.jpg in place and left no other file beside
        // it.
        EXPECT_EQ(Names(), std::vector<std::string>{"photo.jpg"});
    }
}

// Comments registered in slots 5 and 35 must appear only in the EXIF save. The same turned bitmap
// saved under the plain code carries neither, and its header still reports the plain code.
TEST_F(JpegApi, RegisteredCommentsGoIntoExifSavesOnly) {
    const char make[] = "Tarnwell";
    const uint8_t exposure[8] = {1, 0, 0, 0, 125, 0, 0, 0};
    ASSERT_EQ(ImgFileSettings::SetComment(5, make, sizeof make), kImgSuccess);
    ASSERT_EQ(ImgFileSettings::SetComment(35, exposure, sizeof exposure), kImgSuccess);
    JpegOptions options;
    options.sampling = Subsampling::S422;
    options.exif = true;
    const auto source = test::MakePhotoJpeg(160, 96, options);
    const std::string exif = Put("exif.jpg", source);
    const std::string plain = Put("plain.jpg", source);

    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(exif.c_str()), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(9000), kImgSuccess);
    ASSERT_EQ(bitmap.Save(exif.c_str(), kFormatExifJpeg422, 0, 2), kImgSuccess);
    ASSERT_EQ(bitmap.Save(plain.c_str(), kFormatJpeg422, 0, 2), kImgSuccess);
    EXPECT_EQ(test::ReaderComplaintsAbout(exif), "");
    EXPECT_EQ(test::ReaderComplaintsAbout(plain), "");

    ImgFile file;
    file.SetFileName(exif.c_str());
    // With a null buffer, ReadComment gives the stored length. The make text counts its NUL, the
    // exposure pair is 8 bytes, and slot 6 was never registered, so it gives 0.
    EXPECT_EQ(file.ReadComment(5, nullptr), static_cast<int>(sizeof make));
    EXPECT_EQ(file.ReadComment(35, nullptr), 8);
    EXPECT_EQ(file.ReadComment(6, nullptr), 0);
    // The codec's own reader, given the raw bytes, must agree with ImgFile.
    EXPECT_EQ(JpegCodec().ReadComment(Get("exif.jpg"), 5), CommentValue(make, make + sizeof make));
    file.SetFileName(plain.c_str());
    EXPECT_EQ(file.ReadComment(5, nullptr), 0);
    EXPECT_EQ(file.ReadComment(35, nullptr), 0);
    EXPECT_EQ(Info(plain).formatCode, kFormatJpeg422);
}

}  // namespace
}  // namespace qx::img
