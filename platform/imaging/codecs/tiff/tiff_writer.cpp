// Writes a picture as an uncompressed TIFF, each page in its own layout and
// depth: grey is written black at 0, alpha as unassociated, a palette as a
// full 16-bit colour map.
#include <algorithm>

#include "codecs/tiff/tiff_internal.h"
#include "codecs/tiff/tiff_memory.h"

namespace qx::img::tiff {

namespace {

// The TIFF photometric interpretation, the samples per pixel and whether the last sample is alpha,
// as ShapeOf derives them from a picture's layout; WriteTags divides bitsPerPixel by samples to
// get the bits of each sample.
struct Shape {
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t samples = 3;
    bool alpha = false;
};

// Returns whether the layout's bitsPerPixel is a depth this writer splits evenly into samples, for
// example Rgba at 64 bits as 4 samples of 16 bits. An Indexed picture also needs a palette, and a
// Masked picture is refused.
bool ShapeOf(const Picture& picture, Shape& shape) {
    const unsigned bits = picture.bitsPerPixel;
    switch (picture.layout) {
        case PixelLayout::Indexed:
            shape = {PHOTOMETRIC_PALETTE, 1, false};
            return (bits == 1 || bits == 2 || bits == 4 || bits == 8) && !picture.palette.empty();
        case PixelLayout::Grey:
            shape = {PHOTOMETRIC_MINISBLACK, 1, false};
            return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
        case PixelLayout::GreyAlpha:
            shape = {PHOTOMETRIC_MINISBLACK, 2, true};
            return bits == 16 || bits == 32;
        case PixelLayout::Rgb:
            shape = {PHOTOMETRIC_RGB, 3, false};
            return bits == 24 || bits == 48;
        case PixelLayout::Rgba:
            shape = {PHOTOMETRIC_RGB, 4, true};
            return bits == 32 || bits == 64;
        case PixelLayout::Masked:
            return false;
    }
    return false;
}

bool WriteColourMap(TIFF* tif, const Picture& picture) {
    // A colour map holds 2^bits entries per channel; entries past the palette stay 0. Multiplying
    // by 257 spreads 8 bits over the 16-bit range exactly: 255 becomes 65535 and 128 becomes
    // 32896.
    const size_t count = size_t{1} << picture.bitsPerPixel;
    std::vector<uint16_t> red(count), green(count), blue(count);
    for (size_t i = 0; i < count && i < picture.palette.size(); ++i) {
        red[i] = static_cast<uint16_t>(picture.palette[i].red * 257);
        green[i] = static_cast<uint16_t>(picture.palette[i].green * 257);
        blue[i] = static_cast<uint16_t>(picture.palette[i].blue * 257);
    }
    return TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data()) == 1;
}

bool WriteTags(TIFF* tif, const Picture& picture, const Shape& shape) {
    // Every sample of a page has the same width, so GreyAlpha at 32 bits writes 16 bits per sample
    // and Rgb at 24 writes 8.
    const uint16_t bitsPerSample = static_cast<uint16_t>(picture.bitsPerPixel / shape.samples);
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, picture.width) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, picture.height) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, shape.samples) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, shape.photometric) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // The single extra sample (GreyAlpha's second, Rgba's fourth) is declared as alpha not
    // premultiplied into the colour, so readers take the colour samples as they stand.
    if (ok && shape.alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (ok && shape.photometric == PHOTOMETRIC_PALETTE) ok = WriteColourMap(tif, picture);
    if (ok && !picture.iccProfile.empty()) {
        ok = TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(picture.iccProfile.size()),
                          picture.iccProfile.data());
    }
    // Resolution goes in only when both axes are known; with either at 0 the file carries no
    // resolution tags at all.
    if (ok && picture.dpiX > 0 && picture.dpiY > 0) {
        ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
             TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(picture.dpiX)) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(picture.dpiY));
    }
    return ok;
}

}  // namespace

namespace {

bool WritePage(TIFF* tif, const Picture& page) {
    Shape shape;
    if (!ShapeOf(page, shape) || page.width == 0 || page.height == 0 ||
        page.pixels.size() != page.PixelBytes() || !WriteTags(tif, page, shape)) {
        return false;
    }
    // libtiff may change a row it writes (byte swapping), so each row goes
    // through a copy of its own.
    const size_t stride = page.Stride();
    std::vector<uint8_t> row(stride);
    // Row y starts y * stride bytes into pixels, and rows are passed in order from the top.
    for (uint32_t y = 0; y < page.height; ++y) {
        std::copy_n(page.pixels.data() + y * stride, stride, row.data());
        if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) return false;
    }
    return true;
}

}  // namespace

// The first page fills the directory the handle opens; each further page first closes the one
// before with TIFFWriteDirectory, so pages keep their order. Any page that fails fails the whole
// save, and otherwise the result is Finish's.
bool WriteTiff(const Picture& picture, std::vector<uint8_t>& out, bool bigEndian) {
    TiffHandle handle(out, bigEndian);
    TIFF* tif = handle.Get();
    if (!tif || !WritePage(tif, picture)) return false;
    for (const Picture& page : picture.morePages) {
        if (TIFFWriteDirectory(tif) != 1 || !WritePage(tif, page)) return false;
    }
    return handle.Finish();
}

}  // namespace qx::img::tiff
