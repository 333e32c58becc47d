/*
 * Finds the MPF index among the file's head segments and rewrites single entries of it in place.
 * FindMpIndex takes the first APP2 segment whose payload opens with the MPF signature and whose
 * directory reads. It records each entry's field position as an absolute file offset. WriteMpEntry
 * writes through those positions in the recorded byte order, so the span it gets must hold the
 * same bytes that were scanned.
 */
#include "codecs/jpeg/mpf_index.h"

#include <algorithm>

#include "mpf_directory.h"

#include "codecs/jpeg/jpeg_markers.h"

namespace qx::img::jpeg {

std::optional<MpIndex> FindMpIndex(std::span<const uint8_t> file) {
    using mpf::kSignature;
    for (const Segment& s : HeadSegments(file)) {
        // The 4 bytes are the marker and the length field. A shorter segment cannot hold the
        // signature.
        if (s.marker != kApp2 || s.size < 4 + sizeof kSignature) continue;
        const auto payload = file.subspan(s.offset + 4, s.size - 4);
        if (!std::equal(std::begin(kSignature), std::end(kSignature), payload.begin())) continue;
        std::optional<mpf::Directory> directory =
            mpf::ReadDirectory(payload.subspan(sizeof kSignature));
        if (!directory) continue;
        MpIndex index;
        index.segmentAt = s.offset;
        index.segmentSize = s.size;
        // base is the first byte after the signature. The directory's field positions, relative to
        // it, become absolute offsets here.
        index.base = s.offset + 4 + sizeof kSignature;
        index.bigEndian = directory->bigEndian;
        for (const mpf::Entry& e : directory->entries) {
            index.entries.push_back({e.size, e.offset, index.base + e.fieldAt});
        }
        return index;
    }
    return std::nullopt;
}

void WriteMpEntry(std::span<uint8_t> file, const MpIndex& index, size_t i, uint32_t size,
                  uint32_t offset) {
    mpf::WriteEntry(file, index.entries[i].fieldAt, index.bigEndian, size, offset);
}

}  // namespace qx::img::jpeg
