// Block memory a load or save gave back, kept for the next one. Under Wine
// every fresh band of coefficients costs its page faults, memory-cgroup
// charges and unmapping again for each photo (a third of a photo's CPU time
// was the kernel's); photos of one command mostly have the same size, so the
// next photo's bands are the last one's, already mapped.
//
// Bounded: never more than kMaxKeptBandBytes is kept (the bands given back
// last), and a picture that needs more than that gives all kept memory back
// before it takes any, so a large photo still finds its whole budget of the
// process's address space. Safe to use from two threads (a load made ahead
// beside a save).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx::img::jpeg {

inline constexpr uint64_t kMaxKeptBandBytes = uint64_t{128} << 20;

// An allocation of exactly `bytes`, kept or fresh (null when the memory
// cannot be had), zero-filled when zeroed.
void* TakeBand(size_t bytes, bool zeroed);
// Gives back an allocation TakeBand made: kept while there is room (the
// oldest kept bands make way for it), freed otherwise.
void GiveBackBand(void* band, size_t bytes);
// Called before a picture takes `bytes` of bands in all: when that is more
// than is ever kept, what is kept is given back first.
void MakeRoomFor(uint64_t bytes);
// Frees every kept band (at the end of a command; tests).
void ReleaseKeptBands();
// How much is kept now.
uint64_t KeptBandBytes();

}  // namespace qx::img::jpeg
