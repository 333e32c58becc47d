// Reads every page of a TIFF file. Grey, bilevel, palette, RGB and RGBA
// pages in unsigned samples are read as they are stored (strips or tiles,
// contiguous or planar); any other page libtiff can turn into RGBA (YCbCr,
// CMYK, JPEG-compressed, Lab, ...) becomes a picture of 8-bit samples, RGB,
// or RGBA when the page has alpha.
#include <algorithm>
#include <cmath>

#include "codecs/decode_limits.h"
#include "codecs/tiff/tiff_internal.h"
#include "codecs/tiff/tiff_memory.h"
#include "format_codes.h"

namespace qx::img::tiff {

namespace {

// LZW, the most a TIFF codec packs plain data, stays below about 2730 to 1.
constexpr uint64_t kMaxCompressionRatio = 4096;
// A tile larger than this and than the whole picture is not a real file's.
constexpr uint64_t kMaxTileBytes = uint64_t{16} << 20;

struct PageFields {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0;
    uint16_t firstExtra = EXTRASAMPLE_UNSPECIFIED;

    // Whether libtiff's RGBA reading finds alpha in the page: a first extra
    // sample, associated or not (an unspecified one beside at least three
    // others counts as associated), or a fourth sample of an RGB page that
    // names no extras. Otherwise its alpha is only the 255 it fills in.
    bool RgbaHasAlpha() const {
        if (extraCount == 0) return photometric == PHOTOMETRIC_RGB && samplesPerPixel == 4;
        return firstExtra == EXTRASAMPLE_ASSOCALPHA || firstExtra == EXTRASAMPLE_UNASSALPHA ||
               (firstExtra == EXTRASAMPLE_UNSPECIFIED && samplesPerPixel > 3);
    }
};

bool ReadFields(TIFF* tif, PageFields& page) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height)) {
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &page.sampleFormat);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric)) return false;
    uint16_t* extras = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &page.extraCount, &extras) && page.extraCount > 0) {
        page.firstExtra = extras[0];
    }
    return page.width > 0 && page.height > 0 && TIFFIsCODECConfigured(page.compression);
}

int FormatCodeOf(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return kFormatTiff;
        case COMPRESSION_LZW:
            return kFormatTiffLzw;
        case COMPRESSION_PACKBITS:
            return kFormatTiffPackBits;
        default:
            return kFormatTiffOther;
    }
}

// The layout the page is read in as stored, or false when it takes the RGBA
// road.
bool DirectLayout(const PageFields& page, PixelLayout& layout) {
    const unsigned bits = page.bitsPerSample;
    const unsigned samples = page.samplesPerPixel;
    const unsigned extras = page.extraCount;
    if (page.sampleFormat != SAMPLEFORMAT_UINT) return false;
    const bool wide = bits == 8 || bits == 16;
    switch (page.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            if (samples == 1 && (bits == 1 || bits == 2 || bits == 4 || wide)) {
                layout = PixelLayout::Grey;
                return true;
            }
            if (samples == 2 && extras == 1 && wide) {
                layout = PixelLayout::GreyAlpha;
                return true;
            }
            return false;
        case PHOTOMETRIC_PALETTE:
            layout = PixelLayout::Indexed;
            return samples == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
        case PHOTOMETRIC_RGB:
            if (samples == 3 && extras == 0 && wide) {
                layout = PixelLayout::Rgb;
                return true;
            }
            if (samples == 4 && extras == 1 && wide) {
                layout = PixelLayout::Rgba;
                return true;
            }
            return false;
        default:
            return false;
    }
}

// One plane of the page (all samples of a contiguous page, or one sample of a
// planar one), rows packed at rowBytes.
bool ReadPlaneStrips(TIFF* tif, uint16_t plane, uint32_t height, uint64_t rowBytes, uint8_t* out) {
    if (static_cast<uint64_t>(TIFFScanlineSize64(tif)) != rowBytes) return false;
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    for (uint32_t row = 0; row < height; row += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - row);
        const tmsize_t want = static_cast<tmsize_t>(rows * rowBytes);
        const uint32_t strip = TIFFComputeStrip(tif, row, plane);
        if (strip >= TIFFNumberOfStrips(tif)) return false;
        if (TIFFReadEncodedStrip(tif, strip, out + row * rowBytes, want) != want) return false;
    }
    return true;
}

bool ReadPlaneTiles(TIFF* tif, uint16_t plane, uint32_t width, uint32_t height, unsigned bits,
                    uint64_t rowBytes, uint8_t* out) {
    uint32_t tileWidth = 0, tileHeight = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
        !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth == 0 || tileHeight == 0 ||
        uint64_t{tileWidth} * bits % 8 != 0) {
        return false;
    }
    const uint64_t tileRowBytes = uint64_t{tileWidth} * bits / 8;
    const uint64_t tileBytes = tileRowBytes * tileHeight;
    if (static_cast<uint64_t>(TIFFTileSize64(tif)) != tileBytes ||
        (tileBytes > kMaxTileBytes && tileBytes > rowBytes * height)) {
        return false;
    }
    std::vector<uint8_t> tile(tileBytes);
    for (uint32_t y = 0; y < height; y += tileHeight) {
        for (uint32_t x = 0; x < width; x += tileWidth) {
            const uint32_t index = TIFFComputeTile(tif, x, y, 0, plane);
            if (index >= TIFFNumberOfTiles(tif) ||
                TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tileBytes)) !=
                    static_cast<tmsize_t>(tileBytes)) {
                return false;
            }
            const uint64_t left = uint64_t{x} * bits / 8;
            const uint64_t copy = std::min(tileRowBytes, rowBytes - left);
            const uint32_t rows = std::min(tileHeight, height - y);
            for (uint32_t r = 0; r < rows; ++r) {
                std::copy_n(tile.data() + r * tileRowBytes, copy, out + (y + r) * rowBytes + left);
            }
        }
    }
    return true;
}

bool ReadPlane(TIFF* tif, uint16_t plane, uint32_t width, uint32_t height, unsigned bits,
               uint8_t* out) {
    const uint64_t rowBytes = (uint64_t{width} * bits + 7) / 8;
    return TIFFIsTiled(tif) ? ReadPlaneTiles(tif, plane, width, height, bits, rowBytes, out)
                            : ReadPlaneStrips(tif, plane, height, rowBytes, out);
}

bool ReadDirect(TIFF* tif, const PageFields& page, Picture& picture) {
    const unsigned samples = page.samplesPerPixel;
    if (page.planar == PLANARCONFIG_CONTIG || samples == 1) {
        return ReadPlane(tif, 0, page.width, page.height, picture.bitsPerPixel,
                         picture.pixels.data());
    }
    // Planar: each sample's plane apart, then interleaved.
    const size_t sampleBytes = page.bitsPerSample / 8;
    const size_t pixelCount = size_t{page.width} * page.height;
    std::vector<uint8_t> plane(pixelCount * sampleBytes);
    for (unsigned s = 0; s < samples; ++s) {
        if (!ReadPlane(tif, static_cast<uint16_t>(s), page.width, page.height, page.bitsPerSample,
                       plane.data())) {
            return false;
        }
        const uint8_t* from = plane.data();
        uint8_t* to = picture.pixels.data() + s * sampleBytes;
        const size_t step = samples * sampleBytes;
        for (size_t i = 0; i < pixelCount; ++i, from += sampleBytes, to += step) {
            to[0] = from[0];
            if (sampleBytes == 2) to[1] = from[1];
        }
    }
    return true;
}

// White is 0 in these files; the toolkit's grey is black at 0.
void InvertGrey(Picture& picture, unsigned samples, unsigned sampleBytes) {
    if (samples == 1) {
        for (uint8_t& byte : picture.pixels) byte = static_cast<uint8_t>(~byte);
        return;
    }
    const size_t pixelBytes = size_t{samples} * sampleBytes;
    for (size_t i = 0; i + pixelBytes <= picture.pixels.size(); i += pixelBytes) {
        for (unsigned b = 0; b < sampleBytes; ++b) {
            picture.pixels[i + b] = static_cast<uint8_t>(~picture.pixels[i + b]);
        }
    }
}

void ReadColourMap(TIFF* tif, unsigned bits, Picture& picture) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) return;
    const size_t count = size_t{1} << bits;
    // Some writers store 8-bit values in the 16-bit map: then no entry
    // reaches 256.
    bool eightBit = true;
    for (size_t i = 0; i < count; ++i) {
        if (red[i] >= 256 || green[i] >= 256 || blue[i] >= 256) eightBit = false;
    }
    const int shift = eightBit ? 0 : 8;
    picture.palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
        picture.palette[i] = PaletteEntry{static_cast<uint8_t>(red[i] >> shift),
                                          static_cast<uint8_t>(green[i] >> shift),
                                          static_cast<uint8_t>(blue[i] >> shift)};
    }
}

void ReadExtras(TIFF* tif, Picture& picture) {
    uint32_t profileLength = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile) {
        const auto* bytes = static_cast<const uint8_t*>(profile);
        picture.iccProfile.assign(bytes, bytes + profileLength);
    }
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) &&
        std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0 && unit != RESUNIT_NONE) {
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        picture.dpiX = x * perInch;
        picture.dpiY = y * perInch;
    }
}

bool ReadThroughRgba(TIFF* tif, const PageFields& page, Picture& picture) {
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) return false;
    std::vector<uint32_t> raster(size_t{page.width} * page.height);
    if (!TIFFReadRGBAImageOriented(tif, page.width, page.height, raster.data(), ORIENTATION_TOPLEFT,
                                   1)) {
        return false;
    }
    const bool alpha = picture.layout == PixelLayout::Rgba;
    uint8_t* out = picture.pixels.data();
    for (const uint32_t pixel : raster) {
        *out++ = static_cast<uint8_t>(TIFFGetR(pixel));
        *out++ = static_cast<uint8_t>(TIFFGetG(pixel));
        *out++ = static_cast<uint8_t>(TIFFGetB(pixel));
        if (alpha) *out++ = static_cast<uint8_t>(TIFFGetA(pixel));
    }
    return true;
}

}  // namespace

bool ReadTiffFacts(Bytes file, FileFacts& facts) {
    TiffHandle handle(file);
    PageFields page;
    if (!handle.Get() || handle.Failed() || !ReadFields(handle.Get(), page)) return false;
    facts = FileFacts{FormatCodeOf(page.compression), page.width, page.height,
                      uint32_t{page.bitsPerSample} * page.samplesPerPixel};
    return true;
}

namespace {

// Reads the page libtiff's handle stands on. budget is what is left of the
// pixels one picture may have, across all its pages.
bool ReadPage(TIFF* tif, Bytes file, uint64_t& budget, Picture& picture) {
    PageFields page;
    if (!ReadFields(tif, page)) return false;
    if (uint64_t{page.width} * page.height > budget) return false;
    budget -= uint64_t{page.width} * page.height;
    PixelLayout layout = PixelLayout::Rgba;
    const bool direct = DirectLayout(page, layout);
    if (!direct && !page.RgbaHasAlpha()) layout = PixelLayout::Rgb;
    picture.width = page.width;
    picture.height = page.height;
    picture.layout = layout;
    picture.bitsPerPixel = static_cast<uint8_t>(direct ? page.bitsPerSample * page.samplesPerPixel
                                                       : (layout == PixelLayout::Rgb ? 24 : 32));
    const uint64_t bytes = BoundedPixelBytes(page.width, page.height, picture.bitsPerPixel);
    if (bytes == 0 || !CouldHold(file.size(), bytes, kMaxCompressionRatio)) return false;
    picture.pixels.resize(bytes);
    if (!(direct ? ReadDirect(tif, page, picture) : ReadThroughRgba(tif, page, picture))) {
        return false;
    }
    if (direct && page.photometric == PHOTOMETRIC_MINISWHITE) {
        InvertGrey(picture, page.samplesPerPixel,
                   page.bitsPerSample >= 8 ? page.bitsPerSample / 8 : 1);
    }
    if (layout == PixelLayout::Indexed) {
        ReadColourMap(tif, page.bitsPerSample, picture);
        if (picture.palette.empty()) return false;
    }
    // libtiff's RGBA pictures come premultiplied whenever the page has alpha.
    const bool premultiplied =
        !direct || (page.extraCount > 0 && page.firstExtra == EXTRASAMPLE_ASSOCALPHA);
    if (premultiplied && (layout == PixelLayout::Rgba || layout == PixelLayout::GreyAlpha)) {
        UnpremultiplyAlpha(picture);
    }
    ReadExtras(tif, picture);
    return true;
}

}  // namespace

bool ReadTiff(Bytes file, Picture& picture) {
    TiffHandle handle(file);
    TIFF* tif = handle.Get();
    if (!tif || handle.Failed()) return false;
    uint64_t budget = kMaxPixels;
    if (!ReadPage(tif, file, budget, picture) || handle.Failed()) return false;
    // Every further page of the chain, or the file is not read at all: a
    // page that cannot be read fails the load, so no save loses it.
    while (TIFFReadDirectory(tif)) {
        if (handle.Failed()) return false;
        Picture page;
        if (!ReadPage(tif, file, budget, page) || handle.Failed()) return false;
        picture.morePages.push_back(std::move(page));
    }
    return !handle.Failed();
}

namespace {

// One pass over samples of one width; `Sample` reads and writes them in the
// picture's byte order.
template <typename Sample>
void Unpremultiply(uint8_t* pixels, size_t pixelCount, unsigned channels, uint32_t full) {
    const size_t pixelBytes = size_t{channels} * Sample::kBytes;
    for (size_t i = 0; i < pixelCount; ++i, pixels += pixelBytes) {
        const uint32_t alpha = Sample::Get(pixels + pixelBytes - Sample::kBytes);
        if (alpha == 0 || alpha == full) continue;
        for (unsigned c = 0; c + 1 < channels; ++c) {
            uint8_t* at = pixels + c * Sample::kBytes;
            const uint32_t value = (Sample::Get(at) * full + alpha / 2) / alpha;
            Sample::Put(at, value < full ? value : full);
        }
    }
}

struct Sample8 {
    static constexpr size_t kBytes = 1;
    static uint32_t Get(const uint8_t* p) { return *p; }
    static void Put(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }
};

// Little-endian, as the toolkit holds 16-bit samples.
struct Sample16 {
    static constexpr size_t kBytes = 2;
    static uint32_t Get(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }
    static void Put(uint8_t* p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
};

}  // namespace

void UnpremultiplyAlpha(Picture& picture) {
    const unsigned channels = picture.layout == PixelLayout::Rgba ? 4 : 2;
    const unsigned sampleBits = picture.bitsPerPixel / channels;
    const size_t pixelCount = size_t{picture.width} * picture.height;
    if (picture.pixels.size() < pixelCount * channels * (sampleBits / 8)) return;
    if (sampleBits == 8) {
        Unpremultiply<Sample8>(picture.pixels.data(), pixelCount, channels, 255);
    } else if (sampleBits == 16) {
        Unpremultiply<Sample16>(picture.pixels.data(), pixelCount, channels, 65535);
    }
}

}  // namespace qx::img::tiff
