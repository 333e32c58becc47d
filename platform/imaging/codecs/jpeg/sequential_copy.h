// A multi-scan (progressive) file rewritten as a single-scan one in memory,
// its coefficients unchanged (so it decodes to exactly the same pixels),
// with Huffman tables made for it. A re-encode decodes such a copy when the
// file's coefficients and its pixels cannot be held at once: the copy needs
// the coefficients only while it is written, the decode of it none at all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qx::img::jpeg {

// False when the file cannot be read; raises std::bad_alloc when its
// coefficients cannot be held.
bool WriteSequentialCopy(std::span<const uint8_t> file, std::vector<uint8_t>& copy);

}  // namespace qx::img::jpeg
