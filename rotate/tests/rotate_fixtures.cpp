/*
 * Builds the test photos for the rotate tests: a 64 x 48 grey picture with a red block at its top
 * left and a blue block at its bottom left, written as JPEG, PNG, TIFF, GIF, BMP, PSD or text
 * through the fixture makers, plus byte-level helpers for EXIF values, APP2 runs and multi-picture
 * JPEGs. LookAt decodes a file and reports its size and where the red and blue blocks sit.
 * TurnedOnce and Upright compare that report with the two expected results, and SeenAt maps a
 * stored corner through an Orientation value. WriteExifPhoto passes its comments through the
 * toolkit's shared comment slots, so it clears them before and after each save.
 */
#include "rotate_fixtures.h"

#include <png.h>
#include <tiffio.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

#include "format_codes.h"
#include "gif_fixture.h"
#include "imaging_internal.h"
#include "jpeg_fixtures.h"
#include "jpeg_variants_fixture.h"
#include "mpf_directory.h"
#include "png_fixture.h"
#include "tiff_fixture.h"
#include "zeroed_block.h"

namespace qx::rotate::test {

namespace {

// Width and height differ so that a quarter turn shows in the size: 64 x 48 becomes 48 x 64, which
// TurnedOnce checks.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr uint32_t kBlock = 16;

struct Rgb {
    uint8_t r, g, b;
};

// With both blocks on the left, a turn and a mirror give different corners. For example, (5, 40)
// is blue because 40 >= 48 - 16, and (20, 5) is grey.
Rgb ColourAt(uint32_t x, uint32_t y) {
    if (x < kBlock && y < kBlock) return {230, 20, 20};
    if (x < kBlock && y >= kHeight - kBlock) return {20, 20, 230};
    return {128, 128, 128};
}

// Rows run top down, 3 bytes per pixel with no padding, so pixels holds 64 * 48 * 3 = 9216 bytes.
img::Picture CornerPicture() {
    img::Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.layout = img::PixelLayout::Rgb;
    picture.bitsPerPixel = 24;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Rgb c = ColourAt(x, y);
            picture.pixels.insert(picture.pixels.end(), {c.r, c.g, c.b});
        }
    }
    return picture;
}

// Only the chroma subsampling varies between the JPEG kinds; the quality and the picture stay the
// same.
Bytes Jpeg(img::test::Subsampling sampling) {
    img::test::JpegOptions options;
    options.sampling = sampling;
    options.quality = 95;
    return img::test::MakeJpeg(CornerPicture(), options);
}

// The unpadded RGB rows of the corner picture serve directly as the PNG's rows.
Bytes Png() {
    img::test::PngRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.colourType = PNG_COLOR_TYPE_RGB;
    recipe.rows = CornerPicture().pixels;
    return img::test::MakePng(recipe);
}

// The corner picture as an RGB TIFF.
img::test::TiffRecipe CornerTiffRecipe(uint16_t compression) {
    img::test::TiffRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.samplesPerPixel = 3;
    recipe.photometric = PHOTOMETRIC_RGB;
    recipe.compression = compression;
    recipe.pixels = CornerPicture().pixels;
    return recipe;
}

Bytes Tiff(uint16_t compression) { return img::test::MakeTiff(CornerTiffRecipe(compression)); }

// The corner picture as one GIF frame on a screen of its size.
img::test::GifRecipe CornerGifRecipe() {
    img::test::GifRecipe recipe;
    recipe.screenWidth = kWidth;
    recipe.screenHeight = kHeight;
    // Four map entries: index 0 grey, 1 red, 2 blue, 3 black.
    recipe.globalMapRgb = {128, 128, 128, 230, 20, 20, 20, 20, 230, 0, 0, 0};
    img::test::GifFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Rgb c = ColourAt(x, y);
            // Each pixel maps to its map index: red gives 1, blue gives 2 and anything else gives
            // 0.
            frame.pixels.push_back(c.r == 230 ? 1 : c.b == 230 ? 2 : 0);
        }
    }
    recipe.frames.push_back(frame);
    return recipe;
}

Bytes Gif() { return img::test::MakeGif(CornerGifRecipe()); }

// The picture again as a second frame, inverted, after a graphic control.
Bytes AnimatedGif() {
    img::test::GifRecipe recipe = CornerGifRecipe();
    img::test::GifFrame frame = recipe.frames.front();
    // 3 - index swaps 0 with 3 and 1 with 2, so grey becomes black and red becomes blue.
    for (uint8_t& index : frame.pixels) index = static_cast<uint8_t>(3 - index);
    // This marks index 0 as transparent, although the inverted frame no longer uses index 0.
    frame.transparentIndex = 0;
    recipe.frames.push_back(frame);
    return img::test::MakeGif(recipe);
}

// A Photoshop header the toolkit recognises but does not load.
Bytes Psd() {
    // The sizes sit in single bytes, so kWidth and kHeight must stay below 256 for this header to
    // match the picture.
    Bytes file = {'8', 'B', 'P',     'S', 0, 1, 0,      0, 0, 0, 0, 0, 0, 3, 0,
                  0,   0,   kHeight, 0,   0, 0, kWidth, 0, 8, 0, 3, 0, 0, 0, 0};
    return file;
}

// The toolkit itself writes the file: a format the tests cannot make otherwise.
bool SaveThroughToolkit(const std::string& path, int formatCode) {
    // This returns true only if both the load and the save succeed; Kind::Bmp uses it to turn a
    // freshly written PNG into a BMP in place.
    ImgBitmap bitmap;
    return bitmap.Load(path.c_str()) == kImgSuccess &&
           bitmap.Save(path.c_str(), formatCode, 0, 2) == kImgSuccess;
}

// The thresholds are loose so that JPEG loss still counts: 230,20,20 lies well inside them, and
// grey 128 fails both tests.
bool IsRed(const uint8_t* p) { return p[0] > 170 && p[1] < 90 && p[2] < 90; }
bool IsBlue(const uint8_t* p) { return p[2] > 170 && p[0] < 90 && p[1] < 90; }

}  // namespace

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The file is truncated first; the result reports only the stream's state after the write.
bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// Each kind writes a whole new file at path; Bmp goes through PNG first, and Text gives a file
// with a photo's name but no image.
bool WritePhoto(const std::string& path, Kind kind) {
    switch (kind) {
        case Kind::Jpeg420:
            return WriteBytes(path, Jpeg(img::test::Subsampling::S420));
        case Kind::Jpeg422:
            return WriteBytes(path, Jpeg(img::test::Subsampling::S422));
        case Kind::Jpeg444:
            return WriteBytes(path, Jpeg(img::test::Subsampling::S444));
        case Kind::Bmp:
            return WriteBytes(path, Png()) && SaveThroughToolkit(path, img::kFormatBmp);
        case Kind::Png:
            return WriteBytes(path, Png());
        case Kind::Tiff:
            return WriteBytes(path, Tiff(COMPRESSION_NONE));
        case Kind::TiffLzw:
            return WriteBytes(path, Tiff(COMPRESSION_LZW));
        case Kind::TiffPackBits:
            return WriteBytes(path, Tiff(COMPRESSION_PACKBITS));
        case Kind::TiffDeflate:
            return WriteBytes(path, Tiff(COMPRESSION_ADOBE_DEFLATE));
        case Kind::Gif:
            return WriteBytes(path, Gif());
        case Kind::AnimatedGif:
            return WriteBytes(path, AnimatedGif());
        case Kind::AnimatedPng:
            return WriteBytes(path, img::test::AnimatedPng(Png()));
        case Kind::Psd:
            return WriteBytes(path, Psd());
        case Kind::Text: {
            const std::string text = "Not a photo, only a name that looks like one.\n";
            return WriteBytes(path, Bytes(text.begin(), text.end()));
        }
    }
    // This is reached only for a Kind value outside the named cases.
    return false;
}

// The value ends with a zero byte, so "ab" gives 'a', 'b', 0.
Bytes TextValue(const std::string& text) {
    Bytes value(text.begin(), text.end());
    value.push_back(0);
    return value;
}

// Two 32-bit words, least significant byte first, numerator first: (1, 2) gives 01 00 00 00 02 00
// 00 00.
Bytes PairValue(uint32_t numerator, uint32_t denominator) {
    Bytes value;
    for (const uint32_t word : {numerator, denominator}) {
        for (int i = 0; i < 4; ++i) value.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    return value;
}

// Least significant byte first: 0x0106 gives 06 01.
Bytes ShortValue(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

bool WriteExifPhoto(const std::string& path, const std::vector<Comment>& comments,
                    const Bytes& audioRun) {
    if (!WriteBytes(path, Jpeg(img::test::Subsampling::S420))) return false;
    // The slots are shared settings; clearing all 178 keeps comments from an earlier call out of
    // this file.
    for (int slot = 0; slot < 178; ++slot) ImgFileSettings::SetComment(slot, nullptr, 0);
    for (const Comment& c : comments) {
        ImgFileSettings::SetComment(c.slot, c.value.data(), static_cast<uint32_t>(c.value.size()));
    }
    ImgBitmap bitmap;
    const bool saved = bitmap.Load(path.c_str()) == kImgSuccess &&
                       bitmap.Save(path.c_str(), img::kFormatExifJpeg, 0, 2) == kImgSuccess;
    // This clears the slots again, so later saves elsewhere do not pick up these comments.
    for (int slot = 0; slot < 178; ++slot) ImgFileSettings::SetComment(slot, nullptr, 0);
    // Without a run, the saved file is the result as it stands.
    if (!saved || audioRun.empty()) return saved;

    // WithAudioRun returns empty when the saved file does not open with APP1, and that empty
    // result counts as failure here.
    const Bytes file = WithAudioRun(ReadBytes(path), audioRun);
    return !file.empty() && WriteBytes(path, file);
}

// The run goes straight after the APP1 segment that follows the start marker. The length at bytes
// 4 and 5 counts itself but not the marker, so a length of 0x0100 puts the run at offset 260.
// Anything shorter than 6 bytes or without APP1 there gives an empty result.
Bytes WithAudioRun(Bytes file, const Bytes& audioRun) {
    if (file.size() < 6 || file[2] != 0xFF || file[3] != 0xE1) return {};
    const size_t afterApp1 = 4 + (size_t{file[4]} << 8 | file[5]);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(afterApp1), audioRun.begin(),
                audioRun.end());
    return file;
}

Bytes CornerCameraPhoto(const img::test::Camera& camera) {
    return img::test::CameraPhoto(CornerPicture(), camera);
}

Bytes CornerJpeg() { return Jpeg(img::test::Subsampling::S420); }

Bytes CornerMultiPictureJpeg(const Bytes& audioRun) {
    img::test::JpegOptions options;
    options.quality = 95;
    options.exif = true;
    Bytes first = img::test::MakeJpeg(CornerPicture(), options);
    // A camera's photo with a voice note opens with its EXIF block.
    if (!audioRun.empty() && first.size() > 6 && first[2] == 0xFF && first[3] == 0xE0) {
        first.erase(first.begin() + 2, first.begin() + 4 + (size_t{first[4]} << 8 | first[5]));
    }
    options.sampling = img::test::Subsampling::S422;
    const Bytes preview = img::test::MakeJpeg(CornerPicture(), options);
    Bytes file =
        img::test::MakeMultiPictureJpeg(first, {preview, Jpeg(img::test::Subsampling::S444)});
    if (audioRun.empty()) return file;
    // The run goes in before the index, which lies right after the EXIF
    // block: the first picture grows by it, the offsets stay.
    file = WithAudioRun(file, audioRun);
    if (file.empty()) return {};
    // The index follows the APP1 segment and the inserted run.
    const size_t indexAt = 4 + (size_t{file[4]} << 8 | file[5]) + audioRun.size();
    // An APP2 segment must stand there; otherwise the file is not of the expected shape and the
    // result is empty.
    if (file.size() < indexAt + 8 || file[indexAt + 1] != 0xE2) return {};
    // This skips the marker, the length and four more bytes to where the directory begins.
    const size_t base = indexAt + 8;
    const auto directory = mpf::ReadDirectory(std::span<const uint8_t>(file).subspan(base));
    if (!directory) return {};
    // Only the first picture grew, so only its size changes, by the run's length; the other
    // entries keep their offsets.
    const mpf::Entry& firstEntry = directory->entries[0];
    mpf::WriteEntry(file, base + firstEntry.fieldAt, directory->bigEndian,
                    firstEntry.size + static_cast<uint32_t>(audioRun.size()), 0);
    return file;
}

Bytes CornerCmykJpeg(uint32_t width, uint32_t height) {
    img::Picture picture;
    picture.width = width;
    picture.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Rows are taken from the bottom of the corner picture, so a shorter picture keeps the
            // blue block at its bottom and loses the top. For height 20, rows 28 to 47 are used,
            // blue lies at y 4 to 19, and no red remains.
            const Rgb c = ColourAt(x, y + kHeight - height);  // the blue corner at the bottom
            picture.pixels.insert(picture.pixels.end(), {c.r, c.g, c.b});
        }
    }
    return img::test::MakeFourColourJpeg(picture, {});
}

Bytes KeyedGreyPngWithChunks() {
    img::test::PngRecipe recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.colourType = PNG_COLOR_TYPE_GRAY;
    for (uint32_t y = 0; y < kHeight; ++y) {
        // The red channel serves as the grey value: 230 in the red block, 20 in the blue block and
        // 128 elsewhere.
        for (uint32_t x = 0; x < kWidth; ++x) recipe.rows.push_back(ColourAt(x, y).r);
    }
    recipe.transparentGrey = 230;  // the red corner's grey
    // The texts cover all three kinds, uncompressed, zTXt and iTXt, and one more text is placed
    // after the image data.
    recipe.texts = {{PNG_TEXT_COMPRESSION_NONE, "Title", "Harbour at dawn"},
                    {PNG_TEXT_COMPRESSION_zTXt, "Description", "Boats on the quay, long text"},
                    {PNG_ITXT_COMPRESSION_NONE, "Author", "Ann Quayle"}};
    recipe.endTexts = {{PNG_TEXT_COMPRESSION_NONE, "Copyright", "(c) Ann Quayle"}};
    recipe.gamma = 1 / 2.2;
    recipe.chromaticities = true;
    recipe.srgbIntent = 0;
    recipe.pixelsPerMetre = 2835;
    return img::test::MakePng(recipe);
}

Bytes TiffWithExifAndGps() {
    // This is an LZW corner TIFF carrying two text tags and both EXIF and GPS directories.
    img::test::TiffRecipe recipe = CornerTiffRecipe(COMPRESSION_LZW);
    recipe.texts = {{TIFFTAG_ARTIST, "Ann Quayle"}, {TIFFTAG_MAKE, "Tarnwell"}};
    recipe.exifAndGps = true;
    return img::test::MakeTiff(recipe);
}

Bytes ThreePageTiff() {
    img::test::TiffRecipe first = CornerTiffRecipe(COMPRESSION_LZW);
    img::test::TiffRecipe grey;
    grey.width = 37;
    grey.height = 21;
    grey.compression = COMPRESSION_LZW;
    grey.rowsPerStrip = 8;
    for (uint32_t i = 0; i < grey.width * grey.height; ++i) {
        // The value is the index times 7 plus the row, kept to 8 bits: i = 37 (row 1, column 0)
        // gives 259 + 1 = 260, stored as 4.
        grey.pixels.push_back(static_cast<uint8_t>(i * 7 + i / grey.width));
    }
    img::test::TiffRecipe palette;
    palette.width = 19;  // an odd count of 4-bit pixels: each row ends half a byte early
    palette.height = 30;
    palette.bitsPerSample = 4;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.compression = COMPRESSION_LZW;
    for (int channel = 0; channel < 3; ++channel) {
        for (int i = 0; i < 16; ++i) {
            // There are 16 entries per channel, widened from 8 to 16 bits by multiplying by 257,
            // so 255 becomes 65535.
            palette.colourMap.push_back(
                static_cast<uint16_t>(((i * 53 + channel * 90) % 256) * 257));
        }
    }
    // (19 * 4 + 7) / 8 = 10 bytes per row, of which 9.5 hold pixels.
    const uint32_t stride = (palette.width * 4 + 7) / 8;
    for (uint32_t y = 0; y < palette.height; ++y) {
        for (uint32_t b = 0; b < stride; ++b) {
            const auto byte = static_cast<uint8_t>((y * 31 + b * 17) & 0xFF);
            // The last byte keeps only its high nibble, because its low nibble lies past the row's
            // 19th pixel.
            palette.pixels.push_back(b + 1 == stride ? byte & 0xF0 : byte);
        }
    }
    std::vector<img::test::TiffRecipe*> pages = {&first, &grey, &palette};
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i]->texts = {{TIFFTAG_IMAGEDESCRIPTION, "page " + std::to_string(i + 1)}};
    }
    // The further pages are copied here, after each got its description; setting the texts after
    // this line would not reach the copies.
    first.furtherPages = {grey, palette};
    return img::test::MakeTiff(first);
}

Bytes JpegTiffWithSampleRange(bool tiled) {
    img::test::TiffRecipe recipe = CornerTiffRecipe(COMPRESSION_JPEG);
    recipe.photometric = PHOTOMETRIC_YCBCR;
    if (tiled) {
        // With 32-pixel tiles the 64 x 48 picture takes 2 x 2 tiles, and the lower row of tiles
        // extends 16 rows past the picture.
        recipe.tileSize = 32;
    } else {
        recipe.rowsPerStrip = 16;
    }
    recipe.sampleRange = std::pair<uint16_t, uint16_t>{0, 255};
    return img::test::MakeTiff(recipe);
}

Bytes AudioAnnotation() {
    // An APP2 segment: marker, a length that counts itself, "FPXR", the payload.
    const auto app2 = [](std::initializer_list<uint8_t> head, size_t size, uint8_t seed) {
        // The length counts its own two bytes, "FPXR", the head and the payload, but not the
        // marker: the contents list gives 2 + 4 + 5 + 30 = 41.
        const size_t length = 2 + 4 + head.size() + size;
        Bytes segment = {
            0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 'F', 'P',
            'X',  'R'};
        for (const uint8_t byte : head) segment.push_back(byte);
        for (size_t i = 0; i < size; ++i) segment.push_back(static_cast<uint8_t>(seed + i * 7));
        return segment;
    };
    // The contents list (version 0, type 1, 5 entries), then three stream pieces.
    Bytes run = app2({0, 0, 1, 0, 5}, 30, 0x40);
    // Payloads of 40, 300 and 4000 bytes keep each segment's length within its 16-bit field.
    for (const auto& [seed, size] : {std::pair{0xA1, 40}, {0xB2, 300}, {0xC3, 4000}}) {
        for (const uint8_t byte :
             app2({0, 2}, static_cast<size_t>(size), static_cast<uint8_t>(seed))) {
            run.push_back(byte);
        }
    }
    return run;
}

Bytes AudioRunOf(const Bytes& file) {
    if (file.size() < 6 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF ||
        file[3] != 0xE1) {
        return {};
    }
    // Scanning starts after the APP1 segment and takes every APP2 segment that directly follows;
    // if none follows, the result is empty.
    size_t at = 4 + (size_t{file[4]} << 8 | file[5]);
    const size_t start = at;
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] == 0xE2) {
        at += 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    // A last length that runs past the end of the file gives an empty result rather than a partial
    // run.
    if (at > file.size()) return {};
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                 file.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<img::Picture> PagesOf(const std::string& path) {
    ImgBitmap bitmap;
    img::Picture picture;
    if (bitmap.Load(path.c_str()) != kImgSuccess || bitmap.CopyPicture(picture) != kImgSuccess) {
        return {};
    }
    // morePages holds the pages after the first; the first page is put in front, giving the file's
    // order.
    std::vector<img::Picture> pages = std::move(picture.morePages);
    // A moved-from vector has unspecified contents, so it is cleared to leave the first page
    // without nested pages.
    picture.morePages.clear();
    pages.insert(pages.begin(), std::move(picture));
    return pages;
}

Look LookAt(const std::string& path) {
    Look look;
    ImgFile file;
    file.SetFileName(path.c_str());
    ImgFileInfo info{};
    // The format code is filled in even when the load below fails.
    file.GetInfo(&info, 1);
    look.formatCode = info.formatCode;
    ImgBitmap bitmap;
    look.result = bitmap.Load(path.c_str());
    img::Picture picture;
    // On failure the look carries only the format code and the load result.
    if (look.result != kImgSuccess || bitmap.CopyPicture(picture) != kImgSuccess) return look;
    look.width = static_cast<int>(picture.width);
    look.height = static_cast<int>(picture.height);
    const size_t bytes = picture.bitsPerPixel / 8;
    // Corners are sought only in pictures with at least 3 bytes per pixel that are not indexed;
    // others return without corners set.
    if (bytes < 3 || picture.layout == img::PixelLayout::Indexed) return look;
    // The middle of each corner block.
    const uint32_t in = kBlock / 2;
    const struct {
        Corner corner;
        uint32_t x, y;
    } corners[] = {{Corner::TopLeft, in, in},
                   {Corner::TopRight, picture.width - in, in},
                   {Corner::BottomRight, picture.width - in, picture.height - in},
                   {Corner::BottomLeft, in, picture.height - in}};
    for (const auto& c : corners) {
        // The first three bytes of the pixel are read as red, green and blue.
        const uint8_t* p = picture.pixels.data() + c.y * picture.Stride() + c.x * bytes;
        if (IsRed(p)) look.red = c.corner;
        if (IsBlue(p)) look.blue = c.corner;
    }
    return look;
}

// gtest uses this to print Corner values in failure messages; each value indexes kNames, so the
// names must follow the enum's order.
void PrintTo(Corner corner, std::ostream* out) {
    constexpr const char* kNames[] = {"none", "top left", "top right", "bottom right",
                                      "bottom left"};
    *out << kNames[static_cast<int>(corner)];
}

Corner SeenAt(Corner stored, int orientation) {
    // The corners as (x, y) of a 2 x 2 picture, and which stored corner a
    // viewer shows at each place of its view (as the Orientation tag defines).
    constexpr Corner kAt[2][2] = {{Corner::TopLeft, Corner::BottomLeft},
                                  {Corner::TopRight, Corner::BottomRight}};
    // For each place (x, y) of the view, (sx, sy) is the stored place shown there. For orientation
    // 6 and a stored top left (0, 0), sx = y = 0 and sy = 1 - x = 0 give x = 1, y = 0, which is
    // the top right.
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 2; ++y) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = 1 - x;
                    break;
                case 3:
                    sx = 1 - x, sy = 1 - y;
                    break;
                case 4:
                    sy = 1 - y;
                    break;
                case 5:
                    sx = y, sy = x;
                    break;
                case 6:
                    sx = y, sy = 1 - x;
                    break;
                case 7:
                    sx = 1 - y, sy = 1 - x;
                    break;
                case 8:
                    sx = 1 - y, sy = x;
                    break;
                // Orientation 1 and any unknown value leave the picture as stored.
                default:
                    break;
            }
            if (kAt[sx][sy] == stored) return kAt[x][y];
        }
    }
    // This is reached only when stored is None, which matches no place.
    return Corner::None;
}

// This is the corner picture after one clockwise quarter turn: 48 x 64, red at the top right and
// blue at the top left.
bool TurnedOnce(const Look& look) {
    return look.result == kImgSuccess && look.width == static_cast<int>(kHeight) &&
           look.height == static_cast<int>(kWidth) && look.red == Corner::TopRight &&
           look.blue == Corner::TopLeft;
}

// This is the corner picture as made: 64 x 48, red at the top left and blue at the bottom left.
bool Upright(const Look& look) {
    return look.result == kImgSuccess && look.width == static_cast<int>(kWidth) &&
           look.height == static_cast<int>(kHeight) && look.red == Corner::TopLeft &&
           look.blue == Corner::BottomLeft;
}

std::optional<Bytes> CommentOf(const std::string& path, int slot) {
    ImgFile file;
    file.SetFileName(path.c_str());
    // The first read, with no buffer, gives the comment's size; the second fills a zeroed block of
    // that size.
    const int size = file.ReadComment(slot, nullptr);
    // A size of zero or below gives nullopt, so an empty comment and a missing one look alike.
    if (size <= 0) return std::nullopt;
    const ZeroedBlock block(static_cast<uint32_t>(size));
    ImgBuffer buffer;
    if (buffer.SetHandle(block.Handle(), static_cast<uint32_t>(size)) != kImgSuccess) {
        return std::nullopt;
    }
    const int delivered = file.ReadComment(slot, &buffer);
    const auto* data = static_cast<const uint8_t*>(buffer.Lock());
    if (delivered < 0 || data == nullptr) return std::nullopt;
    Bytes value(data, data + delivered);
    buffer.Unlock();
    return value;
}

// Only the first page's pixels are returned; further pages are ignored, and a failed load or copy
// gives an empty result.
Bytes PixelsOf(const std::string& path) {
    ImgBitmap bitmap;
    img::Picture picture;
    if (bitmap.Load(path.c_str()) != kImgSuccess || bitmap.CopyPicture(picture) != kImgSuccess) {
        return {};
    }
    return picture.pixels;
}

}  // namespace qx::rotate::test
