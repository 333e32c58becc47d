// Reads a PNG file from memory with libpng. libpng reports errors by
// longjmp: the function that calls setjmp holds no object with a destructor,
// and every C++ object the read fills lives in its caller.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>

#include "codecs/decode_limits.h"
#include "codecs/png/png_internal.h"

namespace qx::img::png {

namespace {

// Deflate packs at most about 1032 bytes into one; a file whose picture needs
// more than this many times its size cannot hold it.
constexpr uint64_t kMaxDeflateRatio = 1100;

struct Source {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// What the read fills; owned by the caller of the setjmp function.
struct ReadTarget {
    Source source;
    Picture* picture;
    std::vector<png_bytep>* rows;
};

void OnError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep into, size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->position) png_error(png, "truncated");
    std::memcpy(into, source->data + source->position, length);
    source->position += length;
}

// libpng's two structures, released on every way out of the read.
class ReadStructs {
  public:
    ReadStructs() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
        if (png_) info_ = png_create_info_struct(png_);
    }
    ~ReadStructs() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    bool ok() const { return png_ && info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

void SetLimits(png_structp png) {
    png_set_user_limits(png, 1u << 28, 1u << 28);
    png_set_chunk_cache_max(png, 256);        // ancillary chunks kept
    png_set_chunk_malloc_max(png, 16 << 20);  // one chunk, a colour profile included
    // A damaged ancillary chunk fails the load as a damaged picture does.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
}

bool SetLayout(png_structp png, png_infop info, Picture& picture, size_t fileSize) {
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    int channels = 1;
    switch (colourType) {
        case PNG_COLOR_TYPE_PALETTE:
            picture.layout = PixelLayout::Indexed;
            break;
        case PNG_COLOR_TYPE_GRAY:
            picture.layout = PixelLayout::Grey;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            picture.layout = PixelLayout::GreyAlpha;
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB:
            picture.layout = PixelLayout::Rgb;
            channels = 3;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            picture.layout = PixelLayout::Rgba;
            channels = 4;
            break;
        default:
            return false;
    }
    // A grey or colour picture with one transparent colour keeps its colour
    // type and depth, and the colour as its key.
    png_color_16p key = nullptr;
    if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB) &&
        png_get_tRNS(png, info, nullptr, nullptr, &key) != 0 && key != nullptr) {
        const uint64_t mask = (uint64_t{1} << depth) - 1;
        if (colourType == PNG_COLOR_TYPE_GRAY) {
            picture.colourKey = key->gray & mask;
        } else {
            const unsigned shift = depth == 16 ? 16 : 8;
            picture.colourKey = (key->red & mask) | (uint64_t{key->green} & mask) << shift |
                                (uint64_t{key->blue} & mask) << (2 * shift);
        }
    }
    const int sampleBits = depth;
    if (sampleBits == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = static_cast<uint8_t>(sampleBits * channels);
    const uint64_t bytes = BoundedPixelBytes(width, height, picture.bitsPerPixel);
    return bytes != 0 && CouldHold(fileSize, bytes, kMaxDeflateRatio);
}

void ReadPalette(png_structp png, png_infop info, Picture& picture) {
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        picture.palette.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            picture.palette[i] = PaletteEntry{colours[i].red, colours[i].green, colours[i].blue};
        }
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha) {
        for (int i = 0; i < alphaCount && i < count; ++i) picture.palette[i].alpha = alpha[i];
    }
}

void ReadExtras(png_structp png, png_infop info, Picture& picture) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0 && profile) {
        picture.iccProfile.assign(profile, profile + profileLength);
    }
    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        picture.dpiX = xPerUnit * 0.0254;
        picture.dpiY = yPerUnit * 0.0254;
    }
}

// Holds no object with a destructor: libpng's longjmp lands here.
bool ReadAll(png_structp png, png_infop info, ReadTarget* target) {
    if (setjmp(png_jmpbuf(png))) return false;
    Picture& picture = *target->picture;
    png_set_read_fn(png, &target->source, ReadBytes);
    SetLimits(png);
    png_read_info(png, info);
    if (!SetLayout(png, info, picture, target->source.size)) return false;
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != picture.Stride()) return false;
    if (picture.layout == PixelLayout::Indexed) {
        ReadPalette(png, info, picture);
        if (picture.palette.empty()) return false;
    }
    picture.pixels.resize(picture.PixelBytes());
    target->rows->resize(picture.height);
    for (uint32_t y = 0; y < picture.height; ++y) {
        (*target->rows)[y] = picture.pixels.data() + y * picture.Stride();
    }
    png_read_image(png, target->rows->data());
    png_read_end(png, info);  // the chunks after the pixels, up to the end chunk
    ReadExtras(png, info, picture);
    return true;
}

}  // namespace

bool ReadPng(Bytes file, Picture& picture) {
    ReadStructs structs;
    if (!structs.ok()) return false;
    std::vector<png_bytep> rows;
    ReadTarget target{{file.data(), file.size(), 0}, &picture, &rows};
    if (!ReadAll(structs.png(), structs.info(), &target)) return false;
    CoverPaletteIndexes(picture);
    return true;
}

}  // namespace qx::img::png
