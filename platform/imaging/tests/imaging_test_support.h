// What the toolkit's tests share: a scratch folder per test, whole-file
// reads and writes, and pixel access that does not go through the code under
// test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "picture.h"

namespace qx::img::testing {

namespace fs = std::filesystem;

class ScratchFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        dir_ = fs::temp_directory_path() /
               ("qx imaging " + std::to_string(random()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return PathOf(name);
    }
    std::vector<uint8_t> Get(const std::string& name) const { return ReadAll(PathOf(name)); }
    static std::vector<uint8_t> ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// The pixel at (x, y) as an integer: the index or sample bits of pixels
// narrower than a byte, otherwise the pixel's bytes read little-endian.
inline uint64_t PixelAt(const Picture& picture, uint32_t x, uint32_t y) {
    const uint8_t* row = picture.pixels.data() + y * picture.Stride();
    const unsigned bits = picture.bitsPerPixel;
    if (bits < 8) {
        const size_t bit = size_t{x} * bits;
        return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
    const size_t bytes = bits / 8;
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{row[x * bytes + i]} << (8 * i);
    return value;
}

inline void SetPixel(Picture& picture, uint32_t x, uint32_t y, uint64_t value) {
    uint8_t* row = picture.pixels.data() + y * picture.Stride();
    const unsigned bits = picture.bitsPerPixel;
    if (bits < 8) {
        const size_t bit = size_t{x} * bits;
        const unsigned shift = 8 - bits - bit % 8;
        const unsigned mask = ((1u << bits) - 1) << shift;
        row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
        return;
    }
    const size_t bytes = bits / 8;
    for (size_t i = 0; i < bytes; ++i) row[x * bytes + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A picture whose pixels all differ as far as the depth allows, drawn from a
// fixed seed.
inline Picture PatternPicture(PixelLayout layout, uint8_t bits, uint32_t width, uint32_t height) {
    Picture picture;
    picture.layout = layout;
    picture.bitsPerPixel = bits;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(picture.PixelBytes(), 0);
    std::mt19937_64 random(bits * 131 + width);
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) SetPixel(picture, x, y, random() & mask);
    }
    return picture;
}

}  // namespace qx::img::testing
