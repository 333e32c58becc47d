// How much smaller a photo is loaded for its page: the factor for each photo
// and printer, the edges where it changes, the same page from the reduced
// photo, and the load itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bmp_bytes.h"
#include "page_layout.h"
#include "page_reduction.h"

namespace qx::swiftpage {
namespace {

// 4 x 6 inches at 300 dpi on A4: the page rectangle is 1200 x 1800.
constexpr PrinterGeometry kA4At300{300, 300, 2400, 3150};
// A page smaller than the box: the whole printable area, 1050 x 1500.
constexpr PrinterGeometry kSmallAt300{300, 300, 1050, 1500};

TEST(PageReduction, ChoosesTheLargestFactorWhoseCropStillCoversThePage) {
    const struct {
        int32_t width, height;
        PrinterGeometry printer;
        uint32_t factor;
    } cases[] = {
        // Photos as cameras make them.
        {11648, 8736, kA4At300, 4},  // 100 MP: its crop 5824 x 8736 / 4 is 1456 x 2184
        {4000, 3000, kA4At300, 2},
        {3000, 2000, kA4At300, 1},  // less than twice the page: as it always printed
        {2000, 3000, kA4At300, 1},
        {16384, 16384, kA4At300, 8},  // 2^28 pixels
        // The edges: one pixel less and the crop falls a pixel short.
        {3000, 3598, kA4At300, 1},  // crop 1199 x 1799 at a half
        {3000, 3599, kA4At300, 2},  // 1800 rows at a half (rounded up), 1200 wide
        {3700, 2398, kA4At300, 1},  // turned upright; 1199 columns at a half
        {3700, 2399, kA4At300, 2},
        {6000, 7196, kA4At300, 2},
        {6000, 7197, kA4At300, 4},
        {4796, 8000, kA4At300, 2},  // narrower than 2 : 3: the width decides
        {4797, 8000, kA4At300, 4},
        {9592, 16000, kA4At300, 4},
        {9593, 16000, kA4At300, 8},
        {16000, 9593, kA4At300, 8},  // the same photo, wide
        // A small page is covered sooner.
        {6000, 4000, kSmallAt300, 2},
        {2000, 3000, kSmallAt300, 1},
        // Nothing to go by: the photo loads whole.
        {0, 0, kA4At300, 1},
        {-5, 100, kA4At300, 1},
        {1, 1, kA4At300, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageReduction(c.width, c.height, c.printer), c.factor)
            << c.width << " x " << c.height << " on " << c.printer.horzRes << " x "
            << c.printer.vertRes;
    }
}

// Every edge of b is within `slack` of a's.
void ExpectNear(const ImgRect& a, const ImgRect& b, int32_t slack) {
    EXPECT_LE(std::abs(a.left - b.left), slack);
    EXPECT_LE(std::abs(a.top - b.top), slack);
    EXPECT_LE(std::abs(a.right - b.right), slack);
    EXPECT_LE(std::abs(a.bottom - b.bottom), slack);
}

ImgRect Times(const ImgRect& r, int32_t f) {
    return {r.left * f, r.top * f, r.right * f, r.bottom * f};
}

TEST(PageReduction, TheReducedPhotoGetsTheSamePage) {
    const struct {
        int32_t width, height;
        PrinterGeometry printer;
    } cases[] = {
        {11648, 8736, kA4At300},
        {8736, 11648, kA4At300},
        {4000, 3000, kA4At300},
        {16384, 16384, kA4At300},
        {5001, 9999, kA4At300},
        {6000, 4000, kSmallAt300},
        {9000, 6000, {600, 600, 4800, 6300}},
        {7000, 9000, {360, 720, 2880, 7560}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const PageLayout full = LayoutAsLoaded(c.width, c.height, c.printer);
        for (const uint32_t f : {2u, 4u, 8u}) {
            SCOPED_TRACE(testing::Message() << "reduced by " << f);
            const int32_t w = (c.width + static_cast<int32_t>(f) - 1) / static_cast<int32_t>(f);
            const int32_t h = (c.height + static_cast<int32_t>(f) - 1) / static_cast<int32_t>(f);
            const PageLayout reduced = LayoutAsLoaded(w, h, c.printer, f);
            EXPECT_EQ(reduced.page.right, full.page.right);
            EXPECT_EQ(reduced.page.bottom, full.page.bottom);
            // The same part of the photo, to within the reduced pixels'
            // rounding: a side rounded up and a truncation each way.
            const int32_t slack = 2 * static_cast<int32_t>(f);
            ExpectNear(Times(reduced.source, static_cast<int32_t>(f)), full.source, slack);
            ExpectNear(Times(reduced.photoBox, static_cast<int32_t>(f)), full.photoBox, slack);
        }
    }
}

TEST(PageReduction, LoadsThePhotoReducedForItsPage) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("qx-page-reduction-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "wide.bmp").string();
    // Left half red, right half blue; at 50 dpi the page is 200 x 300.
    std::ofstream(path, std::ios::binary) << test::BmpBytes(900, 620, [](int x, int) {
        return x < 450 ? test::BmpColour{200, 0, 0} : test::BmpColour{0, 0, 200};
    });
    const PrinterGeometry at50{50, 50, 800, 800};

    ImgBitmap bitmap;
    uint32_t reduction = 0;
    ASSERT_EQ(LoadPhotoForPage(bitmap, path.c_str(), at50, reduction), kImgSuccess);
    EXPECT_EQ(reduction, 2u);
    EXPECT_EQ(bitmap.GetWidth(), 450);
    EXPECT_EQ(bitmap.GetHeight(), 310);
    const PageLayout layout = LayoutPhotoPage(bitmap, at50, reduction);
    EXPECT_EQ(bitmap.GetWidth(), 310) << "turned upright";
    EXPECT_EQ(layout.page.right, 200);
    EXPECT_EQ(layout.page.bottom, 300);
    EXPECT_GE(layout.source.right - layout.source.left, 200);
    EXPECT_GE(layout.source.bottom - layout.source.top, 300);

    // 1600 x 1599 is wider than tall, but a quarter of it is 400 x 400: it
    // is turned all the same, its right half (blue) at the top.
    const std::string nearlySquare = (folder / "nearly square.bmp").string();
    std::ofstream(nearlySquare, std::ios::binary) << test::BmpBytes(1600, 1599, [](int x, int) {
        return x < 800 ? test::BmpColour{200, 0, 0} : test::BmpColour{0, 0, 200};
    });
    ImgBitmap square;
    ASSERT_EQ(LoadPhotoForPage(square, nearlySquare.c_str(), at50, reduction), kImgSuccess);
    ASSERT_EQ(reduction, 4u);
    ASSERT_EQ(square.GetWidth(), square.GetHeight());
    LayoutPhotoPage(square, at50, reduction);
    std::vector<uint8_t> dib;
    ASSERT_EQ(square.ExportDib(dib), kImgSuccess);
    // The packed bitmap's rows go bottom-up, 24-bit blue, green, red: the
    // top-left pixel is at the start of the last row.
    const size_t topLeft = dib.size() - (400 * 3 + 3) / 4 * 4;
    EXPECT_GT(dib[topLeft], 150) << "blue: turned";
    EXPECT_LT(dib[topLeft + 2], 50) << "not red: turned";

    ImgBitmap missing;
    EXPECT_LT(LoadPhotoForPage(missing, (folder / "gone.bmp").string().c_str(), at50, reduction),
              0);
    EXPECT_EQ(reduction, 1u);
    std::filesystem::remove_all(folder);
}

TEST(PageReduction, ScalesOnlyAReducedCropWellAboveThePage) {
    // The page is 1200 x 1800; well above is 1800 x 2700 or more.
    const struct {
        ImgRect source;
        uint32_t reduction;
        bool scaled;
    } cases[] = {
        {{242, 0, 2183, 2912}, 4, true},   // 11648 x 8736 at a quarter, turned
        {{166, 0, 1499, 2000}, 2, false},  // 4000 x 3000 at a half: as it printed
        {{0, 0, 1800, 2700}, 2, true},    {{0, 0, 1799, 2700}, 2, false},
        {{0, 0, 1800, 2699}, 8, false},   {{0, 0, 2000, 3000}, 1, false},  // loaded whole: never
    };
    for (const auto& c : cases) {
        PageLayout layout{};
        layout.page = {0, 0, 1200, 1800};
        layout.source = c.source;
        EXPECT_EQ(CropWellAbovePage(layout, c.reduction), c.scaled)
            << c.source.right - c.source.left << " x " << c.source.bottom - c.source.top;
    }
}

TEST(PageReduction, AveragesAWellAboveCropDownToThePage) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("qx-page-scale-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    // 960 x 640, left half red: at 50 dpi (page 200 x 300) it loads at a
    // half, turned upright 320 x 480, its crop 1.6 times the page each way.
    const std::string path = (folder / "wide.bmp").string();
    std::ofstream(path, std::ios::binary) << test::BmpBytes(960, 640, [](int x, int) {
        return x < 480 ? test::BmpColour{200, 0, 0} : test::BmpColour{0, 0, 200};
    });
    const PrinterGeometry at50{50, 50, 800, 800};
    ImgBitmap bitmap;
    uint32_t reduction = 0;
    ASSERT_EQ(LoadPhotoForPage(bitmap, path.c_str(), at50, reduction), kImgSuccess);
    ASSERT_EQ(reduction, 2u);
    PageLayout layout = LayoutPhotoPage(bitmap, at50, reduction);
    const PageLayout before = layout;
    ScaleCropToPage(bitmap, layout, reduction);
    EXPECT_EQ(bitmap.GetWidth(), 200);
    EXPECT_EQ(bitmap.GetHeight(), 300);
    EXPECT_EQ(layout.source.right, 200);
    EXPECT_EQ(layout.source.bottom, 300);
    EXPECT_EQ(layout.source.left | layout.source.top, 0);
    EXPECT_EQ(std::memcmp(&layout.page, &before.page, sizeof layout.page), 0) << "the same page";
    // Turned counter-clockwise: the right half (blue) on top, the left below.
    std::vector<uint8_t> dib;
    ASSERT_EQ(bitmap.ExportDib(dib), kImgSuccess);
    const size_t stride = 200 * 3;
    const size_t top = dib.size() - stride;  // rows go bottom-up, blue, green, red
    const size_t bottom = 40;
    EXPECT_EQ(dib[top], 200);
    EXPECT_EQ(dib[top + 2], 0);
    EXPECT_EQ(dib[bottom + 2], 200);
    EXPECT_EQ(dib[bottom], 0);

    // The same photo on a page it is not well above is left as it is.
    const PrinterGeometry at60{60, 60, 800, 800};
    ImgBitmap plain;
    ASSERT_EQ(LoadPhotoForPage(plain, path.c_str(), at60, reduction), kImgSuccess);
    layout = LayoutPhotoPage(plain, at60, reduction);
    ScaleCropToPage(plain, layout, reduction);
    EXPECT_EQ(plain.GetWidth(), 320);
    EXPECT_EQ(layout.source.bottom - layout.source.top, 480);
    std::filesystem::remove_all(folder);
}

// A wide photo scaled before its turn comes out as the one turned before
// its scale: the same layout, the same crop (a strict part of the photo
// here), each sample within one level.
TEST(PageReduction, ScalesAWidePhotoBeforeTurningItAsAfter) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("qx-page-scale-first-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    // 1203 x 641 at 50 dpi: loaded at a half (602 x 321), turned 321 x 602,
    // its crop the 321 x 481 middle, 1.6 times the 200 x 300 page.
    const std::string path = (folder / "wide.bmp").string();
    std::ofstream(path, std::ios::binary) << test::BmpBytes(1203, 641, [](int x, int y) {
        return test::BmpColour{static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 3),
                               static_cast<uint8_t>((x / 9) * 40 + (y / 13) * 5)};
    });
    const PrinterGeometry at50{50, 50, 800, 800};
    ImgBitmap turnedFirst;
    ImgBitmap scaledFirst;
    uint32_t reduction = 0;
    ASSERT_EQ(LoadPhotoForPage(turnedFirst, path.c_str(), at50, reduction), kImgSuccess);
    ASSERT_EQ(LoadPhotoForPage(scaledFirst, path.c_str(), at50, reduction), kImgSuccess);
    ASSERT_EQ(reduction, 2u);
    PageLayout expected = LayoutPhotoPage(turnedFirst, at50, reduction);
    ASSERT_GT(expected.source.top, 0) << "the crop is a strict part";
    ScaleCropToPage(turnedFirst, expected, reduction);
    const PageLayout layout = LayoutScaledPhotoPage(scaledFirst, at50, reduction);
    EXPECT_EQ(std::memcmp(&layout, &expected, sizeof layout), 0);
    std::vector<uint8_t> want;
    std::vector<uint8_t> got;
    ASSERT_EQ(turnedFirst.ExportDib(want), kImgSuccess);
    ASSERT_EQ(scaledFirst.ExportDib(got), kImgSuccess);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    EXPECT_LE(worst, 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qx::swiftpage
