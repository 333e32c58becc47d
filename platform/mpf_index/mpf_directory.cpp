/*
 * Reads the picture list of a multi-picture index and rewrites its entries in place. ReadDirectory
 * checks the byte-order mark, follows the first directory's offset, scans its 12-byte tag entries
 * for the picture count and the entry table, and records where each 16-byte entry's size and
 * offset fields lie. WriteEntry later overwrites those two fields in the same byte order.
 */
#include "mpf_directory.h"

namespace qx::mpf {

namespace {

constexpr uint16_t kNumberOfImages = 0xB001;
constexpr uint16_t kMpEntry = 0xB002;
constexpr uint16_t kLong = 4;
constexpr uint16_t kUndefined = 7;
constexpr size_t kEntrySize = 16;

// Reads numbers of the directory's byte order inside one segment's bytes.
class Reader {
  public:
    Reader(std::span<const uint8_t> bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
    // Compares n with the room left after at, so a huge at or n cannot wrap around: with 8 bytes,
    // at 6 and n 2 fits, but at 7 does not.
    bool Fits(size_t at, size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    uint16_t U16(size_t at) const {
        return big_ ? static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1])
                    : static_cast<uint16_t>(bytes_[at + 1] << 8 | bytes_[at]);
    }
    uint32_t U32(size_t at) const {
        const uint32_t a = U16(at), b = U16(at + 2);
        // Little-endian puts the low half first, so the II bytes 08 00 00 00 give 8.
        return big_ ? (a << 16 | b) : (b << 16 | a);
    }

  private:
    std::span<const uint8_t> bytes_;
    bool big_;
};

}  // namespace

std::optional<Directory> ReadDirectory(std::span<const uint8_t> tiff) {
    // The head is 8 bytes: the mark, 42 and the first directory's offset.
    if (tiff.size() < 8) return std::nullopt;
    Directory directory;
    if (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42) {
        directory.bigEndian = true;
    } else if (!(tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0)) {
        return std::nullopt;
    }
    const Reader r(tiff, directory.bigEndian);
    const size_t ifd = r.U32(4);
    if (!r.Fits(ifd, 2)) return std::nullopt;
    const size_t count = r.U16(ifd);
    if (!r.Fits(ifd + 2, count * 12)) return std::nullopt;
    std::optional<uint32_t> declared;
    size_t entriesAt = 0, entryCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = ifd + 2 + i * 12;
        const uint16_t tag = r.U16(at), type = r.U16(at + 2);
        const uint32_t n = r.U32(at + 4);
        if (tag == kNumberOfImages && type == kLong && n == 1) declared = r.U32(at + 8);
        // The table must hold a whole number of 16-byte entries; n 32 gives two pictures.
        if (tag == kMpEntry && type == kUndefined && n >= kEntrySize && n % kEntrySize == 0) {
            entriesAt = r.U32(at + 8);
            entryCount = n / kEntrySize;
            if (!r.Fits(entriesAt, n)) return std::nullopt;
        }
    }
    // No entry table, or a declared count that disagrees with the table, gives no list.
    if (entryCount == 0 || (declared && *declared != entryCount)) return std::nullopt;
    for (size_t i = 0; i < entryCount; ++i) {
        const size_t at = entriesAt + i * kEntrySize;
        // Each entry holds 4 bytes of attributes, then its size and then its offset.
        directory.entries.push_back({r.U32(at + 4), r.U32(at + 8), at + 4});
    }
    return directory;
}

void WriteEntry(std::span<uint8_t> bytes, size_t fieldAt, bool bigEndian, uint32_t size,
                uint32_t offset) {
    uint8_t* at = bytes.data() + fieldAt;
    for (const uint32_t value : {size, offset}) {
        for (int b = 0; b < 4; ++b) {
            const int shift = bigEndian ? 24 - 8 * b : 8 * b;
            at[b] = static_cast<uint8_t>(value >> shift);
        }
        at += 4;
    }
}

}  // namespace qx::mpf
