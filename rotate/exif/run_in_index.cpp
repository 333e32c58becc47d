/*
 * Finds a multi-picture index among the head segments of a JPEG and corrects its fields after an
 * APP2 run of a known length has been put directly before the first DQT. FindIndexInHead reads the
 * file before the run goes in and records absolute positions in that file. GrowIndexByRun then
 * writes into the rebuilt file, moving those positions by the run when the index lay after the
 * insertion point. The first picture's size always grows by the run's length. Later pictures'
 * offsets grow only when the index stays ahead of the run.
 */
#include "run_in_index.h"

#include <algorithm>
#include <limits>

#include "file_error.h"
#include "mpf_directory.h"

namespace qx {
namespace {

constexpr uint8_t kApp2 = 0xE2;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kSos = 0xDA;

// Loops because one Read may return fewer bytes than asked. It stops at a zero-byte read, so a
// short total means the input ended.
uint32_t ReadWhole(BinaryFile& file, uint8_t* to, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        const uint32_t now = file.Read(to + got, count - got);
        if (now == 0) break;
        got += now;
    }
    return got;
}

// bigEndian picks the byte order the index itself was written in: 0x01020304 becomes 01 02 03 04
// when big-endian, and 04 03 02 01 otherwise.
void Put32(uint8_t* at, uint32_t value, bool bigEndian) {
    for (int b = 0; b < 4; ++b)
        at[b] = static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * b : 8 * b));
}

}  // namespace

std::optional<IndexFields> FindIndexInHead(BinaryFile& file) {
    try {
        // The first two bytes are taken to be SOI without checking them.
        file.Seek(2, BinaryFile::SeekFrom::Begin);  // after SOI
        uint32_t at = 2;
        bool beforeRun = true;
        for (;;) {
            uint8_t head[4];
            // A cut header or a byte other than 0xFF where a marker should start ends the search
            // with no index.
            if (ReadWhole(file, head, 4) < 4 || head[0] != 0xFF) return std::nullopt;
            if (head[1] == kSos) return std::nullopt;
            // From the first DQT on, any index found lies behind the insertion point of the run.
            if (head[1] == kDqt) beforeRun = false;
            const uint32_t length = uint32_t{head[2]} << 8 | head[3];
            if (length < 2) return std::nullopt;
            const uint32_t payloadSize = length - 2;
            // Only APP2 payloads longer than the signature are read whole. Every other segment is
            // stepped over in the else branch.
            if (head[1] == kApp2 && payloadSize > sizeof mpf::kSignature) {
                std::vector<uint8_t> payload(payloadSize);
                if (ReadWhole(file, payload.data(), payloadSize) < payloadSize) return std::nullopt;
                if (std::equal(std::begin(mpf::kSignature), std::end(mpf::kSignature),
                               payload.begin())) {
                    const auto directory = mpf::ReadDirectory(
                        std::span<const uint8_t>(payload).subspan(sizeof mpf::kSignature));
                    if (!directory) return std::nullopt;
                    // Marks where the directory's data begins: the segment start, plus 2 marker
                    // bytes, 2 length bytes and the signature. For a segment at 2 this is 6 plus
                    // the signature's length. The entries' fieldAt values count from here.
                    const uint32_t base = at + 4 + sizeof mpf::kSignature;
                    IndexFields fields;
                    fields.bigEndian = directory->bigEndian;
                    fields.beforeRun = beforeRun;
                    fields.firstSizeAt =
                        base + static_cast<uint32_t>(directory->entries[0].fieldAt);
                    fields.firstSize = directory->entries[0].size;
                    for (size_t i = 1; i < directory->entries.size(); ++i) {
                        const mpf::Entry& e = directory->entries[i];
                        // An offset of 0 places no picture in this file.
                        if (e.offset == 0) continue;
                        // The offset field sits 4 bytes after the entry's size field.
                        fields.later.push_back(
                            {base + static_cast<uint32_t>(e.fieldAt) + 4, e.offset});
                    }
                    return fields;
                }
            } else {
                file.Seek(payloadSize, BinaryFile::SeekFrom::Current);
            }
            // The length counts its own two bytes, so a segment at 2 with length 16 puts the next
            // one at 20.
            at += 2 + length;
        }
    } catch (const FileError&) {
        // A file error counts the same as finding no index.
        return std::nullopt;
    }
}

bool GrowIndexByRun(BinaryFile& rebuilt, const IndexFields& index, uint32_t runLength) {
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    // True when value plus runLength still fits in 32 bits. With a run of 1000, the value must be
    // at most 4294966295.
    const auto fits = [runLength](uint32_t value) { return value <= kMax - runLength; };
    if (!fits(index.firstSize)) return false;
    // Behind the run the index itself has moved; before it, the pictures
    // after the first move away from it.
    const uint32_t moved = index.beforeRun ? 0 : runLength;
    const uint32_t away = index.beforeRun ? runLength : 0;
    // Every field is checked before any write, so an overflow anywhere leaves the file untouched.
    if (!fits(index.firstSizeAt)) return false;
    for (const IndexFields::Later& l : index.later) {
        if (!fits(l.offset) || !fits(l.offsetAt)) return false;
    }
    try {
        // The position is saved here and restored afterwards, so the caller stays where the copy
        // left the file.
        const uint32_t end = rebuilt.GetPosition();
        uint8_t field[4];
        const auto put = [&](uint32_t at, uint32_t value) {
            Put32(field, value, index.bigEndian);
            rebuilt.Seek(at, BinaryFile::SeekFrom::Begin);
            rebuilt.Write(field, 4);
        };
        // Suppose the first size is 50000 and the run is 3000. The new size is 53000. An index
        // ahead of the run keeps its positions and adds 3000 to a later offset such as 40000,
        // giving 43000. An index behind the run is itself moved 3000 further, and its offsets stay
        // as they were.
        put(index.firstSizeAt + moved, index.firstSize + runLength);
        for (const IndexFields::Later& l : index.later) put(l.offsetAt + moved, l.offset + away);
        rebuilt.Seek(end, BinaryFile::SeekFrom::Begin);
        rebuilt.Flush();
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace qx
