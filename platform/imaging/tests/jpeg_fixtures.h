// JPEG photos for the codec's tests and benchmarks, made in code with the
// codec libraries themselves, and readers that look at a file independently
// of the codec (its coefficients, quantisation tables, sampling, markers).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture.h"

namespace qx::img::test {

enum class Subsampling { S444, S422, S440, S420, Grey, S411 };

// A picture that looks like a photo: soft gradients, a few hard edges,
// fine texture and sensor-like noise; the same for the same arguments.
Picture PhotoPicture(uint32_t width, uint32_t height, uint32_t seed = 1);

struct JpegOptions {
    Subsampling sampling = Subsampling::S420;
    int quality = 90;
    bool progressive = false;
    bool exif = false;         // an APP1 "Exif" (libexif, Make "Fixture") after JFIF
    std::vector<uint8_t> icc;  // as one APP2 ICC_PROFILE segment
    uint16_t dpi = 0;          // JFIF density in dots per inch, 0 for none
};

std::vector<uint8_t> MakeJpeg(const Picture& picture, const JpegOptions& options);
std::vector<uint8_t> MakePhotoJpeg(uint32_t width, uint32_t height, const JpegOptions& options);

// What libjpeg itself reads from a file.
struct JpegLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    int h[4] = {}, v[4] = {};
    std::vector<std::vector<uint16_t>> quantTables;  // per component, natural order
    std::vector<std::vector<int16_t>> coefficients;  // per component, all blocks
};
bool ReadJpegLayout(std::span<const uint8_t> file, JpegLayout& layout);

// Pixels decoded by TurboJPEG (RGB, or grey for a grey file).
bool DecodeWithTurbo(std::span<const uint8_t> file, std::vector<uint8_t>& pixels, int& width,
                     int& height, int& channels);

// The markers from SOI to SOS, as "FFD8 FFE1 FFDB ..." for a readable failure.
std::vector<uint8_t> MarkerSequence(std::span<const uint8_t> file);
std::string MarkerText(std::span<const uint8_t> file);

}  // namespace qx::img::test
