#include "resample_picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "colour_rows.h"

namespace qx::img {
namespace {

// Weights in fixed point: each target pixel's weights add up to exactly
// 1 << kWeightBits. A sum across a row keeps kAcrossBits of fraction, so
// that a sum down the rows of those sums stays within 32 bits.
constexpr unsigned kWeightBits = 14;
constexpr unsigned kAcrossBits = 8;

// The source pixels each target pixel covers along one direction, and how
// much of each: target pixel i takes count[i] weights from weights[at[i]],
// for the source pixels from first[i] on.
struct Taps {
    std::vector<uint32_t> first;
    std::vector<uint32_t> count;
    std::vector<uint32_t> at;
    std::vector<uint32_t> weights;
};

// Target pixel i of `target` covers [i * scale, (i + 1) * scale) of the
// `source` pixels, scale = source / target >= 1.
Taps TapsFor(uint32_t source, uint32_t target) {
    Taps taps;
    taps.first.resize(target);
    taps.count.resize(target);
    taps.at.resize(target);
    const double scale = static_cast<double>(source) / target;
    constexpr uint32_t kOne = 1u << kWeightBits;
    for (uint32_t i = 0; i < target; ++i) {
        const double start = i * scale;
        const double end = std::min<double>(source, (i + 1) * scale);
        const auto first = static_cast<uint32_t>(start);
        const auto last =
            std::max(first + 1, std::min(source, static_cast<uint32_t>(std::ceil(end))));
        taps.first[i] = first;
        taps.at[i] = static_cast<uint32_t>(taps.weights.size());
        uint32_t given = 0;
        for (uint32_t s = first; s < last; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
            const auto weight = static_cast<uint32_t>(std::lround(covered / scale * kOne));
            taps.weights.push_back(weight);
            given += weight;
        }
        // Rounding leaves the sum a little off 1: the largest weight takes
        // the difference, so that a plain area stays exactly its colour.
        auto begin = taps.weights.begin() + taps.at[i];
        auto largest = std::max_element(begin, taps.weights.end());
        *largest = *largest + kOne - given;
        taps.count[i] = last - first;
    }
    return taps;
}

bool AreaInside(const Picture& source, const PictureArea& area) {
    return area.width != 0 && area.height != 0 && area.left < source.width &&
           area.top < source.height && area.width <= source.width - area.left &&
           area.height <= source.height - area.top;
}

// Target rows [firstRow, endRow) of `out`.
template <unsigned kChannels>
void Resample(const Picture& source, const PictureArea& area, const Taps& columns, const Taps& rows,
              uint32_t firstRow, uint32_t endRow, Picture& out) {
    // Pixels read as they are (8-bit grey, or RGB without a transparent
    // colour), or through the conversion to RGB on white.
    const bool plain = kChannels == 1 || (source.layout == PixelLayout::Rgb &&
                                          source.bitsPerPixel == 24 && !source.colourKey);
    std::vector<uint8_t> rgb(plain ? 0 : size_t{source.width} * 3);
    const size_t samples = size_t{out.width} * kChannels;
    // One source row summed across, kept while the next target row may
    // share it: neighbouring target rows share at most their boundary row.
    std::vector<uint32_t> across(samples);
    std::vector<uint32_t> sums(samples);
    uint32_t acrossRow = UINT32_MAX;
    const auto sumAcross = [&](uint32_t y) {
        if (y == acrossRow) return;
        const uint8_t* row = source.pixels.data() + size_t{y} * source.Stride();
        if (!plain) {
            RowAsRgbOnWhite(source, y, rgb.data());
            row = rgb.data();
        }
        row += size_t{area.left} * kChannels;
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint8_t* from = row + size_t{columns.first[x]} * kChannels;
            const uint32_t* weight = &columns.weights[columns.at[x]];
            uint32_t sum[kChannels] = {};
            for (uint32_t k = 0; k < columns.count[x]; ++k, from += kChannels) {
                for (unsigned c = 0; c < kChannels; ++c) sum[c] += weight[k] * from[c];
            }
            for (unsigned c = 0; c < kChannels; ++c) {
                across[size_t{x} * kChannels + c] =
                    (sum[c] + (1u << (kWeightBits - kAcrossBits - 1))) >>
                    (kWeightBits - kAcrossBits);
            }
        }
        acrossRow = y;
    };

    constexpr unsigned kShift = kWeightBits + kAcrossBits;
    for (uint32_t y = firstRow; y < endRow; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        const uint32_t* weight = &rows.weights[rows.at[y]];
        for (uint32_t k = 0; k < rows.count[y]; ++k) {
            sumAcross(area.top + rows.first[y] + k);
            for (size_t i = 0; i < samples; ++i) sums[i] += weight[k] * across[i];
        }
        uint8_t* target = out.pixels.data() + size_t{y} * out.Stride();
        for (size_t i = 0; i < samples; ++i) {
            target[i] = static_cast<uint8_t>(
                std::min<uint32_t>(255u, (sums[i] + (1u << (kShift - 1))) >> kShift));
        }
    }
}

// Below this many source samples one thread is done before a second starts.
constexpr uint64_t kTwoThreadSamples = uint64_t{1} << 20;

// The lower half of the target rows on a second thread, when the picture is
// large enough to gain from it; each thread sums its own source rows across,
// so the two share nothing they write. Should the thread not start or not
// finish, this one does its half too.
template <unsigned kChannels>
void ResampleRows(const Picture& source, const PictureArea& area, Picture& out) {
    const Taps columns = TapsFor(area.width, out.width);
    const Taps rows = TapsFor(area.height, out.height);
    const uint64_t samples = uint64_t{area.width} * area.height * kChannels;
    if (samples < kTwoThreadSamples || out.height < 2) {
        Resample<kChannels>(source, area, columns, rows, 0, out.height, out);
        return;
    }
    const uint32_t half = out.height / 2;
    std::atomic<bool> lowerDone{false};
    // Joined on every way out, a bad_alloc of this thread's half included.
    struct Joined {
        std::thread thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } lower;
    try {
        lower.thread = std::thread([&] {
            try {
                Resample<kChannels>(source, area, columns, rows, half, out.height, out);
                lowerDone = true;
            } catch (...) {
            }
        });
    } catch (...) {
    }
    Resample<kChannels>(source, area, columns, rows, 0, half, out);
    if (lower.thread.joinable()) lower.thread.join();
    if (!lowerDone) Resample<kChannels>(source, area, columns, rows, half, out.height, out);
}

}  // namespace

bool ResamplePicture(const Picture& source, const PictureArea& area, uint32_t width,
                     uint32_t height, Picture& resampled) {
    if (!source.HasPixels() || !AreaInside(source, area) || width == 0 || height == 0 ||
        width > area.width || height > area.height) {
        return false;
    }
    const bool grey = source.layout == PixelLayout::Grey && source.bitsPerPixel == 8;
    Picture out;
    out.width = width;
    out.height = height;
    out.layout = grey ? PixelLayout::Grey : PixelLayout::Rgb;
    out.bitsPerPixel = grey ? 8 : 24;
    out.iccProfile = source.iccProfile;
    out.pixels.resize(out.PixelBytes());
    if (grey) {
        ResampleRows<1>(source, area, out);
    } else {
        ResampleRows<3>(source, area, out);
    }
    resampled = std::move(out);
    return true;
}

}  // namespace qx::img
