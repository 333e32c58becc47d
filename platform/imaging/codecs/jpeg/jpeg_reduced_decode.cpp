/*
 * Decodes a JPEG at a half, quarter or eighth of its size, with libjpeg scaling as it
 * decompresses. DecodeJpegReduced checks the factor and the signature, drops the kept coefficients
 * and rows, and reads the header. A four-colour frame then goes to a path that reads its pixels as
 * RGB. A grey or colour frame is set up by one configure step and read in two parts.
 */
#include "codecs/jpeg/jpeg_reduced_decode.h"

#include "codecs/jpeg/four_colour.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_session.h"
#include "codecs/jpeg/large_pages.h"
#include "codecs/jpeg/two_part_rows.h"

namespace qx::img::jpeg {

namespace {

// A CMYK or YCCK file shown as RGB at the reduced scale. Like a full load's,
// these pixels only stand in for the file's inks and are never saved.
bool DecodeFourColourReduced(Decompressor& d, unsigned factor, Picture& picture) {
    picture.layout = PixelLayout::Rgb;
    picture.bitsPerPixel = 24;
    picture.sourceOnlyTurns = LosslessTurnsOf(*d.get());
    if (!ReadIccProfile(d, picture)) return false;
    d->scale_num = 1;
    d->scale_denom = factor;
    // libjpeg rounds the scaled size up, so a width of 1001 at factor 8 gives 126.
    if (!Guarded(d.trap(), [&] { jpeg_calc_output_dimensions(d.get()); })) return false;
    picture.width = d->output_width;
    picture.height = d->output_height;
    return ReadFourColourPixels(d, picture);
}

}  // namespace

bool IsJpegReduction(unsigned factor) { return factor == 2 || factor == 4 || factor == 8; }

bool DecodeJpegReduced(std::span<const uint8_t> file, unsigned factor, Picture& picture,
                       std::optional<uint32_t> splitRow) {
    if (!IsJpegReduction(factor) || !LooksLikeJpeg(file)) return false;
    DropKeptCoefficients();
    DropKeptRows();
    Decompressor d;
    if (!d.ReadHeader(file.data(), file.size())) return false;
    // The picture is reset only after the header is accepted, so an early refusal leaves the
    // caller's picture as it was.
    picture = Picture{};
    if (IsFourColour(*d.get())) return DecodeFourColourReduced(d, factor, picture);
    if (!ReadsItsOwnColours(*d.get())) return false;

    const bool grey = d->jpeg_color_space == JCS_GRAYSCALE;
    picture.layout = grey ? PixelLayout::Grey : PixelLayout::Rgb;
    picture.bitsPerPixel = grey ? 8 : 24;
    if (!ReadIccProfile(d, picture)) return false;

    // The settings are kept in a callable and also handed to ReadRowsInTwoParts, so that whatever
    // it sets up is configured like this decompressor.
    const auto configure = [grey, factor](jpeg_decompress_struct& info) {
        info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
        info.dct_method = JDCT_ISLOW;
        info.scale_num = 1;
        info.scale_denom = factor;
    };
    configure(*d.get());
    if (!Guarded(d.trap(), [&] { jpeg_start_decompress(d.get()); })) return false;
    picture.width = d->output_width;
    picture.height = d->output_height;
    // The buffer is sized after jpeg_start_decompress, because only then do the output dimensions
    // hold the scaled size.
    ResizeOnLargePages(picture.pixels, picture.PixelBytes());
    return ReadRowsInTwoParts(d, file, configure, picture, splitRow);
}

}  // namespace qx::img::jpeg
