// Large buffers written once, whole (pixels, turned coefficients): on Linux
// they are asked to sit on 2 MB pages, which spares the kernel a page fault
// for every 4 KB. Elsewhere, and for a range under 2 MB, nothing happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx::img::jpeg {

void AskForLargePages(const void* begin, const void* end);

// Sizes the vector to n bytes, its memory asked for large pages before the
// first byte of it is touched.
void ResizeOnLargePages(std::vector<uint8_t>& bytes, size_t n);

}  // namespace qx::img::jpeg
