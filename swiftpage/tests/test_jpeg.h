// Large JPEG photos for the print tests, written row by row with libjpeg, so
// that a photo of tens of megapixels never needs its whole pixels. Apart from
// test_photos.h: libjpeg's boolean and the one of <windows.h> cannot meet in
// one file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qx::test {

// A baseline JPEG (4:2:0, quality 92) whose pixel (x, y), y from the top,
// is the red, green and blue that colour writes. False when it cannot be written.
bool WriteJpeg(const std::string& path, int width, int height,
               const std::function<void(int x, int y, uint8_t* rgb)>& colour);

}  // namespace qx::test
