// JPEGs with further pictures listed in a multi-picture index: each listed
// picture is turned with the first, in its own way (losslessly or
// re-encoded), and the index is rewritten to where they now lie.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "codec.h"
#include "format_codes.h"
#include "jpeg_fixtures.h"
#include "jpeg_variants_fixture.h"
#include "quarter_turn.h"

namespace qx::img {
namespace {

using File = std::vector<uint8_t>;
using test::JpegOptions;
using test::Subsampling;

File Saved(const File& file, int turns) {
    FileFacts facts;
    Picture picture;
    EXPECT_TRUE(JpegCodec().ReadFacts(file, facts));
    EXPECT_TRUE(JpegCodec().Decode(file, picture, false));
    TurnPictureFacts(picture, turns);
    const SourceFile source{facts.formatCode, std::make_shared<const File>(file)};
    SaveRequest request;
    request.formatCode = facts.formatCode;
    request.quality = 2;
    request.source = &source;
    request.quarterTurnsSinceLoad = turns;
    File out;
    EXPECT_TRUE(JpegCodec().Encode(picture, request, out));
    return out;
}

// Decodes with pixels, so the result can be compared sample by sample with another decoded
// picture.
Picture Decoded(std::span<const uint8_t> file) {
    Picture p;
    EXPECT_TRUE(JpegCodec().Decode(file, p, true));
    return p;
}

// The worst sample difference between the picture turned clockwise and turned.
int WorstAfterTurn(const Picture& original, const Picture& turned) {
    // Turns a copy of the original clockwise once and compares every sample with the turned file's
    // pixels. A size mismatch returns 256, which is above any 8-bit sample difference, so every
    // tolerance used here fails.
    Picture expected = original;
    EXPECT_TRUE(TurnPicture(expected, 1));
    if (expected.pixels.size() != turned.pixels.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(expected.pixels[i] - turned.pixels[i]));
    }
    return worst;
}

// A phone's photo: the picture (EXIF, 4:2:0, lossless to turn), a large
// preview (EXIF, 4:2:2, lossless) and a grey gain map whose height is no
// whole number of blocks (re-encoded).
struct PhonePhoto {
    // first, preview and gainMap are standalone JPEGs; file is the combined file with all three
    // and the index that lists them.
    File first, preview, gainMap, file;
};
// 160 x 96 at 4:2:0 fills 10 x 6 MCUs of 16 x 16, and 80 x 48 at 4:2:2 fills 5 x 6 MCUs of 16 x 8,
// so both turn without partial blocks. The gain map's 27 rows leave a partial block row, so it
// must be re-encoded. The preview reuses options, so it also keeps EXIF.
PhonePhoto MakePhonePhoto() {
    PhonePhoto p;
    JpegOptions options;
    options.exif = true;
    p.first = test::MakePhotoJpeg(160, 96, options);
    options.sampling = Subsampling::S422;
    p.preview = test::MakePhotoJpeg(80, 48, options);
    JpegOptions grey;
    grey.sampling = Subsampling::Grey;
    p.gainMap = test::MakeJpeg(
        [] {
            // Keeps the middle byte of each three-byte pixel, giving an 8-bit grey picture of the
            // same size.
            Picture g = test::PhotoPicture(40, 27, 7);
            Picture out;
            out.width = g.width;
            out.height = g.height;
            out.layout = PixelLayout::Grey;
            out.bitsPerPixel = 8;
            for (size_t i = 0; i < g.pixels.size(); i += 3) out.pixels.push_back(g.pixels[i + 1]);
            return out;
        }(),
        grey);
    // The first picture leads the file; the other two are listed after it in the order given.
    p.file = test::MakeMultiPictureJpeg(p.first, {p.preview, p.gainMap});
    return p;
}

TEST(JpegMultiPicture, ListedPicturesAreTurnedAndFoundWhereTheIndexSays) {
    const PhonePhoto phone = MakePhonePhoto();
    // The index lists the first picture as well, so three entries are expected.
    ASSERT_EQ(test::ReadMultiPictureIndex(phone.file).size(), 3u);
    // Saved loads without pixels, so the save has to rebuild every picture from the source bytes
    // in the request.
    const File saved = Saved(phone.file, 1);

    const std::vector<test::ListedPicture> listed = test::ReadMultiPictureIndex(saved);
    ASSERT_EQ(listed.size(), 3u);
    // The first picture starts the file; the attribute words must come out with these exact values
    // after the save.
    EXPECT_EQ(listed[0].at, 0u);
    EXPECT_EQ(listed[0].attributes, 0x20030000u);
    EXPECT_EQ(listed[1].attributes, 0x00010002u);
    // The pictures follow each other to the end of the file.
    EXPECT_EQ(listed[1].at, listed[0].size);
    EXPECT_EQ(listed[2].at, listed[1].at + listed[1].size);
    // No bytes may be left over after the last listed picture.
    EXPECT_EQ(listed[2].at + listed[2].size, saved.size());

    const File* originals[] = {&phone.first, &phone.preview, &phone.gainMap};
    // 3 allows for decoder rounding on the two lossless turns; 48 is for the gain map, which is
    // re-encoded.
    const int tolerance[] = {3, 3, 48};  // decoder rounding; a re-encode
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        // Bounds check before building the span, so a wrong index fails the test instead of
        // reading past the saved bytes.
        ASSERT_LE(listed[i].at + listed[i].size, saved.size());
        const std::span<const uint8_t> picture(saved.data() + listed[i].at, listed[i].size);
        FileFacts before, after;
        ASSERT_TRUE(JpegCodec().ReadFacts(*originals[i], before));
        ASSERT_TRUE(JpegCodec().ReadFacts(picture, after));
        EXPECT_EQ(after.formatCode, before.formatCode);
        // A quarter turn swaps width and height, so each picture's new width is its old height.
        EXPECT_EQ(after.width, before.height);
        EXPECT_EQ(after.height, before.width);
        EXPECT_LE(WorstAfterTurn(Decoded(*originals[i]), Decoded(picture)), tolerance[i]);
    }
    // Each listed picture keeps its own attributes segment.
    EXPECT_NE(test::MarkerText({saved.data() + listed[1].at, listed[1].size}).find("FFE2"),
              std::string::npos);
}

// Only the first two pictures are compared bit for bit, because the gain map is re-encoded on each
// of the four saves.
TEST(JpegMultiPicture, FourTurnsGiveBackEveryLosslessPictureBitForBit) {
    const PhonePhoto phone = MakePhonePhoto();
    File current = phone.file;
    for (int i = 0; i < 4; ++i) current = Saved(current, 1);
    const auto listed = test::ReadMultiPictureIndex(current);
    ASSERT_EQ(listed.size(), 3u);
    const File* originals[] = {&phone.first, &phone.preview};
    for (size_t i = 0; i < 2; ++i) {
        test::JpegLayout before, after;
        ASSERT_TRUE(test::ReadJpegLayout(*originals[i], before));
        ASSERT_TRUE(test::ReadJpegLayout({current.data() + listed[i].at, listed[i].size}, after));
        EXPECT_TRUE(after.coefficients == before.coefficients) << i;
    }
}

// The picture with an APP1 XMP packet after its leading segments.
File WithXmp(const File& jpeg, const std::string& packet) {
    // Starts after SOI and skips APP0 and APP1 segments. Each length field is big-endian and
    // counts its own two bytes, so the step is 2 + length. The loop stops at the first other
    // marker or when fewer than 4 bytes remain.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && (jpeg[at + 1] == 0xE0 || jpeg[at + 1] == 0xE1)) {
        at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    // The 29 bytes are the 28-character namespace and its terminating zero byte, which is how an
    // XMP APP1 payload begins.
    const std::string payload = std::string("http://ns.adobe.com/xap/1.0/", 29) + packet;
    // The big-endian length field is the payload size plus the two bytes of the field itself.
    File segment = {0xFF, 0xE1, static_cast<uint8_t>((payload.size() + 2) >> 8),
                    static_cast<uint8_t>((payload.size() + 2) & 0xFF)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    File out = jpeg;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
    return out;
}

// An HDR photo's own directory of its pictures (in its XMP) states each
// one's length; the gain map's follows its new size.
TEST(JpegMultiPicture, TheXmpDirectoryStatesTheNewLengths) {
    const PhonePhoto phone = MakePhonePhoto();
    const auto before = test::ReadMultiPictureIndex(phone.file);
    ASSERT_EQ(before.size(), 3u);
    // Builds an XMP directory with a primary item and a gain-map item whose Item:Length is the
    // number given.
    const auto directory = [](uint32_t gainMapLength) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
               "xmlns:Container=\"http://ns.google.com/photos/1.0/container/\" "
               "xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\"><Container:"
               "Directory><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><Container:Item "
               "Item:Semantic=\"Primary\" Item:Mime=\"image/jpeg\"/></rdf:li><rdf:li "
               "rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"GainMap\" "
               "Item:Mime=\"image/jpeg\" Item:Length=\"" +
               std::to_string(gainMapLength) +
               "\"/></rdf:li></rdf:Seq></Container:Directory></rdf:Description></rdf:RDF>"
               "</x:xmpmeta>";
    };
    // The directory in the first picture states the gain map's length before the save.
    const File file = test::MakeMultiPictureJpeg(WithXmp(phone.first, directory(before[2].size)),
                                                 {phone.preview, phone.gainMap});
    const File saved = Saved(file, 1);

    const auto after = test::ReadMultiPictureIndex(saved);
    ASSERT_EQ(after.size(), 3u);
    // If the re-encode had kept the same size, the directory check below would pass without the
    // length being rewritten.
    ASSERT_NE(after[2].size, before[2].size);  // the gain map was re-encoded
    // Only the first picture's bytes are searched, since that is where the XMP directory sits.
    const std::string text(saved.begin(),
                           saved.begin() + static_cast<std::ptrdiff_t>(after[0].size));
    EXPECT_NE(text.find(directory(after[2].size)), std::string::npos);
    EXPECT_EQ(after[1].at, after[0].size);
    EXPECT_EQ(after[2].at + after[2].size, saved.size());
    FileFacts facts;
    ASSERT_TRUE(JpegCodec().ReadFacts({saved.data() + after[2].at, after[2].size}, facts));
    // The gain map was 40 x 27, so after the turn it is 27 wide.
    EXPECT_EQ(facts.width, 27u);
}

TEST(JpegMultiPicture, AnIndexThatPointsAtNothingIsLeftOut) {
    const PhonePhoto phone = MakePhonePhoto();
    // The file cut after the first picture: the index points past its end.
    const File cut(phone.file.begin(),
                   phone.file.begin() + static_cast<std::ptrdiff_t>(
                                            test::ReadMultiPictureIndex(phone.file)[0].size));
    // The save must still succeed on a file whose index points at nothing.
    const File saved = Saved(cut, 1);
    EXPECT_TRUE(test::ReadMultiPictureIndex(saved).empty());
    // With the index left out, no APP2 marker may remain. The marker list is printed if the check
    // fails.
    EXPECT_EQ(test::MarkerText(saved).find("FFE2"), std::string::npos) << test::MarkerText(saved);
    FileFacts facts;
    ASSERT_TRUE(JpegCodec().ReadFacts(saved, facts));
    // The first picture was 160 x 96, so after the turn it is 96 wide.
    EXPECT_EQ(facts.width, 96u);
}

#ifndef _WIN32
// exiftool, a reader of its own, finds each listed picture where the index
// says and as the bytes there are.
TEST(JpegMultiPicture, ExiftoolFindsTheTurnedPictures) {
    // Skips when the exiftool command cannot run or exits with an error.
    if (std::system("exiftool -ver > /dev/null 2>&1") != 0) GTEST_SKIP() << "no exiftool";
    const File saved = Saved(MakePhonePhoto().file, 1);
    const std::string path = ::testing::TempDir() + "qx-multi-picture.jpg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(saved.data(), 1, saved.size(), f);
    std::fclose(f);
    const auto listed = test::ReadMultiPictureIndex(saved);
    ASSERT_EQ(listed.size(), 3u);
    // exiftool names the large preview (the second picture) PreviewImage.
    const struct {
        size_t n;
        const char* tag;
    } pictures[] = {{2, "MPImage2:PreviewImage"}, {3, "MPImage3:MPImage3"}};
    for (const auto& [n, tag] : pictures) {
        // The path is single-quoted so the shell passes it as one argument.
        const std::string command = std::string("exiftool -b -") + tag + " '" + path + "'";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        File extracted;
        uint8_t buffer[4096];
        // Reads exiftool's binary output until end of file.
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            extracted.insert(extracted.end(), buffer, buffer + got);
        }
        // pclose returns exiftool's exit status; non-zero means it could not extract the tag.
        EXPECT_EQ(pclose(pipe), 0);
        const auto& l = listed[n - 1];
        EXPECT_TRUE(extracted == File(saved.begin() + static_cast<std::ptrdiff_t>(l.at),
                                      saved.begin() + static_cast<std::ptrdiff_t>(l.at + l.size)))
            << tag << ": " << extracted.size() << " bytes";
    }
    // After a failure the temporary file is left on disk.
    if (!HasFailure()) std::remove(path.c_str());
}
#endif

}  // namespace
}  // namespace qx::img
