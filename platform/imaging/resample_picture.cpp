#include "resample_picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "colour_rows.h"

namespace qx::img {
namespace {

// The source pixels one target pixel covers along one direction, and how
// much of each: the weights add up to 1.
struct Taps {
    uint32_t first = 0;
    std::vector<float> weights;
};

// Target pixel i of `target` covers [i * scale, (i + 1) * scale) of the
// `source` pixels, scale = source / target >= 1.
std::vector<Taps> TapsFor(uint32_t source, uint32_t target) {
    std::vector<Taps> taps(target);
    const double scale = static_cast<double>(source) / target;
    for (uint32_t i = 0; i < target; ++i) {
        const double start = i * scale;
        const double end = std::min<double>(source, (i + 1) * scale);
        const auto first = static_cast<uint32_t>(start);
        const auto last = std::min(source, static_cast<uint32_t>(std::ceil(end)));
        taps[i].first = first;
        for (uint32_t s = first; s < last; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
            taps[i].weights.push_back(static_cast<float>(covered / scale));
        }
    }
    return taps;
}

bool AreaInside(const Picture& source, const PictureArea& area) {
    return area.width != 0 && area.height != 0 && area.left < source.width &&
           area.top < source.height && area.width <= source.width - area.left &&
           area.height <= source.height - area.top;
}

}  // namespace

bool ResamplePicture(const Picture& source, const PictureArea& area, uint32_t width,
                     uint32_t height, Picture& resampled) {
    if (!source.HasPixels() || !AreaInside(source, area) || width == 0 || height == 0 ||
        width > area.width || height > area.height) {
        return false;
    }
    const bool grey = source.layout == PixelLayout::Grey && source.bitsPerPixel == 8;
    const unsigned channels = grey ? 1 : 3;
    Picture out;
    out.width = width;
    out.height = height;
    out.layout = grey ? PixelLayout::Grey : PixelLayout::Rgb;
    out.bitsPerPixel = grey ? 8 : 24;
    out.iccProfile = source.iccProfile;
    out.pixels.resize(out.PixelBytes());

    const std::vector<Taps> columns = TapsFor(area.width, width);
    const std::vector<Taps> rows = TapsFor(area.height, height);
    std::vector<uint8_t> rgb(grey ? 0 : size_t{source.width} * 3);
    // One source row averaged across, kept while the next target row may
    // share it: neighbouring target rows share at most their boundary row.
    std::vector<float> across(size_t{width} * channels);
    std::vector<float> sums(size_t{width} * channels);
    uint32_t acrossRow = UINT32_MAX;
    const auto averageAcross = [&](uint32_t y) {
        if (y == acrossRow) return;
        const uint8_t* row = source.pixels.data() + size_t{y} * source.Stride();
        if (!grey) {
            RowAsRgbOnWhite(source, y, rgb.data());
            row = rgb.data();
        }
        row += size_t{area.left} * channels;
        for (uint32_t x = 0; x < width; ++x) {
            const Taps& tap = columns[x];
            for (unsigned c = 0; c < channels; ++c) {
                float sum = 0;
                for (size_t k = 0; k < tap.weights.size(); ++k) {
                    sum += tap.weights[k] * row[(tap.first + k) * channels + c];
                }
                across[size_t{x} * channels + c] = sum;
            }
        }
        acrossRow = y;
    };

    for (uint32_t y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        const Taps& tap = rows[y];
        for (size_t k = 0; k < tap.weights.size(); ++k) {
            averageAcross(area.top + tap.first + static_cast<uint32_t>(k));
            for (size_t i = 0; i < sums.size(); ++i) sums[i] += tap.weights[k] * across[i];
        }
        uint8_t* target = out.pixels.data() + size_t{y} * out.Stride();
        for (size_t i = 0; i < sums.size(); ++i) {
            target[i] = static_cast<uint8_t>(std::clamp(std::lround(sums[i]), 0L, 255L));
        }
    }
    resampled = std::move(out);
    return true;
}

}  // namespace qx::img
