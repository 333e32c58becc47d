// One 8 x 8 block between its samples and its quantised DCT coefficients, for
// the planes a save decodes and encodes itself (the chroma of a luma-exact
// turn) rather than through libjpeg's pipeline. Coefficients and steps are
// in natural (row-major) order, as libjpeg keeps them in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

// A quantisation table ready for both directions.
struct QuantSteps {
    float step[DCTSIZE2] = {};
    float inverse[DCTSIZE2] = {};
};

// False when a step is 0: such a table can decode but not encode.
bool MakeQuantSteps(const UINT16* quantval, QuantSteps& steps);

// Dequantises and inverse-transforms one block into 8-bit samples, rounded
// and clamped as a decoder does; out holds 8 rows, stride bytes apart.
void DecodeBlock(const JCOEF* coefficients, const QuantSteps& steps, uint8_t* out, size_t stride);

// Transforms 8 rows of 8-bit samples (stride bytes apart) and quantises them,
// rounding halves away from zero as libjpeg's encoder does.
void EncodeBlock(const uint8_t* samples, size_t stride, const QuantSteps& steps,
                 JCOEF* coefficients);

}  // namespace qx::img::jpeg
