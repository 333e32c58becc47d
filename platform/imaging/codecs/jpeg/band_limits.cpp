/*
 * Holds the limits in one function-local static; a ScopedBandLimits saves those in force, replaces
 * them, and restores them when destroyed.
 */
#include "codecs/jpeg/band_limits.h"

namespace qx::img::jpeg {

namespace {
BandLimits& InForce() {
    static BandLimits limits;
    return limits;
}
}  // namespace

const BandLimits& Limits() { return InForce(); }

ScopedBandLimits::ScopedBandLimits(const BandLimits& limits) : previous_(InForce()) {
    InForce() = limits;
}

ScopedBandLimits::~ScopedBandLimits() { InForce() = previous_; }

}  // namespace qx::img::jpeg
