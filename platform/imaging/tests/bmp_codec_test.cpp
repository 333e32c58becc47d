// Bitmaps through the toolkit's interface: load, turn, save, load again.
#include <gtest/gtest.h>

#include <functional>

#include "bmp_fixtures.h"
#include "codec.h"
#include "format_codes.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using namespace qx::img::testing;

// Reads a little-endian 32-bit field at a byte offset into the file.
uint32_t Field32(const std::vector<uint8_t>& file, size_t at) {
    return file[at] | (uint32_t{file[at + 1]} << 8) | (uint32_t{file[at + 2]} << 16) |
           (uint32_t{file[at + 3]} << 24);
}

// The picture's pixel in the file's terms (24-bit colour as 0xRRGGBB).
uint32_t FileValue(const Picture& picture, uint32_t x, uint32_t y) {
    // For Rgb, PixelAt has red in the low byte; swapping bytes 0 and 2 gives 0xRRGGBB, so 0x332211
    // becomes 0x112233. Indices and masked words are returned as they are.
    const auto v = static_cast<uint32_t>(PixelAt(picture, x, y));
    if (picture.layout != PixelLayout::Rgb) return v;
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// headerSize is the info header length written into the input (12 core, 40, 108, 124). compression
// uses the BMP codes 0 none, 1 RLE8, 2 RLE4 and 3 bit fields. The saved fields are what the
// written file must carry.
struct RoundTrip {
    const char* name;
    uint32_t headerSize;
    uint16_t bits;
    uint32_t compression;
    uint32_t modulus;    // pixel values 0 .. modulus-1
    size_t paletteSize;  // entries written (coloursUsed when below 2^bits)
    std::array<uint32_t, 4> masks;
    bool topDown;
    uint32_t savedCompression;
    uint32_t savedHeaderSize;
};

class BmpRoundTrip : public ScratchFolderTest, public ::testing::WithParamInterface<RoundTrip> {};

// Builds an 11 x 6 file, checks GetInfo against it, loads it, turns it a quarter clockwise and
// saves it. The saved header is then inspected, and the file is loaded again as 6 x 11 and
// compared pixel by pixel with the grid turned clockwise.
TEST_P(BmpRoundTrip, TurnedAndSavedKeepsDepthPaletteAndEveryPixel) {
    const RoundTrip c = GetParam();
    const Grid grid = PatternGrid(11, 6, c.modulus);
    BmpRecipe recipe;
    recipe.headerSize = c.headerSize;
    recipe.width = 11;
    // A negative height marks rows stored top row first, as the BMP format defines.
    recipe.height = c.topDown ? -6 : 6;
    recipe.bits = c.bits;
    recipe.compression = c.compression;
    recipe.palette = DistinctPalette(c.paletteSize);
    // coloursUsed is set only for a palette shorter than the depth allows: Indexed4ShortPalette
    // has 10 of 16 entries and sets 10, while Indexed8 has 256 of 256 and leaves the field unset.
    if (c.bits <= 8 && c.paletteSize < (size_t{1} << c.bits)) {
        recipe.coloursUsed = static_cast<uint32_t>(c.paletteSize);
    }
    recipe.masks = c.masks;
    // The 40-byte header has no room for masks, so with bit fields they follow it; the longer
    // headers hold them inside.
    recipe.masksAfterHeader = c.compression == 3 && c.headerSize == 40;
    recipe.pixelsPerMetre = 11811;  // 300 dpi
    // RleRows with true writes 4-bit runs; every uncompressed case is packed, honouring top-down
    // order.
    recipe.pixelData = c.compression == 1   ? RleRows(grid, false)
                       : c.compression == 2 ? RleRows(grid, true)
                                            : PackedRows(grid, c.bits, c.topDown);
    const std::string path = Put("in.bmp", MakeBmp(recipe));

    ImgFile file;
    file.SetFileName(path.c_str());
    ImgFileInfo info{};
    ASSERT_EQ(file.GetInfo(&info, 1), kImgSuccess);
    EXPECT_EQ(info.formatCode, kFormatBmp);
    EXPECT_EQ(info.width, 11);
    EXPECT_EQ(info.height, 6);
    EXPECT_EQ(info.bitsPerPixel, c.bits);

    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(9000, 1, 0), kImgSuccess);
    const std::string out = PathOf("out.bmp");
    ASSERT_EQ(bitmap.Save(out.c_str(), kFormatBmp, 0, 0, 0, 0), kImgSuccess);
    EXPECT_EQ(test::ReaderComplaintsAbout(out), "");

    const std::vector<uint8_t> saved = Get("out.bmp");
    ASSERT_GE(saved.size(), 54u);
    // Offsets 14, 28 and 30 are the info header's size, bit count and compression, right after the
    // 14-byte file header. Rle8 and Rle4 are expected to be saved uncompressed, and V4Rgb24 and
    // Core8 with a 40-byte header.
    EXPECT_EQ(Field32(saved, 14), c.savedHeaderSize);
    EXPECT_EQ(saved[28] | (saved[29] << 8), c.bits);
    EXPECT_EQ(Field32(saved, 30), c.savedCompression);

    ImgBitmap again;
    ASSERT_EQ(again.Load(out.c_str(), 0, 4), kImgSuccess);
    Picture picture;
    ASSERT_EQ(again.CopyPicture(picture), kImgSuccess);
    ASSERT_EQ(picture.width, 6u);
    ASSERT_EQ(picture.height, 11u);
    EXPECT_EQ(picture.bitsPerPixel, c.bits);
    // Every other header carries 11811 pixels per metre, which reads back as 300 dpi.
    EXPECT_NEAR(picture.dpiX, c.headerSize == 12 ? 0 : 300, 0.01);  // the core header has none
    ASSERT_EQ(picture.palette.size(), recipe.palette.size());
    for (size_t i = 0; i < recipe.palette.size(); ++i) {
        const PaletteEntry& e = picture.palette[i];
        EXPECT_EQ((uint32_t{e.red} << 16) | (e.green << 8) | e.blue, recipe.palette[i]);
    }
    if (c.compression == 3) {
        EXPECT_EQ(picture.masks.red, c.masks[0]);
        // Only a header of 56 bytes or more carries an alpha mask, so V5Alpha32 expects its
        // 0xFF000000 and BitFields565 expects 0.
        EXPECT_EQ(picture.masks.alpha, c.headerSize >= 56 ? c.masks[3] : 0u);
    }
    const Grid expected = TurnedClockwise(grid);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            ASSERT_EQ(FileValue(picture, x, y), expected.At(x, y)) << "at " << x << "," << y;
        }
    }
}

// Masks as red, green, blue, alpha: 565 uses 5, 6 and 5 bits of a 16-bit pixel with no alpha.
constexpr std::array<uint32_t, 4> kNoMasks{};
constexpr std::array<uint32_t, 4> k565{0xF800, 0x07E0, 0x001F, 0};
constexpr std::array<uint32_t, 4> kArgb{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// modulus bounds the pattern's values: 0x8000 keeps Rgb555 to 15 bits, and 0xFFFFFFFF lets the
// 32-bit cases use every bit.
INSTANTIATE_TEST_SUITE_P(
    DepthsAndCompressions, BmpRoundTrip,
    ::testing::Values(RoundTrip{"Indexed1", 40, 1, 0, 2, 2, kNoMasks, false, 0, 40},
                      RoundTrip{"Indexed4ShortPalette", 40, 4, 0, 10, 10, kNoMasks, false, 0, 40},
                      RoundTrip{"Indexed8", 40, 8, 0, 256, 256, kNoMasks, false, 0, 40},
                      RoundTrip{"Rle8", 40, 8, 1, 5, 256, kNoMasks, false, 0, 40},
                      RoundTrip{"Rle4", 40, 4, 2, 3, 16, kNoMasks, false, 0, 40},
                      RoundTrip{"Rgb555", 40, 16, 0, 0x8000, 0, kNoMasks, false, 0, 40},
                      RoundTrip{"BitFields565", 40, 16, 3, 0x10000, 0, k565, false, 3, 40},
                      RoundTrip{"Rgb24", 40, 24, 0, 0x1000000, 0, kNoMasks, false, 0, 40},
                      RoundTrip{"TopDown24", 40, 24, 0, 0x1000000, 0, kNoMasks, true, 0, 40},
                      RoundTrip{"Rgb32", 40, 32, 0, 0xFFFFFFFF, 0, kNoMasks, false, 0, 40},
                      RoundTrip{"V5Alpha32", 124, 32, 3, 0xFFFFFFFF, 0, kArgb, false, 3, 124},
                      RoundTrip{"V4Rgb24", 108, 24, 0, 0x1000000, 0, kNoMasks, false, 0, 40},
                      RoundTrip{"Core8", 12, 8, 0, 256, 256, kNoMasks, false, 0, 40}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// Streams with what the run-length test above does not write: literal runs,
// moves, and a run longer than its row.
struct RleStream {
    // The stream is written as the file's pixel data, exactly as given, with no row padding added.
    const char* name;
    uint32_t compression;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> stream;
    std::vector<uint32_t> expected;  // top row first
};

class BmpRleStreams : public ScratchFolderTest, public ::testing::WithParamInterface<RleStream> {};

// Every file gets the same 16-entry palette, so the decoded values are indices that can be
// compared with expected directly.
TEST_P(BmpRleStreams, DecodeToTheirIndices) {
    const RleStream& c = GetParam();
    BmpRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.bits = c.compression == 1 ? 8 : 4;
    recipe.compression = c.compression;
    recipe.palette = DistinctPalette(16);
    recipe.coloursUsed = 16;
    recipe.pixelData = c.stream;
    const std::string path = Put("rle.bmp", MakeBmp(recipe));
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str()), kImgSuccess);
    Picture picture;
    ASSERT_EQ(bitmap.CopyPicture(picture), kImgSuccess);
    std::vector<uint32_t> indices;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) indices.push_back(FileValue(picture, x, y));
    }
    EXPECT_EQ(indices, c.expected);
}

// The names state what each stream exercises; expected lists the decoded indices from the top row
// down.
INSTANTIATE_TEST_SUITE_P(
    Streams, BmpRleStreams,
    ::testing::Values(
        // Bottom row: literal 1 2 3 (padded), a run of three 4s; then a move
        // right 2 and up 1, a run of two 9s, end. Skipped pixels are 0.
        RleStream{"Rle8LiteralAndMove",
                  1,
                  6,
                  3,
                  {0, 3, 1, 2, 3, 0, 3, 4, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1},
                  {0, 0, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4}},
        RleStream{"Rle4Literal", 2, 5, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {1, 2, 3, 4, 5}},
        RleStream{"Rle4RunAlternates", 2, 5, 1, {5, 0x7A, 0, 1}, {7, 10, 7, 10, 7}},
        // Some writers encode the row padding as pixels: it is dropped.
        RleStream{"Rle8RunPastRowEnd", 1, 3, 2, {4, 7, 0, 0, 4, 5, 0, 0, 0, 1}, {5, 5, 5, 7, 7, 7}},
        // Without its end mark the stream is whole when every row was ended.
        RleStream{"Rle8NoEndMarkAfterLastRow", 1, 2, 1, {2, 6, 0, 0}, {6, 6}}),
    [](const ::testing::TestParamInfo<RleStream>& info) { return std::string(info.param.name); });

// A good file and what is done to it.
struct Damage {
    // rle selects the RLE8 form of the good file; apply edits its bytes in place, or replaces them
    // whole.
    const char* name;
    bool rle;
    std::function<void(std::vector<uint8_t>&)> apply;
};

// The little-endian counterpart of Field32, writing v into four bytes at the offset.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 4 x 3, 8-bit file with a full 256-entry palette. Its RLE form uses values below 3, and a
// non-empty stream replaces the pixel data.
std::vector<uint8_t> GoodBmp(bool rle, std::vector<uint8_t> stream = {}) {
    const Grid grid = PatternGrid(4, 3, rle ? 3 : 256);
    BmpRecipe recipe;
    recipe.width = 4;
    recipe.height = 3;
    recipe.bits = 8;
    recipe.compression = rle ? 1 : 0;
    recipe.palette = DistinctPalette(256);
    recipe.pixelData = !stream.empty() ? stream : rle ? RleRows(grid, false) : PackedRows(grid, 8);
    return MakeBmp(recipe);
}

// A 2 x 2, 16-bit bit-field file with the given masks; with the 40-byte header the masks are
// written after it.
std::vector<uint8_t> BitFieldsBmp(std::array<uint32_t, 4> masks, uint32_t headerSize = 40) {
    BmpRecipe recipe;
    recipe.headerSize = headerSize;
    recipe.width = 2;
    recipe.height = 2;
    recipe.bits = 16;
    recipe.compression = 3;
    recipe.masks = masks;
    recipe.masksAfterHeader = headerSize == 40;
    recipe.pixelData = PackedRows(PatternGrid(2, 2, 0x10000), 16);
    return MakeBmp(recipe);
}

class BmpDamaged : public ScratchFolderTest, public ::testing::WithParamInterface<Damage> {};

// After the load fails, width is 0 and Rotate reports no image, so nothing from the damaged file
// is kept.
TEST_P(BmpDamaged, FailsToLoad) {
    const Damage& c = GetParam();
    std::vector<uint8_t> bytes = GoodBmp(c.rle);
    {
        // The undamaged file loads: the failure below is the damage's.
        ImgBitmap good;
        ASSERT_EQ(good.Load(Put("good.bmp", bytes).c_str()), kImgSuccess);
    }
    c.apply(bytes);
    const std::string path = Put("damaged.bmp", bytes);
    ImgBitmap bitmap;
    EXPECT_EQ(bitmap.Load(path.c_str()), kImgErrCorrupt);
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.Rotate(9000), kImgErrNoImage);
}

// 14-byte file header, 40-byte info header and 256 four-byte palette entries, for 1078 bytes:
// where GoodBmp's pixel data begins. The RLE cases cut the file there and append their own stream.
const size_t kPixelOffset = 14 + 40 + 256 * 4;

INSTANTIATE_TEST_SUITE_P(
    Files, BmpDamaged,
    ::testing::Values(
        Damage{"PixelsCutShort", false, [](auto& f) { f.pop_back(); }},
        Damage{"HeaderCutShort", false, [](auto& f) { f.resize(30); }},
        Damage{"SignatureOnly", false, [](auto& f) { f.resize(2); }},
        Damage{"UnknownHeaderSize", false, [](auto& f) { Put32(f, 14, 41); }},
        Damage{"TwoPlanes", false, [](auto& f) { f[26] = 2; }},
        Damage{"SevenBits", false, [](auto& f) { f[28] = 7; }},
        Damage{"ZeroWidth", false, [](auto& f) { Put32(f, 18, 0); }},
        Damage{"NegativeWidth", false, [](auto& f) { Put32(f, 18, 0xFFFFFFFC); }},
        Damage{"ZeroHeight", false, [](auto& f) { Put32(f, 22, 0); }},
        Damage{"LowestHeight", false, [](auto& f) { Put32(f, 22, 0x80000000); }},
        // An end mark alone would make a whole (blank) picture of any size.
        Damage{"MorePixelsThanAllowed", true,
               [](auto& f) {
                   // 16385 x 16384 is 268,451,840 pixels, just over 2^28, described by a 2-byte
                   // stream.
                   Put32(f, 18, 16385);
                   Put32(f, 22, 16384);
                   f.resize(kPixelOffset);
                   f.insert(f.end(), {0, 1});
               }},
        // Within the pixel limit, but far more rows than a file this small
        // could honestly describe.
        Damage{"RleTinyFileOfMillionsOfRows", true,
               [](auto& f) {
                   // 7 x 9,000,000 is 63,000,000 pixels, from a file of only 1080 bytes.
                   Put32(f, 18, 7);
                   Put32(f, 22, 9000000);
                   f.resize(kPixelOffset);
                   f.insert(f.end(), {0, 1});
               }},
        Damage{"PixelOffsetPastEnd", false,
               [](auto& f) { Put32(f, 10, static_cast<uint32_t>(f.size() + 1)); }},
        Damage{"PixelOffsetInsidePalette", false, [](auto& f) { Put32(f, 10, 100); }},
        Damage{"MoreColoursThanTheDepthHas", false, [](auto& f) { Put32(f, 46, 257); }},
        Damage{"JpegCompression", false, [](auto& f) { Put32(f, 30, 4); }},
        Damage{"BitFieldsAtEightBits", false, [](auto& f) { Put32(f, 30, 3); }},
        Damage{"Rle8AtFourBits", true, [](auto& f) { f[28] = 4; }},
        Damage{"RleTopDown", true, [](auto& f) { Put32(f, 22, static_cast<uint32_t>(-3)); }},
        Damage{"RleRunAboveTheTopRow", true,
               [](auto& f) {
                   // The loop writes four rows' worth of runs into GoodBmp's three rows.
                   f.resize(kPixelOffset);
                   for (int row = 0; row < 4; ++row) f.insert(f.end(), {4, 1, 0, 0});
                   f.insert(f.end(), {0, 1});
               }},
        Damage{"RleMovePastTheRightEdge", true,
               [](auto& f) {
                   f.resize(kPixelOffset);
                   f.insert(f.end(), {2, 1, 0, 2, 3, 0, 0, 1});
               }},
        Damage{"RleMovePastTheTop", true,
               [](auto& f) {
                   f.resize(kPixelOffset);
                   f.insert(f.end(), {0, 2, 0, 4, 0, 1});
               }},
        Damage{"RleLiteralPastTheEnd", true,
               [](auto& f) {
                   f.resize(kPixelOffset);
                   f.insert(f.end(), {0, 200, 1, 2, 3});
               }},
        Damage{"RleStopsBeforeTheLastRow", true,
               [](auto& f) {
                   f.resize(kPixelOffset);
                   f.insert(f.end(), {4, 1, 0, 0, 4, 2});
               }},
        Damage{"RleMoveCutShort", true,
               [](auto& f) {
                   f.resize(kPixelOffset);
                   f.insert(f.end(), {0, 2, 1});
               }},
        Damage{"BitFieldsOverlap", false,
               [](auto& f) { f = BitFieldsBmp({0xF800, 0xFC00, 0x001F, 0}); }},
        Damage{"BitFieldsWithoutColour", false, [](auto& f) { f = BitFieldsBmp({0, 0, 0, 0}); }},
        Damage{"BitFieldsWithGaps", false,
               [](auto& f) { f = BitFieldsBmp({0xF0F0, 0x0F00, 0x000F, 0}); }},
        Damage{"BitFieldsOutsideThePixel", false,
               [](auto& f) { f = BitFieldsBmp({0x1F0000, 0x07E0, 0x001F, 0}); }},
        Damage{"ProfileOutsideTheFile", false,
               [](auto& f) {
                   // The profile offset 0x7FFFFFF0 lies far past the end of a file of a few
                   // hundred bytes.
                   f = BitFieldsBmp({0xF800, 0x07E0, 0x001F, 0}, 124);
                   Put32(f, 14 + 56, 0x4D424544);  // embedded
                   Put32(f, 14 + 112, 0x7FFFFFF0);
                   Put32(f, 14 + 116, 64);
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(ScratchFolderTest, InformationFromADamagedHeaderIsZeroedAndFails) {
    std::vector<uint8_t> bytes = GoodBmp(false);
    bytes[28] = 7;  // seven bits per pixel
    ImgFile file;
    file.SetFileName(Put("bad.bmp", bytes).c_str());
    // The record is filled in beforehand so that the zeroing below can be seen.
    ImgFileInfo info{6, 1, 1, 1};
    EXPECT_EQ(file.GetInfo(&info, 1), kImgErrCorrupt);
    EXPECT_EQ(info.formatCode, 0);
    EXPECT_EQ(info.width, 0);
}

TEST_F(ScratchFolderTest, EmbeddedColourProfileSurvivesATurn) {
    std::vector<uint8_t> bytes = BitFieldsBmp({0xF800, 0x07E0, 0x001F, 0}, 124);
    const std::vector<uint8_t> profile = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 1, 2, 3};
    // These are V5 header fields: offset 56 takes the embedded type, and offsets 112 and 116 the
    // profile's position and size.
    Put32(bytes, 14 + 56, 0x4D424544);
    // The position counts from the start of the info header, not the file, so size − 14 points
    // just past the current end, where the profile is appended.
    Put32(bytes, 14 + 112, static_cast<uint32_t>(bytes.size() - 14));
    Put32(bytes, 14 + 116, static_cast<uint32_t>(profile.size()));
    bytes.insert(bytes.end(), profile.begin(), profile.end());

    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(Put("icc.bmp", bytes).c_str()), kImgSuccess);
    // 27000 is a counter-clockwise quarter turn; the profile and the 565 masks must survive both
    // it and the save.
    ASSERT_EQ(bitmap.Rotate(27000), kImgSuccess);
    ASSERT_EQ(bitmap.Save(PathOf("out.bmp").c_str(), kFormatBmp), kImgSuccess);
    EXPECT_EQ(test::ReaderComplaintsAbout(PathOf("out.bmp")), "");
    ImgBitmap again;
    ASSERT_EQ(again.Load(PathOf("out.bmp").c_str()), kImgSuccess);
    Picture picture;
    ASSERT_EQ(again.CopyPicture(picture), kImgSuccess);
    EXPECT_EQ(picture.iccProfile, profile);
    EXPECT_EQ(picture.masks, (ChannelMasks{0xF800, 0x07E0, 0x001F, 0}));
}

// Pictures decoded from other formats, saved as bitmaps.
TEST(BmpEncode, OtherLayoutsAtTheirOwnDepthOrNotAtAll) {
    const Codec& codec = BmpCodec();
    std::vector<uint8_t> file;

    // Grey is saved as indexed, with an evenly spread grey palette: at 4 bits the 16 steps are 255
    // / 15 = 17 apart, so index 1 is 17 and index 15 is 255. The indices equal the grey values, so
    // the pixel bytes come back unchanged.
    Picture grey = PatternPicture(PixelLayout::Grey, 4, 3, 2);
    ASSERT_TRUE(codec.Encode(grey, SaveRequest{}, file));
    EXPECT_EQ(test::ReaderComplaints(file), "");
    Picture back;
    ASSERT_TRUE(codec.Decode(file, back, true));
    EXPECT_EQ(back.layout, PixelLayout::Indexed);
    EXPECT_EQ(back.bitsPerPixel, 4);
    EXPECT_EQ(back.pixels, grey.pixels);
    ASSERT_EQ(back.palette.size(), 16u);
    EXPECT_EQ(back.palette[15], (PaletteEntry{255, 255, 255, 255}));
    EXPECT_EQ(back.palette[1], (PaletteEntry{17, 17, 17, 255}));

    // One RGBA pixel is saved as 32-bit bit fields. It comes back as Masked, with alpha in the top
    // byte, giving 0x44112233.
    Picture rgba;
    rgba.layout = PixelLayout::Rgba;
    rgba.bitsPerPixel = 32;
    rgba.width = 1;
    rgba.height = 1;
    rgba.pixels = {0x11, 0x22, 0x33, 0x44};
    ASSERT_TRUE(codec.Encode(rgba, SaveRequest{}, file));
    EXPECT_EQ(test::ReaderComplaints(file), "");
    ASSERT_TRUE(codec.Decode(file, back, true));
    EXPECT_EQ(back.layout, PixelLayout::Masked);
    EXPECT_EQ(back.masks, (ChannelMasks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}));
    EXPECT_EQ(PixelAt(back, 0, 0), 0x44112233u);

    // An indexed picture without a palette, 16-bit grey with alpha and 48-bit RGB are all refused.
    Picture noPalette = PatternPicture(PixelLayout::Indexed, 8, 2, 2);
    EXPECT_FALSE(codec.Encode(noPalette, SaveRequest{}, file));
    EXPECT_FALSE(
        codec.Encode(PatternPicture(PixelLayout::GreyAlpha, 16, 2, 2), SaveRequest{}, file));
    EXPECT_FALSE(codec.Encode(PatternPicture(PixelLayout::Rgb, 48, 2, 2), SaveRequest{}, file));
}

}  // namespace
}  // namespace qx::img
