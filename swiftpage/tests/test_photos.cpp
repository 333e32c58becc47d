/*
 * Builds the BMP test photos by adapting the Rgb callback to BmpBytes' colour type, then writing
 * all the bytes in one write.
 */
#include "test_photos.h"

#include <gtest/gtest.h>

#include <fstream>

#include "bmp_bytes.h"

namespace qx::test {

void WriteBmp(const std::string& path, int width, int height,
              const std::function<Rgb(int x, int y)>& colour) {
    const std::string bytes =
        swiftpage::test::BmpBytes(width, height, [&](int x, int y) -> swiftpage::test::BmpColour {
            const Rgb c = colour(x, y);
            return {c.r, c.g, c.b};
        });
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // In a void function this assertion fails the test and returns at once.
    ASSERT_TRUE(out.good()) << path;
}

Rgb Quadrants(int x, int y, int width, int height) {
    // With width 5, the half is 2, so columns 2 to 4 are right; an odd size gives the right and
    // bottom the extra pixel.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom) return right ? kGreen : kRed;
    return right ? kYellow : kBlue;
}

}  // namespace qx::test
