// Registering comments, the comment read and the buffer objects it fills.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>

#include "api_state.h"
#include "bmp_fixtures.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"

namespace qx::img {
namespace {

using namespace qx::img::testing;

// Registered comments outlive a test, so TearDown clears every slot from 0 to kCommentSlotCount -
// 1 with a null address and zero length. Without it, a value set here would still be there for the
// next test.
class Comments : public ::testing::Test {
  protected:
    void TearDown() override {
        for (int type = 0; type < kCommentSlotCount; ++type) {
            ImgFileSettings::SetComment(type, nullptr, 0);
        }
    }
};

// The length 6 covers the five letters and the trailing zero. Changing the caller's array
// afterwards leaves slot 5 as it was registered. Slot 6 was never set, so it stays empty. A null
// address with length zero empties slot 5 again.
TEST_F(Comments, SetCommentRegistersACopyAndANullAddressClears) {
    char make[] = "Maker";
    ASSERT_EQ(ImgFileSettings::SetComment(5, make, 6), kImgSuccess);
    make[0] = 'X';  // the registered value is the toolkit's own copy
    CommentSet set = RegisteredComments();
    ASSERT_TRUE(set[5].has_value());
    EXPECT_EQ(*set[5], (CommentValue{'M', 'a', 'k', 'e', 'r', 0}));
    EXPECT_FALSE(set[6].has_value());

    ASSERT_EQ(ImgFileSettings::SetComment(5, nullptr, 0), kImgSuccess);
    EXPECT_FALSE(RegisteredComments()[5].has_value());
}

// Slots 0 and 177 are accepted, while 178 and -1 are refused. Slot 177 keeps the value from the
// accepted call, because the refused null-with-length call changes nothing.
TEST_F(Comments, SlotsOutsideTheRangeAndLengthsWithoutDataAreRefused) {
    const uint8_t value[2] = {1, 2};
    EXPECT_EQ(ImgFileSettings::SetComment(0, value, 2), kImgSuccess);
    EXPECT_EQ(ImgFileSettings::SetComment(177, value, 2), kImgSuccess);
    EXPECT_EQ(ImgFileSettings::SetComment(178, value, 2), kImgErrInvalidArgument);
    EXPECT_EQ(ImgFileSettings::SetComment(-1, value, 2), kImgErrInvalidArgument);
    // A length with no address would be read from nowhere: the slot stays.
    EXPECT_EQ(ImgFileSettings::SetComment(177, nullptr, 4), kImgErrInvalidArgument);
    EXPECT_TRUE(RegisteredComments()[177].has_value());
}

class CommentRead : public ScratchFolderTest {};

// ReadComment with a null buffer reports the comment's size. A BMP with no comments gives 0, both
// directly and through a loaded bitmap's File(). Slot 178 is refused on reads as well, and a file
// that is not there gives kImgErrFileOpen.
TEST_F(CommentRead, FilesWithoutCommentsReportSizeZero) {
    BmpRecipe recipe;
    recipe.width = recipe.height = 2;
    recipe.pixelData = PackedRows(PatternGrid(2, 2, 0x1000000), 24);
    const std::string path = Put("a.bmp", MakeBmp(recipe));
    ImgFile file;
    file.SetFileName(path.c_str());
    EXPECT_EQ(file.ReadComment(3, nullptr), 0);
    EXPECT_EQ(file.ReadComment(178, nullptr), kImgErrInvalidArgument);
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str()), kImgSuccess);
    EXPECT_EQ(bitmap.File().ReadComment(5, nullptr), 0);

    file.SetFileName(PathOf("missing.jpg").c_str());
    EXPECT_EQ(file.ReadComment(3, nullptr), kImgErrFileOpen);
}

// Nineteen characters and a trailing zero, so delivering it in full reports 20.
const CommentValue kDate = {'2', '0', '2', '4', ':', '0', '1', ':', '0', '2',
                            ' ', '0', '3', ':', '0', '4', ':', '0', '5', 0};

// A caller's memory block: global memory in the Windows lanes, plain memory
// elsewhere, filled with 0xEE.
class CallersBlock {
  public:
    // On Windows the movable block is locked only while it is filled, then unlocked, so it reaches
    // ImgBuffer unlocked. The 0xEE fill marks every byte a delivery leaves untouched.
    explicit CallersBlock(size_t size) {
#ifdef _WIN32
        block_ = GlobalAlloc(GMEM_MOVEABLE, size);
        void* address = GlobalLock(block_);
        std::memset(address, 0xEE, size);
        GlobalUnlock(block_);
#else
        bytes_.assign(size, 0xEE);
#endif
    }
    ~CallersBlock() {
#ifdef _WIN32
        GlobalFree(block_);
#endif
    }
    // A copy would hold the same HGLOBAL, and both destructors would free it.
    CallersBlock(const CallersBlock&) = delete;
    CallersBlock& operator=(const CallersBlock&) = delete;

    ImgBuffer::Handle Handle() {
#ifdef _WIN32
        return block_;
#else
        return bytes_.data();
#endif
    }
    // On Windows this locks the block for the copy and unlocks it again. Its lock count is
    // therefore unchanged after the read.
    std::vector<uint8_t> Bytes() const {
#ifdef _WIN32
        const auto* address = static_cast<const uint8_t*>(GlobalLock(block_));
        std::vector<uint8_t> bytes(address, address + GlobalSize(block_));
        GlobalUnlock(block_);
        return bytes;
#else
        return bytes_;
#endif
    }

  private:
#ifdef _WIN32
    HGLOBAL block_ = nullptr;
#else
    std::vector<uint8_t> bytes_;
#endif
};

// With no buffer, only the size is returned (20). The 12-byte block receives the first 12 bytes
// and reports 12. The 32-byte block receives all 20, and bytes 20 to 31 keep their 0xEE. A buffer
// with no handle is refused, and so is a null handle with a nonzero size.
TEST(CommentDelivery, CopiesAtMostTheBlocksSize) {
    EXPECT_EQ(DeliverComment(kDate, nullptr), 20);

    CallersBlock small(12);
    ImgBuffer buffer;
    ASSERT_EQ(buffer.SetHandle(small.Handle(), 12), kImgSuccess);
    EXPECT_EQ(DeliverComment(kDate, &buffer), 12);
    EXPECT_EQ(small.Bytes(), CommentValue(kDate.begin(), kDate.begin() + 12));

    CallersBlock large(32);
    ASSERT_EQ(buffer.SetHandle(large.Handle(), 32), kImgSuccess);
    EXPECT_EQ(DeliverComment(kDate, &buffer), 20);
    CommentValue expected = kDate;
    expected.resize(32, 0xEE);
    EXPECT_EQ(large.Bytes(), expected);

    ImgBuffer empty;
    EXPECT_EQ(DeliverComment(kDate, &empty), kImgErrInvalidArgument);
    EXPECT_EQ(empty.SetHandle(nullptr, 4), kImgErrInvalidArgument);
}

#ifdef _WIN32
// The lock count shows the delivery unlocks after writing. A Lock() left open when the buffer is
// destroyed is released without freeing the block, since GlobalFree still succeeds by returning
// null.
TEST(CommentDelivery, LeavesTheGlobalBlockUnlocked) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 20);
    ASSERT_NE(block, nullptr);
    {
        ImgBuffer buffer;
        ASSERT_EQ(buffer.SetHandle(block, 20), kImgSuccess);
        EXPECT_EQ(DeliverComment(kDate, &buffer), 20);
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
        void* address = buffer.Lock();
        ASSERT_NE(address, nullptr);
        EXPECT_NE(address, static_cast<void*>(block));  // a movable block's handle is no address
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u);
        // Destroyed while locked: the buffer lets the block go.
    }
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// The size given is 100, but GetSize reports GlobalSize (at least 8). The delivery copies only
// that many bytes of the 20.
TEST(CommentDelivery, NeverWritesPastTheRealBlock) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    ASSERT_NE(block, nullptr);
    ImgBuffer buffer;
    ASSERT_EQ(buffer.SetHandle(block, 100), kImgSuccess);  // the caller claims more
    EXPECT_EQ(buffer.GetSize(), GlobalSize(block));
    EXPECT_EQ(DeliverComment(kDate, &buffer), static_cast<int>(GlobalSize(block)));
    // Detaches the block before it is freed, so the buffer no longer refers to it when it is
    // destroyed.
    buffer.SetHandle(nullptr, 0);
    EXPECT_EQ(GlobalFree(block), nullptr);
}
#endif

}  // namespace
}  // namespace qx::img
