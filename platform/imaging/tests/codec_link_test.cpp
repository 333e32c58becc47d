// The codec libraries under the imaging toolkit link in this lane and work:
// one small round trip through each of them. In the Windows lanes they are the
// static libraries that tools/third-party/build-codecs cross-built.
//
// libjpeg's default error handler ends the process on a fault: a broken
// library shows up here as a failed test program, never as a hang.
#include <gif_lib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <jpeglib.h>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One side of every test picture; 16 keeps x*16 within a byte.
constexpr int kSide = 16;

// A smooth RGB picture: JPEG keeps it within a few levels.
std::vector<unsigned char> Gradient() {
    std::vector<unsigned char> rgb(kSide * kSide * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            unsigned char* p = &rgb[(y * kSide + x) * 3];
            p[0] = static_cast<unsigned char>(x * 16);
            p[1] = static_cast<unsigned char>(y * 16);
            // With x and y in 0..15 the blue channel stays between 68 and 188, so it never wraps.
            p[2] = static_cast<unsigned char>(128 + x * 4 - y * 4);
        }
    }
    return rgb;
}

// Compares only as far as the shorter vector; the bytes promote to int, so the subtraction can go
// negative before abs.
int MaxDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Deleter that lets unique_ptr hand the TurboJPEG handle back to tjDestroy on every path,
// including failed assertions.
struct TjDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDestroy>;

std::vector<unsigned char> EncodeJpeg(const std::vector<unsigned char>& rgb) {
    TjHandle encoder(tjInitCompress());
    // An empty result makes the size assertion in the caller fail.
    if (!encoder) return {};
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Pitch 0 means tightly packed rows; 4:4:4 keeps full chroma and quality 95 keeps the error
    // small; passing a null jpeg pointer lets the library allocate the output, which tjFree
    // releases below.
    const int rc = tjCompress2(encoder.get(), rgb.data(), kSide, 0, kSide, TJPF_RGB, &jpeg, &size,
                               TJSAMP_444, 95, 0);
    std::vector<unsigned char> bytes;
    if (rc == 0) bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    return bytes;
}

TEST(CodecLinkTest, JpegEncodedByTurboJpegDecodesAlikeThroughBothApis) {
    const std::vector<unsigned char> original = Gradient();
    const std::vector<unsigned char> jpeg = EncodeJpeg(original);
    ASSERT_GT(jpeg.size(), 2u);
    // 0xFF 0xD8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    TjHandle decoder(tjInitDecompress());
    ASSERT_TRUE(decoder);
    int width = 0, height = 0, subsampling = -1, colourspace = -1;
    ASSERT_EQ(tjDecompressHeader3(decoder.get(), jpeg.data(), jpeg.size(), &width, &height,
                                  &subsampling, &colourspace),
              0);
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(height, kSide);
    EXPECT_EQ(subsampling, TJSAMP_444);
    std::vector<unsigned char> viaTurbo(original.size());
    ASSERT_EQ(tjDecompress2(decoder.get(), jpeg.data(), jpeg.size(), viaTurbo.data(), kSide, 0,
                            kSide, TJPF_RGB, 0),
              0);
    // A smooth gradient at quality 95 should stay within 8 levels per channel.
    EXPECT_LE(MaxDifference(original, viaTurbo), 8);

    // The same bytes decoded again through the classic libjpeg scanline interface.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    jpeg_start_decompress(&info);
    EXPECT_EQ(info.output_width, static_cast<JDIMENSION>(kSide));
    EXPECT_EQ(info.output_components, 3);
    std::vector<unsigned char> viaLibjpeg(original.size());
    while (info.output_scanline < info.output_height) {
        // Each call reads one scanline into the row at output_scanline, and the loop runs until
        // every row is read.
        JSAMPROW row = &viaLibjpeg[info.output_scanline * kSide * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Same library, same inverse DCT: the two APIs give the same pixels.
    EXPECT_EQ(viaLibjpeg, viaTurbo);
}

TEST(CodecLinkTest, PngWrittenToMemoryReadsBackExactly) {
    std::vector<unsigned char> rgba(kSide * kSide * 4);
    // i*7 is truncated to a byte, giving varied values in all four channels.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i * 7);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the size needed; the second writes into a
    // buffer of that size.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<unsigned char> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr))
        << image.message;
    // Trims the buffer to the size the write actually produced.
    png.resize(size);

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size())) << read.message;
    EXPECT_EQ(read.width, static_cast<png_uint_32>(kSide));
    EXPECT_EQ(read.height, static_cast<png_uint_32>(kSide));
    // Setting the format after begin_read asks for RGBA output whatever the file holds.
    read.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> back(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr)) << read.message;
    EXPECT_EQ(back, rgba);
}

TEST(CodecLinkTest, ZlibRoundTrip) {
    // One repeated character compresses to a small fraction of its 1000 bytes.
    const std::string text(1000, 'q');
    // compressBound gives the worst-case output size, so compress2 cannot run out of room.
    std::vector<Bytef> packed(compressBound(text.size()));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()),
                        text.size(), Z_BEST_COMPRESSION),
              Z_OK);
    EXPECT_LT(packedSize, 100u);
    std::string back(text.size(), '\0');
    // uncompress reads the buffer size from backSize and writes the decoded length back into it.
    uLongf backSize = back.size();
    ASSERT_EQ(
        uncompress(reinterpret_cast<Bytef*>(back.data()), &backSize, packed.data(), packedSize),
        Z_OK);
    EXPECT_EQ(back, text);
}

struct TiffClose {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffClose>;

class TempFile {
  public:
    explicit TempFile(const std::string& suffix) {
        std::random_device random;
        // A random number plus a clock count makes two runs unlikely to pick the same name.
        path_ =
            std::filesystem::temp_directory_path() /
            ("qx codec link " + std::to_string(random()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + suffix);
    }
    ~TempFile() {
        // Removal errors are swallowed so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    // Not copyable, so only one object removes the file.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string Path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// Deflate (zlib) and JPEG are the two codecs the cross build links libtiff with;
// each is written to a file and read back.
TEST(CodecLinkTest, TiffThroughATempFileWithEachLinkedCodec) {
    const std::vector<unsigned char> original = Gradient();
    for (const uint16_t compression : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_JPEG}) {
        SCOPED_TRACE(compression);
        // Fails the lane if libtiff was built without this codec.
        ASSERT_TRUE(TIFFIsCODECConfigured(compression));
        TempFile file(".tif");
        {
            TiffFile out(TIFFOpen(file.Path().c_str(), "w"));
            ASSERT_TRUE(out);
            TIFFSetField(out.get(), TIFFTAG_IMAGEWIDTH, kSide);
            TIFFSetField(out.get(), TIFFTAG_IMAGELENGTH, kSide);
            TIFFSetField(out.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(out.get(), TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(out.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(out.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            // One strip holds the whole picture, so strip 0 is written and read in a single call.
            TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, kSide);
            TIFFSetField(out.get(), TIFFTAG_COMPRESSION, compression);
            // The encoder is handed a copy, so original stays the reference for the comparison.
            std::vector<unsigned char> strip = original;
            ASSERT_GE(TIFFWriteEncodedStrip(out.get(), 0, strip.data(),
                                            static_cast<tmsize_t>(strip.size())),
                      0);
        }
        TiffFile in(TIFFOpen(file.Path().c_str(), "r"));
        ASSERT_TRUE(in);
        uint32_t width = 0, height = 0;
        uint16_t stored = 0;
        TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(in.get(), TIFFTAG_COMPRESSION, &stored);
        EXPECT_EQ(width, static_cast<uint32_t>(kSide));
        EXPECT_EQ(height, static_cast<uint32_t>(kSide));
        EXPECT_EQ(stored, compression);
        std::vector<unsigned char> back(original.size());
        // The read must return exactly one full strip of bytes.
        ASSERT_EQ(
            TIFFReadEncodedStrip(in.get(), 0, back.data(), static_cast<tmsize_t>(back.size())),
            static_cast<tmsize_t>(back.size()));
        // JPEG inside TIFF is lossy and gets a wider tolerance than the standalone JPEG test;
        // deflate must round-trip exactly.
        if (compression == COMPRESSION_JPEG) {
            EXPECT_LE(MaxDifference(original, back), 16);
        } else {
            EXPECT_EQ(back, original);
        }
    }
}

// One deleter type with an overload per libexif object, each releasing a reference.
struct ExifUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
    void operator()(ExifEntry* entry) const { exif_entry_unref(entry); }
    void operator()(ExifMem* mem) const { exif_mem_unref(mem); }
};

TEST(CodecLinkTest, ExifBlockBuiltWithLibexifParsesBack) {
    static const char kDescription[] = "Harbour at dusk";
    std::unique_ptr<ExifMem, ExifUnref> mem(exif_mem_new_default());
    std::unique_ptr<ExifData, ExifUnref> data(exif_data_new_mem(mem.get()));
    ASSERT_TRUE(data);
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);

    std::unique_ptr<ExifEntry, ExifUnref> description(exif_entry_new_mem(mem.get()));
    description->tag = EXIF_TAG_IMAGE_DESCRIPTION;
    description->format = EXIF_FORMAT_ASCII;
    // sizeof counts the terminating NUL, so components and size include it and the read-back
    // string is terminated.
    description->components = sizeof kDescription;
    description->size = sizeof kDescription;
    description->data = static_cast<unsigned char*>(exif_mem_alloc(mem.get(), sizeof kDescription));
    ASSERT_TRUE(description->data);
    std::memcpy(description->data, kDescription, sizeof kDescription);
    // The unique_ptrs drop this test's references when it ends.
    exif_content_add_entry(data->ifd[EXIF_IFD_0], description.get());

    std::unique_ptr<ExifEntry, ExifUnref> orientation(exif_entry_new_mem(mem.get()));
    exif_content_add_entry(data->ifd[EXIF_IFD_0], orientation.get());
    // Initialising fills in the orientation tag's default format and allocates its data buffer,
    // checked next.
    exif_entry_initialize(orientation.get(), EXIF_TAG_ORIENTATION);
    ASSERT_TRUE(orientation->data);
    // Orientation 6 is written in the same Intel byte order the data was set to.
    exif_set_short(orientation->data, EXIF_BYTE_ORDER_INTEL, 6);

    unsigned char* block = nullptr;
    unsigned int size = 0;
    // The saved block comes from the data's allocator, so it goes back through exif_mem_free on
    // that same allocator.
    exif_data_save_data(data.get(), &block, &size);
    ASSERT_TRUE(block);
    const std::vector<unsigned char> bytes(block, block + size);
    exif_mem_free(mem.get(), block);
    ASSERT_GT(bytes.size(), 6u);
    // A saved EXIF block begins with the six-byte Exif header.
    EXPECT_EQ(std::memcmp(bytes.data(), "Exif\0\0", 6), 0);

    std::unique_ptr<ExifData, ExifUnref> parsed(
        exif_data_new_from_data(bytes.data(), static_cast<unsigned int>(bytes.size())));
    ASSERT_TRUE(parsed);
    ExifEntry* readDescription = exif_data_get_entry(parsed.get(), EXIF_TAG_IMAGE_DESCRIPTION);
    ASSERT_TRUE(readDescription);
    ASSERT_EQ(readDescription->size, sizeof kDescription);
    EXPECT_STREQ(reinterpret_cast<const char*>(readDescription->data), kDescription);
    ExifEntry* readOrientation = exif_data_get_entry(parsed.get(), EXIF_TAG_ORIENTATION);
    ASSERT_TRUE(readOrientation);
    // The value is read in whatever byte order the parsed data reports.
    EXPECT_EQ(exif_get_short(readOrientation->data, exif_data_get_byte_order(parsed.get())), 6);
}

// GIF streams in and out of a byte vector through giflib's callbacks.
struct GifStream {
    std::vector<GifByteType> bytes;
    // Read position, advanced by ReadGif; writing only appends.
    size_t readAt = 0;
};

int WriteGif(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* stream = static_cast<GifStream*>(gif->UserData);
    stream->bytes.insert(stream->bytes.end(), bytes, bytes + count);
    // Reporting the full count tells giflib the write succeeded.
    return count;
}

int ReadGif(GifFileType* gif, GifByteType* bytes, int count) {
    auto* stream = static_cast<GifStream*>(gif->UserData);
    // Near the end, fewer bytes than asked are returned, and 0 once the vector is used up.
    const size_t left = stream->bytes.size() - stream->readAt;
    const size_t n = std::min(left, static_cast<size_t>(count));
    std::memcpy(bytes, stream->bytes.data() + stream->readAt, n);
    stream->readAt += n;
    return static_cast<int>(n);
}

TEST(CodecLinkTest, GifMadeInMemoryOpensWithItsPixels) {
    const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::vector<GifPixelType> pixels(kSide * kSide);
    // Indices 0..3 in runs of three, all within the 4-entry colour map.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<GifPixelType>((i / 3) % 4);

    GifStream stream;
    int error = 0;
    GifFileType* out = EGifOpen(&stream, WriteGif, &error);
    ASSERT_TRUE(out) << GifErrorString(error);
    ColorMapObject* map = GifMakeMapObject(4, colours);
    ASSERT_TRUE(map);
    // Colour resolution 2, background index 0; the image covers the whole screen, is not
    // interlaced and has no local map; && stops at the first failure.
    bool written = EGifPutScreenDesc(out, kSide, kSide, 2, 0, map) == GIF_OK &&
                   EGifPutImageDesc(out, 0, 0, kSide, kSide, false, nullptr) == GIF_OK;
    for (int y = 0; written && y < kSide; ++y) {
        written = EGifPutLine(out, &pixels[y * kSide], kSide) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The file is closed before checking written, so the handle is released even when a put
    // failed.
    ASSERT_EQ(EGifCloseFile(out, &error), GIF_OK) << GifErrorString(error);
    ASSERT_TRUE(written);
    ASSERT_GT(stream.bytes.size(), 6u);
    EXPECT_EQ(std::memcmp(stream.bytes.data(), "GIF8", 4), 0);

    // Reads back from the same stream, starting at readAt 0.
    GifFileType* in = DGifOpen(&stream, ReadGif, &error);
    ASSERT_TRUE(in) << GifErrorString(error);
    const bool slurped = DGifSlurp(in) == GIF_OK;
    // Everything needed is copied out before DGifCloseFile releases the handle, and the assertions
    // come after the close so a failure does not leave it open.
    const int width = in->SWidth, height = in->SHeight, count = in->ImageCount;
    std::vector<GifPixelType> back;
    int mapSize = 0;
    GifColorType second{};
    if (slurped && count > 0) {
        back.assign(in->SavedImages[0].RasterBits, in->SavedImages[0].RasterBits + pixels.size());
    }
    if (in->SColorMap) {
        mapSize = in->SColorMap->ColorCount;
        second = in->SColorMap->Colors[1];
    }
    DGifCloseFile(in, &error);
    ASSERT_TRUE(slurped);
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(height, kSide);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mapSize, 4);
    // Index 1 of the map is pure red.
    EXPECT_EQ(second.Red, 255);
    EXPECT_EQ(second.Green, 0);
    EXPECT_EQ(back, pixels);
}

}  // namespace
