// How a JPEG's chroma is sampled, and which format code that makes.
//
// Codes: 10 for 4:2:0, 21 for 4:2:2 and its turned form 4:4:0, 23 for 4:4:4
// and greyscale; with an EXIF APP1 before the frame, 98 for 4:2:2 / 4:4:0 and
// 101 for everything else. A file without EXIF in any other sampling (4:1:1,
// 4:1:0, four components) is reported as 10, the plain JPEG code: its own
// sampling is kept whenever it is saved from its source.
#pragma once

#include <cstdint>

namespace qx::img::jpeg {

enum class Sampling : uint8_t { Grey, Yuv444, Yuv420, Yuv422, Other };

// The luma sampling factors relative to the chroma ones of a frame.
struct SamplingFactors {
    int components = 0;
    int h[4] = {};
    int v[4] = {};
};

Sampling Classify(const SamplingFactors& factors);
int FormatCodeFor(Sampling sampling, bool exif);
// The sampling a save in this code writes when it cannot keep the source's.
Sampling DefaultSamplingFor(int formatCode);
// Whether a picture sampled this way may be saved under the code as it is.
bool CodeAllows(int formatCode, Sampling sampling);
bool IsJpegCode(int formatCode);

}  // namespace qx::img::jpeg
