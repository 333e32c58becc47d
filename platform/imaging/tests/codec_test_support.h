// What the codec tests share: sample pixels and the decode-encode-decode
// round trip at the codec level.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec.h"
#include "written_file_check.h"

namespace qx::img::test {

// Rows of varied bytes for a picture of this size and depth; the bits that
// pad a row's last byte are zero, as decoders leave them.
inline std::vector<uint8_t> SamplePixels(uint32_t width, uint32_t height, unsigned bitsPerPixel,
                                         uint32_t seed = 1) {
    const size_t stride = (size_t{width} * bitsPerPixel + 7) / 8;
    std::vector<uint8_t> pixels(stride * height);
    uint32_t state = seed * 2654435761u + 12345;
    for (uint8_t& byte : pixels) {
        state = state * 1103515245u + 12345;
        byte = static_cast<uint8_t>(state >> 16);
    }
    const unsigned used = static_cast<unsigned>((size_t{width} * bitsPerPixel) % 8);
    if (used != 0) {
        const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - used));
        for (uint32_t y = 0; y < height; ++y) pixels[y * stride + stride - 1] &= keep;
    }
    return pixels;
}

// The bytes of every 16-bit sample swapped: the files' big-endian order
// against the picture's little-endian one.
inline std::vector<uint8_t> Swapped16(std::vector<uint8_t> bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

inline bool DecodeWith(const Codec& codec, const std::vector<uint8_t>& file, Picture& picture) {
    return codec.Decode(Bytes(file.data(), file.size()), picture, true);
}

inline FileFacts FactsOf(const Codec& codec, const std::vector<uint8_t>& file) {
    FileFacts facts;
    EXPECT_TRUE(codec.ReadFacts(Bytes(file.data(), file.size()), facts));
    return facts;
}

// Everything a save must keep of a picture.
inline void ExpectSamePicture(const Picture& expected, const Picture& actual) {
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
    EXPECT_EQ(expected.layout, actual.layout);
    EXPECT_EQ(expected.bitsPerPixel, actual.bitsPerPixel);
    EXPECT_TRUE(expected.pixels == actual.pixels) << "pixels differ";
    EXPECT_EQ(expected.palette, actual.palette);
    EXPECT_EQ(expected.iccProfile, actual.iccProfile);
    EXPECT_NEAR(expected.dpiX, actual.dpiX, 0.01);
    EXPECT_NEAR(expected.dpiY, actual.dpiY, 0.01);
}

// Encodes the picture with the codec in the given code, decodes the result
// and returns it; the file is left in `file`.
inline Picture SavedAndLoaded(const Codec& codec, const Picture& picture, int formatCode,
                              std::vector<uint8_t>& file) {
    SaveRequest request;
    request.formatCode = formatCode;
    Picture again;
    EXPECT_TRUE(codec.Encode(picture, request, file));
    EXPECT_EQ(ReaderComplaints(file), "");
    EXPECT_TRUE(DecodeWith(codec, file, again));
    return again;
}

}  // namespace qx::img::test
