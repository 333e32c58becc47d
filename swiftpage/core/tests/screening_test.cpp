// The screening on real files: the extension rule, the toolkit's load and the
// Photoshop format code.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bmp_bytes.h"
#include "page_layout.h"
#include "photo_list.h"
#include "screening.h"

namespace qx::swiftpage {
namespace {

// LastExtension keeps the text from the last dot of the last path part, where a backslash, a slash
// or a drive colon ends the folder part: "C:\photos.d\noext" gives "" because its only dot is in a
// folder, "C:a.Psd" gives ".Psd", and a name ending in a dot gives "." alone.
TEST(Screening, TakesTheLastExtensionOfTheFileName) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"C:\\photos\\a.jpg", ".jpg"},
        {"C:\\photos\\a.psd.jpg", ".jpg"},
        {"C:\\photos\\a.jpg.PSD", ".PSD"},
        {"C:\\photos.d\\noext", ""},
        {"/photos.d/noext", ""},
        {"C:a.Psd", ".Psd"},
        {"C:\\photos\\.psd", ".psd"},
        {"C:\\photos\\trailing.", "."},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastExtension(c.path), c.extension) << c.path;
    }
    // HasPsdExtension ignores case and looks only at that last extension, so ".psd" earlier in the
    // name, on a folder, or as the start of ".psdx" does not count.
    EXPECT_TRUE(HasPsdExtension("C:\\p\\A.PsD"));
    EXPECT_FALSE(HasPsdExtension("C:\\p\\a.psd.jpg"));
    EXPECT_FALSE(HasPsdExtension("C:\\x.psd\\photo"));
    EXPECT_FALSE(HasPsdExtension("C:\\p\\a.psdx"));
}

// The smallest photo the toolkit loads.
std::string SmallBmp() { return test::BmpBytes(2, 2); }

// The head of a Photoshop file: the toolkit reports its code but cannot load it.
std::string PsdHead() {
    // The length 26 is passed because the bytes hold NULs, which would end a string built from the
    // literal alone; zeros are then appended after the head.
    std::string bytes("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\x02\0\0\0\x02\0\x08\0\x03", 26);
    return bytes + std::string(64, '\0');
}

class ScreeningFiles : public testing::Test {
  protected:
    void SetUp() override {
        // The random seed and the fixture's address give each test a folder of its own, which
        // TearDown removes with everything written into it.
        folder_ =
            std::filesystem::temp_directory_path() /
            ("qx-screening-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path folder_;
};

// A photo is printable only when the toolkit loads it, and neither its name nor its format code
// says Photoshop: a loadable BMP named ".PSD" is refused, and a Photoshop head named ".jpg" is
// refused too.
TEST_F(ScreeningFiles, AcceptsWhatLoadsUnlessItIsPhotoshop) {
    const struct {
        const char* name;
        std::string bytes;
        bool printable;
    } cases[] = {
        {"photo.bmp", SmallBmp(), true},
        {"photo.psd.jpg", SmallBmp(), true},
        {"no extension", SmallBmp(), true},
        {"loads but named.PSD", SmallBmp(), false},
        {"photoshop.jpg", PsdHead(), false},
        {"damaged.bmp", SmallBmp().substr(0, 60), false},
        {"text.jpg", "not a picture at all", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPrintablePhoto(Write(c.name, c.bytes).c_str()), c.printable) << c.name;
    }
    EXPECT_FALSE(IsPrintablePhoto((folder_ / "missing.jpg").string().c_str()));
    // A null path is refused rather than followed.
    EXPECT_FALSE(IsPrintablePhoto(nullptr));
}

bool Same(const ImgRect& a, const ImgRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// At 300 dpi a 600 x 400 photo is turned to 400 x 600; 400 : 600 is already 2 : 3, so the whole
// photo is the source, and the toolkit's paint destination and source rectangles are set to the
// layout's page and photo box.
TEST_F(ScreeningFiles, LayoutTurnsAWidePhotoAndTellsTheToolkitItsRectangles) {
    const PrinterGeometry at300{300, 300, 2480, 3507};
    ImgBitmap wide;
    ASSERT_EQ(wide.Load(Write("wide.bmp", test::BmpBytes(600, 400)).c_str()), kImgSuccess);
    const PageLayout turned = LayoutPhotoPage(wide, at300);
    EXPECT_EQ(wide.GetWidth(), 400);
    EXPECT_EQ(wide.GetHeight(), 600);
    EXPECT_TRUE(Same(turned.source, ImgRect{0, 0, 400, 600}));
    EXPECT_TRUE(Same(wide.GetPaintDestination(), turned.page));
    EXPECT_TRUE(Same(wide.GetPaintDestinationClip(), turned.page));
    EXPECT_TRUE(Same(wide.GetPaintSource(), turned.photoBox));
    EXPECT_TRUE(Same(wide.GetPaintSourceClip(), turned.photoBox));

    ImgBitmap square;
    ASSERT_EQ(square.Load(Write("square.bmp", test::BmpBytes(300, 300)).c_str()), kImgSuccess);
    // The 2 : 3 crop of a 300 x 300 photo is 200 wide, centred at (300 - 200) / 2 = 50, so the
    // source is 50..250 across and the full height.
    const PageLayout kept = LayoutPhotoPage(square, at300);
    EXPECT_EQ(square.GetWidth(), 300) << "a square photo is not turned";
    EXPECT_TRUE(Same(kept.source, ImgRect{50, 0, 250, 300}));
}

TEST(PhotoList, KeepsCopiesOfEveryAcceptedPath) {
    PhotoList list;
    std::string path = "C:\\photos\\0.jpg";
    for (int i = 0; i < 250; ++i) {
        path = "C:\\photos\\" + std::to_string(i) + ".jpg";
        list.Append(path.c_str());
    }
    // The string is overwritten where it lies, so the checks below pass only if the list keeps its
    // own copy of each path.
    path.assign(path.size(), 'x');  // the host's string may change once the call ends
    ASSERT_EQ(list.Count(), 250) << "more than 200 photos: every one stays";
    EXPECT_STREQ(list.Path(0), "C:\\photos\\0.jpg");
    EXPECT_STREQ(list.Path(249), "C:\\photos\\249.jpg");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace qx::swiftpage
