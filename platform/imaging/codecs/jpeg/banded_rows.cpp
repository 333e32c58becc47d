/*
 * Allocates a picture's rows as separate bands of whole rows, after checking the total against the
 * byte budget. It keeps one pointer per row, so callers reach any row without knowing where the
 * bands split. Pixels hands out those pointers; only the first band's rows follow row 0 in memory.
 */
#include "codecs/jpeg/banded_rows.h"

#include <algorithm>
#include <new>

#include "codecs/jpeg/band_limits.h"
#include "codecs/jpeg/kept_bands.h"

namespace qx::img::jpeg {

BandedRows::BandedRows(uint32_t width, uint32_t height, int bytesPerPixel)
    : width_(width), height_(height), bytesPerPixel_(bytesPerPixel) {
    const size_t stride = size_t{width} * static_cast<size_t>(bytesPerPixel);
    if (uint64_t{stride} * height > Limits().budgetBytes) throw std::bad_alloc();
    MakeRoomFor(uint64_t{stride} * height);
    // Each band holds at least one row, so a row wider than bandBytes still gets a band of its
    // own; a zero stride counts as 1 only to keep the division defined.
    const size_t perBand = std::max<size_t>(1, Limits().bandBytes / std::max<size_t>(1, stride));
    rows_.resize(height);
    bands_.reserve((height + perBand - 1) / perBand);
    for (uint32_t first = 0; first < height; first += static_cast<uint32_t>(perBand)) {
        const size_t count = std::min<size_t>(perBand, height - first);
        UnfilledBuffer band(count * stride);
        // Bands already taken sit in bands_, a member, so they are destroyed as the throw unwinds
        // the constructor.
        if (band.data() == nullptr) throw std::bad_alloc();
        for (size_t i = 0; i < count; ++i) rows_[first + i] = band.data() + i * stride;
        bands_.push_back(std::move(band));
    }
}

PlainPixels BandedRows::Pixels() const {
    PlainPixels p;
    p.data = rows_.empty() ? nullptr : rows_[0];
    p.stride = size_t{width_} * static_cast<size_t>(bytesPerPixel_);
    p.width = width_;
    p.height = height_;
    p.bytesPerPixel = bytesPerPixel_;
    p.rows = rows_.data();
    return p;
}

}  // namespace qx::img::jpeg
