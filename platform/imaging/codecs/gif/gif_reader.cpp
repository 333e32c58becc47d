/*
 * Decodes the first image of a GIF held in memory through giflib, which pulls bytes from a Source
 * cursor via ReadBytes. Both entry points open a GifHandle, walk records with FindFirstImage to
 * the first image descriptor, collecting any transparent index, and size the canvas with CanvasOf.
 * ReadGif then bounds the canvas and image against the file size, builds the palette, and fills
 * the canvas with a background index. Finally it reads the rows into place and makes every used
 * index, and the transparent one, name a palette entry.
 */
#include "codecs/gif/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/decode_limits.h"
#include "format_codes.h"

namespace qx::img::gif {

namespace {

// GIF's LZW emits at most 4096 bytes for one 12-bit code.
constexpr uint64_t kMaxLzwRatio = 4096;

struct Source {
    const uint8_t* data;
    size_t size;
    size_t position;
};

int ReadBytes(GifFileType* gif, GifByteType* into, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    if (length <= 0) return 0;
    // Clamped to what is left, so a read past the end returns fewer bytes and position never
    // passes size.
    const size_t count = std::min(static_cast<size_t>(length), source->size - source->position);
    std::memcpy(into, source->data + source->position, count);
    source->position += count;
    return static_cast<int>(count);
}

class GifHandle {
  public:
    // DGifOpen keeps a pointer to source_, which is declared first so it is built before the open;
    // copying is deleted so that pointer cannot outlive its owner. Get() is null when the open
    // fails.
    explicit GifHandle(Bytes file) : source_{file.data(), file.size(), 0} {
        int error = 0;
        gif_ = DGifOpen(&source_, ReadBytes, &error);
    }
    ~GifHandle() {
        if (gif_) {
            int error = 0;
            DGifCloseFile(gif_, &error);
        }
    }
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;
    GifFileType* Get() const { return gif_; }

  private:
    Source source_;
    GifFileType* gif_ = nullptr;
};

// The first image's descriptor and the transparent index a graphic control
// extension before it names; false when the file ends or breaks before it.
bool FindFirstImage(GifFileType* gif, std::optional<uint8_t>& transparent) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        // Any record other than an extension or the image, such as the trailer, means no image is
        // found.
        if (type != EXTENSION_RECORD_TYPE) return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        // block[0] is the block's length, bit 0 of block[1] flags transparency and block[4] is the
        // index; a later graphic control extension replaces an earlier one's index.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            transparent.reset();
            if (block[1] & 0x01) transparent = block[4];
        }
        // Each remaining sub-block is consumed until the library returns null, so the next record
        // type can be read.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        }
    }
}

struct Canvas {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The logical screen, grown where the first image reaches past it so that no
// pixel of the image is lost.
bool CanvasOf(const GifFileType* gif, Canvas& canvas) {
    const GifImageDesc& image = gif->Image;
    if (image.Width <= 0 || image.Height <= 0 || image.Left < 0 || image.Top < 0) return false;
    // For example, a 100-wide screen with an image 20 wide at left 90 gives a canvas 110 wide.
    canvas.width = static_cast<uint32_t>(std::max(gif->SWidth, image.Left + image.Width));
    canvas.height = static_cast<uint32_t>(std::max(gif->SHeight, image.Top + image.Height));
    return true;
}

// The entry the parts of the screen outside the image show: the screen's
// background colour, found in (or added to) a local colour map.
uint8_t BackgroundIndex(const GifFileType* gif, std::vector<PaletteEntry>& palette) {
    const ColorMapObject* global = gif->SColorMap;
    const int background = gif->SBackGroundColor;
    // Without a local map the palette is the global map itself, so the screen's index applies
    // unchanged.
    if (!gif->Image.ColorMap) return static_cast<uint8_t>(background);
    if (!global || background < 0 || background >= global->ColorCount) return 0;
    const GifColorType colour = global->Colors[background];
    const PaletteEntry entry{colour.Red, colour.Green, colour.Blue};
    const auto found = std::find(palette.begin(), palette.end(), entry);
    if (found != palette.end()) return static_cast<uint8_t>(found - palette.begin());
    // A full palette has no room, so index 0 is used instead.
    if (palette.size() >= 256) return 0;
    palette.push_back(entry);
    return static_cast<uint8_t>(palette.size() - 1);
}

bool ReadRows(GifFileType* gif, Picture& picture) {
    const GifImageDesc& image = gif->Image;
    const auto width = static_cast<uint32_t>(image.Width);
    const auto height = static_cast<uint32_t>(image.Height);
    // The canvas is 8 bits per pixel, so its stride is its width; each image row lands at offset
    // Top, Left.
    auto rowAt = [&](uint32_t y) {
        return picture.pixels.data() + (static_cast<size_t>(image.Top) + y) * picture.width +
               static_cast<size_t>(image.Left);
    };
    if (!image.Interlace) {
        for (uint32_t y = 0; y < height; ++y) {
            if (DGifGetLine(gif, rowAt(y), static_cast<int>(width)) == GIF_ERROR) return false;
        }
        return true;
    }
    // The four interlace passes: every eighth row from 0, every eighth from 4, every fourth from
    // 2, then every second from 1; at height 5 the order is 0, 4, 2, 1, 3.
    constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (uint32_t y = kStart[pass]; y < height; y += kStep[pass]) {
            if (DGifGetLine(gif, rowAt(y), static_cast<int>(width)) == GIF_ERROR) return false;
        }
    }
    return true;
}

}  // namespace

// Reports the canvas size at 8 bits without reading any pixel data.
bool ReadGifFacts(Bytes file, FileFacts& facts) {
    GifHandle handle(file);
    GifFileType* gif = handle.Get();
    std::optional<uint8_t> transparent;
    Canvas canvas;
    if (!gif || !FindFirstImage(gif, transparent) || !CanvasOf(gif, canvas)) return false;
    facts = FileFacts{kFormatGif, canvas.width, canvas.height, 8};
    return true;
}

bool ReadGif(Bytes file, Picture& picture) {
    GifHandle handle(file);
    GifFileType* gif = handle.Get();
    std::optional<uint8_t> transparent;
    Canvas canvas;
    if (!gif || !FindFirstImage(gif, transparent) || !CanvasOf(gif, canvas)) return false;
    // A local map takes precedence over the global one; 1 to 256 entries are required for 8-bit
    // indices.
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount <= 0 || map->ColorCount > 256) return false;

    const uint64_t imageBytes = uint64_t(gif->Image.Width) * uint64_t(gif->Image.Height);
    const uint64_t canvasBytes = BoundedPixelBytes(canvas.width, canvas.height, 8);
    // The screen around the image costs the file nothing, but a screen far
    // beyond what the file could fill is a hostile one.
    if (canvasBytes == 0 || !CouldHold(file.size(), imageBytes, kMaxLzwRatio) ||
        !CouldHold(file.size(), canvasBytes, kMaxLzwRatio)) {
        return false;
    }

    picture.width = canvas.width;
    picture.height = canvas.height;
    picture.layout = PixelLayout::Indexed;
    picture.bitsPerPixel = 8;
    picture.palette.clear();
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        picture.palette.push_back(PaletteEntry{c.Red, c.Green, c.Blue});
    }
    const bool covered = gif->Image.Left == 0 && gif->Image.Top == 0 &&
                         uint32_t(gif->Image.Width) == canvas.width &&
                         uint32_t(gif->Image.Height) == canvas.height;
    // When the image covers the whole canvas every pixel is overwritten, so no background entry is
    // looked up or added.
    const uint8_t background = covered ? 0 : BackgroundIndex(gif, picture.palette);
    picture.pixels.assign(canvasBytes, background);
    if (!ReadRows(gif, picture)) return false;
    // Runs after the rows are read, so indices beyond the colour map gain entries before the
    // transparent one is marked.
    CoverPaletteIndexes(picture);
    if (transparent) {
        // The transparent index may lie past every entry, so the palette is grown to reach it
        // first.
        if (picture.palette.size() <= *transparent) picture.palette.resize(*transparent + 1u);
        picture.palette[*transparent].alpha = 0;
    }
    return true;
}

}  // namespace qx::img::gif
