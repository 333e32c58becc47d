// The photos the benchmarks turn: 4000 x 3000, made in code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "jpeg_fixtures.h"

namespace qx::bench {

struct BenchPhoto {
    std::string_view name;
    img::test::Subsampling sampling;
    bool exif;
    // 4:2:2 has 16 x 8 MCUs: 3000 rows are whole MCUs, so a clockwise turn is
    // lossless. 4:2:0 has 16 x 16 MCUs: 3000 rows leave half an MCU (but
    // whole 8-row luma blocks), so the turn is luma-exact.
    bool lossless;
};

inline constexpr uint32_t kWidth = 4000;
inline constexpr uint32_t kHeight = 3000;
inline constexpr BenchPhoto kPhotos[] = {
    {"exif-422", img::test::Subsampling::S422, true, true},
    {"exif-420", img::test::Subsampling::S420, true, false},
};

inline std::vector<uint8_t> MakeBenchPhoto(const BenchPhoto& photo) {
    img::test::JpegOptions options;
    options.sampling = photo.sampling;
    options.exif = photo.exif;
    options.quality = 92;
    options.dpi = 300;
    return img::test::MakePhotoJpeg(kWidth, kHeight, options);
}

}  // namespace qx::bench
