/*
 * Carries the pictures listed in a multi-picture index into a saved file. AppendListedPictures
 * reads the source's index and the copy of it kept in out, then uses FindListed to locate each
 * listed picture in the source. The caller turns each picture, the first picture's XMP item
 * lengths are rewritten, and the turned pictures are appended after the first. Finally out's index
 * entries get the new sizes and offsets. The XMP rewrite runs before the index is found again and
 * before anything is appended, because resizing a segment ahead of the index moves it. When the
 * source's pictures cannot be located, out's index is erased instead.
 */
#include "codecs/jpeg/secondary_pictures.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/mpf_index.h"

namespace qx::img::jpeg {

namespace {

// One picture after the first: begin and size locate it in the source. writtenAt and writtenSize
// are filled once it is turned and appended, and both the index entries and the XMP lengths are
// rewritten from them.
struct Listed {
    size_t begin = 0;  // in the source
    size_t size = 0;
    size_t writtenAt = 0;  // in out
    size_t writtenSize = 0;
};

// The pictures after the first, each once, in the order of the file; none
// when one of them is not a whole JPEG inside the source or they overlap.
std::optional<std::vector<Listed>> FindListed(std::span<const uint8_t> source,
                                              const MpIndex& index) {
    std::vector<Listed> listed;
    int firsts = 0;
    for (const MpEntry& e : index.entries) {
        // An offset of 0 marks the first picture itself, and exactly one entry may have it, as
        // checked after the loop.
        if (e.offset == 0) {
            ++firsts;
            continue;
        }
        // Counted in 64 bits: an offset near 4 GB must not wrap in a 32-bit process.
        const uint64_t begin = uint64_t{index.base} + e.offset;
        // A size of at least 4 with the whole span inside the source also makes source[at + 1]
        // readable, and each picture must open with 0xFF 0xD8.
        if (e.size < 4 || begin >= source.size() || e.size > source.size() - begin) {
            return std::nullopt;
        }
        const auto at = static_cast<size_t>(begin);
        if (source[at] != 0xFF || source[at + 1] != 0xD8) return std::nullopt;
        listed.push_back({at, e.size});
    }
    if (firsts != 1) return std::nullopt;
    // Sorting by position puts equal entries side by side and lets overlap be checked between
    // neighbours only. Two entries naming the same bytes become one picture, written once.
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return a.begin < b.begin; });
    listed.erase(std::unique(listed.begin(), listed.end(),
                             [](const Listed& a, const Listed& b) {
                                 return a.begin == b.begin && a.size == b.size;
                             }),
                 listed.end());
    // Each picture must end at or before the next begins: one at 1000 of size 500 and the next at
    // 1400 overlap and reject the whole index.
    for (size_t i = 1; i < listed.size(); ++i) {
        if (listed[i].begin < listed[i - 1].begin + listed[i - 1].size) return std::nullopt;
    }
    return listed;
}

// An HDR photo's XMP may list the pictures after the first in a directory of
// its own (Container:Directory), each item with its length in bytes
// (Item:Length="..." or <Item:Length>...</Item:Length>): a length that was a
// listed picture's size becomes that picture's new size.
std::string WithNewLengths(std::string xmp, const std::vector<Listed>& listed) {
    static constexpr std::string_view kName = "Item:Length";
    // The search resumes just past each match, and a replacement changes only text after the
    // match, so no match is skipped.
    for (size_t at = xmp.find(kName); at != std::string::npos; at = xmp.find(kName, at + 1)) {
        size_t value = at + kName.size();
        if (xmp.compare(value, 2, "=\"") == 0 || xmp.compare(value, 2, "='") == 0) {
            value += 2;
        } else if (xmp.compare(value, 1, ">") == 0) {
            value += 1;
        } else {
            continue;
        }
        // Only one to nine digits are taken, so stoull cannot overflow. Ten or more digits, or
        // none, leave the value as it is.
        size_t end = value;
        while (end < xmp.size() && end - value < 10 && xmp[end] >= '0' && xmp[end] <= '9') ++end;
        if (end == value || end - value >= 10) continue;
        const uint64_t length = std::stoull(xmp.substr(value, end - value));
        // A value is matched by size alone, taking the first listed picture of that size in file
        // order. For example, Item:Length="52340" for a picture of 52340 bytes turned into 51877
        // bytes becomes "51877".
        const auto picture = std::find_if(listed.begin(), listed.end(),
                                          [&](const Listed& l) { return l.size == length; });
        if (picture == listed.end()) continue;
        xmp.replace(value, end - value, std::to_string(picture->writtenSize));
    }
    return xmp;
}

// The first picture's XMP segments with their item lengths rewritten.
void RewriteItemLengths(std::vector<uint8_t>& out, const std::vector<Listed>& listed) {
    // The XMP identifier with its terminating NUL (29 bytes), which opens the payload of an XMP
    // APP1 segment.
    static constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
    const std::vector<Segment> segments = HeadSegments(out);
    // From the last segment back, so that the offsets of those before stay right.
    for (auto s = segments.rbegin(); s != segments.rend(); ++s) {
        // s->size counts the marker and the length bytes too: the identifier starts 4 bytes in,
        // and a segment too short to hold it is skipped.
        if (s->marker != kApp1 || s->size < 4 + kXmp.size() ||
            !std::equal(kXmp.begin(), kXmp.end(),
                        out.begin() + static_cast<std::ptrdiff_t>(s->offset + 4))) {
            continue;
        }
        const auto packetBegin =
            out.begin() + static_cast<std::ptrdiff_t>(s->offset + 4 + kXmp.size());
        const auto segmentEnd = out.begin() + static_cast<std::ptrdiff_t>(s->offset + s->size);
        const std::string packet(packetBegin, segmentEnd);
        const std::string rewritten = WithNewLengths(packet, listed);
        // An unchanged packet is left alone, and so is one that would not fit the 16-bit length.
        // The length counts its own 2 bytes, the identifier and the packet.
        if (rewritten == packet || 2 + kXmp.size() + rewritten.size() > 0xFFFF) continue;
        const size_t length = 2 + kXmp.size() + rewritten.size();
        out[s->offset + 2] = static_cast<uint8_t>(length >> 8);
        out[s->offset + 3] = static_cast<uint8_t>(length & 0xFF);
        // Erasing and inserting at the same place shifts every byte after the segment, the MP
        // index included.
        const auto at = out.erase(packetBegin, segmentEnd);
        out.insert(at, rewritten.begin(), rewritten.end());
    }
}

// Removes the whole index segment at the place FindMpIndex reported, so the index must have been
// found in out as out is now.
void Erase(std::vector<uint8_t>& out, const MpIndex& index) {
    const auto at = out.begin() + static_cast<std::ptrdiff_t>(index.segmentAt);
    out.erase(at, at + static_cast<std::ptrdiff_t>(index.segmentSize));
}

}  // namespace

void DropMpIndex(std::vector<uint8_t>& out) {
    if (const std::optional<MpIndex> index = FindMpIndex(out)) Erase(out, *index);
}

bool AppendListedPictures(std::span<const uint8_t> source, std::vector<uint8_t>& out,
                          const TurnListedPicture& turn) {
    std::optional<MpIndex> written = FindMpIndex(out);
    // No index was kept in the saved picture, so there is nothing to fill in.
    if (!written) return true;
    const std::optional<MpIndex> read = FindMpIndex(source);
    std::optional<std::vector<Listed>> listed;
    // Entries are later matched by position between the two indexes, so both must have the same
    // count. Otherwise out's index is dropped.
    if (read && read->entries.size() == written->entries.size()) listed = FindListed(source, *read);
    if (!listed) {
        Erase(out, *written);
        return true;
    }
    std::vector<std::vector<uint8_t>> turned(listed->size());
    for (size_t i = 0; i < listed->size(); ++i) {
        Listed& l = (*listed)[i];
        // An empty turned picture fails the save just as a failed turn does.
        if (!turn(source.subspan(l.begin, l.size), turned[i]) || turned[i].empty()) return false;
        l.writtenSize = turned[i].size();
    }
    RewriteItemLengths(out, *listed);
    written = FindMpIndex(out);  // where the rewrite moved it
    if (!written) return false;
    // Everything in out so far is the first picture, and this size goes into its entry.
    const size_t firstSize = out.size();
    for (size_t i = 0; i < listed->size(); ++i) {
        (*listed)[i].writtenAt = out.size();
        out.insert(out.end(), turned[i].begin(), turned[i].end());
    }
    constexpr size_t kMax = std::numeric_limits<uint32_t>::max();
    // Index sizes and offsets are 32-bit, and offsets count from the index's base.
    if (out.size() - written->base > kMax || firstSize > kMax) return false;
    for (size_t i = 0; i < written->entries.size(); ++i) {
        const MpEntry& e = read->entries[i];
        if (e.offset == 0) {
            WriteMpEntry(out, *written, i, static_cast<uint32_t>(firstSize), 0);
            continue;
        }
        // Each entry with a nonzero offset has its picture in listed, built from these same
        // entries. Entries that were duplicates both find the one kept copy.
        const auto l = std::find_if(listed->begin(), listed->end(), [&](const Listed& x) {
            return x.begin == uint64_t{read->base} + e.offset && x.size == e.size;
        });
        // Offsets are written relative to out's index base, just as they were read relative to the
        // source's.
        WriteMpEntry(out, *written, i, static_cast<uint32_t>(l->writtenSize),
                     static_cast<uint32_t>(l->writtenAt - written->base));
    }
    return true;
}

}  // namespace qx::img::jpeg
