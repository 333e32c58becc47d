// Writes the seed files of imaging_fuzz into SEEDS, one or more of every
// format the toolkit knows, and empties CORPUS, where libFuzzer keeps what it
// finds during one run. JPEG through libjpeg, PNG, TIFF and GIF through their
// libraries (the test fixtures), BMP and PSD by hand.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif_fixture.h"
#include "icc_fixture.h"
#include "jpeg_variants_fixture.h"
#include "png_fixture.h"
#include "tiff_fixture.h"

namespace {

namespace t = qx::img::test;
using Bytes = std::vector<uint8_t>;

// Fills count bytes from a linear congruential generator, taking bits 16 to 23 of each state. The
// same seed always gives the same bytes, so every run writes identical seed files.
Bytes Pattern(size_t count, uint32_t seed) {
    Bytes bytes(count);
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// PutLe appends the low bytes of value least significant first, and PutBe appends the same bytes
// most significant first; bytes should be 1 to 4.
void PutLe(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutBe(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// --- JPEG -----------------------------------------------------------------

// The APP1 body of an EXIF photo: a little-endian TIFF structure with the ten
// tags the rotate command carries.
Bytes ExifApp1() {
    // One IFD entry before layout: value holds its raw little-endian bytes, or stays empty for the
    // entry whose value writeIfd fills with a pointer.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        Bytes value;
    };
    // Text values end in a NUL that the entry's count includes: "description" has a count of 12.
    auto text = [](const std::string& s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return b;
    };
    auto rational = [](uint32_t n, uint32_t d) {
        Bytes b;
        PutLe(b, n, 4);
        PutLe(b, d, 4);
        return b;
    };
    auto shortValue = [](uint16_t v) {
        Bytes b;
        PutLe(b, v, 2);
        return b;
    };
    // The fourth entry (index 3) is the one writeIfd gives the EXIF directory's offset.
    const std::vector<Entry> ifd0 = {{0x010E, 2, 12, text("description")},
                                     {0x010F, 2, 5, text("Make")},
                                     {0x0110, 2, 6, text("Model")},
                                     {0x8769, 4, 1, {}}};
    const std::vector<Entry> exif = {
        {0x829A, 5, 1, rational(1, 125)}, {0x829D, 5, 1, rational(28, 10)},
        {0x8827, 3, 1, shortValue(200)},  {0x9003, 2, 20, text("2024:05:06 07:08:09")},
        {0x9207, 3, 1, shortValue(5)},    {0x9209, 3, 1, shortValue(0x19)},
        {0x920A, 5, 1, rational(50, 1)}};
    // The TIFF header, little-endian with 42, puts IFD0 at offset 8, straight after the header.
    Bytes tiff = {'I', 'I', 42, 0};
    PutLe(tiff, 8, 4);
    // Lays an IFD out at the current end, its long values after it.
    auto writeIfd = [&](const std::vector<Entry>& entries, size_t pointerEntry, uint32_t pointer) {
        const size_t start = tiff.size();
        // Values over four bytes go after the entry table, which takes a 2-byte count, 12 bytes
        // per entry and a 4-byte next-IFD offset. IFD0's four entries therefore put its first long
        // value at 8 + 54 = 62.
        size_t data = start + 2 + 12 * entries.size() + 4;
        Bytes extra;
        PutLe(tiff, static_cast<uint32_t>(entries.size()), 2);
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            PutLe(tiff, e.tag, 2);
            PutLe(tiff, e.type, 2);
            PutLe(tiff, e.count, 4);
            // The pointer entry stores pointer in place of its own value bytes.
            Bytes value = i == pointerEntry ? Bytes{} : e.value;
            if (i == pointerEntry) PutLe(value, pointer, 4);
            // Values of up to four bytes sit in the entry itself, zero-padded. Longer ones are
            // written as offsets into extra, counted from the TIFF header like every offset here.
            if (value.size() <= 4) {
                value.resize(4, 0);
                tiff.insert(tiff.end(), value.begin(), value.end());
            } else {
                PutLe(tiff, static_cast<uint32_t>(data + extra.size()), 4);
                extra.insert(extra.end(), value.begin(), value.end());
            }
        }
        // A next-IFD offset of 0 ends the chain, so each directory stands alone.
        PutLe(tiff, 0, 4);
        tiff.insert(tiff.end(), extra.begin(), extra.end());
    };
    // IFD0 is 2 + 4 * 12 + 4 = 54 bytes and 12 + 5 + 6 = 23 bytes of values.
    writeIfd(ifd0, 3, 8 + 54 + 23);
    // exif.size() matches no index, so every EXIF entry keeps its own value. The directory starts
    // at 8 + 54 + 23 = 85, the offset IFD0's pointer was given.
    writeIfd(exif, exif.size(), 0);
    // An EXIF APP1 body begins with "Exif" and two zero bytes ahead of the TIFF structure.
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    return app1;
}

// 24 x 16 RGB, for the four-colour seeds.
qx::img::Picture SmallPicture() {
    qx::img::Picture p;
    p.width = 24;
    p.height = 16;
    // Three bytes per pixel in row order; the narrowed values wrap at 256 over the 384 pixels.
    for (uint32_t i = 0; i < p.width * p.height; ++i) {
        p.pixels.insert(p.pixels.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i),
                                         static_cast<uint8_t>(255 - i)});
    }
    return p;
}

// Encodes a 24 x 16 pattern into memory with libjpeg. hSampling and vSampling set only the first
// component's factors, so 2, 2 against the defaults of the others gives 4:2:0. With exif there is
// no JFIF header, and the APP1 marker is written between jpeg_start_compress and the first
// scanline, where libjpeg accepts markers.
Bytes Jpeg(int hSampling, int vSampling, bool grey, bool exif) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 24;
    cinfo.image_height = 16;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    if (!grey) {
        cinfo.comp_info[0].h_samp_factor = hSampling;
        cinfo.comp_info[0].v_samp_factor = vSampling;
    }
    cinfo.write_JFIF_header = exif ? FALSE : TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    if (exif) {
        const Bytes app1 = ExifApp1();
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    // The pattern holds three bytes per pixel; a grey image reads only the first 384 because rows
    // advance by input_components.
    const Bytes pixels = Pattern(24 * 16 * 3, 5);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * 24 * cinfo.input_components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc, so it is copied out and then released with
    // free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// --- BMP ------------------------------------------------------------------

// A BMP of the given depth and compression (0 plain, 1 RLE8, 2 RLE4,
// 3 bit fields); RLE pixel data is given ready made.
Bytes Bmp(int bits, uint32_t compression, const Bytes& rlePixels = {}) {
    const int32_t width = 7, height = 5;
    // Depths up to 8 bits carry a full palette of 2^bits entries. Rows pad to 4 bytes: 7 pixels at
    // 4 bits take 28 bits, giving stride 4.
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    const uint32_t stride = ((width * bits + 31) / 32) * 4;
    const Bytes pixels =
        compression == 1 || compression == 2 ? rlePixels : Pattern(stride * height, bits);
    // A bit-field file carries three 4-byte masks between the info header and the palette, so the
    // pixels start 12 bytes later.
    const uint32_t masks = compression == 3 ? 12 : 0;
    // Pixels start after the 14-byte file header, the 40-byte info header, the masks and the
    // palette: 8 bits uncompressed gives 14 + 40 + 256 * 4 = 1078.
    const uint32_t offset = 14 + 40 + masks + colours * 4;
    Bytes out = {'B', 'M'};
    PutLe(out, offset + static_cast<uint32_t>(pixels.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, width, 4);
    // A positive height means rows stored bottom-up.
    PutLe(out, height, 4);
    PutLe(out, 1, 2);
    PutLe(out, bits, 2);
    PutLe(out, compression, 4);
    PutLe(out, static_cast<uint32_t>(pixels.size()), 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, colours, 4);
    PutLe(out, 0, 4);
    if (compression == 3) {
        // 16-bit masks split the word 5-6-5; 24-bit masks give each colour one byte of a 32-bit
        // word.
        PutLe(out, bits == 16 ? 0xF800 : 0xFF0000, 4);
        PutLe(out, bits == 16 ? 0x07E0 : 0x00FF00, 4);
        PutLe(out, bits == 16 ? 0x001F : 0x0000FF, 4);
    }
    // Each palette entry is a 4-byte word computed from its index, with its top byte cleared to
    // zero.
    for (uint32_t i = 0; i < colours; ++i) {
        PutLe(out, (i * 0x010203u) & 0xFFFFFF, 4);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// --- PNG, TIFF, GIF, PSD ----------------------------------------------------

Bytes Png(int colourType, int depth, bool interlaced) {
    t::PngRecipe recipe;
    recipe.width = 9;
    recipe.height = 7;
    recipe.colourType = colourType;
    recipe.depth = depth;
    recipe.interlaced = interlaced;
    // Channels by PNG colour type: 2 is RGB, 4 grey with alpha, 6 RGBA, and the rest (grey,
    // palette) have one.
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    // Rows pack to whole bytes, so 9 pixels of 1-bit grey need 2 bytes per row, 7 rows in all.
    recipe.rows = Pattern(((9 * channels * depth + 7) / 8) * 7, depth);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // A palette of 2^depth three-byte entries; only the first two entries get alpha values.
        recipe.paletteRgb = Pattern(3u << depth, 3);
        recipe.paletteAlpha = {0, 80};
    }
    if (colourType == PNG_COLOR_TYPE_RGB) {
        recipe.iccProfile = t::TestIccProfile("RGB ");
        recipe.pixelsPerMetre = 3780;
    }
    if (colourType == PNG_COLOR_TYPE_GRAY) recipe.transparentGrey = 1;
    return t::MakePng(recipe);
}

Bytes Tiff(uint16_t photometric, uint16_t bits, uint16_t samples, uint16_t compression,
           bool planar = false, uint32_t tile = 0) {
    t::TiffRecipe recipe;
    recipe.width = 17;
    recipe.height = 9;
    recipe.bitsPerSample = bits;
    recipe.samplesPerPixel = samples;
    recipe.photometric = photometric;
    recipe.compression = compression;
    recipe.planar = planar;
    recipe.tileSize = tile;
    recipe.rowsPerStrip = 4;
    // Two-sample grey and four-sample RGB mark their last sample as associated alpha, so the
    // reader has to unpremultiply.
    if ((photometric == PHOTOMETRIC_RGB && samples == 4) ||
        (photometric == PHOTOMETRIC_MINISBLACK && samples == 2)) {
        recipe.extraSample = EXTRASAMPLE_ASSOCALPHA;
    }
    // A YCbCr picture keeps all 9 rows in one strip of 16.
    if (photometric == PHOTOMETRIC_YCBCR) recipe.rowsPerStrip = 16;
    // Enough bytes for 9 chunky rows padded to whole bytes; 1-bit grey, for example, takes 3 bytes
    // a row.
    recipe.pixels = Pattern(((17 * bits * samples + 7) / 8) * 9, bits);
    if (photometric == PHOTOMETRIC_PALETTE) {
        // A TIFF colour map holds 3 * 2^bits 16-bit values, all the red ones, then green, then
        // blue.
        for (size_t i = 0; i < (3u << bits); ++i) recipe.colourMap.push_back(uint16_t(i * 4099));
    }
    if (photometric == PHOTOMETRIC_RGB) {
        recipe.iccProfile = t::TestIccProfile("RGB ");
        recipe.xResolution = recipe.yResolution = 72;
    }
    return t::MakeTiff(recipe);
}

Bytes Gif(bool interlaced, bool local, bool twoFrames) {
    t::GifRecipe recipe;
    recipe.screenWidth = 13;
    recipe.screenHeight = 11;
    recipe.background = 1;
    recipe.globalMapRgb = Pattern(3 * 8, 11);
    t::GifFrame frame{1, 2, 10, 8, interlaced, {}, uint8_t{3}, Pattern(80, 13)};
    // Indices are cut to the 8 colours of the global map, or to the 4 of the local map when a
    // frame uses one.
    for (uint8_t& p : frame.pixels) p %= 8;
    if (local) frame.localMapRgb = Pattern(3 * 4, 17);
    if (local) {
        for (uint8_t& p : frame.pixels) p %= 4;
    }
    recipe.frames.push_back(frame);
    // The second frame is a copy of the first.
    if (twoFrames) recipe.frames.push_back(frame);
    return t::MakeGif(recipe);
}

Bytes Psd(uint16_t version) {
    // A bare big-endian PSD header with nothing after it: signature, version, six zero bytes,
    // channels, height, width, the depth and colour mode fields, and a zero length.
    Bytes out = {'8', 'B', 'P', 'S'};
    PutBe(out, version, 2);
    PutBe(out, 0, 4);
    PutBe(out, 0, 2);
    PutBe(out, 3, 2);   // channels
    PutBe(out, 20, 4);  // height
    PutBe(out, 30, 4);  // width
    PutBe(out, 8, 2);
    PutBe(out, 3, 2);
    PutBe(out, 0, 4);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: imaging_fuzz_seeds SEEDS CORPUS\n");
        return 2;
    }
    namespace fs = std::filesystem;
    // Both directories are removed and made again, so SEEDS holds only this run's seeds and CORPUS
    // starts empty.
    fs::remove_all(argv[1]);
    fs::remove_all(argv[2]);
    fs::create_directories(argv[1]);
    fs::create_directories(argv[2]);
    // RLE runs for 7 x 5 pictures: an encoded run, an absolute run, end of line,
    // a delta, end of picture.
    const Bytes rle8 = {3, 1, 0, 4, 1, 2, 3, 4, 0, 0, 0, 2, 1, 1, 7, 9, 0, 0, 7, 5, 0, 1};
    // Runs of the same kinds for the 4-bit picture.
    const Bytes rle4 = {5, 0x12, 0, 4, 0x34, 0x56, 0, 0, 0, 2, 2, 1, 7, 0x77, 0, 0, 0, 1};
    const struct {
        const char* name;
        Bytes file;
    } seeds[] = {
        {"jpeg-420.jpg", Jpeg(2, 2, false, false)},
        {"jpeg-422.jpg", Jpeg(2, 1, false, false)},
        {"jpeg-444.jpg", Jpeg(1, 1, false, false)},
        {"jpeg-grey.jpg", Jpeg(1, 1, true, false)},
        {"exif-422.jpg", Jpeg(2, 1, false, true)},
        {"exif-420.jpg", Jpeg(2, 2, false, true)},
        {"jpeg-cmyk-adobe.jpg", qx::img::test::MakeFourColourJpeg(SmallPicture(), {})},
        {"jpeg-ycck.jpg", qx::img::test::MakeFourColourJpeg(SmallPicture(), {true, true})},
        {"exif-multi-picture.jpg",
         qx::img::test::MakeMultiPictureJpeg(Jpeg(2, 2, false, true), {Jpeg(1, 1, true, false)})},
        {"bmp-1.bmp", Bmp(1, 0)},
        {"bmp-4.bmp", Bmp(4, 0)},
        {"bmp-8.bmp", Bmp(8, 0)},
        {"bmp-16.bmp", Bmp(16, 3)},
        {"bmp-24.bmp", Bmp(24, 0)},
        {"bmp-32.bmp", Bmp(32, 0)},
        {"bmp-rle8.bmp", Bmp(8, 1, rle8)},
        {"bmp-rle4.bmp", Bmp(4, 2, rle4)},
        {"png-grey1.png", Png(PNG_COLOR_TYPE_GRAY, 1, false)},
        {"png-grey16-interlaced.png", Png(PNG_COLOR_TYPE_GRAY, 16, true)},
        {"png-grey-alpha8.png", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false)},
        {"png-rgb8.png", Png(PNG_COLOR_TYPE_RGB, 8, false)},
        {"png-rgb16-interlaced.png", Png(PNG_COLOR_TYPE_RGB, 16, true)},
        {"png-rgba8-interlaced.png", Png(PNG_COLOR_TYPE_RGB_ALPHA, 8, true)},
        {"png-palette2.png", Png(PNG_COLOR_TYPE_PALETTE, 2, false)},
        {"png-palette8.png", Png(PNG_COLOR_TYPE_PALETTE, 8, true)},
        {"tiff-bilevel-packbits.tif", Tiff(PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_PACKBITS)},
        {"tiff-grey16.tif", Tiff(PHOTOMETRIC_MINISBLACK, 16, 1, COMPRESSION_NONE)},
        {"tiff-grey-alpha8-lzw.tif", Tiff(PHOTOMETRIC_MINISBLACK, 8, 2, COMPRESSION_LZW)},
        {"tiff-palette4-lzw.tif", Tiff(PHOTOMETRIC_PALETTE, 4, 1, COMPRESSION_LZW)},
        {"tiff-rgb8-deflate.tif", Tiff(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_ADOBE_DEFLATE)},
        {"tiff-rgba16-planar.tif", Tiff(PHOTOMETRIC_RGB, 16, 4, COMPRESSION_NONE, true)},
        {"tiff-rgb8-tiled.tif", Tiff(PHOTOMETRIC_RGB, 8, 3, COMPRESSION_LZW, false, 16)},
        {"tiff-cmyk.tif", Tiff(PHOTOMETRIC_SEPARATED, 8, 4, COMPRESSION_NONE)},
        {"tiff-ycbcr-jpeg.tif", Tiff(PHOTOMETRIC_YCBCR, 8, 3, COMPRESSION_JPEG)},
        {"gif-plain.gif", Gif(false, false, false)},
        {"gif-interlaced-local.gif", Gif(true, true, true)},
        {"psd-1.psd", Psd(1)},
        {"psd-2.psd", Psd(2)},
    };
    // Each seed is written in binary under its name in SEEDS, so no byte is changed on the way.
    for (const auto& seed : seeds) {
        std::ofstream out(fs::path(argv[1]) / seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.file.data()),
                  static_cast<std::streamsize>(seed.file.size()));
    }
    return 0;
}
