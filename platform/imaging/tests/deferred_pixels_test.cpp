// A codec that decodes pixels only when asked: turns stay pending, its own
// save gets the source instead of pixels, any other save gets them turned.
#include <gtest/gtest.h>

#include "api_state.h"
#include "format_codes.h"
#include "imaging_test_support.h"
#include "quarter_turn.h"

namespace qx::img {
namespace {

using namespace qx::img::testing;

// Decode counts each pixel decode and returns `full`, without pixels when withPixels is false.
// failDecode makes it fail. Encode records everything it received in mutable fields, because both
// methods are const, then writes "ok" so the saved file can be checked. Each Encode overwrites
// every record, so one save never inherits another's comments.
class DeferringCodec final : public Codec {
  public:
    std::string_view Name() const override { return "deferring"; }
    bool Recognises(Bytes) const override { return false; }
    bool ReadFacts(Bytes, FileFacts&) const override { return false; }
    bool Decode(Bytes, Picture& picture, bool withPixels) const override {
        if (withPixels) ++pixelDecodes;
        if (failDecode) return false;
        picture = full;
        if (!withPixels) picture.pixels.clear();
        return true;
    }
    bool Saves(int) const override { return true; }
    bool Encode(const Picture& picture, const SaveRequest& request,
                std::vector<uint8_t>& out) const override {
        saved = picture;
        quarterTurns = request.quarterTurnsSinceLoad;
        quality = request.quality;
        // Null when the request has no source.
        sourceBytes = request.source ? request.source->bytes : nullptr;
        comments = request.comments ? std::optional<CommentSet>(*request.comments) : std::nullopt;
        out = {'o', 'k'};
        return true;
    }

    Picture full;
    bool failDecode = false;
    mutable int pixelDecodes = 0;
    mutable Picture saved;
    // -1 until the first Encode.
    mutable int quarterTurns = -1;
    mutable int quality = -1;
    mutable std::shared_ptr<const std::vector<uint8_t>> sourceBytes;
    mutable std::optional<CommentSet> comments;
};

class DeferredPixels : public ScratchFolderTest {
  protected:
    // Builds the state a load with deferred pixels leaves behind: facts from a pixel-less decode
    // of `full` (a 5×3 RGB picture at 300×100 dpi), an empty pixel vector, and three source bytes.
    // This Decode does not count toward pixelDecodes.
    void SetUp() override {
        ScratchFolderTest::SetUp();
        codec.full = PatternPicture(PixelLayout::Rgb, 24, 5, 3);
        codec.full.dpiX = 300;
        codec.full.dpiY = 100;
        state.hasPicture = true;
        state.codec = &codec;
        state.source.bytes = std::make_shared<const std::vector<uint8_t>>(3, uint8_t{7});
        ASSERT_TRUE(codec.Decode({}, state.picture, false));
        state.pixelsDeferred = true;
    }
    void TearDown() override {
        // Slot 5 is set by the comment test below and must not reach other tests.
        ImgFileSettings::SetComment(5, nullptr, 0);
        ScratchFolderTest::TearDown();
    }

    DeferringCodec codec;
    ImgBitmapBase::State state;
};

// Turns of 1 and 2 add up to 3 pending quarter turns. An odd count swaps 5×3 to 3×5 and the dpi,
// so dpiX becomes 100. The codec's own save gets no pixel decode, quarterTurnsSinceLoad 3, quality
// 2, and the very source vector.
TEST_F(DeferredPixels, TurnsStayPendingAndItsOwnSaveWorksFromTheSource) {
    ASSERT_EQ(TurnBitmap(state, 1), kImgSuccess);
    ASSERT_EQ(TurnBitmap(state, 2), kImgSuccess);
    EXPECT_EQ(state.picture.width, 3u);
    EXPECT_EQ(state.picture.height, 5u);
    EXPECT_EQ(state.picture.dpiX, 100);
    EXPECT_TRUE(state.picture.pixels.empty());

    ASSERT_EQ(SaveBitmapWith(state, codec, PathOf("out.jpg").c_str(), kFormatJpeg420, 2),
              kImgSuccess);
    EXPECT_EQ(codec.pixelDecodes, 0);
    EXPECT_TRUE(codec.saved.pixels.empty());
    EXPECT_EQ(codec.saved.width, 3u);
    EXPECT_EQ(codec.quarterTurns, 3);
    EXPECT_EQ(codec.quality, 2);
    // The shared_ptr comparison checks that the request carries the same vector object.
    EXPECT_EQ(codec.sourceBytes, state.source.bytes);
    EXPECT_EQ(Get("out.jpg"), (std::vector<uint8_t>{'o', 'k'}));
}

// Saving with the BMP codec forces one pixel decode, and the pending turn is applied to those
// pixels. The reload is compared with TurnPicture's result on `full`. Three more turns make 1 + 3
// = 4, a full circle. These turns work on real pixels, bringing them back to `full` and
// turnsSinceLoad back to 0.
TEST_F(DeferredPixels, AnotherCodecGetsThePixelsDecodedAndTurned) {
    ASSERT_EQ(TurnBitmap(state, 1), kImgSuccess);
    ASSERT_EQ(SaveBitmapWith(state, BmpCodec(), PathOf("out.bmp").c_str(), kFormatBmp, 0),
              kImgSuccess);
    EXPECT_EQ(codec.pixelDecodes, 1);
    EXPECT_FALSE(state.pixelsDeferred);
    EXPECT_EQ(state.turnsSinceLoad, 1);

    Picture expected = codec.full;
    ASSERT_TRUE(TurnPicture(expected, 1));
    ImgBitmap reloaded;
    ASSERT_EQ(reloaded.Load(PathOf("out.bmp").c_str()), kImgSuccess);
    Picture picture;
    ASSERT_EQ(reloaded.CopyPicture(picture), kImgSuccess);
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.pixels, expected.pixels);

    // Turned again after the pixels came: the turn is made on them.
    ASSERT_EQ(TurnBitmap(state, 3), kImgSuccess);
    EXPECT_EQ(state.picture.pixels, codec.full.pixels);
    EXPECT_EQ(state.turnsSinceLoad, 0);
}

// A failed late decode is refused with kImgErrCorrupt. So is a decode whose width (4) differs from
// the 5 first stated, even with pixels resized to fit. Both leave the pixels deferred and no file
// in the scratch folder.
TEST_F(DeferredPixels, ALateDecodeThatFailsOrDisagreesWritesNothing) {
    ASSERT_EQ(TurnBitmap(state, 1), kImgSuccess);
    codec.failDecode = true;
    EXPECT_EQ(SaveBitmapWith(state, BmpCodec(), PathOf("out.bmp").c_str(), kFormatBmp, 0),
              kImgErrCorrupt);
    codec.failDecode = false;
    codec.full.width = 4;  // not the size the file first stated
    codec.full.pixels.resize(codec.full.PixelBytes());
    EXPECT_EQ(SaveBitmapWith(state, BmpCodec(), PathOf("out.bmp").c_str(), kFormatBmp, 0),
              kImgErrCorrupt);
    EXPECT_TRUE(state.pixelsDeferred);
    EXPECT_TRUE(Names().empty());
}

// sizeof make is 6, counting the trailing zero. The six non-Exif codes get no comments. Both Exif
// JPEG codes get slot 5 with all 6 bytes, while slot 3, never registered, stays empty.
TEST_F(DeferredPixels, OnlyExifJpegSavesReceiveTheRegisteredComments) {
    const char make[] = "Maker";
    ASSERT_EQ(ImgFileSettings::SetComment(5, make, sizeof make), kImgSuccess);
    for (int code :
         {kFormatJpeg420, kFormatJpeg422, kFormatJpeg444, kFormatBmp, kFormatPng, kFormatTiff}) {
        ASSERT_EQ(SaveBitmapWith(state, codec, PathOf("out").c_str(), code, 0), kImgSuccess);
        EXPECT_FALSE(codec.comments.has_value()) << code;
    }
    for (int code : {kFormatExifJpeg422, kFormatExifJpeg}) {
        ASSERT_EQ(SaveBitmapWith(state, codec, PathOf("out").c_str(), code, 2), kImgSuccess);
        ASSERT_TRUE(codec.comments.has_value()) << code;
        ASSERT_TRUE((*codec.comments)[5].has_value());
        EXPECT_EQ((*codec.comments)[5]->size(), sizeof make);
        EXPECT_FALSE((*codec.comments)[3].has_value());
    }
}

}  // namespace
}  // namespace qx::img
