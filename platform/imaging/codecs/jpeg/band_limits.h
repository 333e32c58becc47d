// How a JPEG load or save holds a large picture. Whole-picture storage (the
// coefficient arrays of a lossless turn, the decoded rows of a re-encode) is
// kept in bands of whole rows, never in one allocation of the whole picture,
// and one load or save holds at most `budgetBytes` of it: the host's process
// has 2 GB of address space, part of it the host's own, and the file's bytes
// and the encoded result need room beside the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::img::jpeg {

struct BandLimits {
    // One allocation of stored rows holds at most this (at least one row).
    size_t bandBytes = size_t{32} << 20;
    // Rows made at once for the encoder from a picture turned on demand.
    size_t madeRowBytes = size_t{256} << 10;
    // Whole-picture storage one load or save may hold. A lossless turn
    // whose coefficients exceed it is re-encoded from pixels instead; pixels
    // that exceed it cannot be held, and the save reports running out of
    // memory. 2^28 pixels of 24-bit RGB, or of 4:2:0 coefficients, fit.
    uint64_t budgetBytes = uint64_t{800} << 20;
};

// The limits in force (process-wide; tests make them small).
const BandLimits& Limits();

// Puts other limits in force while it lives (tests only; not thread-safe).
class ScopedBandLimits {
  public:
    explicit ScopedBandLimits(const BandLimits& limits);
    ~ScopedBandLimits();
    ScopedBandLimits(const ScopedBandLimits&) = delete;
    ScopedBandLimits& operator=(const ScopedBandLimits&) = delete;

  private:
    BandLimits previous_;
};

}  // namespace qx::img::jpeg
