// The bytes of a 24-bit BMP file, the smallest real photo the toolkit loads:
// pixel (x, y), y from the top, is what `colour` gives (black without it).
// Shared by the native screening tests and the print tests under Wine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qx::swiftpage::test {

struct BmpColour {
    uint8_t r = 0, g = 0, b = 0;
};

inline std::string BmpBytes(int width, int height,
                            const std::function<BmpColour(int x, int y)>& colour = {}) {
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    const uint32_t imageSize = stride * static_cast<uint32_t>(height);
    std::string bytes(54 + imageSize, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, imageSize);
    if (!colour) return bytes;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        char* row = bytes.data() + 54 + stride * static_cast<uint32_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const BmpColour c = colour(x, y);
            row[3 * x] = static_cast<char>(c.b);
            row[3 * x + 1] = static_cast<char>(c.g);
            row[3 * x + 2] = static_cast<char>(c.r);
        }
    }
    return bytes;
}

}  // namespace qx::swiftpage::test
