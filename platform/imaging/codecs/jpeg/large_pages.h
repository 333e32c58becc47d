// Large buffers written once, whole (pixels, turned coefficients): on Linux
// they are asked to sit on 2 MB pages, which spares the kernel a page fault
// for every 4 KB. Elsewhere, and for a range under 2 MB, nothing happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qx::img::jpeg {

void AskForLargePages(const void* begin, const void* end);

// Sizes the vector to n bytes, its memory asked for large pages before the
// first byte of it is touched.
void ResizeOnLargePages(std::vector<uint8_t>& bytes, size_t n);

// Bytes that are written whole before anything reads them: not zero-filled
// (a vector would write every byte once for nothing), on large pages. Where
// there are none (Windows), they come from the bands the last load or save
// gave back (kept_bands.h).
class UnfilledBuffer {
  public:
    // data() is null when the memory cannot be had.
    explicit UnfilledBuffer(size_t size);
    uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

  private:
    // Freed, or given back to the kept bands where it was taken from them.
    struct Free {
        bool kept;    // false (value-initialised): freed
        size_t size;  // the size taken, when kept
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    size_t size_ = 0;
};

}  // namespace qx::img::jpeg
