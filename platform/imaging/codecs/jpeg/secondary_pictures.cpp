#include "codecs/jpeg/secondary_pictures.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "codecs/jpeg/mpf_index.h"

namespace qx::img::jpeg {

namespace {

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
        if (e.offset == 0) {
            ++firsts;
            continue;
        }
        // Counted in 64 bits: an offset near 4 GB must not wrap in a 32-bit process.
        const uint64_t begin = uint64_t{index.base} + e.offset;
        if (e.size < 4 || begin >= source.size() || e.size > source.size() - begin) {
            return std::nullopt;
        }
        const auto at = static_cast<size_t>(begin);
        if (source[at] != 0xFF || source[at + 1] != 0xD8) return std::nullopt;
        listed.push_back({at, e.size});
    }
    if (firsts != 1) return std::nullopt;
    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return a.begin < b.begin; });
    listed.erase(std::unique(listed.begin(), listed.end(),
                             [](const Listed& a, const Listed& b) {
                                 return a.begin == b.begin && a.size == b.size;
                             }),
                 listed.end());
    for (size_t i = 1; i < listed.size(); ++i) {
        if (listed[i].begin < listed[i - 1].begin + listed[i - 1].size) return std::nullopt;
    }
    return listed;
}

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
    const std::optional<MpIndex> written = FindMpIndex(out);
    if (!written) return true;
    const std::optional<MpIndex> read = FindMpIndex(source);
    std::optional<std::vector<Listed>> listed;
    if (read && read->entries.size() == written->entries.size()) listed = FindListed(source, *read);
    if (!listed) {
        Erase(out, *written);
        return true;
    }
    const size_t firstSize = out.size();
    std::vector<uint8_t> turned;
    for (Listed& l : *listed) {
        turned.clear();
        if (!turn(source.subspan(l.begin, l.size), turned) || turned.empty()) return false;
        l.writtenAt = out.size();
        l.writtenSize = turned.size();
        out.insert(out.end(), turned.begin(), turned.end());
    }
    constexpr size_t kMax = std::numeric_limits<uint32_t>::max();
    if (out.size() - written->base > kMax || firstSize > kMax) return false;
    for (size_t i = 0; i < written->entries.size(); ++i) {
        const MpEntry& e = read->entries[i];
        if (e.offset == 0) {
            WriteMpEntry(out, *written, i, static_cast<uint32_t>(firstSize), 0);
            continue;
        }
        const auto l = std::find_if(listed->begin(), listed->end(), [&](const Listed& x) {
            return x.begin == uint64_t{read->base} + e.offset && x.size == e.size;
        });
        WriteMpEntry(out, *written, i, static_cast<uint32_t>(l->writtenSize),
                     static_cast<uint32_t>(l->writtenAt - written->base));
    }
    return true;
}

}  // namespace qx::img::jpeg
