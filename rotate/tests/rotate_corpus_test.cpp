// Real files nobody here made: the sample images of the libtiff, libpng and
// exiftool source packages (fetched and cached by tools/setup, see
// tools/third-party/fetch-image-corpus), each turned by the command's own
// per-photo work on a copy. A file that is written back must be read by the
// toolkit and the codec library of its format (and ImageMagick's identify,
// where installed) without an error or a warning, hold every page with its
// size exchanged and its pixels those of the source turned, and keep its
// tags. A file that is not written back must be untouched, and is listed
// with its reason.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "format_codes.h"
#include "imaging_internal.h"
#include "orientation.h"
#include "quarter_turn.h"
#include "rotate_fixtures.h"
#include "rotate_photo.h"
#include "save_table.h"
#include "written_file_check.h"

namespace qx::rotate {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class RecordingDesktop : public Desktop {
  public:
    std::vector<std::string> shown;  // "11" or "12"
    uint32_t FileAttributes(const std::string& path) override {
        return fs::exists(path) ? 0x80 : kNoAttributes;
    }
    std::string TemporaryFolder() override { return fs::temp_directory_path().string() + "/"; }
    void Show(Message message, const std::string&) override {
        shown.push_back(message == Message::UnsupportedFormat ? "11" : "12");
    }
};

// The cached corpus folders (one per source package), each complete.
std::vector<fs::path> CorpusFolders(fs::path& root) {
    if (const char* set = std::getenv("QX_IMAGE_CORPUS")) {
        root = set;
    } else if (const char* cache = std::getenv("QX_CACHE")) {
        root = fs::path(cache) / "corpus";
    } else {
        root = fs::path(std::getenv("HOME") ? std::getenv("HOME") : "") / ".cache/qx/corpus";
    }
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory() && fs::exists(entry.path() / ".complete")) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int FormatCodeOf(const std::string& path) {
    ImgFile file;
    file.SetFileName(path.c_str());
    ImgFileInfo info{};
    file.GetInfo(&info, 1, nullptr);
    return info.formatCode;
}

// Why the command left the file as it was, in words.
std::string ReasonNotWritten(const std::string& path) {
    ImgBitmap bitmap;
    const int loaded = bitmap.Load(path.c_str());
    if (loaded != kImgSuccess) return "does not load (result " + std::to_string(loaded) + ")";
    const int code = FormatCodeOf(path);
    const std::optional<PlainSave> save = PlainSaveFor(code);
    if (!save && !img::IsExifJpegCode(code)) {
        return "format code " + std::to_string(code) + " is not written back";
    }
    const std::string target = path + ".try";
    const int saved = bitmap.Rotate(9000) == kImgSuccess
                          ? bitmap.Save(target.c_str(), save ? save->formatCode : code, 0, 2)
                          : -100;
    std::error_code ignored;
    fs::remove(target, ignored);
    if (saved == kImgErrNoSaveFormat) return "frames or pages its format cannot hold";
    return "save result " + std::to_string(saved);
}

// ---- tags, as the codec libraries read them

// Per page: its text tags, Orientation and whether it has EXIF and GPS
// directories.
std::vector<std::string> TiffTags(const std::string& path, int quarterTurns) {
    static constexpr uint32_t kTexts[] = {
        TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,        TIFFTAG_MODEL,     TIFFTAG_SOFTWARE,
        TIFFTAG_DATETIME,         TIFFTAG_ARTIST,      TIFFTAG_COPYRIGHT, TIFFTAG_DOCUMENTNAME,
        TIFFTAG_PAGENAME,         TIFFTAG_HOSTCOMPUTER};
    std::vector<std::string> pages;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return pages;
    do {
        std::ostringstream page;
        for (const uint32_t tag : kTexts) {
            char* text = nullptr;
            if (TIFFGetField(tif, tag, &text) && text != nullptr) page << tag << "=" << text << ";";
        }
        uint16_t orientation = 0;
        if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation)) {
            page << "orientation=" << img::TurnedOrientation(orientation, quarterTurns) << ";";
        }
        uint64_t offset = 0;
        if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &offset)) page << "exif;";
        if (TIFFGetField(tif, TIFFTAG_GPSIFD, &offset)) page << "gps;";
        pages.push_back(page.str());
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

void SilentPngWarning(png_structp, png_const_charp) {}
void PngFails(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The texts of every kind (key and text), in their order.
std::vector<std::string> PngTexts(const std::string& path) {
    std::vector<std::string> texts;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return texts;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFails, SilentPngWarning);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_textp text = nullptr;
        const int count = png_get_text(png, info, &text, nullptr);
        for (int i = 0; i < count; ++i) {
            texts.push_back(std::string(text[i].key) + "=" +
                            std::string(text[i].text, text[i].text_length ? text[i].text_length
                                                                          : text[i].itxt_length));
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return texts;
}

// Which of EXIF, XMP and a colour profile the JPEG's segments before the
// frame hold.
std::string JpegBlocks(const Bytes& file) {
    std::string held;
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t marker = file[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        const size_t length = size_t{file[at + 2]} << 8 | file[at + 3];
        const auto body = [&](const char* head) {
            const size_t n = std::strlen(head);
            return at + 4 + n <= file.size() && std::equal(head, head + n, file.begin() + at + 4);
        };
        if (marker == 0xE1 && body("Exif")) held += "exif;";
        if (marker == 0xE1 && body("http://ns.adobe.com/xap/1.0/")) held += "xmp;";
        if (marker == 0xE2 && body("ICC_PROFILE")) held += "icc;";
        at += 2 + length;
    }
    // One line for each kind, however many segments carry it.
    std::string once;
    for (const char* kind : {"exif;", "xmp;", "icc;"}) {
        if (held.find(kind) != std::string::npos) once += kind;
    }
    return once;
}

// ImageMagick's view, where it is installed: empty when it reads the file
// without a word.
std::optional<std::string> IdentifyComplaints(const std::string& path) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string errors = path + ".identify";
    const std::string command =
        "identify -regard-warnings '" + path + "' >/dev/null 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    const Bytes said = ReadAll(errors);
    std::error_code ignored;
    fs::remove(errors, ignored);
    std::string text(said.begin(), said.end());
    if (status != 0 && text.empty()) text = "exit status " + std::to_string(status);
    return text;
}

// The lines of a reader's complaints about the written file that it does not
// make about the source as well: what the turn added. (A private tag libtiff
// does not know, or a chunk libpng finds invalid, is the source's and is
// kept with it.)
std::string Added(const std::string& after, const std::string& before) {
    std::istringstream lines(after);
    std::string added, line;
    while (std::getline(lines, line)) {
        if (before.find(line + "\n") == std::string::npos) added += line + "\n";
    }
    return added;
}

// How far apart two decoded JPEG pictures lie, on average per sample: 0 for
// a lossless turn; a re-encode with the source's own tables adds its
// generation loss.
double MeanDifference(const img::Picture& a, const img::Picture& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
    return sum / static_cast<double>(a.pixels.size());
}

bool IsJpegCode(int code) {
    return code == img::kFormatJpeg420 || code == img::kFormatJpeg422 ||
           code == img::kFormatJpeg444 || img::IsExifJpegCode(code);
}

// A re-encode may lose what a second compression with the same tables
// loses, no more: a picture turned the wrong way, mirrored or in swapped
// colours lies tens of levels away.
constexpr double kJpegMeanTolerance = 8.0;

struct Tally {
    int written = 0;
    std::vector<std::string> jpegDrift;  // re-encoded JPEGs, their mean difference
    std::map<std::string, std::vector<std::string>> notWritten;  // reason: files
};

// Turns one file of the corpus and checks what came back.
void TurnAndCheck(const fs::path& original, const std::string& name, const fs::path& scratch,
                  Tally& tally) {
    const std::string path = (scratch / original.filename()).string();
    fs::copy_file(original, path, fs::copy_options::overwrite_existing);
    const Bytes before = ReadAll(path);
    const int code = FormatCodeOf(path);
    const std::vector<img::Picture> pagesBefore = test::PagesOf(path);
    const std::vector<std::string> tiffBefore = TiffTags(path, 1);
    const std::vector<std::string> pngBefore = PngTexts(path);
    const std::string jpegBefore = JpegBlocks(before);
    const std::string readersBefore = img::test::ReaderComplaints(before);
    const std::optional<std::string> identifyBefore = IdentifyComplaints(path);

    RecordingDesktop desktop;
    RotatePhoto(desktop, path);

    const Bytes after = ReadAll(path);
    if (!desktop.shown.empty()) {
        EXPECT_TRUE(after == before) << name << ": not written back, yet changed";
        tally.notWritten[ReasonNotWritten(path)].push_back(name);
        return;
    }
    ++tally.written;
    EXPECT_EQ(Added(img::test::ReaderComplaints(after), readersBefore), "") << name;
    if (const auto said = IdentifyComplaints(path)) {
        EXPECT_EQ(Added(*said, identifyBefore.value_or("")), "") << name << " (identify)";
    }

    const std::vector<img::Picture> pagesAfter = test::PagesOf(path);
    ASSERT_EQ(pagesAfter.size(), pagesBefore.size()) << name;
    for (size_t i = 0; i < pagesBefore.size(); ++i) {
        img::Picture expected = pagesBefore[i];
        ASSERT_TRUE(img::TurnPicture(expected, 1)) << name;
        const img::Picture& turned = pagesAfter[i];
        EXPECT_EQ(turned.width, expected.width) << name << " page " << i;
        EXPECT_EQ(turned.height, expected.height) << name << " page " << i;
        EXPECT_EQ(turned.layout, expected.layout) << name << " page " << i;
        EXPECT_EQ(turned.bitsPerPixel, expected.bitsPerPixel) << name << " page " << i;
        EXPECT_EQ(turned.palette, expected.palette) << name << " page " << i;
        EXPECT_EQ(turned.iccProfile, expected.iccProfile) << name << " page " << i;
        if (IsJpegCode(code)) {
            const double mean = MeanDifference(turned, expected);
            EXPECT_LE(mean, kJpegMeanTolerance) << name;
            if (mean > 0) tally.jpegDrift.push_back(name + ": " + std::to_string(mean));
        } else {
            EXPECT_TRUE(turned.pixels == expected.pixels) << name << " page " << i << ": pixels";
        }
    }
    EXPECT_EQ(TiffTags(path, 0), tiffBefore) << name;
    EXPECT_EQ(PngTexts(path), pngBefore) << name;
    EXPECT_EQ(JpegBlocks(after), jpegBefore) << name;
}

TEST(RotateCorpus, EveryRealFileIsTurnedSoundOrLeftAlone) {
    fs::path root;
    const std::vector<fs::path> folders = CorpusFolders(root);
    if (folders.empty()) {
        std::cout << "no image corpus in " << root
                  << ": tools/setup fetches it (tools/third-party/fetch-image-corpus)\n";
        GTEST_SKIP() << "no image corpus in " << root;
    }
    ImgBase::LoadLibraries(kLibraryMask);
    const fs::path scratch = fs::temp_directory_path() / ("qx-corpus-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    Tally tally;
    int files = 0;
    for (const fs::path& folder : folders) {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename() != ".complete") {
                paths.push_back(entry.path());
            }
        }
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            const std::string name = (folder.filename() / fs::relative(path, folder)).string();
            SCOPED_TRACE(name);
            ++files;
            TurnAndCheck(path, name, scratch, tally);
            fs::remove_all(scratch);
            fs::create_directories(scratch);
        }
    }
    fs::remove_all(scratch);
    std::cout << files << " files, " << tally.written << " turned and written back\n";
    std::cout << "JPEGs re-encoded (mean difference per sample from the source turned): "
              << tally.jpegDrift.size() << "\n";
    for (const std::string& line : tally.jpegDrift) std::cout << "  " << line << "\n";
    for (const auto& [reason, names] : tally.notWritten) {
        std::cout << "not written back, " << reason << ": " << names.size() << "\n";
        for (const std::string& name : names) std::cout << "  " << name << "\n";
    }
    EXPECT_GT(tally.written, 0);
}

}  // namespace
}  // namespace qx::rotate
