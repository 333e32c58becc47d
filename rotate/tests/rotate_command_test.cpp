// The rotate command as the host calls it: the built module loaded and its
// command run under the UI robot, on photos made by the tests in a temporary
// folder of each test's own, against Wine's real files and message boxes.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "host_call.h"
#include "path_pieces.h"
#include "rotate_fixtures.h"
#include "split_cases.h"
#include "temp_folder.h"

namespace qx::test {
namespace {

using rotate::test::Bytes;
using rotate::test::Kind;
namespace fx = rotate::test;

const std::string kUnsupported = "File format '%s' is not supported.";
const std::string kCannotSave =
    "Cannot save to '%s'. Make sure there is enough space on the disk and the disk is not "
    "write-protected.";

std::string WithPath(const std::string& format, const std::string& path) {
    const size_t at = format.find("%s");
    return format.substr(0, at) + path + format.substr(at + 2);
}

// Every box the command shows is the same kind: caption "Error", the warning
// icon, OK only, no owner.
void ExpectBoxes(const Invocation& run, const std::vector<std::string>& texts) {
    ASSERT_EQ(run.dialogs.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(run.dialogs[i].text, texts[i]);
        EXPECT_EQ(run.dialogs[i].caption, "Error");
        EXPECT_EQ(run.dialogs[i].icon, BoxIcon::Warning);
    }
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Each test has a temporary folder of its own (TMP and TEMP name it), and the
// photos in a folder beside it.
class RotateCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        photos_ = TempFolder::OriginalPath() + "qx rotate photos " +
                  std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) +
                  "\\";
        ASSERT_TRUE(CreateDirectoryA(photos_.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(photos_); }

    std::string Photo(const std::string& name) const { return photos_ + name; }
    std::string Temp() const { return temp_.Path(); }

    TempFolder temp_{"qx rotate temp"};
    std::string photos_;
};

// ---- the command and the plain save table ----

TEST_F(RotateCommandTest, EveryFormatTakesItsRoute) {
    struct Case {
        const char* name;
        Kind kind;
        int codeAfter;  // 0: not written, message 11
    };
    const Case cases[] = {
        {"jpeg420.jpg", Kind::Jpeg420, 10},     {"jpeg422.jpg", Kind::Jpeg422, 21},
        {"jpeg444.jpg", Kind::Jpeg444, 23},     {"picture.bmp", Kind::Bmp, 6},
        {"picture.png", Kind::Png, 17},         {"plain.tif", Kind::Tiff, 80},
        {"lzw.tif", Kind::TiffLzw, 80},         {"packbits.tif", Kind::TiffPackBits, 80},
        {"deflate.tif", Kind::TiffDeflate, 80}, {"animation.gif", Kind::Gif, 0},
        {"layers.psd", Kind::Psd, 0},           {"letter.jpg", Kind::Text, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Photo(c.name);
        ASSERT_TRUE(fx::WritePhoto(path, c.kind));
        const Bytes before = fx::ReadBytes(path);

        const Invocation run = Invoke("rotate", {path});

        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.flag, 1);
        if (c.codeAfter == 0) {
            ExpectBoxes(run, {WithPath(kUnsupported, path)});
            EXPECT_EQ(fx::ReadBytes(path), before);
        } else {
            ExpectBoxes(run, {});
            const fx::Look look = fx::LookAt(path);
            EXPECT_TRUE(fx::TurnedOnce(look)) << look.width << " x " << look.height;
            EXPECT_EQ(look.formatCode, c.codeAfter);
        }
    }
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
}

TEST_F(RotateCommandTest, ReadOnlyOrMissingPhotoIsNotSavedAndTheNextIsDone) {
    const std::string first = Photo("first.png"), locked = Photo("locked.jpg"),
                      third = Photo("third.tif");
    ASSERT_TRUE(fx::WritePhoto(first, Kind::Png));
    ASSERT_TRUE(fx::WritePhoto(locked, Kind::Jpeg420));
    ASSERT_TRUE(fx::WritePhoto(third, Kind::TiffLzw));
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    const Bytes lockedBefore = fx::ReadBytes(locked);

    const Invocation run = Invoke("rotate", {first, locked, third});

    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.flag, 1);
    ExpectBoxes(run, {WithPath(kCannotSave, locked)});
    EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(first)));
    EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(third)));
    EXPECT_EQ(fx::ReadBytes(locked), lockedBefore);

    // A photo that is not there cannot be saved: message 12, not 11; the
    // message names a long path whole.
    const std::string missing = Photo("gone.jpg");
    const std::string longMissing = Photo(std::string(280, 'x') + ".jpg");
    const Invocation gone = Invoke("rotate", {missing, longMissing});
    EXPECT_EQ(gone.flag, 1);
    ExpectBoxes(gone, {WithPath(kCannotSave, missing), WithPath(kCannotSave, longMissing)});
}

TEST_F(RotateCommandTest, NoPhotosTouchesNothing) {
    const std::string path = Photo("photo.png");
    ASSERT_TRUE(fx::WritePhoto(path, Kind::Png));
    const Bytes before = fx::ReadBytes(path);
    for (const int32_t count : {0, -1, -100}) {
        SCOPED_TRACE(count);
        const Invocation run = Invoke("rotate", {path}, count);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.flag, 1);
        EXPECT_TRUE(run.dialogs.empty());
        EXPECT_EQ(fx::ReadBytes(path), before);
    }
}

// The portable split gives what the C run time's _splitpath gives.
TEST(RotatePathPieces, SplitAsSplitpath) {
    for (const rotate::test::SplitCase& c : rotate::test::kSplitCases) {
        SCOPED_TRACE(c.path);
        char drive[3], directory[256], base[256], extension[256];
        _splitpath(c.path, drive, directory, base, extension);
        const rotate::PathPieces pieces = rotate::SplitPath(c.path);
        EXPECT_EQ(pieces.drive, drive);
        EXPECT_EQ(pieces.directory, directory);
        EXPECT_EQ(pieces.baseName, base);
        EXPECT_EQ(pieces.extension, extension);
    }
}

// A photo another program holds open (reading, sharing only reading) loads,
// but cannot be replaced: message 12, the photo as it was, no copy left.
TEST_F(RotateCommandTest, SaveThatFailsIsReportedAsCannotSave) {
    const std::string png = Photo("open.png"), voice = Photo("open voice.jpg");
    ASSERT_TRUE(fx::WritePhoto(png, Kind::Png));
    ASSERT_TRUE(fx::WriteExifPhoto(voice, {}, fx::AudioAnnotation()));
    const Bytes pngBefore = fx::ReadBytes(png), voiceBefore = fx::ReadBytes(voice);
    std::vector<HANDLE> held;
    for (const std::string& path : {png, voice}) {
        held.push_back(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }

    const Invocation run = Invoke("rotate", {png, voice});
    for (HANDLE handle : held) CloseHandle(handle);

    EXPECT_EQ(run.flag, 1);
    ExpectBoxes(run, {WithPath(kCannotSave, png), WithPath(kCannotSave, voice)});
    EXPECT_EQ(fx::ReadBytes(png), pngBefore);
    EXPECT_EQ(fx::ReadBytes(voice), voiceBefore);
    EXPECT_EQ(NamesIn(photos_), (std::vector<std::string>{"open voice.jpg", "open.png"}));
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
}

// ---- comments ----

// What libexif, not the toolkit, reads of a tag.
std::string ExifText(const std::string& path, ExifTag tag) {
    ExifData* data = exif_data_new_from_file(path.c_str());
    if (data == nullptr) return "";
    std::string text;
    for (ExifContent* content : data->ifd) {
        if (ExifEntry* entry = exif_content_get_entry(content, tag)) {
            text.assign(reinterpret_cast<const char*>(entry->data), entry->size);
            while (!text.empty() && text.back() == '\0') text.pop_back();
        }
    }
    exif_data_unref(data);
    return text;
}

constexpr int kCarriedSlots[] = {3, 5, 6, 22, 35, 162, 32, 34, 33, 30};

std::vector<int> SlotsHeld(const std::string& path) {
    std::vector<int> held;
    for (const int slot : kCarriedSlots) {
        if (fx::CommentOf(path, slot)) held.push_back(slot);
    }
    std::sort(held.begin(), held.end());
    return held;
}

TEST_F(RotateCommandTest, CommentsComeBackInTheTurnedPhoto) {
    const std::string both = Photo("both.jpg"), none = Photo("none.jpg"),
                      zeros = Photo("zeros.jpg");
    ASSERT_TRUE(fx::WriteExifPhoto(
        both, {{5, fx::TextValue("Lakeside Optics")}, {3, fx::TextValue("Harbour at dusk")}}));
    ASSERT_TRUE(fx::WriteExifPhoto(none, {}));
    ASSERT_TRUE(fx::WriteExifPhoto(zeros, {{35, fx::PairValue(0, 250)},
                                           {34, fx::PairValue(28, 0)},
                                           {33, fx::PairValue(50, 10)},
                                           {22, fx::TextValue("2024:05:06 07:08:09")}}));
    ASSERT_EQ(fx::CommentOf(zeros, 35), fx::PairValue(0, 250));  // the fixture holds them

    const Invocation run = Invoke("rotate", {both, none, zeros});
    ExpectBoxes(run, {});

    for (const std::string& path : {both, none, zeros}) {
        EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path))) << path;
    }
    EXPECT_EQ(SlotsHeld(both), (std::vector<int>{3, 5}));
    EXPECT_EQ(fx::CommentOf(both, 5), fx::TextValue("Lakeside Optics"));
    EXPECT_EQ(fx::CommentOf(both, 3), fx::TextValue("Harbour at dusk"));
    EXPECT_EQ(ExifText(both, EXIF_TAG_MAKE), "Lakeside Optics");
    EXPECT_EQ(ExifText(both, EXIF_TAG_IMAGE_DESCRIPTION), "Harbour at dusk");

    EXPECT_EQ(SlotsHeld(none), std::vector<int>{});
    // A zero numerator or denominator is not carried; the 19 characters of
    // the date and their NUL are, all 20 bytes.
    EXPECT_EQ(SlotsHeld(zeros), (std::vector<int>{22, 33}));
    EXPECT_EQ(fx::CommentOf(zeros, 22), fx::TextValue("2024:05:06 07:08:09"));
    EXPECT_EQ(ExifText(zeros, EXIF_TAG_DATE_TIME_ORIGINAL), "2024:05:06 07:08:09");
}

TEST_F(RotateCommandTest, OnePhotosCommentsNeverReachAnother) {
    const std::string first = Photo("first.jpg"), second = Photo("second.jpg"),
                      plain = Photo("plain.jpg"), png = Photo("after.png");
    ASSERT_TRUE(fx::WriteExifPhoto(first, {{5, fx::TextValue("First Maker")},
                                           {6, fx::TextValue("First Model")},
                                           {162, fx::ShortValue(800)}}));
    ASSERT_TRUE(fx::WriteExifPhoto(second, {{3, fx::TextValue("Second photo")}}));
    ASSERT_TRUE(fx::WritePhoto(plain, Kind::Jpeg420));
    ASSERT_TRUE(fx::WritePhoto(png, Kind::Png));

    const Invocation run = Invoke("rotate", {first, second, plain, png});
    ExpectBoxes(run, {});

    EXPECT_EQ(SlotsHeld(first), (std::vector<int>{5, 6, 162}));
    EXPECT_EQ(SlotsHeld(second), std::vector<int>{3});
    EXPECT_EQ(ExifText(second, EXIF_TAG_MAKE), "");
    for (const std::string& path : {plain, png}) {
        EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path))) << path;
        EXPECT_EQ(SlotsHeld(path), std::vector<int>{}) << path;
        EXPECT_EQ(ExifText(path, EXIF_TAG_MAKE), "") << path;
        EXPECT_EQ(ExifText(path, EXIF_TAG_IMAGE_DESCRIPTION), "") << path;
    }
}

// ---- the audio annotation ----

TEST_F(RotateCommandTest, AudioComesBackDirectlyAfterApp1) {
    const std::string path = Photo("voice.jpg");
    ASSERT_TRUE(fx::WriteExifPhoto(path, {{5, fx::TextValue("Maker")}}, fx::AudioAnnotation()));
    // Files of the user's that the working files and the copy must leave alone.
    const Bytes mine = {'m', 'i', 'n', 'e'};
    for (const std::string& file : {Photo("tmp.jpg"), Photo("AudioMarkers.dat"),
                                    Temp() + "voice.jpg", Temp() + "qxrotate-voice.jpg"}) {
        ASSERT_TRUE(fx::WriteBytes(file, mine));
    }
    const Bytes pixelsBefore = fx::PixelsOf(path);
    const std::vector<std::string> photosBefore = NamesIn(photos_);
    const std::vector<std::string> tempBefore = NamesIn(Temp());

    for (int turn = 1; turn <= 4; ++turn) {
        SCOPED_TRACE(turn);
        const Invocation run = Invoke("rotate", {path});
        ExpectBoxes(run, {});
        const Bytes file = fx::ReadBytes(path);
        EXPECT_EQ(fx::AudioRunOf(file), fx::AudioAnnotation());
        EXPECT_EQ(fx::CommentOf(path, 5), fx::TextValue("Maker"));
        if (turn == 1) {
            EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path)));
        }
        EXPECT_EQ(NamesIn(photos_), photosBefore);
        EXPECT_EQ(NamesIn(Temp()), tempBefore);
    }
    EXPECT_TRUE(fx::Upright(fx::LookAt(path)));
    EXPECT_EQ(fx::PixelsOf(path), pixelsBefore);
    for (const std::string& file : {Photo("tmp.jpg"), Photo("AudioMarkers.dat"),
                                    Temp() + "voice.jpg", Temp() + "qxrotate-voice.jpg"}) {
        EXPECT_EQ(fx::ReadBytes(file), mine) << file;
    }
}

// Without an annotation the command makes no copy: with a temporary folder
// that does not exist, a photo with audio cannot be done, one without can.
TEST_F(RotateCommandTest, NoCopyWithoutAudioAndNoTurnWithoutACopy) {
    const std::string silent = Photo("silent.jpg"), voice = Photo("voice.jpg");
    ASSERT_TRUE(fx::WriteExifPhoto(silent, {}));
    ASSERT_TRUE(fx::WriteExifPhoto(voice, {}, fx::AudioAnnotation()));
    const Bytes voiceBefore = fx::ReadBytes(voice);
    const std::string nowhere = Temp() + "not there\\";
    SetEnvironmentVariableA("TMP", nowhere.c_str());
    SetEnvironmentVariableA("TEMP", nowhere.c_str());

    const Invocation run = Invoke("rotate", {silent, voice});

    ExpectBoxes(run, {WithPath(kCannotSave, voice)});
    EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(silent)));
    EXPECT_EQ(fx::ReadBytes(voice), voiceBefore);
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(photos_), (std::vector<std::string>{"silent.jpg", "voice.jpg"}));
}

// When the annotation cannot be put into the turned photo, the untouched
// photo comes back and the user is told.
TEST_F(RotateCommandTest, FailedCarryOverPutsTheUntouchedPhotoBack) {
    const std::string path = Photo("voice.jpg");
    ASSERT_TRUE(fx::WriteExifPhoto(path, {{3, fx::TextValue("Kept")}}, fx::AudioAnnotation()));
    // Every name the carry-over may give its markers file is taken.
    ASSERT_TRUE(fx::WriteBytes(Photo("AudioMarkers.dat"), {7}));
    for (int n = 1; n < 100; ++n) {
        ASSERT_TRUE(fx::WriteBytes(Photo("AudioMarkers" + std::to_string(n) + ".dat"), {7}));
    }
    const Bytes before = fx::ReadBytes(path);
    const std::vector<std::string> photosBefore = NamesIn(photos_);

    const Invocation run = Invoke("rotate", {path});

    EXPECT_EQ(run.flag, 1);
    ExpectBoxes(run, {WithPath(kCannotSave, path)});
    EXPECT_EQ(fx::ReadBytes(path), before);
    EXPECT_EQ(NamesIn(photos_), photosBefore);
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
}

}  // namespace
}  // namespace qx::test
