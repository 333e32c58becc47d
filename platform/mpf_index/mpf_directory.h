// The directory of a multi-picture index (APP2 "MPF"): a TIFF-style
// directory that lists every picture of a JPEG file (the first one, a large
// preview, a depth or gain map, ...) by size and by offset. Offsets count
// from the directory's byte-order mark, 8 bytes into the segment (after its
// length and the signature); the first picture's own is 0.
// Portable: read by the toolkit's save and by the audio carry-over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::mpf {

// The segment's payload starts with these bytes; the directory follows.
inline constexpr uint8_t kSignature[4] = {'M', 'P', 'F', 0};

struct Entry {
    uint32_t size = 0;    // bytes, SOI to EOI
    uint32_t offset = 0;  // from the byte-order mark; 0 for the first picture
    size_t fieldAt = 0;   // where its size field lies, from the byte-order mark
                          // (its offset field follows)
};

struct Directory {
    bool bigEndian = false;
    std::vector<Entry> entries;
};

// The directory of the bytes from the byte-order mark on; none when they
// hold no readable list of pictures (a picture's own attributes alone are no
// list).
std::optional<Directory> ReadDirectory(std::span<const uint8_t> fromByteOrderMark);

// Sets the size and offset fields found at fieldAt in bytes, in the given
// byte order.
void WriteEntry(std::span<uint8_t> bytes, size_t fieldAt, bool bigEndian, uint32_t size,
                uint32_t offset);

}  // namespace qx::mpf
