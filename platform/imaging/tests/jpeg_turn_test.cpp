// Quarter turns and saves: lossless from the coefficients where every block
// stays whole, from the pixels with the source's own tables otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "codec.h"
#include "format_codes.h"
#include "jpeg_fixtures.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using test::JpegLayout;
using test::JpegOptions;
using test::Subsampling;

using File = std::vector<uint8_t>;

// Turns a picture's pixels clockwise (8 or 24 bits), as the toolkit's core does.
Picture TurnPixels(const Picture& p, int turns) {
    Picture t = p;
    for (int i = 0; i < (turns & 3); ++i) {
        const Picture s = t;
        t.width = s.height;
        t.height = s.width;
        const size_t bytes = s.bitsPerPixel / 8u;
        for (uint32_t y = 0; y < t.height; ++y) {
            for (uint32_t x = 0; x < t.width; ++x) {
                const uint8_t* from = &s.pixels[(size_t{s.height - 1 - x} * s.width + y) * bytes];
                std::copy(from, from + bytes, &t.pixels[(size_t{y} * t.width + x) * bytes]);
            }
        }
    }
    return t;
}

// Loads file as the core does (lazily unless withPixels), turns it and saves
// it under code.
File LoadTurnSave(const File& file, int turns, int code, bool withPixels = false,
                  bool edit = false) {
    Picture picture;
    EXPECT_TRUE(JpegCodec().Decode(file, picture, withPixels || edit));
    if (edit) {
        for (size_t i = 0; i < picture.pixels.size() / 4; ++i) picture.pixels[i] = 0;
    }
    if (picture.HasPixels() && !picture.pixels.empty()) {
        picture = TurnPixels(picture, turns);
    } else if (turns & 1) {
        std::swap(picture.width, picture.height);
    }
    const SourceFile source{code, std::make_shared<const File>(file)};
    SaveRequest request;
    request.formatCode = code;
    request.quality = 2;
    request.source = &source;
    request.quarterTurnsSinceLoad = turns & 3;
    request.pixelsEdited = edit;
    File out;
    EXPECT_TRUE(JpegCodec().Encode(picture, request, out));
    EXPECT_EQ(test::ReaderComplaints(out), "");
    return out;
}

std::vector<uint16_t> Transposed(const std::vector<uint16_t>& table) {
    std::vector<uint16_t> t(64);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) t[r * 8 + c] = table[c * 8 + r];
    }
    return t;
}

struct PixelDifference {
    int worst = 0;
    double mean = 0;
};

PixelDifference Compare(const Picture& a, const Picture& b) {
    PixelDifference d;
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return {255, 255};
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int diff = std::abs(a.pixels[i] - b.pixels[i]);
        d.worst = std::max(d.worst, diff);
        sum += diff;
    }
    d.mean = sum / static_cast<double>(a.pixels.size());
    return d;
}

struct RoundTrip {
    int code;
    Subsampling sampling;
    uint32_t width, height;
    bool lossless;
};

TEST(JpegTurn, RoundTripPerFormatCode) {
    // Tolerances: a lossless turn changes no coefficient, so the pixels differ
    // from the turned original only by the decoder's rounding, which is not
    // symmetric under a turn (at most 3 levels); a re-encode may move a sample
    // by more, but the mean difference stays under 2.5 levels.
    const RoundTrip cases[] = {
        {kFormatJpeg420, Subsampling::S420, 160, 96, true},
        {kFormatJpeg422, Subsampling::S422, 160, 96, true},
        {kFormatJpeg422, Subsampling::S440, 160, 96, true},
        {kFormatJpeg444, Subsampling::S444, 160, 96, true},
        {kFormatJpeg444, Subsampling::Grey, 160, 96, true},
        {kFormatExifJpeg422, Subsampling::S422, 160, 96, true},
        {kFormatExifJpeg, Subsampling::S420, 160, 96, true},
        {kFormatJpeg420, Subsampling::S420, 1001, 667, false},
        {kFormatExifJpeg422, Subsampling::S422, 1001, 667, false},
        {kFormatJpeg444, Subsampling::S444, 101, 67, false},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "code " << c.code << ", " << c.width << " x " << c.height);
        JpegOptions options;
        options.sampling = c.sampling;
        options.exif = IsExifJpegCode(c.code);
        const File file = test::MakePhotoJpeg(c.width, c.height, options);
        const File saved = LoadTurnSave(file, 1, c.code);

        FileFacts facts;
        ASSERT_TRUE(JpegCodec().ReadFacts(saved, facts));
        EXPECT_EQ(facts.formatCode, c.code);
        EXPECT_EQ(facts.width, c.height);
        EXPECT_EQ(facts.height, c.width);

        Picture original, turned;
        ASSERT_TRUE(JpegCodec().Decode(file, original, true));
        ASSERT_TRUE(JpegCodec().Decode(saved, turned, true));
        const PixelDifference d = Compare(TurnPixels(original, 1), turned);
        if (c.lossless) {
            EXPECT_LE(d.worst, 3);
        } else {
            EXPECT_LT(d.mean, 2.5);
            EXPECT_LE(d.worst, 48);
        }

        // Lossless or not, the source's quantisation steps go with the turn.
        JpegLayout before, after;
        ASSERT_TRUE(test::ReadJpegLayout(file, before));
        ASSERT_TRUE(test::ReadJpegLayout(saved, after));
        ASSERT_EQ(after.components, before.components);
        for (int k = 0; k < before.components; ++k) {
            EXPECT_EQ(after.quantTables[k], Transposed(before.quantTables[k]));
            EXPECT_EQ(after.h[k], before.v[k]);
            EXPECT_EQ(after.v[k], before.h[k]);
        }
    }
}

TEST(JpegTurn, FourQuarterTurnsGiveBackTheCoefficientsBitForBit) {
    for (Subsampling s : {Subsampling::S420, Subsampling::S422, Subsampling::Grey}) {
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "sampling " << static_cast<int>(s) << " progressive " << progressive);
            JpegOptions options;
            options.sampling = s;
            options.progressive = progressive;
            options.quality = 80;
            const File file = test::MakePhotoJpeg(96, 64, options);
            const int code = s == Subsampling::S420   ? kFormatJpeg420
                             : s == Subsampling::S422 ? kFormatJpeg422
                                                      : kFormatJpeg444;
            File current = file;
            JpegLayout first;
            for (int turn = 1; turn <= 4; ++turn) {
                current = LoadTurnSave(current, 1, code);
                if (turn == 1) {
                    ASSERT_TRUE(test::ReadJpegLayout(current, first));
                }
            }
            JpegLayout before, after;
            ASSERT_TRUE(test::ReadJpegLayout(file, before));
            ASSERT_TRUE(test::ReadJpegLayout(current, after));
            EXPECT_EQ(after.width, before.width);
            EXPECT_EQ(after.height, before.height);
            EXPECT_EQ(after.quantTables, before.quantTables);
            EXPECT_EQ(after.coefficients, before.coefficients);
            EXPECT_NE(first.coefficients, before.coefficients);  // one turn did move them
        }
    }
}

TEST(JpegTurn, HalfAndThreeQuarterTurnsAtOnce) {
    const File file = test::MakePhotoJpeg(96, 64, {});
    const File half = LoadTurnSave(file, 2, kFormatJpeg420);
    const File back = LoadTurnSave(half, 2, kFormatJpeg420);
    const File threeQuarters = LoadTurnSave(file, 3, kFormatJpeg420);
    const File full = LoadTurnSave(threeQuarters, 1, kFormatJpeg420);
    JpegLayout before, afterHalves, afterFull;
    ASSERT_TRUE(test::ReadJpegLayout(file, before));
    ASSERT_TRUE(test::ReadJpegLayout(back, afterHalves));
    ASSERT_TRUE(test::ReadJpegLayout(full, afterFull));
    EXPECT_EQ(afterHalves.coefficients, before.coefficients);
    EXPECT_EQ(afterFull.coefficients, before.coefficients);

    Picture original, turned;
    ASSERT_TRUE(JpegCodec().Decode(file, original, true));
    ASSERT_TRUE(JpegCodec().Decode(threeQuarters, turned, true));
    EXPECT_LE(Compare(TurnPixels(original, 3), turned).worst, 3);

    // Where the blocks do not stay whole, the pixels are turned and encoded.
    const File odd = test::MakePhotoJpeg(101, 67, {});
    Picture oddOriginal;
    ASSERT_TRUE(JpegCodec().Decode(odd, oddOriginal, true));
    for (int turns : {2, 3}) {
        Picture back;
        ASSERT_TRUE(JpegCodec().Decode(LoadTurnSave(odd, turns, kFormatJpeg420), back, true));
        EXPECT_LT(Compare(TurnPixels(oddOriginal, turns), back).mean, 2.5) << turns;
    }
}

// An 8 x 8 grey JPEG, steps of 1, whose one block has an AC coefficient of
// 2000: 11 bits, which its own Huffman table codes and the standard ones
// cannot. libjpeg reads such a file as it reads any other.
File WithElevenBitCoefficient() {
    const File head = {
        0xFF, 0xD8,                    // SOI
        0xFF, 0xDB, 0x00, 0x43, 0x00,  // DQT 0, 8-bit steps:
    };
    File file = head;
    file.insert(file.end(), 64, 1);  // all 1
    const File rest = {
        0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01,  // SOF0 8 x 8, 1 component
        0x01, 0x11, 0x00,                                            //   1 x 1, table 0
        0xFF, 0xC4, 0x00, 0x14, 0x00,                                // DHT DC 0: one code
        0x01, 0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0x00,  //   "0": category 0
        0xFF, 0xC4, 0x00, 0x15, 0x10,              // DHT AC 0: two codes
        0x00, 0x02, 0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,                             //   "00": EOB,
        0x00, 0x0B,                                                  //   "01": run 0, 11 bits
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,  // SOS
        0x3F, 0x40,  // DC "0"; AC "01" + 2000 (11111010000); EOB "00"
        0xFF, 0xD9,  // EOI
    };
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

TEST(JpegTurn, CoefficientsTheStandardTablesCannotCodeAreSavedFromThePixels) {
    // Every turn of an 8 x 8 grey picture is lossless, but written with the
    // standard Huffman tables the 11-bit coefficient would corrupt the file.
    const File file = WithElevenBitCoefficient();
    Picture original;
    ASSERT_TRUE(JpegCodec().Decode(file, original, true));
    for (bool withPixels : {false, true}) {
        Picture back;
        ASSERT_TRUE(
            JpegCodec().Decode(LoadTurnSave(file, 1, kFormatJpeg444, withPixels), back, true))
            << withPixels;
        const PixelDifference d = Compare(TurnPixels(original, 1), back);
        EXPECT_LT(d.mean, 2.5) << withPixels;
        EXPECT_LE(d.worst, 48) << withPixels;
    }
}

TEST(JpegTurn, GreyPicturesReEncodedInEveryTurn) {
    // 101 x 67 leaves partial blocks on two edges, so every turn re-encodes.
    JpegOptions options;
    options.sampling = Subsampling::Grey;
    const File file = test::MakePhotoJpeg(101, 67, options);
    Picture original;
    ASSERT_TRUE(JpegCodec().Decode(file, original, true));
    for (int turns : {1, 2, 3}) {
        Picture back;
        ASSERT_TRUE(JpegCodec().Decode(LoadTurnSave(file, turns, kFormatJpeg444), back, true));
        EXPECT_EQ(back.layout, PixelLayout::Grey) << turns;
        const PixelDifference d = Compare(TurnPixels(original, turns), back);
        EXPECT_LT(d.mean, 2.5) << turns;
        EXPECT_LE(d.worst, 48) << turns;
    }

    // Under a code without greyscale the grey samples become colour.
    Picture colour;
    ASSERT_TRUE(JpegCodec().Decode(LoadTurnSave(file, 3, kFormatJpeg420), colour, true));
    ASSERT_EQ(colour.layout, PixelLayout::Rgb);
    const Picture expected = TurnPixels(original, 3);
    ASSERT_EQ(colour.pixels.size(), expected.pixels.size() * 3);
    double sum = 0;
    for (size_t i = 0; i < colour.pixels.size(); ++i) {
        sum += std::abs(colour.pixels[i] - expected.pixels[i / 3]);
    }
    EXPECT_LT(sum / static_cast<double>(colour.pixels.size()), 2.5);
}

TEST(JpegTurn, PicturesWithPixelsTurnTheSame) {
    // The core may hold the pixels already: the save still turns losslessly
    // where it can, and from those pixels where it cannot.
    for (uint32_t width : {160u, 1001u}) {
        const File file = test::MakePhotoJpeg(width, 96, {});
        const File lazy = LoadTurnSave(file, 1, kFormatJpeg420, false);
        const File eager = LoadTurnSave(file, 1, kFormatJpeg420, true);
        Picture a, b;
        ASSERT_TRUE(JpegCodec().Decode(lazy, a, true));
        ASSERT_TRUE(JpegCodec().Decode(eager, b, true));
        EXPECT_EQ(a.width, 96u);
        EXPECT_EQ(b.width, 96u);
        EXPECT_LE(Compare(a, b).worst, 2) << width;
    }
}

TEST(JpegTurn, ALazyLoadsCoefficientsServeOnlyTheirOwnFile) {
    // The codec keeps what a load without pixels read for the save that
    // follows; a save from another file must not get them.
    const File a = test::MakeJpeg(test::PhotoPicture(96, 64, 1), {});
    const File b = test::MakeJpeg(test::PhotoPicture(96, 64, 2), {});
    const File bTurned = LoadTurnSave(b, 1, kFormatJpeg420);

    Picture picture;
    ASSERT_TRUE(JpegCodec().Decode(a, picture, false));
    std::swap(picture.width, picture.height);
    const SourceFile source{kFormatJpeg420, std::make_shared<const File>(b)};
    SaveRequest request;
    request.formatCode = kFormatJpeg420;
    request.source = &source;
    request.quarterTurnsSinceLoad = 1;
    File out;
    ASSERT_TRUE(JpegCodec().Encode(picture, request, out));
    EXPECT_EQ(out, bTurned);
}

TEST(JpegTurn, ASourceWithAZeroQuantisationStepIsSavedWithStandardTables) {
    // Decoders accept a step of 0; an encoder given it would divide by zero.
    File file = test::MakePhotoJpeg(101, 67, {});
    for (size_t i = 2; i + 4 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDB) {
            file[i + 4 + 63] = 0;  // the last step of the first table
            break;
        }
    }
    const File saved = LoadTurnSave(file, 1, kFormatJpeg420);
    FileFacts facts;
    ASSERT_TRUE(JpegCodec().ReadFacts(saved, facts));
    EXPECT_EQ(facts.width, 67u);
    JpegLayout after;
    ASSERT_TRUE(test::ReadJpegLayout(saved, after));
    EXPECT_EQ(std::count(after.quantTables[0].begin(), after.quantTables[0].end(), 0), 0);
}

TEST(JpegTurn, EditedPixelsAreSavedFromThePixels) {
    const File file = test::MakePhotoJpeg(160, 96, {});
    const File saved = LoadTurnSave(file, 1, kFormatJpeg420, true, true);
    Picture picture;
    ASSERT_TRUE(JpegCodec().Decode(saved, picture, true));
    // The top quarter of the source was blacked out: after the turn it is the right edge.
    const uint8_t* row = &picture.pixels[picture.Stride() * 48];
    EXPECT_LT(row[3 * (picture.width - 2)], 16);
    EXPECT_GT(row[3 * 10] + row[3 * 10 + 1] + row[3 * 10 + 2], 60);
}

TEST(JpegTurn, SavesWithoutAJpegSourceUseTheCodesSampling) {
    const Picture photo = test::PhotoPicture(120, 80);
    for (int code :
         {kFormatJpeg420, kFormatJpeg422, kFormatJpeg444, kFormatExifJpeg422, kFormatExifJpeg}) {
        SaveRequest request;
        request.formatCode = code;
        request.quality = 2;
        File out;
        ASSERT_TRUE(JpegCodec().Encode(photo, request, out)) << code;
        EXPECT_EQ(test::ReaderComplaints(out), "") << code;
        FileFacts facts;
        ASSERT_TRUE(JpegCodec().ReadFacts(out, facts));
        EXPECT_EQ(facts.formatCode, code);
        Picture back;
        ASSERT_TRUE(JpegCodec().Decode(out, back, true));
        EXPECT_LT(Compare(photo, back).mean, 2.0) << code;
    }
    SaveRequest notJpeg;
    notJpeg.formatCode = kFormatPng;
    File out;
    EXPECT_FALSE(JpegCodec().Saves(kFormatPng));
    EXPECT_FALSE(JpegCodec().Encode(photo, notJpeg, out));
}

}  // namespace
}  // namespace qx::img
