// The rotate command as the host calls it: the built module loaded and its
// command run under the UI robot, on photos made by the tests in a temporary
// folder of each test's own, against Wine's real files and message boxes.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <tiffio.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

#include "format_codes.h"
#include "host_call.h"
#include "imaging.h"
#include "imaging_internal.h"
#include "jpeg_variants_fixture.h"
#include "path_pieces.h"
#include "quarter_turn.h"
#include "rotate_fixtures.h"
#include "split_cases.h"
#include "temp_folder.h"
#include "written_file_check.h"

namespace qx::test {
namespace {

using rotate::test::Bytes;
using rotate::test::Kind;
namespace fx = rotate::test;

// The text of the box for a photo the command does not write back; WithPath puts the photo's path
// in place of its "%s".
const std::string kUnsupported = "File format '%s' is not supported.";
// The text of the box for a photo that cannot be saved: read-only, missing, held open by another
// program, or one whose annotation cannot be carried over.
const std::string kCannotSave =
    "Cannot save to '%s'. Make sure there is enough space on the disk and the disk is not "
    "write-protected.";

// Replaces the first "%s" only, so the format must hold one. For example, "File format '%s' is not
// supported." with C:\a.gif gives "File format 'C:\a.gif' is not supported."
std::string WithPath(const std::string& format, const std::string& path) {
    const size_t at = format.find("%s");
    return format.substr(0, at) + path + format.substr(at + 2);
}

// Every box the command shows is the same kind: caption "Error", the warning
// icon, OK only, no owner.
void ExpectBoxes(const Invocation& run, const std::vector<std::string>& texts) {
    // The count is checked first, and fatally, so that the loop below never indexes past the boxes
    // shown; a fatal failure here returns from this helper only.
    ASSERT_EQ(run.dialogs.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(run.dialogs[i].text, texts[i]);
        EXPECT_EQ(run.dialogs[i].caption, "Error");
        EXPECT_EQ(run.dialogs[i].icon, BoxIcon::Warning);
    }
}

// The folder must end in a backslash, because "*" is appended to it directly. A folder that cannot
// be listed, missing ones included, gives an empty list.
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
    // Sorted, so that comparisons with an expected list do not depend on the order FindNextFileA
    // returns entries in.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test has a temporary folder of its own (TMP and TEMP name it), and the
// photos in a folder beside it.
class RotateCommandTest : public ::testing::Test {
  protected:
    // The photos folder is made unique by process id and tick count. It sits under
    // TempFolder::OriginalPath(), not under the test's own temp folder, so NamesIn(Temp()) sees
    // only what the command leaves there.
    void SetUp() override {
        photos_ = TempFolder::OriginalPath() + "qx rotate photos " +
                  std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) +
                  "\\";
        // A fatal failure in SetUp stops the test before any photo is written.
        ASSERT_TRUE(CreateDirectoryA(photos_.c_str(), nullptr));
    }
    // Removes the photos folder and whatever a test or the command left in it.
    void TearDown() override { RemoveTree(photos_); }

    std::string Photo(const std::string& name) const { return photos_ + name; }
    std::string Temp() const { return temp_.Path(); }

    // Built with the fixture, before SetUp runs; its path is the folder the tests expect to find
    // empty once a command ends.
    TempFolder temp_{"qx rotate temp"};
    std::string photos_;
};

// ---- the command and the plain save table ----

TEST_F(RotateCommandTest, EveryFormatTakesItsRoute) {
    struct Case {
        const char* name;
        Kind kind;
        // Anything but 0 is the format code the turned file must be read back as.
        int codeAfter;  // 0: not written, message 11
    };
    // The expected codes follow PlainSaveFor. JPEG 4:2:0, 4:2:2 and 4:4:4 keep 10, 21 and 23; BMP
    // and PNG keep 6 and 17; every TIFF compression comes back as 80.
    const Case cases[] = {
        {"jpeg420.jpg", Kind::Jpeg420, 10},
        {"jpeg422.jpg", Kind::Jpeg422, 21},
        {"jpeg444.jpg", Kind::Jpeg444, 23},
        {"picture.bmp", Kind::Bmp, 6},
        {"picture.png", Kind::Png, 17},
        {"plain.tif", Kind::Tiff, 80},
        {"lzw.tif", Kind::TiffLzw, 80},
        {"packbits.tif", Kind::TiffPackBits, 80},
        {"deflate.tif", Kind::TiffDeflate, 80},
        {"animation.gif", Kind::Gif, 0},
        {"layers.psd", Kind::Psd, 0},
        {"letter.jpg", Kind::Text, 0},
        // Frames the toolkit cannot write back: never cut down to the first.
        {"frames.gif", Kind::AnimatedGif, 0},
        {"frames.png", Kind::AnimatedPng, 0},
    };
    // All cases share one folder under distinct names, and each is a separate command over a
    // single photo.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Photo(c.name);
        ASSERT_TRUE(fx::WritePhoto(path, c.kind));
        // Kept so that an unsupported photo can be shown to be left byte for byte as it was.
        const Bytes before = fx::ReadBytes(path);

        const Invocation run = Invoke("rotate", {path});

        // The result and the flag are the same whether the photo was written or refused.
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.flag, 1);
        if (c.codeAfter == 0) {
            ExpectBoxes(run, {WithPath(kUnsupported, path)});
            EXPECT_EQ(fx::ReadBytes(path), before);
        } else {
            ExpectBoxes(run, {});
            // The written file must read back without a single complaint from the reader, not
            // merely load.
            EXPECT_EQ(img::test::ReaderComplaintsAbout(path), "");
            const fx::Look look = fx::LookAt(path);
            EXPECT_TRUE(fx::TurnedOnce(look)) << look.width << " x " << look.height;
            EXPECT_EQ(look.formatCode, c.codeAfter);
        }
    }
    // Checked once after every case has run: no command left a working file in the temporary
    // folder.
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
}

// A failure on the middle photo neither stops the command nor touches the photos before and after
// it.
TEST_F(RotateCommandTest, ReadOnlyOrMissingPhotoIsNotSavedAndTheNextIsDone) {
    const std::string first = Photo("first.png"), locked = Photo("locked.jpg"),
                      third = Photo("third.tif");
    ASSERT_TRUE(fx::WritePhoto(first, Kind::Png));
    ASSERT_TRUE(fx::WritePhoto(locked, Kind::Jpeg420));
    ASSERT_TRUE(fx::WritePhoto(third, Kind::TiffLzw));
    // The read-only attribute lets the photo load but makes its replacement fail.
    ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    const Bytes lockedBefore = fx::ReadBytes(locked);

    // The three photos go in one command, in the order of the list.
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
    // 280 characters of name alone take the path past MAX_PATH (260), so the box must carry a path
    // longer than that limit in full.
    const std::string longMissing = Photo(std::string(280, 'x') + ".jpg");
    // Both missing photos go in one command, so two boxes are expected, in list order.
    const Invocation gone = Invoke("rotate", {missing, longMissing});
    EXPECT_EQ(gone.flag, 1);
    ExpectBoxes(gone, {WithPath(kCannotSave, missing), WithPath(kCannotSave, longMissing)});
}

// One command over several photos (each JPEG's successor is loaded ahead
// while it is turned and saved) shows the boxes and writes the bytes that one
// command per photo shows and writes.
TEST_F(RotateCommandTest, ManyPhotosInOneCommandEndAsEachInItsOwn) {
    // A text file named .jpg sits between the JPEGs and the PNG ends the list, so photos that are
    // written follow one that is refused, and the reverse.
    const std::vector<std::string> names = {"camera.jpg", "letter.jpg", "plain.jpg", "wide.jpg",
                                            "picture.png"};
    // Writes the same five photos into a folder. A failed ASSERT inside this lambda returns from
    // the lambda only.
    const auto write = [&](const std::string& folder) {
        ASSERT_TRUE(fx::WriteExifPhoto(folder + names[0], {{5, fx::TextValue("Maker")}}));
        ASSERT_TRUE(fx::WritePhoto(folder + names[1], Kind::Text));
        ASSERT_TRUE(fx::WritePhoto(folder + names[2], Kind::Jpeg420));
        ASSERT_TRUE(fx::WritePhoto(folder + names[3], Kind::Jpeg444));
        ASSERT_TRUE(fx::WritePhoto(folder + names[4], Kind::Png));
    };
    // Both folders end in a backslash, because names are appended to them directly.
    const std::string one = Photo("one\\"), each = Photo("each\\");
    ASSERT_TRUE(CreateDirectoryA(one.c_str(), nullptr) && CreateDirectoryA(each.c_str(), nullptr));
    write(one);
    write(each);
    std::vector<std::string> inOne;
    for (const std::string& name : names) inOne.push_back(one + name);

    // One command over all five photos in the first folder.
    const Invocation run = Invoke("rotate", inOne);

    ExpectBoxes(run, {WithPath(kUnsupported, one + names[1])});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Each photo in the second folder gets a command of its own. The two copies of a name must
        // end byte for byte equal, so the command's output may not depend on the photos around it.
        const Invocation alone = Invoke("rotate", {each + name});
        EXPECT_EQ(alone.dialogs.size(), name == names[1] ? 1u : 0u);
        EXPECT_EQ(fx::ReadBytes(one + name), fx::ReadBytes(each + name));
    }
}

// The third argument gives the count the command is handed, while the list still names a photo.
// The command must go by the count, and a negative count must do what zero does.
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
    // Each case is split both by the C run time's _splitpath and by SplitPath, and the four pieces
    // must match. The buffers are sized as _splitpath's _MAX_DRIVE (3) and _MAX_DIR, _MAX_FNAME
    // and _MAX_EXT (256).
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
    // One plain PNG and one EXIF JPEG carrying an audio annotation, so that both the direct
    // replace and the route through a copy meet the held file.
    const std::string png = Photo("open.png"), voice = Photo("open voice.jpg");
    ASSERT_TRUE(fx::WritePhoto(png, Kind::Png));
    ASSERT_TRUE(fx::WriteExifPhoto(voice, {}, fx::AudioAnnotation()));
    const Bytes pngBefore = fx::ReadBytes(png), voiceBefore = fx::ReadBytes(voice);
    std::vector<HANDLE> held;
    for (const std::string& path : {png, voice}) {
        // GENERIC_READ with FILE_SHARE_READ lets other openers read but not write or delete, so
        // the command's load succeeds while its replace fails.
        held.push_back(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }

    const Invocation run = Invoke("rotate", {png, voice});
    // The handles are closed only after the command has returned, so the command runs with the
    // files held throughout.
    for (HANDLE handle : held) CloseHandle(handle);

    EXPECT_EQ(run.flag, 1);
    ExpectBoxes(run, {WithPath(kCannotSave, png), WithPath(kCannotSave, voice)});
    EXPECT_EQ(fx::ReadBytes(png), pngBefore);
    EXPECT_EQ(fx::ReadBytes(voice), voiceBefore);
    // Only the two photos remain beside each other: no working file or copy is left in their
    // folder.
    EXPECT_EQ(NamesIn(photos_), (std::vector<std::string>{"open voice.jpg", "open.png"}));
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
}

// ---- comments ----

// What libexif, not the toolkit, reads of a tag.
std::string ExifText(const std::string& path, ExifTag tag) {
    // Reads the file with libexif, independently of the toolkit's reader; a file without EXIF data
    // gives an empty string.
    ExifData* data = exif_data_new_from_file(path.c_str());
    if (data == nullptr) return "";
    std::string text;
    // Every directory is searched, and the last one holding the tag wins.
    for (ExifContent* content : data->ifd) {
        if (ExifEntry* entry = exif_content_get_entry(content, tag)) {
            // The whole entry is taken, and trailing NULs are then stripped, so an ASCII tag
            // compares equal to a plain string.
            text.assign(reinterpret_cast<const char*>(entry->data), entry->size);
            while (!text.empty() && text.back() == '\0') text.pop_back();
        }
    }
    exif_data_unref(data);
    return text;
}

// The ten slots the command carries, in no particular order; SlotsHeld sorts what it finds.
constexpr int kCarriedSlots[] = {3, 5, 6, 22, 35, 162, 32, 34, 33, 30};

// Lists the carried slots CommentOf finds in the file, sorted. A photo holding slots 5 and 3 gives
// {3, 5}.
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
    // Slot 35 has a zero numerator and slot 34 a zero denominator; slot 33 is a sound pair, and
    // slot 22 is a date.
    ASSERT_TRUE(fx::WriteExifPhoto(zeros, {{35, fx::PairValue(0, 250)},
                                           {34, fx::PairValue(28, 0)},
                                           {33, fx::PairValue(50, 10)},
                                           {22, fx::TextValue("2024:05:06 07:08:09")}}));
    // Asserted so that a missing 35 after the command is shown to be the command's doing, not the
    // fixture's.
    ASSERT_EQ(fx::CommentOf(zeros, 35), fx::PairValue(0, 250));  // the fixture holds them

    const Invocation run = Invoke("rotate", {both, none, zeros});
    ExpectBoxes(run, {});

    for (const std::string& path : {both, none, zeros}) {
        EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path))) << path;
    }
    // Exactly the two slots written come back, and no carried slot is added.
    EXPECT_EQ(SlotsHeld(both), (std::vector<int>{3, 5}));
    EXPECT_EQ(fx::CommentOf(both, 5), fx::TextValue("Lakeside Optics"));
    EXPECT_EQ(fx::CommentOf(both, 3), fx::TextValue("Harbour at dusk"));
    // libexif, reading on its own, finds slot 5's text as Make and slot 3's as ImageDescription.
    EXPECT_EQ(ExifText(both, EXIF_TAG_MAKE), "Lakeside Optics");
    EXPECT_EQ(ExifText(both, EXIF_TAG_IMAGE_DESCRIPTION), "Harbour at dusk");

    // A photo without comments gains none.
    EXPECT_EQ(SlotsHeld(none), std::vector<int>{});
    // A zero numerator or denominator is not carried; the 19 characters of
    // the date and their NUL are, all 20 bytes.
    EXPECT_EQ(SlotsHeld(zeros), (std::vector<int>{22, 33}));
    // The date comes back whole, its text as written.
    EXPECT_EQ(fx::CommentOf(zeros, 22), fx::TextValue("2024:05:06 07:08:09"));
    EXPECT_EQ(ExifText(zeros, EXIF_TAG_DATE_TIME_ORIGINAL), "2024:05:06 07:08:09");
}

// Several photos in one command: what one photo held must not appear in any photo after it.
TEST_F(RotateCommandTest, OnePhotosCommentsNeverReachAnother) {
    const std::string first = Photo("first.jpg"), second = Photo("second.jpg"),
                      plain = Photo("plain.jpg"), png = Photo("after.png");
    // Holds three carried slots, none of which the second photo has.
    ASSERT_TRUE(fx::WriteExifPhoto(first, {{5, fx::TextValue("First Maker")},
                                           {6, fx::TextValue("First Model")},
                                           {162, fx::ShortValue(800)}}));
    // Holds slot 3 alone, so any slot 5, 6 or 162 found in it after the command came from the
    // first photo.
    ASSERT_TRUE(fx::WriteExifPhoto(second, {{3, fx::TextValue("Second photo")}}));
    ASSERT_TRUE(fx::WritePhoto(plain, Kind::Jpeg420));
    ASSERT_TRUE(fx::WritePhoto(png, Kind::Png));

    const Invocation run = Invoke("rotate", {first, second, plain, png});
    ExpectBoxes(run, {});

    EXPECT_EQ(SlotsHeld(first), (std::vector<int>{5, 6, 162}));
    EXPECT_EQ(SlotsHeld(second), std::vector<int>{3});
    // libexif finds no Make in the second photo either, confirming the slot check with another
    // reader.
    EXPECT_EQ(ExifText(second, EXIF_TAG_MAKE), "");
    // A plain JPEG and a PNG that follow EXIF photos must come back with no carried slot and no
    // Make or ImageDescription.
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
    // Taken before the first turn, to compare with the pixels after four quarter turns.
    const Bytes pixelsBefore = fx::PixelsOf(path);
    const std::vector<std::string> photosBefore = NamesIn(photos_);
    const std::vector<std::string> tempBefore = NamesIn(Temp());

    // Four quarter turns in four commands. After each, the audio run and the slot 5 text must come
    // back as written.
    for (int turn = 1; turn <= 4; ++turn) {
        SCOPED_TRACE(turn);
        const Invocation run = Invoke("rotate", {path});
        ExpectBoxes(run, {});
        const Bytes file = fx::ReadBytes(path);
        EXPECT_EQ(fx::AudioRunOf(file), fx::AudioAnnotation());
        EXPECT_EQ(fx::CommentOf(path, 5), fx::TextValue("Maker"));
        // TurnedOnce holds only one quarter turn from the start, so it is checked after the first
        // command alone.
        if (turn == 1) {
            EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path)));
        }
        EXPECT_EQ(NamesIn(photos_), photosBefore);
        EXPECT_EQ(NamesIn(Temp()), tempBefore);
    }
    // After four turns the view is upright again and the pixels match the originals exactly, so
    // the four turns lost nothing.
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
    // Both photos are EXIF JPEGs; only the second carries an annotation.
    const std::string silent = Photo("silent.jpg"), voice = Photo("voice.jpg");
    ASSERT_TRUE(fx::WriteExifPhoto(silent, {}));
    ASSERT_TRUE(fx::WriteExifPhoto(voice, {}, fx::AudioAnnotation()));
    const Bytes voiceBefore = fx::ReadBytes(voice);
    // A subfolder of the test's temp folder that is never made.
    const std::string nowhere = Temp() + "not there\\";
    // GetTempPath looks at TMP first and then TEMP, so both are pointed at the missing folder.
    SetEnvironmentVariableA("TMP", nowhere.c_str());
    SetEnvironmentVariableA("TEMP", nowhere.c_str());

    const Invocation run = Invoke("rotate", {silent, voice});

    // Only the photo with audio fails: it needs a copy in the temporary folder, and that folder
    // does not exist.
    ExpectBoxes(run, {WithPath(kCannotSave, voice)});
    EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(silent)));
    EXPECT_EQ(fx::ReadBytes(voice), voiceBefore);
    // The real temp folder stays empty: the missing subfolder was not made and nothing was written
    // there.
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(photos_), (std::vector<std::string>{"silent.jpg", "voice.jpg"}));
}

// When the annotation cannot be put into the turned photo, the untouched
// photo comes back and the user is told.
TEST_F(RotateCommandTest, FailedCarryOverPutsTheUntouchedPhotoBack) {
    // A carried slot and an audio annotation, so that the failed carry-over also has EXIF to lose.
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
    // The photo is byte for byte as it was before the command.
    EXPECT_EQ(fx::ReadBytes(path), before);
    // Neither a markers file nor a copy remains beside the photo.
    EXPECT_EQ(NamesIn(photos_), photosBefore);
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
}

// ---- what a photo holds beyond its pixels ----

// A photo's EXIF block as libexif reads it from the file.
class ExifFile {
  public:
    // Holds a null pointer when libexif reads no EXIF from the file; Read reports which.
    explicit ExifFile(const std::string& path) : data_(exif_data_new_from_file(path.c_str())) {}
    ~ExifFile() {
        if (data_ != nullptr) exif_data_unref(data_);
    }
    // Copying is barred because the destructor releases data_, and two copies would release it
    // twice.
    ExifFile(const ExifFile&) = delete;
    ExifFile& operator=(const ExifFile&) = delete;

    bool Read() const { return data_ != nullptr; }
    // Null when there is no data or the directory lacks the tag; ifd indexes libexif's directory
    // array.
    const ExifEntry* Entry(ExifIfd ifd, int tag) const {
        return data_ == nullptr
                   ? nullptr
                   : exif_content_get_entry(data_->ifd[ifd], static_cast<ExifTag>(tag));
    }
    std::optional<Bytes> Raw(ExifIfd ifd, int tag) const {
        const ExifEntry* e = Entry(ifd, tag);
        if (e == nullptr) return std::nullopt;
        return Bytes(e->data, e->data + e->size);
    }
    // Only an entry in SHORT format gives a value, read in the byte order of the file's own block.
    std::optional<int> Short(ExifIfd ifd, int tag) const {
        const ExifEntry* e = Entry(ifd, tag);
        if (e == nullptr || e->format != EXIF_FORMAT_SHORT) return std::nullopt;
        return exif_get_short(e->data, exif_data_get_byte_order(data_));
    }
    ExifByteOrder Order() const { return exif_data_get_byte_order(data_); }
    // The thumbnail's JPEG, and whether its directory is there at all.
    Bytes Thumbnail() const { return Bytes(data_->data, data_->data + data_->size); }
    // Thumbnail and this method use data_ without the null check, so Read must be true before they
    // are called.
    bool ThumbnailDirectory() const { return data_->ifd[EXIF_IFD_1]->count > 0; }

  private:
    // Owned here, and released in the destructor when not null.
    ExifData* data_;
};

// The segments from SOI to SOS, each whole.
std::vector<Bytes> SegmentsOf(const Bytes& file) {
    // Starts at 2, just past the SOI marker.
    std::vector<Bytes> segments;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        // The big-endian length counts itself but not the two marker bytes, hence the added 2. FF
        // E1 00 10 gives a segment of 18 bytes.
        const size_t size = 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
        // A segment running past the end, or a byte that is not 0xFF at a segment's start, ends
        // the walk.
        if (at + size > file.size()) break;
        segments.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                              file.begin() + static_cast<std::ptrdiff_t>(at + size));
        // SOS is taken with its header and the walk stops there, because the entropy-coded data
        // that follows carries no length.
        if (file[at + 1] == 0xDA) break;
        at += size;
    }
    return segments;
}

// Segments match only when equal byte for byte, marker and length included.
bool Holds(const std::vector<Bytes>& segments, const Bytes& segment) {
    return std::find(segments.begin(), segments.end(), segment) != segments.end();
}

// What a viewer shows (the stored pixels under the stored Orientation) is the
// original view turned clockwise, whatever the tag: the corners are found in
// the stored pixels and placed by the tag the file holds before and after.
TEST_F(RotateCommandTest, TheViewTurnsClockwiseWhateverTheOrientation) {
    struct Case {
        int orientation;
        int after;  // a mirror seen through a quarter turn is the other mirror
    };
    // Each pair is a tag before the command and the tag expected after it. Orientations 6 and 1
    // keep their tag, while mirrors 2 and 5 come back as 4 and 7.
    const Case cases[] = {{6, 6}, {2, 4}, {1, 1}, {5, 7}};
    std::vector<std::string> paths;
    std::vector<fx::Look> before;
    for (const Case& c : cases) {
        img::test::Camera camera;
        camera.orientation = c.orientation;
        paths.push_back(Photo("orientation " + std::to_string(c.orientation) + ".jpg"));
        // CornerCameraPhoto marks corners of the stored picture, so LookAt can tell where they
        // lie.
        ASSERT_TRUE(fx::WriteBytes(paths.back(), fx::CornerCameraPhoto(camera)));
        before.push_back(fx::LookAt(paths.back()));
        ASSERT_TRUE(fx::Upright(before.back()));
    }

    const Invocation run = Invoke("rotate", paths);
    ExpectBoxes(run, {});

    for (size_t i = 0; i < paths.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("Orientation " + std::to_string(c.orientation));
        // A temporary ExifFile reads the tag straight from the written file.
        const std::optional<int> tag = ExifFile(paths[i]).Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION);
        ASSERT_TRUE(tag.has_value());
        EXPECT_EQ(*tag, c.after);
        const fx::Look after = fx::LookAt(paths[i]);
        ASSERT_EQ(after.result, kImgSuccess);
        ASSERT_NE(after.red, fx::Corner::None);
        ASSERT_NE(after.blue, fx::Corner::None);
        // The view's size: the stored size, exchanged by a tag of 5 to 8.
        const auto viewSize = [](const fx::Look& look, int orientation) {
            // Tags 5 to 8 exchange the axes. A stored 64 × 48 picture under tag 6 is seen as 48 ×
            // 64.
            return orientation >= 5 ? std::pair{look.height, look.width}
                                    : std::pair{look.width, look.height};
        };
        const auto [widthBefore, heightBefore] = viewSize(before[i], c.orientation);
        // A clockwise quarter turn of the view exchanges its width and height.
        EXPECT_EQ(viewSize(after, *tag), (std::pair{heightBefore, widthBefore}));
        // Where the red corner was seen before, turned by 6 (one clockwise quarter), must be where
        // it is seen now under the new tag.
        EXPECT_EQ(fx::SeenAt(after.red, *tag),
                  fx::SeenAt(fx::SeenAt(before[i].red, c.orientation), 6));
        // The blue corner is checked the same way as the red.
        EXPECT_EQ(fx::SeenAt(after.blue, *tag),
                  fx::SeenAt(fx::SeenAt(before[i].blue, c.orientation), 6));
    }
}

// A camera's photo comes back with every tag, its XMP, IPTC and comment; its
// thumbnail turned or gone, never unturned; with audio, the run directly
// after APP1 as it was. The same photo with a zero exposure time (which is
// not carried) has its block built again rather than turned where it lies:
// it loses that tag alone.
TEST_F(RotateCommandTest, EverythingAPhotoHoldsComesBack) {
    // An ASCII tag, its NUL included, as EXIF stores text.
    const auto text = [](int ifd, ExifTag tag, const std::string& value) {
        Bytes bytes(value.begin(), value.end());
        bytes.push_back(0);
        return img::test::CameraTag{ifd, static_cast<uint16_t>(tag), EXIF_FORMAT_ASCII, bytes};
    };
    // Big-endian, matching the Motorola order checked after the command. 800 gives the bytes {3,
    // 32}.
    const auto shortTag = [](ExifTag tag, uint16_t value) {
        return img::test::CameraTag{
            EXIF_IFD_EXIF,
            static_cast<uint16_t>(tag),
            EXIF_FORMAT_SHORT,
            {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}};
    };
    // Two big-endian 32-bit values with only their low byte set, so each must be at most 255. (1,
    // 250) gives {0,0,0,1, 0,0,0,250}.
    const auto pair = [](ExifTag tag, uint8_t numerator, uint8_t denominator) {
        return img::test::CameraTag{EXIF_IFD_EXIF,
                                    static_cast<uint16_t>(tag),
                                    EXIF_FORMAT_RATIONAL,
                                    {0, 0, 0, numerator, 0, 0, 0, denominator}};
    };
    img::test::Camera camera;
    camera.orientation = 6;
    camera.make = "Tarnwell";
    camera.artist = "Ann Quayle";
    camera.copyright = "(c) Ann Quayle";
    camera.gps = true;
    camera.makerNote = true;
    // The exposure time is index 3, which the zero-exposure copy below replaces.
    camera.tags = {text(EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, "Harbour at dusk"),
                   text(EXIF_IFD_0, EXIF_TAG_MODEL, "QX-100"),
                   text(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2024:05:06 07:08:09"),
                   pair(EXIF_TAG_EXPOSURE_TIME, 1, 250),
                   pair(EXIF_TAG_FNUMBER, 28, 10),
                   pair(EXIF_TAG_FOCAL_LENGTH, 50, 1),
                   shortTag(EXIF_TAG_ISO_SPEED_RATINGS, 800),
                   shortTag(EXIF_TAG_FLASH, 1),
                   shortTag(EXIF_TAG_METERING_MODE, 5)};
    camera.thumbnail = fx::CornerJpeg();
    // The plain and the voice photo share these bytes; the voice one only adds the audio run.
    const Bytes photo = fx::CornerCameraPhoto(camera);
    const std::string plain = Photo("photo.jpg"), voice = Photo("voice.jpg"),
                      rebuilt = Photo("zero exposure.jpg");
    ASSERT_TRUE(fx::WriteBytes(plain, photo));
    ASSERT_TRUE(fx::WriteBytes(voice, fx::WithAudioRun(photo, fx::AudioAnnotation())));
    // A zero numerator is not carried, so this copy's block is built again and loses this tag
    // alone.
    camera.tags[3] = pair(EXIF_TAG_EXPOSURE_TIME, 0, 250);
    ASSERT_TRUE(fx::WriteBytes(rebuilt, fx::CornerCameraPhoto(camera)));

    // The tags read before the command: the carried ten and those kept as they are.
    const struct {
        ExifIfd ifd;
        int tag;
    } kept[] = {{EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION},
                {EXIF_IFD_0, EXIF_TAG_MAKE},
                {EXIF_IFD_0, EXIF_TAG_MODEL},
                {EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL},
                {EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME},
                {EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS},
                {EXIF_IFD_EXIF, EXIF_TAG_FLASH},
                {EXIF_IFD_EXIF, EXIF_TAG_FNUMBER},
                {EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH},
                {EXIF_IFD_EXIF, EXIF_TAG_METERING_MODE},
                {EXIF_IFD_0, EXIF_TAG_ARTIST},
                {EXIF_IFD_0, EXIF_TAG_COPYRIGHT},
                {EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE},
                {EXIF_IFD_GPS, EXIF_TAG_GPS_VERSION_ID},
                {EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE_REF},
                {EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE}};
    // Read from the plain photo before the command. The same values are expected in all three
    // afterwards, because the three share every tag but the exposure time.
    std::vector<Bytes> values;
    {
        const ExifFile source(plain);
        for (const auto& k : kept) {
            const std::optional<Bytes> value = source.Raw(k.ifd, k.tag);
            ASSERT_TRUE(value.has_value()) << "tag " << k.tag;
            values.push_back(*value);
        }
        // The view must start upright, so that TurnedOnce afterwards means a single clockwise
        // quarter.
        ASSERT_TRUE(fx::Upright(fx::LookAt(plain)));
    }

    const Invocation run = Invoke("rotate", {plain, voice, rebuilt});
    ExpectBoxes(run, {});

    for (const std::string& path : {plain, voice, rebuilt}) {
        SCOPED_TRACE(path);
        const Bytes file = fx::ReadBytes(path);
        EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path)));
        const ExifFile exif(path);
        ASSERT_TRUE(exif.Read());
        // The block stays big-endian, as the camera wrote it.
        EXPECT_EQ(exif.Order(), EXIF_BYTE_ORDER_MOTOROLA);
        for (size_t i = 0; i < std::size(kept); ++i) {
            // Only the rebuilt photo's exposure time may be gone; every other kept tag must match
            // its bytes from before.
            const bool dropped = path == rebuilt && kept[i].tag == EXIF_TAG_EXPOSURE_TIME;
            EXPECT_EQ(exif.Raw(kept[i].ifd, kept[i].tag),
                      dropped ? std::nullopt : std::optional<Bytes>(values[i]))
                << "tag " << kept[i].tag;
        }
        // The GPS latitude and the maker note must also equal the fixture's own constants, not
        // merely the values read back.
        EXPECT_EQ(exif.Raw(EXIF_IFD_GPS, EXIF_TAG_GPS_LATITUDE),
                  Bytes(std::begin(img::test::kLatitude), std::end(img::test::kLatitude)));
        EXPECT_EQ(exif.Raw(EXIF_IFD_EXIF, EXIF_TAG_MAKER_NOTE), img::test::kMakerNote);

        // The XMP states the turned size; IPTC and the comment are as they were.
        const std::vector<Bytes> segments = SegmentsOf(file);
        // The XMP packet comes back whole, stating "48" and "64".
        EXPECT_TRUE(Holds(segments, img::test::Segment(0xE1, img::test::XmpPacket("48", "64"))));
        EXPECT_TRUE(Holds(segments, img::test::Segment(0xED, img::test::kIptc)));
        EXPECT_TRUE(Holds(segments, img::test::Segment(0xFE, img::test::kComment)));

        // An empty thumbnail is allowed only when its directory is gone as well; one still present
        // must be turned once like the photo.
        const Bytes thumbnail = exif.Thumbnail();
        if (thumbnail.empty()) {
            EXPECT_FALSE(exif.ThumbnailDirectory()) << "a thumbnail directory without its picture";
        } else {
            const std::string thumbnailPath = Photo("thumbnail.jpg");
            ASSERT_TRUE(fx::WriteBytes(thumbnailPath, thumbnail));
            const fx::Look look = fx::LookAt(thumbnailPath);
            EXPECT_TRUE(fx::TurnedOnce(look))
                << "the thumbnail was left " << look.width << " x " << look.height;
        }
    }
    // The voice photo keeps its run; the plain one gains none.
    EXPECT_EQ(fx::AudioRunOf(fx::ReadBytes(voice)), fx::AudioAnnotation());
    EXPECT_EQ(fx::AudioRunOf(fx::ReadBytes(plain)), Bytes{});
}

// A PNG's chunks as the file holds them: type and data.
std::vector<std::pair<std::string, Bytes>> ChunksOf(const Bytes& png) {
    // Starts at 8, just past the PNG signature.
    std::vector<std::pair<std::string, Bytes>> chunks;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so
        // it takes 12 + length bytes. IHDR, with a length of 13, takes 25.
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 |
                              size_t{png[at + 2]} << 8 | png[at + 3];
        // A truncated chunk ends the walk. CRCs are neither checked nor kept.
        if (at + 12 + length > png.size()) break;
        chunks.emplace_back(std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                        png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                            Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                  png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)));
        at += 12 + length;
    }
    return chunks;
}

// What a PNG holds beside its pixels: its ancillary chunks (a lower-case first
// letter), in order, and its header's depth and colour type.
struct PngHolds {
    // Kept in file order and with repeats, so two tEXt chunks stay two.
    std::vector<std::pair<std::string, Bytes>> ancillary;
    // These defaults stay when no 13-byte IHDR is found.
    int depth = 0, colourType = -1;
    uint32_t width = 0, height = 0;
};

PngHolds PngHoldsOf(const std::string& path) {
    PngHolds holds;
    for (auto& [type, data] : ChunksOf(fx::ReadBytes(path))) {
        // Width and height are big-endian at 0 and 4, the bit depth is at 8 and the colour type at
        // 9.
        if (type == "IHDR" && data.size() == 13) {
            holds.width = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 |
                          uint32_t{data[2]} << 8 | data[3];
            holds.height = uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 |
                           uint32_t{data[6]} << 8 | data[7];
            holds.depth = data[8];
            holds.colourType = data[9];
        } else if (std::islower(static_cast<unsigned char>(type[0]))) {
            holds.ancillary.emplace_back(type, data);
        }
    }
    return holds;
}

// What libtiff reads of a TIFF's tags and its EXIF and GPS directories.
struct TiffHolds {
    // A tag absent from the file leaves its field empty, so two files lacking the same tags
    // compare equal.
    std::string artist, make, dateTimeOriginal, latitudeRef;
    std::vector<int> gpsVersion;
    uint32_t width = 0, height = 0;
    bool operator==(const TiffHolds&) const = default;
};

TiffHolds TiffHoldsOf(const std::string& path) {
    TiffHolds holds;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // A file that will not open is recorded as a failure and gives empty holds.
    EXPECT_NE(tif, nullptr);
    if (tif == nullptr) return holds;
    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ARTIST, &text) && text != nullptr) holds.artist = text;
    if (TIFFGetField(tif, TIFFTAG_MAKE, &text) && text != nullptr) holds.make = text;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &holds.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &holds.height);
    // Both sub-directory offsets are taken while the main directory is current, because reading
    // the EXIF directory makes it the current one.
    uint64_t exif = 0, gps = 0;
    const bool hasExif = TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif) != 0;
    const bool hasGps = TIFFGetField(tif, TIFFTAG_GPSIFD, &gps) != 0;
    if (hasExif && TIFFReadEXIFDirectory(tif, exif) &&
        TIFFGetField(tif, EXIFTAG_DATETIMEORIGINAL, &text) && text != nullptr) {
        holds.dateTimeOriginal = text;
    }
    // The GPS directory is read from the offset saved earlier, after the EXIF one has replaced the
    // main directory.
    if (hasGps && TIFFReadGPSDirectory(tif, gps)) {
        uint8_t* version = nullptr;
        if (TIFFGetField(tif, GPSTAG_VERSIONID, &version) && version != nullptr) {
            // The GPS version is four bytes.
            holds.gpsVersion.assign(version, version + 4);
        }
        if (TIFFGetField(tif, GPSTAG_LATITUDEREF, &text) && text != nullptr) {
            holds.latitudeRef = text;
        }
    }
    TIFFClose(tif);
    return holds;
}

// A TIFF's tags and directories, and a PNG's chunks, colour type and depth,
// read before and after the command: the same, the size turned.
TEST_F(RotateCommandTest, TiffAndPngKeepWhatTheyHold) {
    const std::string tiff = Photo("scan.tif"), png = Photo("keyed.png");
    ASSERT_TRUE(fx::WriteBytes(tiff, fx::TiffWithExifAndGps()));
    ASSERT_TRUE(fx::WriteBytes(png, fx::KeyedGreyPngWithChunks()));
    TiffHolds tiffBefore = TiffHoldsOf(tiff);
    // Asserted so that equal empty holds before and after cannot pass the later comparison.
    ASSERT_EQ(tiffBefore.artist, "Ann Quayle");  // the reader reads what the fixture wrote
    ASSERT_EQ(tiffBefore.latitudeRef, "N");
    ASSERT_FALSE(tiffBefore.dateTimeOriginal.empty());
    const PngHolds pngBefore = PngHoldsOf(png);
    // Sorted only to check which chunks the fixture holds; the comparison after the command keeps
    // file order.
    std::vector<std::string> types;
    for (const auto& chunk : pngBefore.ancillary) types.push_back(chunk.first);
    std::sort(types.begin(), types.end());
    ASSERT_EQ(types, (std::vector<std::string>{"cHRM", "gAMA", "iTXt", "pHYs", "sRGB", "tEXt",
                                               "tEXt", "tRNS", "zTXt"}));

    const Invocation run = Invoke("rotate", {tiff, png});
    ExpectBoxes(run, {});

    EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(tiff)));
    // The size is swapped before the comparison, so every other tag must be unchanged.
    std::swap(tiffBefore.width, tiffBefore.height);
    EXPECT_EQ(TiffHoldsOf(tiff), tiffBefore);

    const PngHolds pngAfter = PngHoldsOf(png);
    EXPECT_EQ(pngAfter.width, pngBefore.height);
    EXPECT_EQ(pngAfter.height, pngBefore.width);
    EXPECT_EQ(pngAfter.depth, 8);
    EXPECT_EQ(pngAfter.colourType, 0);  // grey
    // Every ancillary chunk comes back with the same data and in the same order.
    EXPECT_EQ(pngAfter.ancillary, pngBefore.ancillary);
}

// ---- CMYK photos and photos with more pictures ----

TEST_F(RotateCommandTest, PhonePhotoComesBackWithEveryListedPictureTurned) {
    // With a voice note the run goes back in after the index (the first
    // picture grows, the others move), and the index is no part of the run.
    for (const bool voice : {false, true}) {
        SCOPED_TRACE(voice ? "with a voice note" : "without");
        const std::string path = Photo(voice ? "voice phone.jpg" : "phone.jpg");
        // The run lies right after the EXIF block, the index right after it.
        ASSERT_TRUE(fx::WriteBytes(
            path, fx::CornerMultiPictureJpeg(voice ? fx::AudioAnnotation() : Bytes{})));
        // The fixture must list three pictures before the command.
        ASSERT_EQ(img::test::ReadMultiPictureIndex(fx::ReadBytes(path)).size(), 3u);

        const Invocation run = Invoke("rotate", {path});
        ExpectBoxes(run, {});

        const Bytes turned = fx::ReadBytes(path);
        EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path)));
        if (voice) {
            // The run, whole, directly before the first DQT.
            const Bytes note = fx::AudioAnnotation();
            // The annotation's bytes are searched for in the turned file.
            const auto at = std::search(turned.begin(), turned.end(), note.begin(), note.end());
            ASSERT_NE(at, turned.end());
            // The byte checked below must lie inside the file.
            ASSERT_LT(at + static_cast<std::ptrdiff_t>(note.size()) + 1, turned.end());
            // The byte after the run is the 0xFF of the next marker, so the one after it is the
            // marker code, where 0xDB is DQT.
            EXPECT_EQ(at[static_cast<std::ptrdiff_t>(note.size()) + 1], 0xDB);
        }
        const auto listed = img::test::ReadMultiPictureIndex(turned);
        ASSERT_EQ(listed.size(), 3u);
        // The first picture starts the file, and its listed size ends exactly where the second
        // begins.
        EXPECT_EQ(listed[0].at, 0u);
        EXPECT_EQ(listed[0].size, listed[1].at);
        // Index 0 is unused, because the loop starts at the second picture.
        const int codes[] = {0, img::kFormatExifJpeg422, img::kFormatJpeg444};
        for (size_t i = 1; i < listed.size(); ++i) {
            SCOPED_TRACE(i);
            // The listed range must lie inside the file before it is cut out.
            ASSERT_LE(listed[i].at + listed[i].size, turned.size());
            // Found where the index says: a whole picture, turned.
            const std::string alone = Photo("listed" + std::to_string(i) + ".jpg");
            ASSERT_TRUE(fx::WriteBytes(
                alone, Bytes(turned.begin() + static_cast<std::ptrdiff_t>(listed[i].at),
                             turned.begin() +
                                 static_cast<std::ptrdiff_t>(listed[i].at + listed[i].size))));
            const fx::Look look = fx::LookAt(alone);
            EXPECT_TRUE(fx::TurnedOnce(look)) << look.width << " x " << look.height;
            EXPECT_EQ(look.formatCode, codes[i]);
        }
        // The last listed picture ends exactly at the end of the file.
        EXPECT_EQ(listed[2].at + listed[2].size, turned.size());
    }
}

TEST_F(RotateCommandTest, CmykPhotoTurnsLosslesslyOrNotAtAll) {
    const std::string whole = Photo("scan.jpg"), cut = Photo("cut scan.jpg");
    ASSERT_TRUE(fx::WriteBytes(whole, fx::CornerCmykJpeg(64, 48)));
    // Checked before anything else: the cut scan is refused and left as it was.
    ASSERT_TRUE(fx::WriteBytes(cut, fx::CornerCmykJpeg(60, 44)));  // no turn keeps whole blocks
    const Bytes before = fx::ReadBytes(whole), cutBefore = fx::ReadBytes(cut);

    const Invocation run = Invoke("rotate", {whole, cut});
    ExpectBoxes(run, {WithPath(kUnsupported, cut)});
    EXPECT_EQ(fx::ReadBytes(cut), cutBefore);

    const Bytes after = fx::ReadBytes(whole);
    EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(whole)));  // its colours, as the toolkit shows them
    // The Adobe segment comes back byte for byte.
    EXPECT_EQ(img::test::AdobeSegmentOf(after), img::test::AdobeSegmentOf(before));
    img::test::JpegLayout source, saved;
    ASSERT_TRUE(img::test::ReadJpegLayout(before, source));
    ASSERT_TRUE(img::test::ReadJpegLayout(after, saved));
    EXPECT_EQ(saved.components, 4);
    // The saved DCT coefficients equal the source's turned clockwise, so the turn re-encoded
    // nothing.
    EXPECT_TRUE(saved.coefficients == img::test::CoefficientsTurnedClockwise(source));
    EXPECT_EQ(NamesIn(Temp()), std::vector<std::string>{});
}

// ---- pages and samples

// What libtiff reads of each page: its samples and its description.
struct TiffPage {
    uint16_t samples = 0;
    std::string description;
    bool operator==(const TiffPage&) const = default;
};

// One entry per directory, in file order; a file that will not open gives none.
std::vector<TiffPage> TiffPagesOf(const std::string& path) {
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return pages;
    do {
        TiffPage page;
        // TIFFGetFieldDefaulted gives libtiff's default of 1 when the page has no SamplesPerPixel
        // tag.
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
        const char* text = nullptr;
        if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text) && text != nullptr) {
            page.description = text;
        }
        pages.push_back(page);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

TEST_F(RotateCommandTest, EveryPageOfATiffComesBackTurnedInItsOrder) {
    const std::string path = Photo("scan.tif");
    ASSERT_TRUE(fx::WriteBytes(path, fx::ThreePageTiff()));
    const std::vector<img::Picture> before = fx::PagesOf(path);
    ASSERT_EQ(before.size(), 3u);
    const std::vector<TiffPage> tagsBefore = TiffPagesOf(path);
    // Three samples on the first page and one on each of the others, each with its own
    // description.
    ASSERT_EQ(tagsBefore, (std::vector<TiffPage>{{3, "page 1"}, {1, "page 2"}, {1, "page 3"}}));

    const Invocation run = Invoke("rotate", {path});
    ExpectBoxes(run, {});
    EXPECT_EQ(run.flag, 1);

    EXPECT_EQ(img::test::ReaderComplaintsAbout(path), "");
    // Samples and descriptions come back page by page in the same order.
    EXPECT_EQ(TiffPagesOf(path), tagsBefore);
    const std::vector<img::Picture> after = fx::PagesOf(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // The page as read before, turned by one step of TurnPicture, is what the saved page must
        // hold.
        img::Picture expected = before[i];
        ASSERT_TRUE(img::TurnPicture(expected, 1));
        EXPECT_EQ(after[i].width, expected.width);
        EXPECT_EQ(after[i].height, expected.height);
        EXPECT_EQ(after[i].layout, expected.layout);
        EXPECT_EQ(after[i].bitsPerPixel, expected.bitsPerPixel);
        EXPECT_EQ(after[i].palette, expected.palette);
        EXPECT_TRUE(after[i].pixels == expected.pixels) << "pixels differ";
    }
}

// JPEG-compressed YCbCr with per-sample tags: written back as RGB of the
// samples it had, its pixels the toolkit's own decode turned, and readable
// by libtiff without a single complaint.
TEST_F(RotateCommandTest, JpegCompressedTiffsComeBackSoundWithTheirSamples) {
    // The same photo is run once tiled and once in strips.
    for (const bool tiled : {true, false}) {
        SCOPED_TRACE(tiled ? "tiled" : "in strips");
        const std::string path = Photo(tiled ? "tiled.tif" : "strips.tif");
        ASSERT_TRUE(fx::WriteBytes(path, fx::JpegTiffWithSampleRange(tiled)));
        const std::vector<img::Picture> before = fx::PagesOf(path);
        ASSERT_EQ(before.size(), 1u);

        const Invocation run = Invoke("rotate", {path});
        ExpectBoxes(run, {});

        EXPECT_EQ(img::test::ReaderComplaintsAbout(path), "");
        const std::vector<TiffPage> pages = TiffPagesOf(path);
        ASSERT_EQ(pages.size(), 1u);
        // Written back with three samples, as it had before.
        EXPECT_EQ(pages[0].samples, 3);
        const std::vector<img::Picture> after = fx::PagesOf(path);
        ASSERT_EQ(after.size(), 1u);
        img::Picture expected = before[0];
        ASSERT_TRUE(img::TurnPicture(expected, 1));
        // Written as RGB, not as YCbCr.
        EXPECT_EQ(after[0].layout, img::PixelLayout::Rgb);
        EXPECT_EQ(after[0].width, expected.width);
        EXPECT_EQ(after[0].height, expected.height);
        EXPECT_TRUE(after[0].pixels == expected.pixels) << "pixels differ";
        EXPECT_TRUE(fx::TurnedOnce(fx::LookAt(path)));
    }
}

}  // namespace
}  // namespace qx::test
