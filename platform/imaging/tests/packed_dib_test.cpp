// The printer-ready bitmap: header, colour table and rows for each layout.
#include "packed_dib.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>

#include "bmp_fixtures.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"

namespace qx::img {
namespace {

using namespace qx::img::testing;

// Little-endian read at byte offset at, the order every header field is stored in.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
           (uint32_t{b[at + 3]} << 24);
}
uint32_t U16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (uint32_t{b[at + 1]} << 8);
}

// What CheckHeader works out for reading the rest: the depth, the colour table length and the
// padded row length.
struct DibFacts {
    uint32_t bits;
    uint32_t tableEntries;
    size_t stride;
    // Byte offset of the first row: the header plus four bytes per table entry, so 16 entries at 4
    // bits add 64 bytes.
    size_t Rows() const { return kDibHeaderSize + tableEntries * 4; }
};

// Checks the header against the picture and gives what the rest is read by.
DibFacts CheckHeader(const std::vector<uint8_t>& dib, const Picture& picture, uint32_t bits) {
    // Depths up to 8 carry a table of 2^bits entries and deeper ones none; rows round up to whole
    // 32-bit words, so 13 pixels take 4 bytes at 1 bit (13 bits), 8 at 4 bits (52) and 16 at 8
    // bits (104).
    DibFacts facts{bits, bits <= 8 ? 1u << bits : 0u,
                   ((size_t{picture.width} * bits + 31) / 32) * 4};
    // The fields follow the 40-byte info header in order: size, width, height, planes, bit count,
    // compression and image size.
    EXPECT_EQ(U32(dib, 0), 40u);
    EXPECT_EQ(U32(dib, 4), picture.width);
    EXPECT_EQ(U32(dib, 8), picture.height);  // positive: bottom-up
    EXPECT_EQ(U16(dib, 12), 1u);
    EXPECT_EQ(U16(dib, 14), bits);
    EXPECT_EQ(U32(dib, 16), 0u);  // BI_RGB
    EXPECT_EQ(U32(dib, 20), facts.stride * picture.height);
    // The whole block is header, table and rows, with nothing after them.
    EXPECT_EQ(dib.size(), facts.Rows() + facts.stride * picture.height);
    return facts;
}

// Colour table entry i as 0xRRGGBB.
uint32_t TableEntry(const std::vector<uint8_t>& dib, size_t i) {
    // Entries are stored blue, green, red and a reserved byte that must be zero.
    const uint8_t* e = dib.data() + kDibHeaderSize + 4 * i;
    EXPECT_EQ(e[3], 0);
    return (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
}

// The DIB pixel at (x, y), y counted from the top.
uint32_t DibPixel(const std::vector<uint8_t>& dib, const Picture& picture, const DibFacts& f,
                  uint32_t x, uint32_t y) {
    // Rows are stored bottom-up, so row y from the top is stored row height-1-y.
    const uint8_t* row = dib.data() + f.Rows() + (picture.height - 1 - y) * f.stride;
    if (f.bits == 24) {
        return (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
    }
    if (f.bits == 8) return row[x];
    const size_t bit = size_t{x} * f.bits;
    // Samples narrower than a byte sit high bits first: at 4 bits, x = 3 starts at bit 12, byte 1,
    // and the shift 8-4-4 = 0 gives its low half.
    return (row[bit / 8] >> (8 - f.bits - bit % 8)) & ((1u << f.bits) - 1);
}

class IndexedDepths : public ::testing::TestWithParam<uint8_t> {};

TEST_P(IndexedDepths, KeepTheirDepthWithTheFullColourTable) {
    const uint8_t bits = GetParam();
    Picture picture = PatternPicture(PixelLayout::Indexed, bits, 13, 3);
    for (size_t i = 0; i < 3; ++i) {
        picture.palette.push_back(PaletteEntry{static_cast<uint8_t>(10 + i), 20, 30, 255});
    }
    picture.dpiX = 300;
    picture.dpiY = 150;
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BuildPackedDib(picture, dib));
    const DibFacts f = CheckHeader(dib, picture, bits);
    // 300 dpi over 0.0254 m is 11811.02 and 150 dpi is 5905.5, so pixels per metre are rounded to
    // the nearest.
    EXPECT_EQ(U32(dib, 24), 11811u);  // pixels per metre
    EXPECT_EQ(U32(dib, 28), 5906u);
    EXPECT_EQ(U32(dib, 32), 0u);  // the whole table is there
    EXPECT_EQ(TableEntry(dib, 1), 0x0B141Eu);
    if (f.tableEntries > 3) {
        // At 1 bit the table has only two entries, so this check runs at 4 and 8 bits only.
        EXPECT_EQ(TableEntry(dib, 3), 0u);  // past the palette
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            ASSERT_EQ(DibPixel(dib, picture, f, x, y), PixelAt(picture, x, y));
        }
        // Row padding is zero (13 pixels leave the last byte unused at each depth).
        EXPECT_EQ(dib[f.Rows() + y * f.stride + f.stride - 1], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bits, IndexedDepths, ::testing::Values(1, 4, 8));

TEST(PackedDib, ColourBecomesBlueGreenRedRows) {
    Picture picture = PatternPicture(PixelLayout::Rgb, 24, 5, 3);
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BuildPackedDib(picture, dib));
    const DibFacts f = CheckHeader(dib, picture, 24);
    // Five pixels at 3 bytes take 15 bytes, padded to 16.
    EXPECT_EQ(f.stride, 16u);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const auto v = static_cast<uint32_t>(PixelAt(picture, x, y));  // red in the low byte
            // Swaps the low and high bytes so the value reads 0xRRGGBB, as DibPixel gives it.
            const uint32_t rgb = ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16);
            ASSERT_EQ(DibPixel(dib, picture, f, x, y), rgb);
        }
    }
}

// Layouts a printer bitmap does not have: what each one becomes.
struct Conversion {
    const char* name;
    PixelLayout layout;
    uint8_t bits;
    std::vector<uint8_t> pixels;  // one pixel
    // Read only for the Masked layout; left empty in the other cases.
    ChannelMasks masks;
    // The depth the header must state after the conversion.
    uint32_t dibBits;
    uint32_t expected;            // the DIB pixel: an index, or 0xRRGGBB
    std::vector<uint32_t> table;  // the first entries of the colour table
};

class Conversions : public ::testing::TestWithParam<Conversion> {};

TEST_P(Conversions, GiveTheDepthAndColour) {
    const Conversion& c = GetParam();
    Picture picture;
    picture.layout = c.layout;
    picture.bitsPerPixel = c.bits;
    picture.width = 1;
    picture.height = 1;
    picture.pixels = c.pixels;
    picture.masks = c.masks;
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BuildPackedDib(picture, dib));
    const DibFacts f = CheckHeader(dib, picture, c.dibBits);
    EXPECT_EQ(DibPixel(dib, picture, f, 0, 0), c.expected);
    // Only the listed leading entries are checked; an empty list checks none.
    for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(TableEntry(dib, i), c.table[i]) << i;
}

// Grey 2 with 0x80 holds sample 2 in its top bits and widens onto a four-step grey table; 0xF0 at
// 4 bits is 15; the 16-bit 0x8080 narrows to 128; red at alpha 128 over white gives 127 for green
// and blue; the 48-bit samples narrow to FF, 00 and 80; bytes E0 07 read as 0x07E0, the whole
// green mask; and alpha 0, grey or masked, comes out white.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Conversions,
    ::testing::Values(
        Conversion{"Grey2WidensToFour",
                   PixelLayout::Grey,
                   2,
                   {0x80},
                   {},
                   4,
                   2,
                   {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF, 0}},
        Conversion{
            "Grey4KeepsItsDepth", PixelLayout::Grey, 4, {0xF0}, {}, 4, 15, {0x000000, 0x111111}},
        Conversion{"Grey16NarrowsToEight",
                   PixelLayout::Grey,
                   16,
                   {0x80, 0x80},
                   {},
                   8,
                   128,
                   {0x000000, 0x010101}},
        Conversion{"GreyAlphaOverWhite", PixelLayout::GreyAlpha, 16, {0, 0}, {}, 8, 255, {}},
        Conversion{
            "RgbaHalfRedOverWhite", PixelLayout::Rgba, 32, {255, 0, 0, 128}, {}, 24, 0xFF7F7F, {}},
        Conversion{
            "Rgb48", PixelLayout::Rgb, 48, {0xFF, 0xFF, 0, 0, 0x80, 0x80}, {}, 24, 0xFF0080, {}},
        Conversion{"Masked565Green",
                   PixelLayout::Masked,
                   16,
                   {0xE0, 0x07},
                   ChannelMasks{0xF800, 0x07E0, 0x001F, 0},
                   24,
                   0x00FF00,
                   {}},
        Conversion{"MaskedAlphaClear",
                   PixelLayout::Masked,
                   32,
                   {0, 0, 0, 0},
                   ChannelMasks{0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                   24,
                   0xFFFFFF,
                   {}}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

TEST(PackedDib, TransparentPaletteEntryIsWhite) {
    Picture picture;
    picture.layout = PixelLayout::Indexed;
    picture.bitsPerPixel = 8;
    picture.width = picture.height = 1;
    picture.pixels = {0};
    // The only entry is black and fully clear.
    picture.palette = {PaletteEntry{0, 0, 0, 0}};
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BuildPackedDib(picture, dib));
    EXPECT_EQ(TableEntry(dib, 0), 0xFFFFFFu);
}

TEST(PackedDib, PictureWithoutPixelsGivesNone) {
    Picture picture;
    // A size without a layout or pixel bytes makes the build fail rather than give a header for
    // rows that are not there.
    picture.width = 4;
    picture.height = 4;
    std::vector<uint8_t> dib;
    EXPECT_FALSE(BuildPackedDib(picture, dib));
}

class BitmapExport : public ScratchFolderTest {};

TEST_F(BitmapExport, ExportsTheTurnedPicture) {
    BmpRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.bits = 8;
    recipe.palette = DistinctPalette(256);
    recipe.pixelData = PackedRows(Grid{3, 2, {1, 2, 3, 4, 5, 6}}, 8);
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(Put("a.bmp", MakeBmp(recipe)).c_str()), kImgSuccess);
    // Rotate(9000) turns the 3 by 2 picture into a 2 by 3 one, as the header width and height then
    // show.
    ASSERT_EQ(bitmap.Rotate(9000), kImgSuccess);
    std::vector<uint8_t> dib;
    ASSERT_EQ(bitmap.ExportDib(dib), kImgSuccess);
    EXPECT_EQ(U32(dib, 4), 2u);
    EXPECT_EQ(U32(dib, 8), 3u);
    // The colour table copies the loaded palette entry for entry.
    EXPECT_EQ(TableEntry(dib, 5), recipe.palette[5]);
    // Bottom row first: 6 3, then 5 2, then 4 1.
    const uint8_t* rows = dib.data() + 40 + 1024;
    EXPECT_EQ((std::vector<uint8_t>(rows, rows + 12)),
              (std::vector<uint8_t>{6, 3, 0, 0, 5, 2, 0, 0, 4, 1, 0, 0}));

#ifdef _WIN32
    // The same bytes in a movable global block that the caller frees.
    HGLOBAL block = static_cast<HGLOBAL>(bitmap.ExportDibGlobal());
    ASSERT_NE(block, nullptr);
    // GlobalSize can be larger than the size asked for, so only a lower bound holds.
    EXPECT_GE(GlobalSize(block), dib.size());
    // The block comes back unlocked, so the caller locks it to read it.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    const void* address = GlobalLock(block);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(std::memcmp(address, dib.data(), dib.size()), 0);
    GlobalUnlock(block);
    // GlobalFree returns null when it has freed the block.
    EXPECT_EQ(GlobalFree(block), nullptr);

    ImgBitmap empty;
    // A bitmap with nothing loaded gives no block.
    EXPECT_EQ(empty.ExportDibGlobal(), nullptr);
#endif
}

}  // namespace
}  // namespace qx::img
