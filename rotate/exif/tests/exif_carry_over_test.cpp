// The audio carry-over, end to end on files in a scratch folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include "exif.h"
#include "exif_fixtures.h"
#include "mpf_directory.h"

namespace qx {
namespace {

using test::Bytes;
using test::operator+;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The fixture gives each test a scratch folder holding two files: an untouched copy with the
// audio, and the photo as saved. It runs the carry-over from one into the other and checks three
// things: the photo's bytes, the names left in the folder, and the last trace lines.
class CarryOverTest : public ::testing::Test {
  protected:
    // The untouched copy and the photo as the toolkit saved it.
    void Prepare(const Bytes& source, const Bytes& saved,
                 const std::string& photoName = "photo.jpg") {
        // m_source and m_photo keep the full paths that Write returns. m_saved keeps the saved
        // bytes, so a refused carry-over can be compared byte for byte.
        m_source = m_folder.Write("copy.jpg", source);
        m_photoName = photoName;
        m_photo = m_folder.Write(photoName, saved);
        m_saved = saved;
    }
    // A fresh CExif is built on each call, and the scratch folder is passed as the place for
    // working files.
    bool Embed() { return CExif(m_photo).AudioEmbedFromExif(m_source, m_folder.Folder()); }
    Bytes Photo() const { return m_folder.Read(m_photoName); }
    // Nothing but what the test put there is left in the folder.
    void ExpectNoWorkingFiles(const std::vector<std::string>& others = {}) const {
        // Both lists are sorted before they are compared, so the order of the names does not
        // matter. Any further file, such as a leftover working file, makes the lists differ.
        std::vector<std::string> expected = {"copy.jpg", m_photoName};
        expected.insert(expected.end(), others.begin(), others.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(m_folder.Names(), expected);
    }
    void ExpectPhotoUnchanged() const { EXPECT_EQ(Photo(), m_saved); }

    test::TempFolder m_folder;
    // m_trace gathers the trace lines that tests read back through Lines() and Last().
    test::TraceCapture m_trace;
    std::string m_source;
    std::string m_photo;
    std::string m_photoName;
    Bytes m_saved;
};

TEST_F(CarryOverTest, TheApp2RunIsExtractedByteForByteUpToTheNextSegment) {
    // After the run: an APP13, which is not carried, or straight the DQT.
    for (const Bytes& afterRun : {test::App13(), Bytes{}}) {
        Prepare(test::PhotoWithAudio(5, afterRun), test::SavedPhoto());
        const std::string markers = m_folder.PathOf("markers.dat");
        EXPECT_TRUE(CExif::AudioExtractMarkers(m_source, markers));
        // The size is streamed only to tell the two cases apart in a failure message.
        EXPECT_EQ(m_folder.Read("markers.dat"), test::AudioRun()) << afterRun.size();
    }
}

TEST_F(CarryOverTest, TheToolkitsOwnApp2SegmentsStayOutOfTheRun) {
    // An ICC profile chunk and a multi-picture index inside the run: the
    // saved photo has its own, so copies would be doubles or stale.
    const Bytes icc =
        test::Segment(0xFFE2, test::Text("ICC_PROFILE") + Bytes{0, 1, 1} + test::Filler(30, 0x1C));
    const Bytes index =
        test::Segment(0xFFE2, test::Text("MPF") + Bytes{0} + test::Filler(20, 0x3D));
    // The ICC chunk lies before the first stream segment and the index lies between the two
    // streams. The expected markers are the same AudioRun() as without them, so neither segment
    // may end up in the file.
    const Bytes source = test::Soi() + test::ExifApp1() + test::ContentsList(5) + icc +
                         test::StreamApp2(0xA1) + index + test::StreamApp2(0xB2, 300) +
                         test::PictureFromDqt();
    Prepare(source, test::SavedPhoto());
    const std::string markers = m_folder.PathOf("markers.dat");
    EXPECT_TRUE(CExif::AudioExtractMarkers(m_source, markers));
    EXPECT_EQ(m_folder.Read("markers.dat"), test::AudioRun());
}

TEST_F(CarryOverTest, TheRunGoesRightBeforeTheFirstDqtOfThePhoto) {
    struct Case {
        const char* what;
        Bytes beforeDqt;
    };
    const Case cases[] = {
        {"APP1 only", {}},
        {"APP1 and COM", test::Com("rotated by the toolkit")},
    };
    for (const Case& c : cases) {
        Prepare(test::PhotoWithAudio(), test::SavedPhoto(c.beforeDqt));
        EXPECT_TRUE(Embed()) << c.what;
        // The expected photo is the saved one with AudioRun() inserted whole just before
        // PictureFromDqt(), after any COM. The size check confirms it grew by exactly the run's
        // length and nothing more.
        const Bytes expected = test::Soi() + test::ExifApp1(40) + c.beforeDqt + test::AudioRun() +
                               test::PictureFromDqt();
        EXPECT_EQ(Photo(), expected) << c.what;
        EXPECT_EQ(Photo().size(), m_saved.size() + test::AudioRun().size()) << c.what;
        ExpectNoWorkingFiles();
    }
}

TEST_F(CarryOverTest, RefusalsLeaveThePhotoAndMakeNoWorkingFile) {
    const Bytes jfif = test::Soi() + test::JfifApp0() + test::PictureFromDqt();
    struct Case {
        const char* what;
        Bytes source;
        Bytes saved;
        std::string lastLine;  // %s stands for the photo, @ for the copy
    };
    // Each case is refused before anything is written. The photo keeps its saved bytes, the folder
    // holds only the two test files, and the reason is the last trace line.
    const Case cases[] = {
        {"photo not EXIF", test::PhotoWithAudio(), jfif, "\"%\" is not an EXIF file"},
        {"copy not EXIF", jfif, test::SavedPhoto(), "\"@\" is not an EXIF file"},
        {"photo has audio", test::PhotoWithAudio(), test::PhotoWithAudio(),
         "\"%\" already contains audio"},
        {"copy without audio", test::PhotoWithAudio(2), test::SavedPhoto(),
         "\"@\" contains no audio"},
    };
    for (const Case& c : cases) {
        // Cleared per case, so Lines().back() belongs to this case's carry-over.
        m_trace.Clear();
        Prepare(c.source, c.saved);
        EXPECT_FALSE(Embed()) << c.what;
        ExpectPhotoUnchanged();
        ExpectNoWorkingFiles();
        std::string line = "CExif::AudioEmbedFromExif() - " + c.lastLine;
        // Only the first '%' and the first '@' are replaced, and each lastLine holds at most one
        // of them.
        if (const auto at = line.find('%'); at != std::string::npos) line.replace(at, 1, m_photo);
        if (const auto at = line.find('@'); at != std::string::npos) line.replace(at, 1, m_source);
        EXPECT_EQ(m_trace.Lines().back(), line) << c.what;
    }
}

// Whatever the photo is called and whatever lies beside it, the carry-over
// writes only under names that were free, and removes what it wrote.
TEST_F(CarryOverTest, FilesOfTheWorkingFileNamesSurvive) {
    const Bytes userFile = test::Text("the user's own bytes");
    struct Case {
        const char* photoName;
        std::vector<std::string> besides;
    };
    // The names the carry-over works with already lie beside the photo, or are the photo's own
    // name, in any case of letters. Each case must still succeed and leave every one of these
    // files holding userFile.
    const Case cases[] = {
        {"photo.jpg", {"tmp.jpg", "AudioMarkers.dat", "tmp1.jpg"}},
        {"tmp.jpg", {}},
        {"AudioMarkers.dat", {}},
        {"TMP.JPG", {"audiomarkers.DAT"}},
    };
    for (const Case& c : cases) {
        // The folder is emptied first, so files from an earlier case do not show up in Names() or
        // block a name.
        for (const std::string& name : m_folder.Names()) {
            std::filesystem::remove(m_folder.PathOf(name));
        }
        for (const std::string& name : c.besides) m_folder.Write(name, userFile);
        Prepare(test::PhotoWithAudio(), test::SavedPhoto(), c.photoName);
        EXPECT_TRUE(Embed()) << c.photoName;
        EXPECT_EQ(Photo(),
                  test::Soi() + test::ExifApp1(40) + test::AudioRun() + test::PictureFromDqt())
            << c.photoName;
        for (const std::string& name : c.besides) {
            EXPECT_EQ(m_folder.Read(name), userFile) << c.photoName << ": " << name;
        }
        ExpectNoWorkingFiles(c.besides);
    }
}

TEST_F(CarryOverTest, APhotoWithoutDqtIsLeftAsItWas) {
    // The saved photo has no DQT, so the run has nowhere to go. The refusal is traced as a failure
    // to create tmp.jpg, and no tmp.jpg is left behind.
    Prepare(test::PhotoWithAudio(), test::Soi() + test::ExifApp1(40) + test::App13());
    EXPECT_FALSE(Embed());
    ExpectPhotoUnchanged();
    ExpectNoWorkingFiles();
    EXPECT_EQ(m_trace.Lines().back(),
              "CExif::AudioEmbedFromExif() - Could not create temporary file \"" +
                  m_folder.PathOf("tmp.jpg") + "\"");
}

TEST_F(CarryOverTest, ACopyWhoseAudioIsCutShortChangesNothing) {
    const Bytes stream = test::StreamApp2(0xA1);
    // The copy ends 10 bytes into its stream segment. Extraction reports false, and embedding then
    // reports that AudioMarkers.dat could not be created.
    const Bytes cut = test::Soi() + test::ExifApp1() + test::ContentsList(5) +
                      Bytes(stream.begin(), stream.begin() + 10);
    Prepare(cut, test::SavedPhoto());
    EXPECT_FALSE(Embed());
    ExpectPhotoUnchanged();
    ExpectNoWorkingFiles();
    EXPECT_THAT(m_trace.Last(2),
                ElementsAre("CExif::AudioExtractMarkers() - false",
                            "CExif::AudioEmbedFromExif() - Could not create temporary file \"" +
                                m_folder.PathOf("AudioMarkers.dat") + "\""));
}

TEST_F(CarryOverTest, APhotoThatCannotBeReplacedStaysAsItWas) {
    Prepare(test::PhotoWithAudio(), test::SavedPhoto());
    // The photo is held open with writes denied, so replacing it fails. The last two trace lines
    // name the failed replace and the false result.
    BinaryFile viewer;  // somebody else has the photo open
    ASSERT_TRUE(viewer.Open(m_photo.c_str(), BinaryFile::Mode::ReadDenyWrite));
    EXPECT_FALSE(Embed());
    viewer.Close();
    ExpectPhotoUnchanged();
    ExpectNoWorkingFiles();
    EXPECT_THAT(m_trace.Last(2),
                ElementsAre("CExif::AudioEmbedFromExif() - Could not replace \"" + m_photo + "\"",
                            "CExif::AudioEmbedFromExif() - false"));
}

TEST_F(CarryOverTest, AFolderWhereNothingCanBeMadeChangesNothing) {
    Prepare(test::PhotoWithAudio(), test::SavedPhoto());
    // A working folder that does not exist: no working file can be made there, and the scratch
    // folder must get none either.
    const std::string nowhere = m_folder.PathOf("no such folder");
    EXPECT_FALSE(CExif(m_photo).AudioEmbedFromExif(m_source, nowhere));
    ExpectPhotoUnchanged();
    ExpectNoWorkingFiles();
    EXPECT_THAT(m_trace.Lines().back(), HasSubstr("Could not create temporary file"));
}

#if !defined(_WIN32)
// Lowers the largest file this process may write, so that the disk seems to
// fill up at a chosen byte of the carry-over.
class FileSizeLimit {
  public:
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignoring it
    // makes the write fail with an error instead. The saved limits are put back by the destructor.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        // Only the soft limit is lowered; the hard limit stays as it was, so the destructor may
        // raise the soft one again.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

  private:
    rlimit m_saved{};
};

TEST_F(CarryOverTest, ADiskThatFillsUpAtAnyStepLeavesThePhotoAsItWas) {
    // The markers file holds 403 bytes; the rebuilt photo 2 + 52 before them
    // and 100000 after them.
    ASSERT_EQ(test::AudioRun().size(), 403u);
    struct Case {
        const char* where;
        rlim_t limit;
    };
    // Worked against the sizes above. At 0 the markers file cannot get its first byte, and 100
    // stops inside its 403 bytes. The rebuilt photo holds 2 + 52 = 54 bytes before the run, so 450
    // stops inside the run (54 to 457). 40000 stops inside the 100000 bytes copied after it.
    const Case cases[] = {
        {"first byte of the markers file", 0},
        {"inside the markers file", 100},
        {"while the run goes into the rebuilt photo", 450},
        {"while the rest of the picture is copied", 40000},
    };
    for (const Case& c : cases) {
        Prepare(test::PhotoWithAudio(), test::SavedPhoto({}, 100000));
        bool embedded = true;
        // The limit lives only inside the try, so it is lifted before the checks read any file. A
        // FileError that escapes Embed counts as a failure, just like a false return.
        try {
            FileSizeLimit limit(c.limit);
            embedded = Embed();
        } catch (const FileError&) {
            // A write error outside the guarded copies reaches the caller.
            embedded = false;
        }
        EXPECT_FALSE(embedded) << c.where;
        ExpectPhotoUnchanged();
        ExpectNoWorkingFiles();
    }
}
#endif

// A multi-picture index (APP2 "MPF") in a byte order, listing the first
// picture (size first, offset 0) and further ones by size and offset.
Bytes MpfApp2(bool bigEndian, const std::vector<std::pair<uint32_t, uint32_t>>& pictures) {
    // Values are written in the index's byte order. u32 puts the high half first for big endian
    // and the low half first otherwise: 0x00010002 gives 00 01 00 02 as MM and 02 00 01 00 as II.
    const auto u16 = [bigEndian](uint32_t v) {
        return bigEndian ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
    };
    const auto u32 = [&](uint32_t v) {
        return bigEndian ? u16(v >> 16) + u16(v) : u16(v) + u16(v >> 16);
    };
    // Offset of the entry table from the TIFF header: 8 for the header, 2 for the tag count, three
    // 12-byte tags and 4 for the next-directory offset, so 8 + 2 + 36 + 4 = 50.
    const uint32_t entries = 8 + 2 + 3 * 12 + 4;  // after the header and the directory
    // The three tags are B000 (type 7, "0100"), B001 (type 4, the picture count) and B002 (type 7,
    // 16 bytes per picture, at entries). Each 16-byte entry is written as 0, size, offset, 0.
    Bytes tiff = (bigEndian ? test::Text("MM") + Bytes{0, 42} : test::Text("II") + Bytes{42, 0}) +
                 u32(8) + u16(3) + u16(0xB000) + u16(7) + u32(4) + test::Text("0100") +
                 u16(0xB001) + u16(4) + u32(1) + u32(static_cast<uint32_t>(pictures.size())) +
                 u16(0xB002) + u16(7) + u32(16 * static_cast<uint32_t>(pictures.size())) +
                 u32(entries) + u32(0);
    for (const auto& [size, offset] : pictures)
        tiff = tiff + u32(0) + u32(size) + u32(offset) + u32(0);
    return test::Segment(0xFFE2, test::Text("MPF") + Bytes{0} + tiff);
}

TEST_F(CarryOverTest, AMultiPictureIndexStillNamesItsPicturesAfterTheRun) {
    // The run goes in before the first DQT: the first picture grows by it.
    // An index before that point sees the second picture move away by as
    // much; an index behind it moves with the pictures. A third entry with
    // offset 0 places no picture in the file and stays as it is.
    const Bytes second = test::Soi() + test::Filler(90, 0x2C) + test::Word(0xFFD9);
    const Bytes head = test::Soi() + test::ExifApp1(40);
    const Bytes picture = test::PictureFromDqt();
    const Bytes dqt(picture.begin(), picture.begin() + 4 + 65);
    const Bytes rest(picture.begin() + 4 + 65, picture.end());
    const auto run = static_cast<uint32_t>(test::AudioRun().size());
    for (const bool bigEndian : {true, false}) {
        for (const bool behindDqt : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") +
                         (behindDqt ? " behind" : " before"));
            // The index's size depends only on how many pictures it lists, so three zero entries
            // give the size that firstSize needs.
            const size_t indexSize = MpfApp2(bigEndian, {{0, 0}, {0, 0}, {0, 0}}).size();
            // The index lies inside the first picture either way, so the second picture starts at
            // firstSize in the photo before the carry-over.
            const auto firstSize = static_cast<uint32_t>(head.size() + indexSize + picture.size());
            // base is where the index's TIFF header starts: after head, after dqt when it lies
            // behind it, and after 8 bytes of marker, length and "MPF\0". firstSize - base is then
            // the second picture's offset counted from that header.
            const auto base = static_cast<uint32_t>(head.size() + (behindDqt ? dqt.size() : 0) + 8);
            const auto secondSize = static_cast<uint32_t>(second.size());
            const auto photo = [&](const Bytes& index, const Bytes& audio) {
                return behindDqt ? head + audio + dqt + index + rest + second
                                 : head + index + audio + dqt + rest + second;
            };
            Prepare(
                test::PhotoWithAudio(),
                photo(MpfApp2(bigEndian, {{firstSize, 0}, {secondSize, firstSize - base}, {77, 0}}),
                      {}));
            ASSERT_TRUE(Embed());
            // The first size grows by run in both placements. Before the DQT the index stays put
            // while the second picture moves by run; behind it both move, so the offset stays the
            // same.
            const uint32_t away = behindDqt ? 0 : run;
            EXPECT_EQ(Photo(), photo(MpfApp2(bigEndian, {{firstSize + run, 0},
                                                         {secondSize, firstSize - base + away},
                                                         {77, 0}}),
                                     test::AudioRun()));
            // Read as a reader would: the second picture where the index says.
            const Bytes after = Photo();
            // The index's header moves by run only when it lies behind the point where the run
            // goes in.
            const size_t newBase = base + (behindDqt ? run : 0);
            const auto directory =
                mpf::ReadDirectory(std::span<const uint8_t>(after).subspan(newBase));
            ASSERT_TRUE(directory.has_value());
            // Read back, the second picture must start exactly where the grown first size ends,
            // and its bytes must be second, unchanged.
            const size_t secondAt = newBase + directory->entries[1].offset;
            EXPECT_EQ(directory->entries[0].size, secondAt);
            EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(secondAt), after.end()),
                      second);
            ExpectNoWorkingFiles();
        }
    }
}

TEST_F(CarryOverTest, EmbedMarkersWithoutAMarkersFileWritesNothing) {
    // An open, empty output and a markers path that does not exist. The call returns false and
    // writes nothing, leaving exactly two trace lines, the first naming the missing file.
    BinaryFile out;
    ASSERT_TRUE(
        out.Open(m_folder.PathOf("out.jpg").c_str(), BinaryFile::Mode::CreateWriteDenyWrite));
    EXPECT_FALSE(CExif::AudioEmbedMarkers(out, m_folder.PathOf("AudioMarkers.dat")));
    out.Close();
    EXPECT_TRUE(m_folder.Read("out.jpg").empty());
    const auto lines = m_trace.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("AudioMarkers.dat"));
    EXPECT_EQ(lines[1], "CExif::AudioEmbedMarkers() - false");
}

}  // namespace
}  // namespace qx
