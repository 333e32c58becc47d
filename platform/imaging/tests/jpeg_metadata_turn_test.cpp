// What a camera photo holds beyond its pixels, through a quarter turn by the
// public interface as the rotate command makes it: the view its Orientation
// gives turns with the pixels, every EXIF tag, the XMP, IPTC and comment
// segments survive, the thumbnail turns, and one photo's tags never reach
// the next photo.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "camera_fixture.h"
#include "codec.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "jpeg_fixtures.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using Bytes8 = std::vector<uint8_t>;

// ---- pictures and views ------------------------------------------------

struct Rgb {
    int width = 0, height = 0;
    Bytes8 pixels;  // 3 bytes a pixel
    const uint8_t* At(int x, int y) const { return &pixels[3 * (size_t(y) * width + x)]; }
};

// Four quadrants of clear colours: any turn or mirror moves them apart.
Picture Quadrants(uint32_t width, uint32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(p.PixelBytes());
    const uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 220}, {240, 240, 240}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* c = colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            std::memcpy(&p.pixels[3 * (size_t(y) * width + x)], c, 3);
        }
    }
    return p;
}

Rgb Decoded(const Bytes8& file) {
    Rgb image;
    int channels = 0;
    EXPECT_TRUE(test::DecodeWithTurbo(file, image.pixels, image.width, image.height, channels));
    EXPECT_EQ(channels, 3);
    return image;
}

// What a viewer shows of stored pixels under an Orientation value.
Rgb View(const Rgb& s, int orientation) {
    const bool swap = orientation >= 5;
    Rgb d;
    d.width = swap ? s.height : s.width;
    d.height = swap ? s.width : s.height;
    d.pixels.resize(s.pixels.size());
    const int W = s.width, H = s.height;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = W - 1 - x;
                    break;
                case 3:
                    sx = W - 1 - x, sy = H - 1 - y;
                    break;
                case 4:
                    sy = H - 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                case 6:
                    sx = y, sy = H - 1 - x;
                    break;
                case 7:
                    sx = W - 1 - y, sy = H - 1 - x;
                    break;
                case 8:
                    sx = W - 1 - y, sy = x;
                    break;
                default:
                    break;
            }
            std::memcpy(&d.pixels[3 * (size_t(y) * d.width + x)], s.At(sx, sy), 3);
        }
    }
    return d;
}

Rgb TurnedClockwise(Rgb image, int turns) {
    for (int i = 0; i < turns; ++i) image = View(image, 6);
    return image;
}

// Largest difference of one sample.
int Difference(const Rgb& a, const Rgb& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int most = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        most = std::max(most, std::abs(a.pixels[i] - b.pixels[i]));
    return most;
}

// ---- the camera photo ---------------------------------------------------

using test::Camera;
using test::CameraPhoto;
using test::kComment;
using test::kIptc;
using test::kLatitude;
using test::kMakerNote;
using test::Segment;
using test::Signed;
const Bytes8 kXmp = test::XmpPacket("32", "16");
const Bytes8 kTurnedXmp = test::XmpPacket("16", "32");

// ---- reading the result back, by libexif on its own ----------------------

struct ExifRead {
    explicit ExifRead(const Bytes8& file) : data(exif_data_new()) {
        exif_data_unset_option(data, static_cast<ExifDataOption>(~0));
        exif_data_load_data(data, file.data(), unsigned(file.size()));
    }
    ~ExifRead() { exif_data_unref(data); }
    ExifEntry* Entry(ExifIfd ifd, int tag) const {
        return exif_content_get_entry(data->ifd[ifd], static_cast<ExifTag>(tag));
    }
    std::optional<std::string> Text(ExifIfd ifd, int tag) const {
        const ExifEntry* e = Entry(ifd, tag);
        if (e == nullptr) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(e->data),
                           strnlen(reinterpret_cast<const char*>(e->data), e->size));
    }
    std::optional<int> Short(ExifIfd ifd, int tag) const {
        const ExifEntry* e = Entry(ifd, tag);
        if (e == nullptr) return std::nullopt;
        const ExifByteOrder order = exif_data_get_byte_order(data);
        return e->format == EXIF_FORMAT_LONG ? int(exif_get_long(e->data, order))
                                             : exif_get_short(e->data, order);
    }
    Bytes8 Raw(ExifIfd ifd, int tag) const {
        const ExifEntry* e = Entry(ifd, tag);
        return e == nullptr ? Bytes8{} : Bytes8(e->data, e->data + e->size);
    }
    ExifData* data;
};

// Where the maker's notes lie, counted from the TIFF header of the EXIF
// block (as many makers' own offsets inside them count): read from the bytes.
std::optional<uint32_t> MakerNoteOffset(const Bytes8& file) {
    const size_t app1 = 2;  // the EXIF block opens the file
    if (file.size() < app1 + 10 || file[app1 + 1] != 0xE1) return std::nullopt;
    const uint8_t* tiff = file.data() + app1 + 10;  // marker, length, "Exif\0\0"
    const size_t size = ((size_t(file[app1 + 2]) << 8) | file[app1 + 3]) - 8;
    const bool big = tiff[0] == 'M';
    auto get16 = [&](size_t at) {
        return big ? tiff[at] << 8 | tiff[at + 1] : tiff[at + 1] << 8 | tiff[at];
    };
    auto get32 = [&](size_t at) {
        return big ? uint32_t(get16(at)) << 16 | get16(at + 2)
                   : uint32_t(get16(at + 2)) << 16 | get16(at);
    };
    auto find = [&](uint32_t ifd, int tag) -> std::optional<size_t> {
        if (ifd + 2 > size) return std::nullopt;
        for (int i = 0, n = get16(ifd); i < n && ifd + 2 + 12 * (i + 1) <= size; ++i) {
            if (get16(ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i;
        }
        return std::nullopt;
    };
    const auto exifPointer = find(get32(4), 0x8769);
    if (!exifPointer) return std::nullopt;
    const auto note = find(get32(*exifPointer + 8), 0x927C);
    if (!note) return std::nullopt;
    return get32(*note + 8);
}

// The segments from SOI to SOS: marker and whole bytes.
std::vector<std::pair<uint8_t, Bytes8>> Segments(const Bytes8& file) {
    std::vector<std::pair<uint8_t, Bytes8>> out;
    size_t pos = 2;
    while (pos + 4 <= file.size() && file[pos] == 0xFF) {
        const uint8_t marker = file[pos + 1];
        const size_t size = 2 + ((size_t(file[pos + 2]) << 8) | file[pos + 3]);
        out.emplace_back(marker, Bytes8(file.begin() + std::ptrdiff_t(pos),
                                        file.begin() + std::ptrdiff_t(pos + size)));
        if (marker == 0xDA) break;
        pos += size;
    }
    return out;
}

class JpegMetadataTurn : public testing::ScratchFolderTest {
  protected:
    void TearDown() override {
        for (int slot = 0; slot < kCommentSlotCount; ++slot)
            ImgFileSettings::SetComment(slot, nullptr, 0);
        ScratchFolderTest::TearDown();
    }

    // The rotate command's road for an EXIF photo: its carried comments
    // registered (every slot cleared first), then load, turn and save in the
    // code read.
    static void Rotate(const std::string& path, int angle = 9000) {
        const Bytes8 bytes = ReadAll(path);
        for (int slot = 0; slot < kCommentSlotCount; ++slot)
            ImgFileSettings::SetComment(slot, nullptr, 0);
        for (const int slot : {3, 5, 6, 22, 35, 162, 32, 34, 33, 30}) {
            const auto value = JpegCodec().ReadComment(bytes, slot);
            if (!value) continue;
            const bool pair = slot == 33 || slot == 34 || slot == 35;
            if (pair &&
                (std::all_of(value->begin(), value->begin() + 4,
                             [](uint8_t b) { return b == 0; }) ||
                 std::all_of(value->begin() + 4, value->end(), [](uint8_t b) { return b == 0; }))) {
                continue;
            }
            ImgFileSettings::SetComment(slot, value->data(), uint32_t(value->size()));
        }
        ImgFile file;
        ASSERT_EQ(file.SetFileName(path.c_str()), kImgSuccess);
        ImgFileInfo info{};
        ASSERT_EQ(file.GetInfo(&info, 1), kImgSuccess);
        ImgBitmap bitmap;
        ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
        ASSERT_EQ(bitmap.Rotate(angle, 1, 0), kImgSuccess);
        ASSERT_EQ(bitmap.Save(path.c_str(), info.formatCode, 0, 2, 0, 0), kImgSuccess);
        EXPECT_EQ(test::ReaderComplaintsAbout(path), "");
    }
};

TEST_F(JpegMetadataTurn, TheViewTurnsClockwiseWhateverTheOrientation) {
    const Picture picture = Quadrants(32, 16);
    for (const int orientation : {1, 2, 3, 4, 5, 6, 7, 8}) {
        for (const int turns : {1, 2, 3}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + ", " +
                         std::to_string(turns) + " turns");
            Camera camera;
            camera.orientation = orientation;
            const Bytes8 source = CameraPhoto(picture, camera);
            const std::string path = Put("photo.jpg", source);
            Rotate(path, 9000 * turns);
            const Bytes8 result = Get("photo.jpg");
            const std::optional<int> turned =
                ExifRead(result).Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION);
            ASSERT_TRUE(turned.has_value());
            const Rgb expected = TurnedClockwise(View(Decoded(source), orientation), turns);
            EXPECT_LE(Difference(View(Decoded(result), *turned), expected), 8)
                << "Orientation now " << *turned;
        }
    }
}

TEST_F(JpegMetadataTurn, EveryTagAndSegmentThePhotoHeldSurvives) {
    Camera camera;
    camera.orientation = 6;
    camera.make = "Tarnwell";
    camera.artist = "Ann Quayle";
    camera.copyright = "(c) Ann Quayle";
    camera.gps = true;
    camera.makerNote = true;
    const Bytes8 source = CameraPhoto(Quadrants(32, 16), camera);
    const std::string path = Put("photo.jpg", source);
    Rotate(path);
    const Bytes8 result = Get("photo.jpg");

    const ExifRead exif(result);
    // Nothing in the block moved: offsets a maker counts from the TIFF
    // header inside its notes still point where they did.
    ASSERT_TRUE(MakerNoteOffset(source).has_value());
    EXPECT_EQ(MakerNoteOffset(result), MakerNoteOffset(source));
    EXPECT_EQ(exif.Text(EXIF_IFD_0, EXIF_TAG_MAKE), "Tarnwell");
    EXPECT_EQ(exif.Text(EXIF_IFD_0, EXIF_TAG_ARTIST), "Ann Quayle");
    EXPECT_EQ(exif.Text(EXIF_IFD_0, EXIF_TAG_COPYRIGHT), "(c) Ann Quayle");
    EXPECT_EQ(exif.Text(EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF), "N");
    EXPECT_EQ(exif.Raw(EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE),
              Bytes8(std::begin(kLatitude), std::end(kLatitude)));
    EXPECT_EQ(exif.Raw(EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE), kMakerNote);
    EXPECT_EQ(exif.Short(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), 16);
    EXPECT_EQ(exif.Short(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION), 32);
    EXPECT_EQ(exif_data_get_byte_order(exif.data), EXIF_BYTE_ORDER_MOTOROLA);

    // APP1 directly after SOI and the first DQT directly after it (the
    // rotate command puts the audio run there); the rest follows the DQT.
    const auto segments = Segments(result);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[0].first, 0xE1);
    EXPECT_EQ(segments[1].first, 0xDB) << test::MarkerText(result);
    int found = 0;
    for (const auto& [marker, bytes] : segments) {
        if (bytes == Segment(0xE1, kTurnedXmp) || bytes == Segment(0xED, kIptc) ||
            bytes == Segment(0xFE, kComment))
            ++found;
    }
    EXPECT_EQ(found, 3) << test::MarkerText(result);
}

TEST_F(JpegMetadataTurn, TheThumbnailTurnsWithThePicture) {
    test::JpegOptions small;
    small.sampling = test::Subsampling::S420;  // 16 x 8 at 4:2:0: no whole-block turn
    Camera camera;
    camera.thumbnail = test::MakeJpeg(Quadrants(16, 8), small);
    const std::string path = Put("photo.jpg", CameraPhoto(Quadrants(32, 16), camera));
    const Rgb before = Decoded(camera.thumbnail);
    Rotate(path);

    const ExifRead exif(Get("photo.jpg"));
    if (exif.data->size == 0) {
        // Left out is acceptable; left unturned is not.
        EXPECT_EQ(exif.data->ifd[EXIF_IFD_1]->count, 0u);
        ADD_FAILURE() << "the thumbnail was left out although it can be turned";
        return;
    }
    const Rgb after = Decoded(Bytes8(exif.data->data, exif.data->data + exif.data->size));
    EXPECT_LE(Difference(after, TurnedClockwise(before, 1)), 40);

    // Turned again and again, the block does not grow by a thumbnail a turn.
    const size_t once = Segments(Get("photo.jpg"))[0].second.size();
    for (int i = 0; i < 3; ++i) Rotate(path);
    EXPECT_LE(Segments(Get("photo.jpg"))[0].second.size(), once + 256);
}

TEST_F(JpegMetadataTurn, TheSecondPhotoHoldsOnlyItsOwnTags) {
    Camera first;
    first.make = "Tarnwell";
    first.artist = "Ann";
    Camera second;
    second.artist = "Bob";
    second.zeroFNumber = true;
    const std::string a = Put("a.jpg", CameraPhoto(Quadrants(32, 16), first));
    const std::string b = Put("b.jpg", CameraPhoto(Quadrants(32, 16), second));
    Rotate(a);
    Rotate(b);

    const ExifRead exifA(Get("a.jpg"));
    EXPECT_EQ(exifA.Text(EXIF_IFD_0, EXIF_TAG_MAKE), "Tarnwell");
    EXPECT_EQ(exifA.Text(EXIF_IFD_0, EXIF_TAG_ARTIST), "Ann");
    const ExifRead exifB(Get("b.jpg"));
    EXPECT_FALSE(exifB.Text(EXIF_IFD_0, EXIF_TAG_MAKE).has_value());
    EXPECT_EQ(exifB.Text(EXIF_IFD_0, EXIF_TAG_ARTIST), "Bob");
    EXPECT_EQ(exifB.Entry(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER), nullptr)
        << "a zero FNumber is never carried";
}

// Which segments a save writes again: the audio run the rotate command puts
// back after the save, and the multi-picture index (it points past this
// picture's end), never; a plain JPEG keeps its XMP and comment as an EXIF
// one does.
TEST_F(JpegMetadataTurn, SegmentsTheCommandOrTheTurnRewritesAreNotCopied) {
    const Bytes8 contents = Signed(std::string("FPXR\0\0\x01\0\x05", 9), "list");
    const Bytes8 stream = Signed(std::string("FPXR\0\0\x02", 7), "audio bytes");
    const Bytes8 index = Signed(std::string("MPF\0", 4), "MM\0*");
    Camera camera;
    camera.artist = "Ann";
    const Bytes8 exifPhoto = CameraPhoto(Quadrants(32, 16), camera);
    // SOI, APP1, then the audio run, then the rest.
    const size_t afterApp1 = 4 + ((size_t(exifPhoto[4]) << 8) | exifPhoto[5]);
    Bytes8 withAudio(exifPhoto.begin(), exifPhoto.begin() + std::ptrdiff_t(afterApp1));
    for (const Bytes8& s : {Segment(0xE2, contents), Segment(0xE2, stream), Segment(0xE2, index)}) {
        withAudio.insert(withAudio.end(), s.begin(), s.end());
    }
    withAudio.insert(withAudio.end(), exifPhoto.begin() + std::ptrdiff_t(afterApp1),
                     exifPhoto.end());
    const std::string audioPath = Put("audio.jpg", withAudio);
    Rotate(audioPath);

    test::JpegOptions options;
    options.sampling = test::Subsampling::S444;
    const Bytes8 plain = test::MakeJpeg(Quadrants(32, 16), options);
    const size_t afterJfif = 4 + ((size_t(plain[4]) << 8) | plain[5]);
    Bytes8 plainWithXmp(plain.begin(), plain.begin() + std::ptrdiff_t(afterJfif));
    for (const Bytes8& s : {Segment(0xE1, kXmp), Segment(0xFE, kComment)}) {
        plainWithXmp.insert(plainWithXmp.end(), s.begin(), s.end());
    }
    plainWithXmp.insert(plainWithXmp.end(), plain.begin() + std::ptrdiff_t(afterJfif), plain.end());
    const std::string plainPath = Put("plain.jpg", plainWithXmp);
    Rotate(plainPath);

    auto count = [](const Bytes8& file, const Bytes8& segment) {
        int n = 0;
        for (const auto& [marker, bytes] : Segments(file)) n += bytes == segment;
        return n;
    };
    const Bytes8 turnedAudio = Get("audio.jpg");
    EXPECT_EQ(count(turnedAudio, Segment(0xE2, contents)), 0) << test::MarkerText(turnedAudio);
    EXPECT_EQ(count(turnedAudio, Segment(0xE2, stream)), 0);
    // An index inside the run is the save's, not the run's: kept (this one
    // lists nothing it could rewrite), and left out of the run the command
    // puts back.
    EXPECT_EQ(count(turnedAudio, Segment(0xE2, index)), 1);
    EXPECT_EQ(count(turnedAudio, Segment(0xE1, kTurnedXmp)), 1);
    const Bytes8 turnedPlain = Get("plain.jpg");
    EXPECT_EQ(count(turnedPlain, Segment(0xE1, kTurnedXmp)), 1) << test::MarkerText(turnedPlain);
    EXPECT_EQ(count(turnedPlain, Segment(0xFE, kComment)), 1);
    EXPECT_FALSE(ExifRead(turnedPlain).Entry(EXIF_IFD_0, EXIF_TAG_ARTIST))
        << "a plain save writes no EXIF";
}

TEST_F(JpegMetadataTurn, ExiftoolReadsAndValidatesTheTurnedPhoto) {
#ifdef _WIN32
    GTEST_SKIP() << "exiftool runs in the native lane only";
#else
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool is not installed";
    // The block turned where it lies, and rebuilt (a zero FNumber is not
    // carried, so the registered tags are not the photo's own).
    for (const bool rebuilt : {false, true}) {
        SCOPED_TRACE(rebuilt ? "rebuilt" : "turned in place");
        Camera camera;
        camera.orientation = 2;
        camera.artist = "Ann";
        camera.gps = true;
        camera.zeroFNumber = rebuilt;
        test::JpegOptions small;
        camera.thumbnail = test::MakeJpeg(Quadrants(16, 8), small);
        const std::string path = Put("photo.jpg", CameraPhoto(Quadrants(32, 16), camera));
        Rotate(path);
        const std::string command =
            "exiftool -q -q -a -validate -warning -n -s3 -Orientation -Artist -EXIF:GPSLatitude "
            "-XMP:Creator "
            "'" +
            path + "' 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char line[512];
        while (std::fgets(line, sizeof line, pipe.get()) != nullptr) output += line;
        EXPECT_EQ(output, "0 0 0\n4\nAnn\n51.475\nAnn\n");
    }
#endif
}

}  // namespace
}  // namespace qx::img
