// Reading JPEG files: the facts from the headers, the whole-file check, and
// the pixels (24-bit RGB or 8-bit grey).
#pragma once

#include <cstdint>
#include <span>

#include "codec.h"
#include "codecs/jpeg/banded_rows.h"
#include "codecs/jpeg/jpeg_sampling.h"
#include "codecs/jpeg/jpeg_session.h"
#include "codecs/jpeg/large_pages.h"
#include "codecs/jpeg/turned_rows.h"

namespace qx::img::jpeg {

bool LooksLikeJpeg(std::span<const uint8_t> file);

SamplingFactors FactorsOf(const jpeg_decompress_struct& header);

// The format code of a file whose headers the decompressor has read.
int FormatCodeOf(std::span<const uint8_t> file, const jpeg_decompress_struct& header);

bool ReadJpegFacts(std::span<const uint8_t> file, FileFacts& facts);

// Grey, YCbCr and RGB files: read as the colours they hold (CMYK and YCCK
// only stand in as RGB, see four_colour.h).
bool ReadsItsOwnColours(const jpeg_decompress_struct& header);

// The colour profile of a file whose headers d has read, into picture; false
// when libjpeg found fault with its segments.
bool ReadIccProfile(Decompressor& d, Picture& picture);

// CMYK and YCCK files give RGB pixels that only stand in for theirs (see
// four_colour.h): such a picture is saved from its coefficients alone.
bool DecodeJpeg(std::span<const uint8_t> file, Picture& picture, bool withPixels);

// A picture inside another file (the EXIF thumbnail), decoded with its
// pixels while the coefficients kept for the file around it stay kept.
bool DecodeEmbeddedJpeg(std::span<const uint8_t> file, Picture& picture);

// The pixels alone, as decoded (24-bit RGB or 8-bit grey rows, in bands),
// for a save that encodes them again.
struct DecodedRows {
    BandedRows rows;
    PlainPixels pixels;
};
// Takes the rows the load's check decoded when they are of these bytes.
// Raises std::bad_alloc when the rows cannot be held.
bool DecodeJpegRows(std::span<const uint8_t> file, DecodedRows& decoded);
// Lets go of rows a load kept, when the save has not wanted them.
void DropKeptRows();
// Lets go of every set of rows kept, a load's made ahead too.
void DropAllKeptRows();

}  // namespace qx::img::jpeg
