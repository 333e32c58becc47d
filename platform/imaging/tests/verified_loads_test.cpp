// Loading the same file again, as the rotate command does up to four times:
// the check kept from the last load serves only exactly the same bytes, and
// what a load from it gives is what a load from scratch gives.
#include <gtest/gtest.h>

#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "jpeg_fixtures.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using Bytes8 = std::vector<uint8_t>;

class VerifiedLoads : public testing::ScratchFolderTest {
  protected:
    // 4:4:4 turns by its coefficients; 4:2:0 with 40 rows (not whole 16-row
    // blocks) is re-encoded from the pixels its load decoded.
    static Bytes8 Photo(uint32_t seed, bool lossless = true) {
        test::JpegOptions options;
        options.sampling = lossless ? test::Subsampling::S444 : test::Subsampling::S420;
        options.exif = true;
        return test::MakeJpeg(test::PhotoPicture(64, lossless ? 48 : 40, seed), options);
    }
    // Load, turn and save to out; the saved bytes.
    Bytes8 TurnedCopy(const std::string& path, const std::string& out) {
        ImgBitmap bitmap;
        EXPECT_EQ(bitmap.Load(path.c_str()), kImgSuccess);
        EXPECT_EQ(bitmap.Rotate(9000), kImgSuccess);
        EXPECT_EQ(bitmap.Save(PathOf(out).c_str(), 101, 0, 2), kImgSuccess);
        EXPECT_EQ(test::ReaderComplaintsAbout(PathOf(out)), "");
        return Get(out);
    }
};

TEST_F(VerifiedLoads, ChangedBytesAreCheckedAgain) {
    Bytes8 photo = Photo(1);
    const std::string path = Put("photo.jpg", photo);
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str()), kImgSuccess);

    // The same size, the picture data cut short by an end marker half way.
    const size_t middle = photo.size() / 2 + 100;
    photo[middle] = 0xFF;
    photo[middle + 1] = 0xD9;
    Put("photo.jpg", photo);
    ImgBitmap again;
    EXPECT_EQ(again.Load(path.c_str()), kImgErrCorrupt);
    ImgFile file;
    ASSERT_EQ(file.SetFileName(path.c_str()), kImgSuccess);
    ImgFileInfo info{};
    EXPECT_EQ(file.GetInfo(&info, 1), kImgSuccess);  // its headers are still whole
    EXPECT_EQ(info.width, 64);
}

TEST_F(VerifiedLoads, ALoadOfTheSameBytesGivesWhatAFreshLoadGives) {
    for (const bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "coefficients turned" : "pixels re-encoded");
        const std::string a = Put("a.jpg", Photo(1, lossless));
        const std::string b = Put("b.jpg", Photo(2, lossless));
        ImgBitmap first;
        ASSERT_EQ(first.Load(a.c_str()), kImgSuccess);
        first.Free();
        const Bytes8 fromKept = TurnedCopy(a, "kept.jpg");  // the bytes of the last load
        ImgBitmap other;
        ASSERT_EQ(other.Load(b.c_str()), kImgSuccess);  // another file is kept now
        const Bytes8 fresh = TurnedCopy(a, "fresh.jpg");
        EXPECT_EQ(fromKept, fresh);

        // x's load checks a anew (b was loaded last) and, re-encoded, keeps
        // the pixels it decoded; y's load is served by that check and
        // decodes its pixels itself.
        Picture kept, anew;
        ImgBitmap x, y;
        ASSERT_EQ(other.Load(b.c_str()), kImgSuccess);
        ASSERT_EQ(x.Load(a.c_str()), kImgSuccess);
        ASSERT_EQ(y.Load(a.c_str()), kImgSuccess);
        ASSERT_EQ(x.CopyPicture(kept), kImgSuccess);
        ASSERT_EQ(y.CopyPicture(anew), kImgSuccess);
        EXPECT_EQ(kept.pixels, anew.pixels);
        EXPECT_EQ(kept.width, 64u);
    }
}

}  // namespace
}  // namespace qx::img
