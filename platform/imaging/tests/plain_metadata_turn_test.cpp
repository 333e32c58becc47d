// Files the rotate command turns by its plain path (PNG, TIFF, BMP), through
// the public interface: what they hold beyond the pixels is read before and
// after the turn, by the codec libraries on their own, and must be the same
// (with the resolution exchanged and the size turned).
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "bmp_fixtures.h"
#include "icc_fixture.h"
#include "imaging_internal.h"
#include "imaging_test_support.h"
#include "png_fixture.h"
#include "quarter_turn.h"
#include "tiff_fixture.h"
#include "written_file_check.h"

namespace qx::img {
namespace {

using Bytes8 = std::vector<uint8_t>;

// Load, turn clockwise and save in the code read (TIFF codes as 80), as the
// rotate command's plain path does.
void RotatePlain(const std::string& path, int angle = 9000) {
    // The format code read from the file decides the save code, so the file is written back in its
    // own format and in place.
    ImgFile file;
    ASSERT_EQ(file.SetFileName(path.c_str()), kImgSuccess);
    ImgFileInfo info{};
    ASSERT_EQ(file.GetInfo(&info, 1), kImgSuccess);
    // Codes 80 through 83 all save as 80, so a file read as 82 is written with 80; any other code
    // is saved as it was read.
    const int saveCode = info.formatCode >= 80 && info.formatCode <= 83 ? 80 : info.formatCode;
    ImgBitmap bitmap;
    ASSERT_EQ(bitmap.Load(path.c_str(), 0, 4), kImgSuccess);
    ASSERT_EQ(bitmap.Rotate(angle, 1, 0), kImgSuccess);
    ASSERT_EQ(bitmap.Save(path.c_str(), saveCode, 0, 0, 0, 0), kImgSuccess);
    // An empty string means the readers found nothing to complain about in the saved file.
    EXPECT_EQ(test::ReaderComplaintsAbout(path), "");
}

// ---- PNG -------------------------------------------------------------------

// What libpng reads from a file, beyond the pixels.
struct PngDescription {
    uint32_t width = 0, height = 0;
    int colourType = -1, depth = 0;
    // Each text chunk as its compression, key and text; Describe sorts them, so the order of the
    // chunks does not count.
    std::vector<std::tuple<int, std::string, std::string>> texts;  // compression, key, text
    std::optional<png_fixed_point> gamma;
    std::optional<std::vector<png_fixed_point>> chromaticities;
    std::optional<int> srgbIntent;
    std::optional<std::vector<int>> background;
    // Filled only for grey and colour types, where tRNS names one transparent colour.
    std::optional<std::vector<int>> key;  // tRNS of grey or colour
    // pHYs pixels per unit in x and in y, then the unit.
    std::optional<std::tuple<png_uint_32, png_uint_32, int>> physical;
    Bytes8 profile;
    // The defaulted comparison checks every field, so one chunk changed or lost fails the whole
    // description.
    bool operator==(const PngDescription&) const = default;
};

// Appends rather than replaces, so the texts before the pixels and those after them end up in one
// list.
void ReadTexts(png_structp png, png_infop info, PngDescription& d) {
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        // iTXt entries leave text_length at zero and give their length in itxt_length instead.
        d.texts.emplace_back(
            texts[i].compression, texts[i].key,
            std::string(texts[i].text,
                        texts[i].text_length ? texts[i].text_length : texts[i].itxt_length));
    }
}

bool ReadDescription(png_structp png, png_infop info, png_infop end, const Bytes8* file,
                     PngDescription* d) {
    // libpng errors jump back here, and the call then returns false instead of a partial
    // description.
    if (setjmp(png_jmpbuf(png))) return false;
    struct Reader {
        // Feeds libpng from the byte vector; a read past its end raises a png error, which lands
        // at the setjmp above.
        static void Read(png_structp p, png_bytep into, size_t length) {
            auto* source = static_cast<std::pair<const Bytes8*, size_t>*>(png_get_io_ptr(p));
            if (source->second + length > source->first->size()) png_error(p, "short");
            std::copy_n(source->first->data() + source->second, length, into);
            source->second += length;
        }
    };
    static thread_local std::pair<const Bytes8*, size_t> source;
    // Reset on every call, so each description starts at the file's first byte.
    source = {file, 0};
    png_set_read_fn(png, &source, Reader::Read);
    // Chunks libpng does not know are kept rather than dropped during the read.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_read_info(png, info);
    d->width = png_get_image_width(png, info);
    d->height = png_get_image_height(png, info);
    d->colourType = png_get_color_type(png, info);
    d->depth = png_get_bit_depth(png, info);
    ReadTexts(png, info, *d);
    png_fixed_point gamma = 0;
    if (png_get_gAMA_fixed(png, info, &gamma)) d->gamma = gamma;
    png_fixed_point c[8];
    // cHRM's eight values: the white point and the three primaries, x and y for each.
    if (png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
        d->chromaticities = std::vector<png_fixed_point>(c, c + 8);
    }
    int intent = 0;
    if (png_get_sRGB(png, info, &intent)) d->srgbIntent = intent;
    png_color_16p b = nullptr;
    if (png_get_bKGD(png, info, &b))
        d->background = std::vector<int>{b->index, b->gray, b->red, b->green, b->blue};
    png_color_16p k = nullptr;
    // For a palette picture tRNS holds one alpha per index rather than a key colour, so it is left
    // out there.
    if (d->colourType != PNG_COLOR_TYPE_PALETTE && png_get_tRNS(png, info, nullptr, nullptr, &k) &&
        k) {
        d->key = std::vector<int>{k->gray, k->red, k->green, k->blue};
    }
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit)) d->physical = std::make_tuple(x, y, unit);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // The profile bytes belong to libpng's info struct, which is destroyed after the read, so they
    // are copied out.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length))
        d->profile.assign(profile, profile + length);
    // The pixels, then the chunks after them.
    const size_t stride = png_get_rowbytes(png, info);
    std::vector<uint8_t> row(stride);
    // Gives the number of passes, 7 for an Adam7 interlaced file and 1 otherwise, and each pass
    // reads every row.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t r = 0; r < d->height; ++r) png_read_row(png, row.data(), nullptr);
    }
    png_read_end(png, end);
    ReadTexts(png, end, *d);
    return true;
}

// Reads bytes, not a path, so the source bytes and the turned file on disk are described the same
// way.
PngDescription Describe(const Bytes8& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    PngDescription d;
    EXPECT_TRUE(ReadDescription(png, info, end, &file, &d));
    // Frees the read struct and both info structs together.
    png_destroy_read_struct(&png, &info, &end);
    // Sorting makes the text list independent of the order in which the chunks were written.
    std::sort(d.texts.begin(), d.texts.end());
    return d;
}

// The rows of a picture of this depth and colour type: every sample value
// the depth has, in a pattern.
Bytes8 PatternRows(uint32_t width, uint32_t height, int bitsPerPixel) {
    // Rows packed to whole bytes with no padding: 7 pixels at 1 bit take 1 byte per row, at 48
    // bits 42.
    const size_t stride = (size_t{width} * bitsPerPixel + 7) / 8;
    Bytes8 rows(stride * height);
    // 37 is odd, so any 256 consecutive bytes take every value exactly once.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + 11);
    return rows;
}

struct PngCase {
    const char* name;
    int colourType;
    int depth;
};

class PlainMetadataTurn : public testing::ScratchFolderTest {};

TEST_F(PlainMetadataTurn, PngKeepsItsChunksColourTypeAndDepth) {
    const PngCase cases[] = {
        {"grey 1, keyed", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 2, keyed", PNG_COLOR_TYPE_GRAY, 2},
        {"grey 4, keyed", PNG_COLOR_TYPE_GRAY, 4},
        {"grey 8, keyed", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 16, keyed", PNG_COLOR_TYPE_GRAY, 16},
        {"colour 24, keyed", PNG_COLOR_TYPE_RGB, 8},
        {"colour 48, keyed", PNG_COLOR_TYPE_RGB, 16},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"colour and alpha", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    };
    for (const PngCase& c : cases) {
        for (const bool profile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (profile ? ", ICC profile" : ", sRGB"));
            test::PngRecipe recipe;
            recipe.width = 7;
            recipe.height = 3;
            recipe.colourType = c.colourType;
            recipe.depth = c.depth;
            // Channels per pixel, so PatternRows gets bits per pixel: 3 times 16 is 48 for colour
            // 48.
            const int channels = c.colourType == PNG_COLOR_TYPE_RGB          ? 3
                                 : c.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                 : c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                             : 1;
            recipe.rows = PatternRows(recipe.width, recipe.height, c.depth * channels);
            // The largest sample of the depth: 1 at depth 1, 15 at 4, 65535 at 16.
            const uint16_t top = static_cast<uint16_t>((1u << c.depth) - 1);
            if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
                for (int i = 0; i < 16; ++i)
                    recipe.paletteRgb.insert(recipe.paletteRgb.end(), {uint8_t(i * 16), 40, 200});
                // bKGD for a palette picture is an index into the palette.
                recipe.background = std::vector<uint16_t>{3};
            } else if (c.colourType == PNG_COLOR_TYPE_GRAY) {
                // The key grey is a third of the top: 0 at depth 1, 85 at depth 8.
                recipe.transparentGrey = top / 3;
                recipe.background = std::vector<uint16_t>{top};
            } else if (c.colourType == PNG_COLOR_TYPE_RGB) {
                recipe.transparentRgb = std::vector<uint16_t>{top, 0, uint16_t(top / 2)};
                recipe.background = std::vector<uint16_t>{1, 2, 3};
            }
            // One text of each kind before the pixels: uncompressed, compressed and international.
            recipe.texts = {
                {PNG_TEXT_COMPRESSION_NONE, "Title", "Harbour at dawn"},
                {PNG_TEXT_COMPRESSION_zTXt, "Description", "Boats on the quay, long text"},
                {PNG_ITXT_COMPRESSION_NONE, "Author", "Ann Quayle"}};
            // A text after the pixels, reachable only through the end info.
            recipe.endTexts = {{PNG_TEXT_COMPRESSION_NONE, "Copyright", "(c) Ann Quayle"}};
            recipe.gamma = 1 / 2.2;
            recipe.chromaticities = true;
            if (profile) {
                const bool grey = c.colourType == PNG_COLOR_TYPE_GRAY ||
                                  c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
                // The profile's colour space matches the picture's, grey for the grey types.
                recipe.iccProfile = test::TestIccProfile(grey ? "GRAY" : "RGB ");
            } else {
                // Each file carries either sRGB or an ICC profile, never both.
                recipe.srgbIntent = 0;
            }
            // Different x and y resolutions, so a turn that did not swap them would show.
            recipe.pixelsPerMetre = 2835;
            recipe.pixelsPerMetreY = 5670;
            const Bytes8 source = test::MakePng(recipe);
            const std::string path = Put("picture.png", source);
            // The file is turned in place, while source keeps the bytes from before the turn.
            RotatePlain(path);

            PngDescription expected = Describe(source);
            // The description reads what the recipe wrote.
            ASSERT_EQ(expected.texts.size(), 4u);
            ASSERT_TRUE(expected.gamma && expected.chromaticities && expected.physical);
            ASSERT_EQ(expected.srgbIntent.has_value(), !profile);
            ASSERT_EQ(expected.profile.empty(), !profile);
            // Apart from the swapped size and pHYs, every chunk, the colour type and the depth
            // must come back as they were.
            std::swap(expected.width, expected.height);
            std::swap(std::get<0>(*expected.physical), std::get<1>(*expected.physical));
            EXPECT_EQ(Describe(Get("picture.png")), expected);
        }
    }
}

// A PNG's eXIf chunk speaks of the picture: its Orientation, sizes and
// resolution follow the turn, and a thumbnail (which would stay unturned) goes.
TEST_F(PlainMetadataTurn, PngExifChunkFollowsTheTurn) {
    ExifData* data = exif_data_new();
    // With every option unset, libexif adds and changes no entries on save, so the block holds
    // only the entries added here.
    exif_data_unset_option(data, static_cast<ExifDataOption>(~0));
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_MOTOROLA);
    // Makes one entry from raw bytes in the big-endian order set above; components is the byte
    // count over the format's size, so 8 bytes of RATIONAL make 1.
    auto add = [data](ExifIfd ifd, ExifTag tag, ExifFormat format, std::vector<uint8_t> bytes) {
        ExifEntry* e = exif_entry_new();
        e->tag = tag;
        e->format = format;
        e->components = static_cast<unsigned long>(bytes.size() / exif_format_get_size(format));
        e->size = static_cast<unsigned int>(bytes.size());
        e->data = static_cast<unsigned char*>(std::malloc(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), e->data);
        exif_content_add_entry(data->ifd[ifd], e);
        // The directory holds its own reference once the entry is added, so this one is released.
        exif_entry_unref(e);
    };
    add(EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, {0, 5});
    // 300 over 1: bytes 1 and 44 make 256 + 44; the Y resolution is 150 over 1.
    add(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, EXIF_FORMAT_RATIONAL, {0, 0, 1, 44, 0, 0, 0, 1});
    add(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, EXIF_FORMAT_RATIONAL, {0, 0, 0, 150, 0, 0, 0, 1});
    add(EXIF_IFD_0, EXIF_TAG_ARTIST, EXIF_FORMAT_ASCII, {'A', 'n', 'n', 0});
    // The picture's own size, 7 by 3.
    add(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, EXIF_FORMAT_LONG, {0, 0, 0, 7});
    add(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, EXIF_FORMAT_LONG, {0, 0, 0, 3});
    // Gives IFD1 an entry, so the block carries a thumbnail directory that the turn must drop.
    add(EXIF_IFD_1, EXIF_TAG_COMPRESSION, EXIF_FORMAT_SHORT, {0, 6});
    unsigned char* block = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &block, &size);
    exif_data_unref(data);
    const Bytes8 tiff(block + 6, block + size);  // without "Exif\0\0"
    std::free(block);

    test::PngRecipe recipe;
    recipe.width = 7;
    recipe.height = 3;
    recipe.colourType = PNG_COLOR_TYPE_RGB;
    recipe.rows = PatternRows(7, 3, 24);
    Bytes8 png = test::MakePng(recipe);
    // A PNG chunk starts with its data length, big-endian, then its four-letter type.
    Bytes8 chunk = {uint8_t(tiff.size() >> 24),
                    uint8_t(tiff.size() >> 16),
                    uint8_t(tiff.size() >> 8),
                    uint8_t(tiff.size()),
                    'e',
                    'X',
                    'I',
                    'f'};
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    // The CRC covers the type and the data but not the length, hence the start 4 bytes in.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
    // The chunk goes in just before the first IDAT.
    png.insert(png.begin() + test::FindChunk(png, "IDAT"), chunk.begin(), chunk.end());
    const std::string path = Put("picture.png", png);
    RotatePlain(path);

    const Bytes8 turned = Get("picture.png");
    // FindChunk gives the start of the chunk, its length field; the data begins 8 bytes on, after
    // the length and the type.
    const long at = test::FindChunk(turned, "eXIf");
    ASSERT_GE(at, 0) << "the eXIf chunk was dropped";
    const size_t length = size_t(turned[at]) << 24 | size_t(turned[at + 1]) << 16 |
                          size_t(turned[at + 2]) << 8 | turned[at + 3];
    // The Exif header is put back in front of the chunk data before libexif reads it.
    Bytes8 exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), turned.begin() + at + 8,
                turned.begin() + at + 8 + std::ptrdiff_t(length));
    ExifData* read = exif_data_new();
    exif_data_unset_option(read, static_cast<ExifDataOption>(~0));
    exif_data_load_data(read, exif.data(), static_cast<unsigned int>(exif.size()));
    const ExifByteOrder order = exif_data_get_byte_order(read);
    auto entry = [read](ExifIfd ifd, ExifTag tag) {
        return exif_content_get_entry(read->ifd[ifd], tag);
    };
    ASSERT_NE(entry(EXIF_IFD_0, EXIF_TAG_ORIENTATION), nullptr);
    // Orientation 5 after a clockwise quarter turn becomes 7.
    EXPECT_EQ(exif_get_short(entry(EXIF_IFD_0, EXIF_TAG_ORIENTATION)->data, order), 7);
    // X now carries the former Y resolution, 150, and Y the former X, 300.
    EXPECT_EQ(exif_get_rational(entry(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION)->data, order).numerator,
              150u);
    EXPECT_EQ(exif_get_rational(entry(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION)->data, order).numerator,
              300u);
    // The stored pixel sizes swap from 7 by 3 to 3 by 7.
    EXPECT_EQ(exif_get_long(entry(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION)->data, order), 3u);
    EXPECT_EQ(exif_get_long(entry(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION)->data, order), 7u);
    // Entries the turn does not concern stay in place.
    EXPECT_NE(entry(EXIF_IFD_0, EXIF_TAG_ARTIST), nullptr);
    EXPECT_EQ(read->ifd[EXIF_IFD_1]->count, 0u) << "the thumbnail directory stayed";
    exif_data_unref(read);
}

// ---- TIFF ------------------------------------------------------------------

// What libtiff reads from the first page, beyond the pixels.
struct TiffDescription {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, photometric = 0;
    // ASCII tags as tag and text, in kTiffTexts order, only those the page has.
    std::vector<std::pair<uint32_t, std::string>> texts;
    uint16_t orientation = 0;
    std::string xmp;
    std::string dateTimeOriginal;
    // The pixel sizes stated in the EXIF directory.
    uint32_t pixelX = 0, pixelY = 0;
    std::vector<int> gpsVersion;
    std::string latitudeRef;
    bool operator==(const TiffDescription&) const = default;
};

// The text tags compared before and after the turn; the test checks that all eight are read from
// its source.
constexpr uint32_t kTiffTexts[] = {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,        TIFFTAG_MODEL,
                                   TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME,    TIFFTAG_ARTIST,
                                   TIFFTAG_COPYRIGHT,        TIFFTAG_DOCUMENTNAME};

// The page-th page (0 for the first).
TiffDescription DescribeTiff(const std::string& path, uint16_t page = 0) {
    // A file or page that cannot be opened gives an empty description and a failure, so any
    // comparison with it fails too.
    TiffDescription d;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (tif == nullptr) return d;
    if (!TIFFSetDirectory(tif, page)) {
        ADD_FAILURE() << "no page " << page;
        TIFFClose(tif);
        return d;
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    // A missing tag reads as libtiff's default, so a file that dropped it compares equal to one
    // that wrote the default.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
    for (const uint32_t tag : kTiffTexts) {
        char* text = nullptr;
        if (TIFFGetField(tif, tag, &text) && text != nullptr) d.texts.emplace_back(tag, text);
    }
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &d.orientation);
    uint32_t xmpLength = 0;
    const char* xmp = nullptr;
    // The packet comes as a length and a pointer with no terminator, so the length bounds the
    // copy.
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpLength, &xmp)) d.xmp.assign(xmp, xmpLength);
    uint64_t exif = 0, gps = 0;
    // Both directory offsets are read from the page before either is opened: reading the EXIF
    // directory makes it the current one, and the page's own tags are then out of reach.
    const bool hasExif = TIFFGetField(tif, TIFFTAG_EXIFIFD, &exif) != 0;
    const bool hasGps = TIFFGetField(tif, TIFFTAG_GPSIFD, &gps) != 0;
    if (hasExif && TIFFReadEXIFDirectory(tif, exif)) {
        char* date = nullptr;
        if (TIFFGetField(tif, EXIFTAG_DATETIMEORIGINAL, &date) && date) d.dateTimeOriginal = date;
        TIFFGetField(tif, EXIFTAG_PIXELXDIMENSION, &d.pixelX);
        TIFFGetField(tif, EXIFTAG_PIXELYDIMENSION, &d.pixelY);
    }
    if (hasGps && TIFFReadGPSDirectory(tif, gps)) {
        uint8_t* version = nullptr;
        if (TIFFGetField(tif, GPSTAG_VERSIONID, &version) && version)
            d.gpsVersion.assign(version, version + 4);
        char* ref = nullptr;
        if (TIFFGetField(tif, GPSTAG_LATITUDEREF, &ref) && ref) d.latitudeRef = ref;
    }
    TIFFClose(tif);
    return d;
}

TEST_F(PlainMetadataTurn, TiffKeepsItsTagsAndItsExifAndGpsDirectories) {
    struct Case {
        const char* name;
        bool bigEndian;
        uint16_t bits, samples, photometric, compression;
    };
    // Both byte orders and three compressions, so the tags survive whatever the file was written
    // with.
    const Case cases[] = {
        {"grey 8, little-endian, LZW", false, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW},
        {"colour 24, big-endian", true, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE},
        {"colour 48, big-endian, PackBits", true, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TiffRecipe recipe;
        recipe.width = 6;
        recipe.height = 4;
        recipe.bitsPerSample = c.bits;
        recipe.samplesPerPixel = c.samples;
        recipe.photometric = c.photometric;
        recipe.compression = c.compression;
        recipe.bigEndian = c.bigEndian;
        recipe.pixels = PatternRows(recipe.width, recipe.height, c.bits * c.samples);
        // Different resolutions, so a turn that did not exchange them would show.
        recipe.xResolution = 300;
        recipe.yResolution = 150;
        recipe.texts = {{TIFFTAG_IMAGEDESCRIPTION, "Harbour at dawn"},
                        {TIFFTAG_MAKE, "Tarnwell"},
                        {TIFFTAG_MODEL, "QX-100"},
                        {TIFFTAG_SOFTWARE, "Scanner 2"},
                        {TIFFTAG_DATETIME, "2026:12:12 15:00:00"},
                        {TIFFTAG_ARTIST, "Ann Quayle"},
                        {TIFFTAG_COPYRIGHT, "(c) Ann Quayle"},
                        {TIFFTAG_DOCUMENTNAME, "quay.tif"}};
        // Orientation 2 is a mirror, so the turn must change it rather than keep it.
        recipe.orientation = 2;
        // The XMP repeats the orientation and the sizes, which the turn must rewrite as well.
        recipe.xmp =
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:Description tiff:Orientation='2' "
            "exif:PixelXDimension='6' exif:PixelYDimension='4'/></x:xmpmeta>";
        recipe.exifAndGps = true;
        const std::string path = Put("picture.tif", test::MakeTiff(recipe));

        // Described before the turn, then adjusted to what the turn should give.
        TiffDescription expected = DescribeTiff(path);
        ASSERT_EQ(expected.texts.size(), std::size(kTiffTexts));  // the description reads them
        // The GPS directory was read from the source, so losing it in the turn fails the
        // comparison.
        ASSERT_EQ(expected.latitudeRef, "N");
        ASSERT_EQ(expected.pixelX, 6u);
        std::swap(expected.width, expected.height);
        // The EXIF pixel sizes swap like the picture size.
        std::swap(expected.pixelX, expected.pixelY);
        expected.orientation = 4;  // a mirror seen through a quarter turn is the other mirror
        expected.xmp =
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:Description tiff:Orientation='4' "
            "exif:PixelXDimension='4' exif:PixelYDimension='6'/></x:xmpmeta>";
        RotatePlain(path);
        EXPECT_EQ(DescribeTiff(path), expected);
    }
}

// Each page of a multi-page TIFF keeps its own tags, in its own place.
TEST_F(PlainMetadataTurn, EveryTiffPageKeepsItsOwnTags) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        std::vector<test::TiffRecipe> pages(3);
        // Page 1 colour at 8 bits, page 2 grey at 8, page 3 grey at 16; with sizes 5 by 3, 7 by 4
        // and 9 by 5, each page's tags and size tell it apart.
        const uint16_t layouts[3][2] = {{8, 3}, {8, 1}, {16, 1}};  // bits, samples
        for (size_t i = 0; i < pages.size(); ++i) {
            test::TiffRecipe& page = pages[i];
            page.width = static_cast<uint32_t>(5 + 2 * i);
            page.height = static_cast<uint32_t>(3 + i);
            page.bitsPerSample = layouts[i][0];
            page.samplesPerPixel = layouts[i][1];
            page.photometric = page.samplesPerPixel == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
            page.compression = COMPRESSION_LZW;
            page.bigEndian = bigEndian;
            page.pixels = PatternRows(page.width, page.height, layouts[i][0] * layouts[i][1]);
            page.texts = {{TIFFTAG_IMAGEDESCRIPTION, "page " + std::to_string(i + 1)},
                          {TIFFTAG_DOCUMENTNAME, "letter"}};
            // Only the second page has an Artist, so a tag carried over to another page shows.
            if (i == 1) page.texts.emplace_back(TIFFTAG_ARTIST, "Ann Quayle");
            // Page 3 at 5; the others at 1, which the expectations leave unchanged after the turn.
            page.orientation = static_cast<uint16_t>(i == 2 ? 5 : 1);
        }
        test::TiffRecipe file = pages[0];
        file.furtherPages = {pages[1], pages[2]};
        const std::string path = Put("letter.tif", test::MakeTiff(file));

        std::vector<TiffDescription> expected;
        // Each page's own description with its size swapped: one turn is expected to turn every
        // page.
        for (uint16_t i = 0; i < 3; ++i) {
            expected.push_back(DescribeTiff(path, i));
            std::swap(expected.back().width, expected.back().height);
        }
        ASSERT_EQ(expected[2].orientation, 5);
        expected[2].orientation = 7;  // the transposed view, turned
        RotatePlain(path);
        for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(DescribeTiff(path, i), expected[i]) << i;
    }
}

// The per-sample tags hold one value per written sample or are gone, and no
// page read through libtiff's RGBA reading gains an alpha channel.
TEST_F(PlainMetadataTurn, TiffSampleTagsAgreeWithTheSamplesWritten) {
    struct Case {
        const char* name;
        uint16_t photometric, samples, compression;
        uint32_t tileSize;
        uint16_t samplesWritten;
        bool rangeKept;
    };
    const Case cases[] = {
        {"JPEG YCbCr in strips", PHOTOMETRIC_YCBCR, 3, COMPRESSION_JPEG, 0, 3, false},
        {"JPEG YCbCr in tiles", PHOTOMETRIC_YCBCR, 3, COMPRESSION_JPEG, 16, 3, false},
        {"JPEG RGB", PHOTOMETRIC_RGB, 3, COMPRESSION_JPEG, 0, 3, true},
        {"CMYK", PHOTOMETRIC_SEPARATED, 4, COMPRESSION_LZW, 0, 3, false},
        {"grey, white at 0", PHOTOMETRIC_MINISWHITE, 1, COMPRESSION_NONE, 0, 1, false},
        {"RGB, LZW", PHOTOMETRIC_RGB, 3, COMPRESSION_LZW, 16, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TiffRecipe recipe;
        recipe.width = 32;
        recipe.height = 16;
        recipe.samplesPerPixel = c.samples;
        recipe.photometric = c.photometric;
        recipe.compression = c.compression;
        recipe.tileSize = c.tileSize;
        recipe.rowsPerStrip = 16;
        recipe.pixels = PatternRows(recipe.width, recipe.height, 8 * c.samples);
        // Minimum and maximum sample values of 3 and 250, which only the two RGB cases expect to
        // keep.
        recipe.sampleRange = std::pair<uint16_t, uint16_t>{3, 250};
        const std::string path = Put("picture.tif", test::MakeTiff(recipe));
        // The source's own decode before the turn, for the pixel comparison afterwards.
        ImgBitmap source;
        Picture before;
        ASSERT_EQ(source.Load(path.c_str()), kImgSuccess);
        ASSERT_EQ(source.CopyPicture(before), kImgSuccess);

        RotatePlain(path);  // every reader reads it without a complaint

        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint16_t samples = 0, low = 0, high = 0, extras = 0;
        uint16_t* extraTypes = nullptr;
        // A file without the tag reads as libtiff's default of one sample.
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        const bool hasLow = TIFFGetField(tif, TIFFTAG_MINSAMPLEVALUE, &low) != 0;
        const bool hasHigh = TIFFGetField(tif, TIFFTAG_MAXSAMPLEVALUE, &high) != 0;
        const bool hasExtras = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &extraTypes) != 0;
        TIFFClose(tif);
        EXPECT_EQ(samples, c.samplesWritten);
        // Extra samples pass only when their count is zero.
        EXPECT_FALSE(hasExtras && extras > 0) << "an alpha channel the picture never had";
        EXPECT_EQ(hasLow, c.rangeKept);
        EXPECT_EQ(hasHigh, c.rangeKept);
        if (c.rangeKept) {
            EXPECT_EQ(low, 3);
            EXPECT_EQ(high, 250);
        }
        ImgBitmap turned;
        Picture after;
        ASSERT_EQ(turned.Load(path.c_str()), kImgSuccess);
        ASSERT_EQ(turned.CopyPicture(after), kImgSuccess);
        // Turns the earlier decode by the same quarter turn; the saved file must decode to exactly
        // that.
        ASSERT_TRUE(TurnPicture(before, 1));
        EXPECT_EQ(after.layout, before.layout);
        EXPECT_TRUE(after.pixels == before.pixels) << "not the source's own decode, turned";
    }
}

// ---- BMP -------------------------------------------------------------------

// The colour space a V4 or V5 header states, read from the bytes.
struct BmpColourSpace {
    uint32_t type = 0;
    // The 48 header bytes from offset 60 to 108.
    Bytes8 endpointsAndGamma;
    uint32_t intent = 0;  // V5 only
    // The linked name's bytes, terminator included.
    Bytes8 linkedName;
    bool operator==(const BmpColourSpace&) const = default;
};

uint32_t Le32At(const Bytes8& b, size_t at) {
    return b[at] | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// Offsets count from byte 14, where the info header starts after the 14-byte file header; 108 is
// the V4 header size and 124 the V5, as the cases name them.
BmpColourSpace ColourSpaceOf(const Bytes8& file) {
    BmpColourSpace c;
    const uint32_t headerSize = Le32At(file, 14);
    EXPECT_GE(headerSize, 108u);
    if (headerSize < 108) return c;
    // The colour space type at offset 56, then the endpoints and gamma up to offset 108.
    c.type = Le32At(file, 14 + 56);
    c.endpointsAndGamma.assign(file.begin() + 14 + 60, file.begin() + 14 + 108);
    if (headerSize >= 124) {
        // A V5 header adds the intent at 108, then the profile offset and size at 112 and 116.
        c.intent = Le32At(file, 14 + 108);
        if (c.type == 0x4C494E4B) {
            // The profile offset counts from the start of the info header, not of the file.
            const size_t at = 14 + Le32At(file, 14 + 112);
            c.linkedName.assign(file.begin() + std::ptrdiff_t(at),
                                file.begin() + std::ptrdiff_t(at + Le32At(file, 14 + 116)));
        }
    }
    return c;
}

TEST_F(PlainMetadataTurn, BmpKeepsTheColourSpaceItsHeaderStates) {
    struct Case {
        const char* name;
        uint32_t headerSize, type, intent;
        std::string linkedName;
    };
    const Case cases[] = {
        {"calibrated RGB, V4", 108, 0, 0, ""},
        {"linked profile, V5", 124, 0x4C494E4B, 2, std::string("C:\\Profiles\\monitor.icm\0", 25)},
        {"sRGB, absolute colorimetric, V5", 124, 0x73524742, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::BmpRecipe recipe;
        recipe.headerSize = c.headerSize;
        recipe.width = 5;
        recipe.height = 3;
        recipe.pixelData = testing::PackedRows(testing::PatternGrid(5, 3, 0x1000000), 24);
        Bytes8 bytes = testing::MakeBmp(recipe);
        auto put32 = [&bytes](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        // The colour space fields are written over the recipe's header bytes.
        put32(14 + 56, c.type);
        // 48 distinct bytes, i*5+1 from 1 to 236, so any byte moved or zeroed shows.
        for (size_t i = 0; i < 48; ++i) bytes[14 + 60 + i] = static_cast<uint8_t>(i * 5 + 1);
        if (c.headerSize == 124) put32(14 + 108, c.intent);
        if (!c.linkedName.empty()) {
            // The name goes at the end of the file, so its offset from the info header is the file
            // size less 14.
            put32(14 + 112, static_cast<uint32_t>(bytes.size() - 14));
            put32(14 + 116, static_cast<uint32_t>(c.linkedName.size()));
            bytes.insert(bytes.end(), c.linkedName.begin(), c.linkedName.end());
            // The file size field at byte 2 grows with the appended name.
            put32(2, static_cast<uint32_t>(bytes.size()));
        }
        const std::string path = Put("picture.bmp", bytes);
        // Read from the bytes before the turn, so the header after it must state the same colour
        // space.
        BmpColourSpace expected = ColourSpaceOf(bytes);
        if (c.headerSize == 108) expected.intent = 4;  // a V4 header states none: pictures
        RotatePlain(path);
        EXPECT_EQ(ColourSpaceOf(Get("picture.bmp")), expected);
    }
}

}  // namespace
}  // namespace qx::img
