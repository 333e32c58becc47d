// Photos for the print tests, made in code: 24-bit BMP files whose colours
// show which part of the photo landed where on the page.
#pragma once

#include <functional>
#include <string>

#include "printed_jobs.h"

namespace qx::test {

constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kGreen{30, 180, 40};
constexpr Rgb kBlue{30, 40, 220};
constexpr Rgb kYellow{240, 220, 30};

// Writes a BMP of width x height whose pixel (x, y), y from the top, is colour(x, y).
void WriteBmp(const std::string& path, int width, int height,
              const std::function<Rgb(int x, int y)>& colour);

// Four quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
Rgb Quadrants(int x, int y, int width, int height);

}  // namespace qx::test
