// The page layout, row by row against the worked values: photos as loaded,
// printers by resolution and printable area.
#include <gtest/gtest.h>

#include "page_layout.h"

// ImgRect lives in the global namespace, so its comparison for the checks does too.
bool operator==(const ImgRect& a, const ImgRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const ImgRect& r) {
    return out << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom;
}

namespace qx::swiftpage {
namespace {

struct Row {
    int32_t width, height;
    PrinterGeometry printer;
    bool turned;
    ImgRect source, page;
};

TEST(PageLayout, MatchesEveryWorkedRow) {
    const PrinterGeometry at600{600, 600, 4800, 6300};
    const Row rows[] = {
        {1600, 1200, at600, true, {66, 0, 1132, 1600}, {0, 0, 2400, 3600}},
        {1000, 2000, at600, false, {0, 250, 1000, 1750}, {0, 0, 2400, 3600}},
        {1000, 1000, at600, false, {166, 0, 832, 1000}, {0, 0, 2400, 3600}},
        {2000, 3000, {300, 300, 2400, 3150}, false, {0, 0, 2000, 3000}, {0, 0, 1200, 1800}},
        {2048, 1536, {600, 600, 2350, 3550}, true, {85, 0, 1450, 2048}, {0, 0, 2350, 3550}},
        {1200, 1600, {360, 720, 2880, 7560}, false, {66, 0, 1132, 1600}, {0, 0, 1440, 4320}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        EXPECT_EQ(NeedsTurn(row.width, row.height), row.turned);
        const PageLayout layout = LayoutAsLoaded(row.width, row.height, row.printer);
        EXPECT_EQ(layout.source, row.source);
        EXPECT_EQ(layout.page, row.page);
    }
}

TEST(PageLayout, SplitsAtExactlyTwoToThreeAndFillsASmallPrintableArea) {
    // 1.5 exactly keeps the full height; a hair narrower keeps the full width.
    const PrinterGeometry at300{300, 300, 2480, 3507};
    EXPECT_EQ(LayoutUpright(2000, 3000, at300).source, (ImgRect{0, 0, 2000, 3000}));
    EXPECT_EQ(LayoutUpright(2000, 3002, at300).source, (ImgRect{0, 1, 2000, 3001}));
    EXPECT_EQ(LayoutUpright(2000, 3000, at300).page, (ImgRect{0, 0, 1200, 1800}));

    // Under 4 inches wide, or under 6 inches high: the whole printable area.
    EXPECT_EQ(LayoutUpright(2000, 3000, {300, 300, 1050, 3000}).page, (ImgRect{0, 0, 1050, 3000}));
    EXPECT_EQ(LayoutUpright(2000, 3000, {300, 300, 2400, 1799}).page, (ImgRect{0, 0, 2400, 1799}));
    EXPECT_EQ(LayoutUpright(2000, 3000, {300, 300, 1200, 1800}).page, (ImgRect{0, 0, 1200, 1800}));
}

TEST(PageLayout, LaysTheBoxOnThePhotoForTheToolkit) {
    const PrinterGeometry at600{600, 600, 4800, 6300};
    EXPECT_EQ(LayoutUpright(1200, 1600, at600).photoBox, (ImgRect{-600, 0, 1800, 3600}));
    EXPECT_EQ(LayoutUpright(1000, 2000, at600).photoBox, (ImgRect{0, -800, 2400, 2800}));
    // An absurd resolution stops at int32's end instead of overflowing.
    const PageLayout huge = LayoutUpright(10, 20, {2000000000, 2000000000, 100, 100});
    EXPECT_EQ(huge.page, (ImgRect{0, 0, 100, 100}));
    EXPECT_EQ(huge.photoBox.right, INT32_MAX);
}

}  // namespace
}  // namespace qx::swiftpage
