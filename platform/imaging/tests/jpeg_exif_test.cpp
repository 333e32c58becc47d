// EXIF saves: the ten carried comments written and read back (by the codec
// and by libexif on its own), the layout the rotate command relies on, and
// plain saves that carry none.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "codec.h"
#include "format_codes.h"
#include "jpeg_fixtures.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using File = std::vector<uint8_t>;

// Keeps the terminating NUL in the value, so Text("Pier") is five bytes; the read-back comparisons
// rely on the NUL being there.
CommentValue Text(const char* text) { return CommentValue(text, text + std::strlen(text) + 1); }
// Packs a rational as two 32-bit little-endian words, numerator first. Pair(1, 250) gives the
// bytes 1 0 0 0 250 0 0 0.
CommentValue Pair(uint32_t numerator, uint32_t denominator) {
    CommentValue v(8);
    for (int i = 0; i < 4; ++i) {
        v[i] = static_cast<uint8_t>(numerator >> (8 * i));
        v[4 + i] = static_cast<uint8_t>(denominator >> (8 * i));
    }
    return v;
}

// Ties a comment slot to the EXIF tag it must land in, the bytes registered for it and libexif's
// formatted text for that tag. Slot numbers are not the tag numbers.
struct SlotCase {
    int slot;
    ExifTag tag;
    CommentValue value;
    std::string libexifText;  // what libexif's own reading shows
};

// The ten slots an EXIF save carries. The flash slot has empty libexif text because its check
// compares the raw short instead.
std::vector<SlotCase> TenSlots() {
    return {
        {3, EXIF_TAG_IMAGE_DESCRIPTION, Text("Harbour at dawn"), "Harbour at dawn"},
        {5, EXIF_TAG_MAKE, Text("Tarnwell"), "Tarnwell"},
        {6, EXIF_TAG_MODEL, Text("QX-100"), "QX-100"},
        {22, EXIF_TAG_DATE_TIME_ORIGINAL, Text("2026:12:12 14:45:11"), "2026:12:12 14:45:11"},
        {35, EXIF_TAG_EXPOSURE_TIME, Pair(1, 250), "1/250 sec."},
        {34, EXIF_TAG_FNUMBER, Pair(28, 10), "f/2.8"},
        {162, EXIF_TAG_ISO_SPEED_RATINGS, CommentValue{0x90, 0x01}, "400"},
        {32, EXIF_TAG_FLASH, CommentValue{0x19}, ""},
        {33, EXIF_TAG_FOCAL_LENGTH, Pair(350, 10), "35.0 mm"},
        {30, EXIF_TAG_METERING_MODE, CommentValue{0x05, 0x00}, "Pattern"},
    };
}

// Decodes the source, with pixels only when edited is set, and encodes it under code with the
// source attached. An unedited save can therefore work from the source file, while edited makes it
// start from the decoded pixels. Every save must succeed and draw no reader complaints.
File SaveFromSource(const File& source, int code, const CommentSet& comments, bool edited = false) {
    Picture picture;
    EXPECT_TRUE(JpegCodec().Decode(source, picture, edited));
    const SourceFile from{code, std::make_shared<const File>(source)};
    SaveRequest request;
    request.formatCode = code;
    request.quality = 2;
    request.comments = &comments;
    request.source = &from;
    request.pixelsEdited = edited;
    File out;
    EXPECT_TRUE(JpegCodec().Encode(picture, request, out));
    EXPECT_EQ(test::ReaderComplaints(out), "");
    return out;
}

// Deleter that lets unique_ptr drop its reference with exif_data_unref on every exit, including a
// failed ASSERT.
struct ExifDataFree {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

TEST(JpegExif, TenSlotsAreWrittenAndReadBack) {
    CommentSet comments;
    for (const SlotCase& c : TenSlots()) comments[c.slot] = c.value;
    // Slot 7 is registered but is not one of the ten, so it must read back as absent.
    comments[7] = Text("a slot no EXIF save writes");
    test::JpegOptions options;
    options.sampling = test::Subsampling::S422;
    const File source = test::MakePhotoJpeg(96, 64, options);
    const File saved = SaveFromSource(source, kFormatExifJpeg422, comments);

    // libexif parses the saved file on its own, independent of the codec's reader.
    std::unique_ptr<ExifData, ExifDataFree> exif(
        exif_data_new_from_data(saved.data(), static_cast<unsigned int>(saved.size())));
    ASSERT_TRUE(exif);
    for (const SlotCase& c : TenSlots()) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(JpegCodec().ReadComment(saved, c.slot), c.value);
        ExifEntry* entry = exif_data_get_entry(exif.get(), c.tag);
        ASSERT_NE(entry, nullptr);
        char text[128] = {};
        exif_entry_get_value(entry, text, sizeof text);
        // For slot 32 the raw short is compared instead of libexif's text.
        if (c.slot == 32) {
            EXPECT_EQ(exif_get_short(entry->data, exif_data_get_byte_order(exif.get())), 0x19);
        } else {
            EXPECT_EQ(std::string(text), c.libexifText);
        }
    }
    EXPECT_EQ(JpegCodec().ReadComment(saved, 7), std::nullopt);
    // The picture's own facts: its size, and upright.
    const ExifByteOrder order = exif_data_get_byte_order(exif.get());
    // Besides the comments, the block must state the saved size, 96 by 64, and orientation 1.
    ExifEntry* width = exif_data_get_entry(exif.get(), EXIF_TAG_PIXEL_X_DIMENSION);
    ExifEntry* height = exif_data_get_entry(exif.get(), EXIF_TAG_PIXEL_Y_DIMENSION);
    ExifEntry* orientation = exif_data_get_entry(exif.get(), EXIF_TAG_ORIENTATION);
    ASSERT_TRUE(width && height && orientation);
    EXPECT_EQ(exif_get_long(width->data, order), 96u);
    EXPECT_EQ(exif_get_long(height->data, order), 64u);
    EXPECT_EQ(exif_get_short(orientation->data, order), 1);
}

TEST(JpegExif, ClearedSlotsAndTheSourcesOwnTagsAreAbsent) {
    CommentSet comments;
    comments[5] = Text("Tarnwell");
    // The fixture's own APP1 holds Make "Fixture": a save writes the
    // registered comments only.
    test::JpegOptions options;
    options.exif = true;
    const File source = test::MakePhotoJpeg(96, 64, options);
    ASSERT_EQ(JpegCodec().ReadComment(source, 5), Text("Fixture"));
    const File saved = SaveFromSource(source, kFormatExifJpeg, comments);
    EXPECT_EQ(JpegCodec().ReadComment(saved, 5), Text("Tarnwell"));
    // None of the other nine slots was registered, so none may appear, whatever the source's own
    // block held.
    for (const SlotCase& c : TenSlots()) {
        if (c.slot != 5) {
            EXPECT_EQ(JpegCodec().ReadComment(saved, c.slot), std::nullopt) << c.slot;
        }
    }
}

TEST(JpegExif, RegisteredFormsAreTakenAsTheyCome) {
    // A text with bytes after its NUL, a date of exactly 19 characters, and
    // values too short for their form (written as nothing).
    CommentSet comments;
    CommentValue description = Text("Pier");
    description.insert(description.end(), {'x', 'y', 0});
    comments[3] = description;
    comments[6] = CommentValue{'N', 'o', 'N', 'U', 'L'};
    comments[35] = CommentValue{1, 0, 0};
    comments[162] = CommentValue{7};
    const File saved = SaveFromSource(test::MakePhotoJpeg(64, 64, {}), kFormatExifJpeg, comments);
    // Bytes after the first NUL are dropped, so the stored description is Pier followed by its
    // NUL.
    EXPECT_EQ(JpegCodec().ReadComment(saved, 3), Text("Pier"));
    // A text given without a NUL comes back with one appended.
    EXPECT_EQ(JpegCodec().ReadComment(saved, 6), Text("NoNUL"));
    // Three bytes cannot hold the 8-byte pair and one byte cannot hold the 2-byte short, so both
    // slots are left out of the file.
    EXPECT_EQ(JpegCodec().ReadComment(saved, 35), std::nullopt);
    EXPECT_EQ(JpegCodec().ReadComment(saved, 162), std::nullopt);
}

// Plain codes drop every registered comment and any APP1 of the source. The marker right after SOI
// must be JFIF APP0.
TEST(JpegExif, PlainSavesCarryNoComments) {
    CommentSet comments;
    for (const SlotCase& c : TenSlots()) comments[c.slot] = c.value;
    test::JpegOptions options;
    options.exif = true;  // even from an EXIF source
    const File source = test::MakePhotoJpeg(96, 64, options);
    for (int code : {kFormatJpeg420, kFormatJpeg422, kFormatJpeg444}) {
        const File saved = SaveFromSource(source, code, comments);
        const auto markers = test::MarkerSequence(saved);
        EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE1), 0) << test::MarkerText(saved);
        ASSERT_GE(markers.size(), 2u);
        EXPECT_EQ(markers[1], 0xE0) << "JFIF first: " << test::MarkerText(saved);
        for (const SlotCase& c : TenSlots()) {
            EXPECT_EQ(JpegCodec().ReadComment(saved, c.slot), std::nullopt) << code;
        }
    }
}

// Whether the save starts from coefficients or from pixels, the layout must be the same. EXIF APP1
// comes directly after SOI and a DQT follows. The ICC APP2 sits somewhere after the first DQT, no
// JFIF APP0 appears, and the 3000-byte profile decodes back unchanged.
TEST(JpegExif, App1DirectlyAfterSoiAndTheProfileAfterTheFirstDqt) {
    CommentSet comments;
    comments[5] = Text("Tarnwell");
    test::JpegOptions options;
    options.exif = true;
    options.icc.assign(3000, 0x5A);
    for (bool fromPixels : {false, true}) {
        SCOPED_TRACE(fromPixels ? "from pixels" : "from coefficients");
        const File source = test::MakePhotoJpeg(96, 64, options);
        const File saved = SaveFromSource(source, kFormatExifJpeg, comments, fromPixels);
        const auto m = test::MarkerSequence(saved);
        ASSERT_GE(m.size(), 4u) << test::MarkerText(saved);
        EXPECT_EQ(m[0], 0xD8);
        EXPECT_EQ(m[1], 0xE1) << test::MarkerText(saved);
        EXPECT_EQ(m[2], 0xDB) << test::MarkerText(saved);
        const auto icc = std::find(m.begin(), m.end(), 0xE2);
        ASSERT_NE(icc, m.end()) << test::MarkerText(saved);
        // An index above 2 places the profile after the first DQT, never between SOI and APP1.
        EXPECT_GT(icc - m.begin(), 2);
        EXPECT_EQ(std::count(m.begin(), m.end(), 0xE0), 0)
            << "no JFIF: " << test::MarkerText(saved);

        Picture back;
        ASSERT_TRUE(JpegCodec().Decode(saved, back, true));
        EXPECT_EQ(back.iccProfile, options.icc);
    }
}

TEST(JpegExif, ExiftoolValidatesTheSavedFile) {
    // The test skips rather than fails when exiftool cannot be run, which shows as system
    // returning non-zero.
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "exiftool cannot be run here: the EXIF structure was not validated";
    }
    CommentSet comments;
    for (const SlotCase& c : TenSlots()) comments[c.slot] = c.value;
    test::JpegOptions options;
    options.dpi = 300;
    const File source = test::MakePhotoJpeg(96, 64, options);
    const File saved = SaveFromSource(source, kFormatExifJpeg, comments);

    // The folder name combines gtest's random seed with the address of saved. The file is written
    // there only so exiftool can read it by path.
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("qx-jpeg-exif-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(reinterpret_cast<uintptr_t>(&saved)));
    std::filesystem::create_directories(dir);
    const auto path = dir / "saved.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()),
               static_cast<std::streamsize>(saved.size()));
    // The path is single-quoted for the shell, and 2>&1 folds exiftool's messages into the
    // captured output.
    const std::string command = "exiftool -validate -warning -a '" + path.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    // Passing needs a Validate line, an ": OK" result and no Warning line. Empty output from a
    // failed popen fails the first check.
    EXPECT_NE(output.find("Validate"), std::string::npos) << output;
    EXPECT_NE(output.find(": OK"), std::string::npos) << output;
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
}

}  // namespace
}  // namespace qx::img
