// Encoding a picture's pixels: with the source file's own quantisation tables
// and sampling, turned with the picture, when the source is a JPEG whose
// sampling the format code allows; otherwise with the standard tables scaled
// to the quality asked for and the sampling the code names.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/jpeg/jpeg_save_head.h"
#include "codecs/jpeg/turned_rows.h"
#include "picture.h"

namespace qx::img::jpeg {

struct PixelSaveRequest {
    int formatCode = 0;
    int quality = 0;                  // 0, or 2 for the highest fidelity
    std::span<const uint8_t> source;  // the JPEG the picture was loaded from, or empty
    int clockwiseQuarterTurns = 0;    // since it was loaded
    // Huffman tables made for the picture (a second pass over every
    // coefficient, for a file some 6 % smaller) instead of the standard ones.
    bool optimiseHuffman = true;
};

// The libjpeg quality of the standard tables for the toolkit's quality factor.
int StandardTableQuality(int qualityFactor);

// The picture's pixels as they are.
bool SavePixels(const Picture& picture, const PixelSaveRequest& request, const SaveHead& head,
                std::vector<uint8_t>& out);
// Pixels decoded from the source, turned by the request's quarter turns as
// they are encoded.
bool SaveTurnedPixels(const PlainPixels& pixels, const PixelSaveRequest& request,
                      const SaveHead& head, std::vector<uint8_t>& out);

}  // namespace qx::img::jpeg
