// The per-photo decisions of the rotate command, natively (ASan, UBSan): which
// path a photo takes, what is reported, and what is put back. The desktop is
// a double that records the messages; files, the toolkit and CExif are real.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include "codecs/jpeg/band_limits.h"
#include "comment_carry.h"
#include "comment_slots.h"
#include "desktop.h"
#include "exif.h"
#include "exif_fixtures.h"
#include "imaging.h"
#include "path_pieces.h"
#include "rotate_fixtures.h"
#include "rotate_photo.h"
#include "rotate_photos.h"
#include "save_table.h"
#include "split_cases.h"

namespace qx::rotate {
namespace {

using test::Bytes;
using test::Kind;

class FakeDesktop : public Desktop {
  public:
    std::set<std::string> readOnly;
    std::string temporaryFolder;
    int temporaryFolderAsked = 0;
    bool temporaryFolderThrows = false;
    std::vector<std::string> shown;  // "11 path" or "12 path"

    uint32_t FileAttributes(const std::string& path) override {
        if (!std::filesystem::exists(path)) return kNoAttributes;
        return readOnly.contains(path) ? kReadOnlyAttribute : 0x80;
    }
    std::string TemporaryFolder() override {
        ++temporaryFolderAsked;
        if (temporaryFolderThrows) throw std::runtime_error("no temporary folder");
        return temporaryFolder;
    }
    void Show(Message message, const std::string& path) override {
        shown.push_back((message == Message::UnsupportedFormat ? "11 " : "12 ") + path);
    }
};

TEST(PathPieces, SplitAsTheRunTimeSplits) {
    for (const test::SplitCase& c : test::kSplitCases) {
        SCOPED_TRACE(c.path);
        const PathPieces pieces = SplitPath(c.path);
        EXPECT_EQ(pieces.drive, c.drive);
        EXPECT_EQ(pieces.directory, c.directory);
        EXPECT_EQ(pieces.baseName, c.baseName);
        EXPECT_EQ(pieces.extension, c.extension);
        EXPECT_EQ(FolderOf(c.path), std::string(c.drive) + c.directory);
        EXPECT_EQ(FileNameOf(c.path), std::string(c.baseName) + c.extension);
    }
    // A folder longer than the run time's 256-character piece comes back whole.
    const std::string folder = "C:\\" + std::string(300, 'f') + "\\";
    EXPECT_EQ(FolderOf(folder + "photo.jpg"), folder);
    EXPECT_EQ(FileNameOf(folder + std::string(300, 'n') + ".jpg"), std::string(300, 'n') + ".jpg");
}

TEST(SaveTable, EachCodeReadHasItsSave) {
    struct Row {
        int read;
        std::optional<int> saved;
        int quality;
    };
    const Row rows[] = {{3, 3, 0},   {6, 6, 0},    {14, 14, 0}, {17, 17, 0}, {74, 74, 0},
                        {84, 84, 0}, {86, 86, 0},  {94, 94, 0}, {96, 96, 0}, {97, 97, 0},
                        {10, 10, 2}, {21, 21, 2},  {23, 23, 2}, {80, 80, 0}, {81, 80, 0},
                        {82, 80, 0}, {83, 80, 0},  {0, {}, 0},  {30, {}, 0}, {76, {}, 0},
                        {98, {}, 0}, {101, {}, 0}, {-1, {}, 0}, {95, {}, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.read);
        const std::optional<PlainSave> save = PlainSaveFor(row.read);
        ASSERT_EQ(save.has_value(), row.saved.has_value());
        if (!save) continue;
        EXPECT_EQ(save->formatCode, *row.saved);
        EXPECT_EQ(save->quality, row.quality);
    }
}

// One photo per case, in a folder of its own; the temporary folder beside it.
class RotatePhotoTest : public ::testing::Test {
  public:
    void SetUp() override {
        std::filesystem::create_directories(PhotoFolder());
        std::filesystem::create_directories(TempPath());
        desktop.temporaryFolder = TempPath() + "/";
    }
    std::string PhotoFolder() const { return scratch.PathOf("photos"); }
    std::string TempPath() const { return scratch.PathOf("temp"); }
    std::string Photo(const std::string& name) const { return PhotoFolder() + "/" + name; }
    std::vector<std::string> NamesIn(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    qx::test::TempFolder scratch;
    FakeDesktop desktop;
};

TEST_F(RotatePhotoTest, EachKindOfPhotoTakesItsPath) {
    using Setup = std::function<void(RotatePhotoTest&, const std::string& path)>;
    const auto photo = [](Kind kind) {
        return [kind](RotatePhotoTest&, const std::string& path) {
            ASSERT_TRUE(test::WritePhoto(path, kind));
        };
    };
    const auto bytes = [](const Bytes& file) {
        return [file](RotatePhotoTest&, const std::string& path) {
            ASSERT_TRUE(test::WriteBytes(path, file));
        };
    };
    const auto exif = [](const Bytes& audio) {
        return [audio](RotatePhotoTest&, const std::string& path) {
            ASSERT_TRUE(test::WriteExifPhoto(path, {{5, test::TextValue("Maker")}}, audio));
        };
    };
    const Bytes audio = test::AudioAnnotation();
    enum class After { Turned, Untouched };
    struct Case {
        const char* name;
        Setup setup;
        const char* message;  // "" for none
        After after;
        int codeAfter = 0;
        bool asksTemporaryFolder = false;
    };
    const Case cases[] = {
        {"png", photo(Kind::Png), "", After::Turned, 17},
        {"plain-jpeg", photo(Kind::Jpeg444), "", After::Turned, 23},
        {"tiff-lzw", photo(Kind::TiffLzw), "", After::Turned, 80},
        {"gif-not-written", photo(Kind::Gif), "11", After::Untouched},
        {"psd-not-loaded", photo(Kind::Psd), "11", After::Untouched},
        {"text-named-jpg", photo(Kind::Text), "11", After::Untouched},
        {"cmyk", bytes(test::CornerCmykJpeg(64, 48)), "", After::Turned, 10},
        // Its edges are no whole blocks: only a loss could turn it.
        {"cmyk-not-whole-blocks", bytes(test::CornerCmykJpeg(60, 44)), "11", After::Untouched},
        {"phone-photo", bytes(test::CornerMultiPictureJpeg()), "", After::Turned, 101},
        {"read-only",
         [](RotatePhotoTest& t, const std::string& path) {
             ASSERT_TRUE(test::WritePhoto(path, Kind::Png));
             t.desktop.readOnly.insert(path);
         },
         "12", After::Untouched},
        {"exif-without-audio", exif({}), "", After::Turned, 101},
        {"exif-with-audio", exif(audio), "", After::Turned, 101, true},
        // No copy, no turn: the annotation is never risked.
        {"exif-audio-no-temporary-folder",
         [&](RotatePhotoTest& t, const std::string& path) {
             exif(audio)(t, path);
             t.desktop.temporaryFolder = "";
         },
         "12", After::Untouched, 0, true},
        {"exif-audio-temporary-folder-gone",
         [&](RotatePhotoTest& t, const std::string& path) {
             exif(audio)(t, path);
             t.desktop.temporaryFolder = t.TempPath() + "/gone/";
         },
         "12", After::Untouched, 0, true},
        // Whatever is thrown for one photo stays inside: it is reported, and
        // its comments do not stay registered.
        {"exif-audio-something-thrown",
         [&](RotatePhotoTest& t, const std::string& path) {
             exif(audio)(t, path);
             t.desktop.temporaryFolderThrows = true;
         },
         "12", After::Untouched, 0, true},
        // The carry-over cannot make its working files: the photo comes back.
        {"exif-audio-carry-over-fails",
         [&](RotatePhotoTest& t, const std::string& path) {
             exif(audio)(t, path);
             ASSERT_TRUE(test::WriteBytes(t.Photo("AudioMarkers.dat"), {1}));
             for (int n = 1; n < 100; ++n) {
                 ASSERT_TRUE(
                     test::WriteBytes(t.Photo("AudioMarkers" + std::to_string(n) + ".dat"), {1}));
             }
         },
         "12", After::Untouched, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(PhotoFolder());
        std::filesystem::create_directories(PhotoFolder());
        desktop = FakeDesktop{};
        desktop.temporaryFolder = TempPath() + "/";
        const std::string path = Photo(std::string(c.name) + ".jpg");
        c.setup(*this, path);
        const Bytes before = test::ReadBytes(path);
        const std::vector<std::string> namesBefore = NamesIn(PhotoFolder());

        RotatePhoto(desktop, path);

        const std::vector<std::string> expectedShown =
            *c.message ? std::vector<std::string>{std::string(c.message) + " " + path}
                       : std::vector<std::string>{};
        EXPECT_EQ(desktop.shown, expectedShown);
        if (c.after == After::Untouched) {
            EXPECT_EQ(test::ReadBytes(path), before);
        } else {
            const test::Look look = test::LookAt(path);
            EXPECT_TRUE(test::TurnedOnce(look)) << look.width << " x " << look.height;
            EXPECT_EQ(look.formatCode, c.codeAfter);
            EXPECT_EQ(test::AudioRunOf(test::ReadBytes(path)), test::AudioRunOf(before));
        }
        EXPECT_EQ(desktop.temporaryFolderAsked > 0, c.asksTemporaryFolder);
        EXPECT_TRUE(NamesIn(TempPath()).empty());
        EXPECT_EQ(NamesIn(PhotoFolder()), namesBefore);
        for (int slot = 0; slot < img::kCommentSlotCount; ++slot) {
            EXPECT_FALSE(img::RegisteredComments()[slot].has_value()) << slot;
        }
    }
}

// A photo the process cannot hold in memory is one it cannot turn (11), not
// one it could not write (12); it stays as it was.
TEST_F(RotatePhotoTest, APhotoThatCannotBeHeldInMemoryIsNotSupported) {
    const img::jpeg::ScopedBandLimits budget({1, 1, 2048});
    for (const Kind kind : {Kind::Jpeg420, Kind::Jpeg444}) {
        const std::string path = Photo("large" + std::to_string(static_cast<int>(kind)) + ".jpg");
        ASSERT_TRUE(test::WritePhoto(path, kind));
        const Bytes before = test::ReadBytes(path);
        desktop.shown.clear();
        RotatePhoto(desktop, path);
        EXPECT_EQ(desktop.shown, std::vector<std::string>{"11 " + path});
        EXPECT_EQ(test::ReadBytes(path), before);
    }
    EXPECT_EQ(NamesIn(PhotoFolder()).size(), 2u);
}

TEST_F(RotatePhotoTest, MissingPhotoIsReportedAsNotSaved) {
    const std::string path = Photo("gone.png");
    RotatePhoto(desktop, path);
    EXPECT_EQ(desktop.shown, std::vector<std::string>{"12 " + path});
}

// The untouched copy never takes the name of a file already in the folder.
TEST_F(RotatePhotoTest, UntouchedCopyTakesAFreshName) {
    const std::string path = Photo("voice.jpg");
    ASSERT_TRUE(test::WriteExifPhoto(path, {}, test::AudioAnnotation()));
    const Bytes mine = {'m', 'i', 'n', 'e'};
    for (const char* name : {"voice.jpg", "qxrotate-voice.jpg", "qxrotate1-voice.jpg"}) {
        ASSERT_TRUE(test::WriteBytes(TempPath() + "/" + name, mine));
    }
    RotatePhoto(desktop, path);
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_TRUE(test::TurnedOnce(test::LookAt(path)));
    EXPECT_EQ(test::AudioRunOf(test::ReadBytes(path)), test::AudioAnnotation());
    EXPECT_EQ(NamesIn(TempPath()),
              (std::vector<std::string>{"qxrotate-voice.jpg", "qxrotate1-voice.jpg", "voice.jpg"}));
    for (const std::string& name : NamesIn(TempPath())) {
        EXPECT_EQ(test::ReadBytes(TempPath() + "/" + name), mine) << name;
    }
}

// A folder longer than any fixed path buffer: the working files of the
// carry-over are made in it, not in a folder cut short, and none is left.
TEST_F(RotatePhotoTest, LongFolderKeepsItsWorkingFilesInPlace) {
    std::string folder = PhotoFolder();
    for (int level = 0; level < 3; ++level) folder += "/" + std::string(120, 'a' + level);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/voice.jpg";
    ASSERT_TRUE(test::WriteExifPhoto(path, {}, test::AudioAnnotation()));

    RotatePhoto(desktop, path);

    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_TRUE(test::TurnedOnce(test::LookAt(path)));
    EXPECT_EQ(test::AudioRunOf(test::ReadBytes(path)), test::AudioAnnotation());
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"voice.jpg"});
    EXPECT_TRUE(NamesIn(TempPath()).empty());
}

// What CarryJpegComments registers: the photo's own values of the ten slots,
// whole, and nothing that cannot stand as its slot's value.
TEST_F(RotatePhotoTest, CarriedCommentsAreRegisteredWhole) {
    const std::string longText(300, 'd');
    const std::string path = Photo("comments.jpg");
    ASSERT_TRUE(test::WriteExifPhoto(path, {{3, test::TextValue(longText)},
                                            {5, test::TextValue("Maker")},
                                            {22, test::TextValue("2024:05:06 07:08:09")},
                                            {35, test::PairValue(1, 250)},
                                            {34, test::PairValue(0, 10)},
                                            {33, test::PairValue(50, 0)},
                                            {162, test::ShortValue(400)},
                                            {32, Bytes{0x19}},
                                            {30, test::ShortValue(5)}}));
    ::ImgFileSettings::SetComment(100, "left over", 10);

    CarryJpegComments(path);

    const img::CommentSet registered = img::RegisteredComments();
    std::set<int> held;
    for (int slot = 0; slot < img::kCommentSlotCount; ++slot) {
        if (registered[slot]) held.insert(slot);
    }
    EXPECT_EQ(held, (std::set<int>{3, 5, 22, 35, 162, 32, 30}));
    EXPECT_EQ(registered[3], test::TextValue(longText));
    EXPECT_EQ(registered[5], test::TextValue("Maker"));
    EXPECT_EQ(registered[22], test::TextValue("2024:05:06 07:08:09"));  // 20 bytes
    EXPECT_EQ(registered[35], test::PairValue(1, 250));
    EXPECT_EQ(registered[162], test::ShortValue(400));
    EXPECT_EQ(registered[32], Bytes{0x19});
    EXPECT_EQ(registered[30], test::ShortValue(5));

    ClearRegisteredComments();
    for (int slot = 0; slot < img::kCommentSlotCount; ++slot) {
        EXPECT_FALSE(img::RegisteredComments()[slot].has_value()) << slot;
    }
}

// Several photos through the command's run: the next photo's load is made
// ahead while the one before is turned and saved. Every photo ends as it ends
// when the photos are turned one by one, with the same messages in the same
// order and the same bytes.
class RotatePhotosTest : public RotatePhotoTest {
  public:
    // The photos turned one at a time, in a folder of their own: the messages
    // (with this folder's paths) and each file's bytes afterwards.
    struct Outcome {
        std::vector<std::string> shown;
        std::vector<Bytes> files;
    };
    Outcome OneByOne(const std::vector<std::string>& names) {
        const std::string folder = scratch.PathOf("one-by-one");
        std::filesystem::remove_all(folder);
        std::filesystem::copy(PhotoFolder(), folder);
        FakeDesktop single;
        single.temporaryFolder = desktop.temporaryFolder;
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            if (desktop.readOnly.contains(Photo(name))) single.readOnly.insert(path);
            RotatePhoto(single, path);
        }
        Outcome outcome;
        for (std::string shown : single.shown) {
            outcome.shown.push_back(
                shown.replace(shown.find(folder), folder.size(), PhotoFolder()));
        }
        for (const std::string& name : names)
            outcome.files.push_back(test::ReadBytes(folder + "/" + name));
        return outcome;
    }

    // Runs the command's loop over the photos; the loads made ahead, by index.
    std::vector<std::pair<size_t, int>> Run(
        const std::vector<std::string>& names,
        const std::function<void(size_t)>& afterLoadAhead = {}) {
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back(Photo(name));
        std::vector<std::pair<size_t, int>> ahead;
        RunObserver observer;
        observer.loadedAhead = [&](size_t index, int result) {
            ahead.emplace_back(index, result);
            if (afterLoadAhead) afterLoadAhead(index);
        };
        RotatePhotos(desktop, PhotoList::Of(paths), observer);
        return ahead;
    }

    Outcome Now(const std::vector<std::string>& names) const {
        Outcome outcome{desktop.shown, {}};
        for (const std::string& name : names) outcome.files.push_back(test::ReadBytes(Photo(name)));
        return outcome;
    }
};

// A failed early load (a text file named like a photo), a photo that ends
// before its load (read-only), a photo with an audio annotation, the same
// file listed twice (never read ahead while it is written), the last photo.
TEST_F(RotatePhotosTest, LoadsAheadChangeNothingTheUserSees) {
    ASSERT_TRUE(test::WriteExifPhoto(Photo("first.jpg"), {{5, test::TextValue("Maker")}}));
    ASSERT_TRUE(test::WritePhoto(Photo("text.jpg"), Kind::Text));
    ASSERT_TRUE(test::WritePhoto(Photo("locked.png"), Kind::Png));
    desktop.readOnly.insert(Photo("locked.png"));
    ASSERT_TRUE(test::WriteExifPhoto(Photo("voice.jpg"), {}, test::AudioAnnotation()));
    ASSERT_TRUE(test::WritePhoto(Photo("plain.jpg"), Kind::Jpeg420));
    const std::vector<std::string> names = {"first.jpg", "text.jpg",  "locked.png",
                                            "voice.jpg", "plain.jpg", "plain.jpg"};
    const Outcome oneByOne = OneByOne(names);

    const auto ahead = Run(names);

    EXPECT_EQ(Now(names).shown, oneByOne.shown);
    EXPECT_TRUE(Now(names).files == oneByOne.files);
    ASSERT_EQ(ahead.size(), 2u);
    EXPECT_EQ(ahead[0].first, 1u);  // the text file: its own load reports it
    EXPECT_NE(ahead[0].second, kImgSuccess);
    EXPECT_EQ(ahead[1], (std::pair<size_t, int>{4, kImgSuccess}));
    EXPECT_TRUE(NamesIn(TempPath()).empty());
}

// A photo whose bytes change after its early load is turned from the bytes
// it holds when its turn comes.
TEST_F(RotatePhotosTest, APhotoChangedAfterItsLoadAheadIsTurnedAsItIsThen) {
    ASSERT_TRUE(test::WriteExifPhoto(Photo("first.jpg"), {{5, test::TextValue("Maker")}}));
    ASSERT_TRUE(test::WriteExifPhoto(Photo("second.jpg"), {{6, test::TextValue("Before")}}));
    const std::vector<std::string> names = {"first.jpg", "second.jpg"};
    const auto change = [&](size_t index) {
        ASSERT_EQ(index, 1u);
        ASSERT_TRUE(test::WriteExifPhoto(Photo("second.jpg"), {{6, test::TextValue("After!")}}));
    };
    // What the changed photo becomes on its own.
    change(1);
    const Outcome expected = OneByOne(names);
    ASSERT_TRUE(test::WriteExifPhoto(Photo("second.jpg"), {{6, test::TextValue("Before")}}));

    const auto ahead = Run(names, change);

    EXPECT_EQ(ahead, (std::vector<std::pair<size_t, int>>{{1, kImgSuccess}}));
    EXPECT_TRUE(Now(names).shown.empty());
    EXPECT_TRUE(Now(names).files == expected.files);
}

// Two photos are in memory at once only where both fit the budget of one
// load together; otherwise the next one is loaded in its turn, as before.
TEST_F(RotatePhotosTest, TwoPhotosAtOnceOnlyWithinTheBudget) {
    ASSERT_TRUE(test::WritePhoto(Photo("a.jpg"), Kind::Jpeg444));
    ASSERT_TRUE(test::WritePhoto(Photo("b.jpg"), Kind::Jpeg444));
    const std::vector<std::string> names = {"a.jpg", "b.jpg"};
    ImgBitmap loaded;
    ASSERT_EQ(loaded.Load(Photo("a.jpg").c_str(), 0, 4, nullptr), kImgSuccess);
    const uint64_t held = ImgLoadAhead::BytesHeldBy(loaded);
    loaded.Free();
    ASSERT_GT(held, 0u);
    const Outcome oneByOne = OneByOne(names);
    struct Case {
        uint64_t budget;
        int loadAhead;
    };
    for (const Case& c : {Case{2 * held, kImgSuccess}, Case{2 * held - 1, kImgErrNoMemory}}) {
        SCOPED_TRACE(c.budget);
        ASSERT_TRUE(test::WritePhoto(Photo("a.jpg"), Kind::Jpeg444));
        ASSERT_TRUE(test::WritePhoto(Photo("b.jpg"), Kind::Jpeg444));
        const img::jpeg::ScopedBandLimits budget({size_t{32} << 20, size_t{4} << 20, c.budget});
        const auto ahead = Run(names);
        EXPECT_EQ(ahead, (std::vector<std::pair<size_t, int>>{{1, c.loadAhead}}));
        EXPECT_TRUE(Now(names).files == oneByOne.files);
    }
}

}  // namespace
}  // namespace qx::rotate
