// Writes a picture as a PNG file in memory with libpng, non-interlaced, with
// the colour type and depth of its layout. As in the reader, the function
// that calls setjmp holds no object with a destructor.
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>

#include "codecs/png/png_internal.h"

namespace qx::img::png {

namespace {

struct WriteTarget {
    const Picture* picture;
    std::vector<uint8_t>* out;
    std::vector<png_color>* colours;
    std::vector<png_byte>* alphas;
};

void OnError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (...) {
        stored = false;
    }
    if (!stored) png_error(png, "out of memory");
}
void Flush(png_structp) {}

class WriteStructs {
  public:
    WriteStructs() {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        // What libpng let pass on reading (a colour profile it knows as an
        // imperfect sRGB one, say) is written back as it was read, not
        // refused: a photo must never fail to save for what it already held.
        if (png_) png_set_benign_errors(png_, 1);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~WriteStructs() { png_destroy_write_struct(&png_, info_ ? &info_ : nullptr); }
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    bool ok() const { return png_ && info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// The colour type and sample depth for a layout, or false for one PNG cannot
// hold as it is.
bool ColourTypeOf(const Picture& picture, int& colourType, int& depth) {
    const unsigned bits = picture.bitsPerPixel;
    switch (picture.layout) {
        case PixelLayout::Indexed:
            colourType = PNG_COLOR_TYPE_PALETTE;
            depth = static_cast<int>(bits);
            return (bits == 1 || bits == 2 || bits == 4 || bits == 8) && !picture.palette.empty();
        case PixelLayout::Grey:
            colourType = PNG_COLOR_TYPE_GRAY;
            depth = static_cast<int>(bits);
            return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
        case PixelLayout::GreyAlpha:
            colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
            depth = static_cast<int>(bits / 2);
            return bits == 16 || bits == 32;
        case PixelLayout::Rgb:
            colourType = PNG_COLOR_TYPE_RGB;
            depth = static_cast<int>(bits / 3);
            return bits == 24 || bits == 48;
        case PixelLayout::Rgba:
            colourType = PNG_COLOR_TYPE_RGB_ALPHA;
            depth = static_cast<int>(bits / 4);
            return bits == 32 || bits == 64;
        case PixelLayout::Masked:
            return false;
    }
    return false;
}

// PLTE holds no more entries than the depth can index; tRNS stops after the
// last entry that is not opaque.
void SetPalette(png_structp png, png_infop info, const WriteTarget& target, int depth) {
    const auto& palette = target.picture->palette;
    const size_t count = std::min<size_t>(palette.size(), size_t{1} << depth);
    target.colours->resize(count);
    size_t alphaCount = 0;
    for (size_t i = 0; i < count; ++i) {
        (*target.colours)[i] = png_color{palette[i].red, palette[i].green, palette[i].blue};
        target.alphas->push_back(palette[i].alpha);
        if (palette[i].alpha != 255) alphaCount = i + 1;
    }
    png_set_PLTE(png, info, target.colours->data(), static_cast<int>(count));
    if (alphaCount > 0) {
        png_set_tRNS(png, info, target.alphas->data(), static_cast<int>(alphaCount), nullptr);
    }
}

// The transparent colour of a grey or colour picture, as tRNS.
void SetColourKey(png_structp png, png_infop info, const Picture& picture, int depth) {
    if (!picture.colourKey) return;
    const uint64_t key = *picture.colourKey;
    png_color_16 colour{};
    if (picture.layout == PixelLayout::Grey) {
        colour.gray = static_cast<png_uint_16>(key);
    } else if (picture.layout == PixelLayout::Rgb) {
        const unsigned shift = depth == 16 ? 16 : 8;
        const uint64_t mask = (uint64_t{1} << shift) - 1;
        colour.red = static_cast<png_uint_16>(key & mask);
        colour.green = static_cast<png_uint_16>((key >> shift) & mask);
        colour.blue = static_cast<png_uint_16>((key >> (2 * shift)) & mask);
    } else {
        return;
    }
    png_set_tRNS(png, info, nullptr, 0, &colour);
}

void SetExtras(png_structp png, png_infop info, const Picture& picture) {
    if (!picture.iccProfile.empty()) {
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, picture.iccProfile.data(),
                     static_cast<png_uint_32>(picture.iccProfile.size()));
    }
    if (picture.dpiX > 0 && picture.dpiY > 0 && picture.dpiX < 1e6 && picture.dpiY < 1e6) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(picture.dpiX / 0.0254)),
                     static_cast<png_uint_32>(std::lround(picture.dpiY / 0.0254)),
                     PNG_RESOLUTION_METER);
    }
}

bool WriteAll(png_structp png, png_infop info, WriteTarget* target) {
    if (setjmp(png_jmpbuf(png))) return false;
    const Picture& picture = *target->picture;
    int colourType = 0;
    int depth = 0;
    if (!ColourTypeOf(picture, colourType, depth)) return false;
    png_set_write_fn(png, target->out, WriteBytes, Flush);
    png_set_IHDR(png, info, picture.width, picture.height, depth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (colourType == PNG_COLOR_TYPE_PALETTE) SetPalette(png, info, *target, depth);
    SetColourKey(png, info, picture, depth);
    SetExtras(png, info, picture);
    png_write_info(png, info);
    if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    const size_t stride = picture.Stride();
    for (uint32_t y = 0; y < picture.height; ++y) {
        // libpng takes a non-const row but only reads it.
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + y * stride));
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool WritePng(const Picture& picture, std::vector<uint8_t>& out) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() != picture.PixelBytes()) {
        return false;
    }
    WriteStructs structs;
    if (!structs.ok()) return false;
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    colours.reserve(256);
    alphas.reserve(256);
    WriteTarget target{&picture, &out, &colours, &alphas};
    return WriteAll(structs.png(), structs.info(), &target);
}

}  // namespace qx::img::png
