// A JPEG file's DCT coefficients, read whole, and the one set the codec keeps
// from a load without pixels for the save that usually follows it: a quarter
// turn of a photo then reads its Huffman data once instead of twice. The kept
// set is handed out only for a file with exactly the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codecs/jpeg/block_arrays.h"
#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

struct Coefficients {
    std::vector<uint8_t> file;  // the bytes read (when copied); libjpeg's source points here
    Decompressor reader;
    std::unique_ptr<BlockArrays> store;  // holds the arrays, valid while it lives
    jvirt_barray_ptr* arrays = nullptr;
};

// Reads every coefficient of the file, to its end: any damage fails here.
// The arrays are held in bands, within the budget of band_limits.h; raises
// std::bad_alloc when they do not fit. Unless copyFile, the bytes are read
// where they are and must outlive the result.
std::unique_ptr<Coefficients> ReadCoefficients(std::span<const uint8_t> file, bool copyFile = true);

// The kept set: replaced by each load without pixels, dropped by any other
// load, and taken (no longer kept) by the save it serves. A load made ahead
// keeps its set beside the current photo's (loads_ahead.h).
void KeepCoefficients(std::unique_ptr<Coefficients> coefficients);
void DropKeptCoefficients();
void DropAllKeptCoefficients();
std::unique_ptr<Coefficients> TakeKeptCoefficients(std::span<const uint8_t> file);

}  // namespace qx::img::jpeg
