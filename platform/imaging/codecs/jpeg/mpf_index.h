// The multi-picture index (APP2 "MPF"): a TIFF-style directory in the first
// picture's head that lists every picture of the file (the first one, a
// large preview, a depth or gain map, ...) by size and by offset. Offsets
// count from the directory's byte-order mark, 8 bytes into the segment; the
// first picture's own is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::img::jpeg {

struct MpEntry {
    uint32_t size = 0;    // bytes, SOI to EOI
    uint32_t offset = 0;  // from the index's byte-order mark; 0 for the first picture
    size_t fieldAt = 0;   // where its size field lies in the file (its offset field follows)
};

struct MpIndex {
    size_t segmentAt = 0;  // the segment's 0xFF
    size_t segmentSize = 0;
    size_t base = 0;  // the byte-order mark, where offsets count from
    bool bigEndian = false;
    std::vector<MpEntry> entries;
};

// The index in the head of the file's first picture; none when there is no
// MPF segment with a readable index (a picture's own attributes alone are
// no index).
std::optional<MpIndex> FindMpIndex(std::span<const uint8_t> file);

// Sets entry i of the index to size and offset, in the index's byte order.
void WriteMpEntry(std::span<uint8_t> file, const MpIndex& index, size_t i, uint32_t size,
                  uint32_t offset);

}  // namespace qx::img::jpeg
