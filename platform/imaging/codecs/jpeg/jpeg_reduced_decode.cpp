#include "codecs/jpeg/jpeg_reduced_decode.h"

#include "codecs/jpeg/four_colour.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_session.h"
#include "codecs/jpeg/large_pages.h"

namespace qx::img::jpeg {

namespace {

bool ReadScaledRows(Decompressor& d, Picture& picture) {
    constexpr JDIMENSION kBand = 16;
    uint8_t* const base = picture.pixels.data();
    const size_t stride = picture.Stride();
    bool stalled = true;
    const bool decoded = Guarded(d.trap(), [&] {
        while (d->output_scanline < d->output_height) {
            JSAMPROW rows[kBand];
            const JDIMENSION first = d->output_scanline;
            JDIMENSION count = d->output_height - first;
            if (count > kBand) count = kBand;
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = base + (first + i) * stride;
            const JDIMENSION got = jpeg_read_scanlines(d.get(), rows, count);
            if (got == 0) return;  // no progress: stalled is still set
        }
        jpeg_finish_decompress(d.get());
        stalled = false;
    });
    return decoded && !stalled;
}

// A CMYK or YCCK file shown as RGB at the reduced scale. Like a full load's,
// these pixels only stand in for the file's inks and are never saved.
bool DecodeFourColourReduced(Decompressor& d, unsigned factor, Picture& picture) {
    picture.layout = PixelLayout::Rgb;
    picture.bitsPerPixel = 24;
    picture.sourceOnlyTurns = LosslessTurnsOf(*d.get());
    if (!ReadIccProfile(d, picture)) return false;
    d->scale_num = 1;
    d->scale_denom = factor;
    if (!Guarded(d.trap(), [&] { jpeg_calc_output_dimensions(d.get()); })) return false;
    picture.width = d->output_width;
    picture.height = d->output_height;
    return ReadFourColourPixels(d, picture);
}

}  // namespace

bool IsJpegReduction(unsigned factor) { return factor == 2 || factor == 4 || factor == 8; }

bool DecodeJpegReduced(std::span<const uint8_t> file, unsigned factor, Picture& picture) {
    if (!IsJpegReduction(factor) || !LooksLikeJpeg(file)) return false;
    DropKeptCoefficients();
    DropKeptRows();
    Decompressor d;
    if (!d.ReadHeader(file.data(), file.size())) return false;
    picture = Picture{};
    if (IsFourColour(*d.get())) return DecodeFourColourReduced(d, factor, picture);
    if (!ReadsItsOwnColours(*d.get())) return false;

    const bool grey = d->jpeg_color_space == JCS_GRAYSCALE;
    picture.layout = grey ? PixelLayout::Grey : PixelLayout::Rgb;
    picture.bitsPerPixel = grey ? 8 : 24;
    if (!ReadIccProfile(d, picture)) return false;

    d->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    d->dct_method = JDCT_ISLOW;
    d->scale_num = 1;
    d->scale_denom = factor;
    if (!Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return false;
    picture.width = d->output_width;
    picture.height = d->output_height;
    ResizeOnLargePages(picture.pixels, picture.PixelBytes());
    return ReadScaledRows(d, picture);
}

}  // namespace qx::img::jpeg
