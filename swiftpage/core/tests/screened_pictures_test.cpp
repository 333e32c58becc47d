// The screening's picture kept for the print of the same photo: kept only
// for a photo far larger than its page and while there is room, given back
// once, and only for an unchanged file whose page needs that very scale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bmp_bytes.h"
#include "screened_pictures.h"
#include "screening.h"

namespace qx::swiftpage {
namespace {

// The printer expected and the one chosen are the same unless a test says:
// 50 dpi, a page of 200 x 300, so that a photo of 960 x 640 is far larger
// than its page.
constexpr PrinterGeometry kAt50{50, 50, 400, 600};
constexpr PrinterGeometry kAt100{100, 100, 800, 1200};
constexpr uint64_t kRoom = uint64_t{8} << 20;

class ScreenedPicturesTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("qx-screened-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::create_directories(folder_);
        // Its page needs it at a half, 480 x 320.
        large_ = test::BmpBytes(960, 640);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(folder_);
        large_.clear();
    }
    static std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    inline static std::filesystem::path folder_;
    inline static std::string large_;
};

TEST_F(ScreenedPicturesTest, KeepsALargePhotoForItsPrintOnce) {
    const std::string path = Write("large.bmp", large_);
    ScreenedPictures store(kRoom, kAt50);
    ASSERT_TRUE(IsPrintablePhoto(path.c_str(), &store));
    EXPECT_GT(store.Used(), uint64_t{480} * 320 * 3);

    uint32_t reduction = 0;
    const auto kept = store.Take(path.c_str(), kAt50, reduction);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(reduction, 2u);
    EXPECT_EQ(kept->GetWidth(), 480);
    EXPECT_EQ(kept->GetHeight(), 320);
    EXPECT_EQ(store.Used(), 0u);
    EXPECT_EQ(store.Take(path.c_str(), kAt50, reduction), nullptr) << "given back once";
}

TEST_F(ScreenedPicturesTest, GivesNothingBackForAChangedFileOrAnotherScale) {
    const std::string path = Write("changed.bmp", large_);
    uint32_t reduction = 7;
    {
        ScreenedPictures store(kRoom, kAt50);
        ASSERT_TRUE(IsPrintablePhoto(path.c_str(), &store));
        Write("changed.bmp", test::BmpBytes(960, 641));
        EXPECT_EQ(store.Take(path.c_str(), kAt50, reduction), nullptr);
        EXPECT_EQ(store.Used(), 0u) << "let go";
    }
    {
        ScreenedPictures store(kRoom, kAt50);
        ASSERT_TRUE(IsPrintablePhoto(path.c_str(), &store));
        std::filesystem::remove(path);
        EXPECT_EQ(store.Take(path.c_str(), kAt50, reduction), nullptr) << "deleted";
    }
    {
        ScreenedPictures store(kRoom, kAt50);
        const std::string again = Write("again.bmp", large_);
        ASSERT_TRUE(IsPrintablePhoto(again.c_str(), &store));
        EXPECT_EQ(store.Take(again.c_str(), kAt100, reduction), nullptr)
            << "100 dpi needs the photo whole";
        EXPECT_EQ(store.Used(), 0u);
    }
    EXPECT_EQ(reduction, 7u) << "untouched when nothing is given back";
}

TEST_F(ScreenedPicturesTest, AnswersAsWithoutAStoreAndKeepsOnlyWhatFits) {
    const struct {
        const char* name;
        std::string bytes;
        uint64_t budget;
        bool printable;
        bool kept;
    } cases[] = {
        {"large.bmp", large_, kRoom, true, true},
        {"no room.bmp", large_, uint64_t{2} << 20, true, false},  // 1.8 MB file, 0.5 MB picture
        {"small.bmp", test::BmpBytes(300, 200), kRoom, true, false},
        {"cut short.bmp", large_.substr(0, 4096), kRoom, false, false},
        {"large.PSD", large_, kRoom, false, false},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        ScreenedPictures store(c.budget, kAt50);
        EXPECT_EQ(IsPrintablePhoto(path.c_str(), &store), c.printable) << c.name;
        EXPECT_EQ(IsPrintablePhoto(path.c_str()), c.printable) << c.name << " without a store";
        EXPECT_EQ(store.Used() != 0, c.kept) << c.name;
        EXPECT_LE(store.Used(), c.budget) << c.name;
    }
}

}  // namespace
}  // namespace qx::swiftpage
