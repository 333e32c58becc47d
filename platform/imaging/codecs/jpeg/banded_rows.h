// Decoded rows of a whole picture (8-bit grey or 24-bit RGB) held in bands of
// whole rows: a large picture is never one allocation, which the 32-bit
// host's scattered address space could not give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/jpeg/large_pages.h"
#include "codecs/jpeg/turned_rows.h"

namespace qx::img::jpeg {

class BandedRows {
  public:
    BandedRows() = default;
    // Raises std::bad_alloc when the rows exceed the budget of
    // band_limits.h or their memory cannot be had.
    BandedRows(uint32_t width, uint32_t height, int bytesPerPixel);

    uint8_t* Row(uint32_t y) const { return rows_[y]; }
    PlainPixels Pixels() const;
    size_t BandCount() const { return bands_.size(); }

  private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int bytesPerPixel_ = 3;
    std::vector<uint8_t*> rows_;
    std::vector<UnfilledBuffer> bands_;
};

}  // namespace qx::img::jpeg
