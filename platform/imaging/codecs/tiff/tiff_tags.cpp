#include "codecs/tiff/tiff_tags.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>

#include "orientation.h"
#include "xmp_turn.h"

namespace qx::img::tiff {

namespace {

constexpr uint16_t kOrientation = 274;
constexpr uint16_t kXmp = 700;
constexpr uint16_t kExifIfd = 34665;
constexpr uint16_t kGpsIfd = 34853;
constexpr uint16_t kInteropIfd = 40965;
constexpr uint16_t kPixelXDimension = 0xA002;
constexpr uint16_t kPixelYDimension = 0xA003;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kIfdType = 13;
// A directory of more entries than this is not a photo's.
constexpr uint16_t kMaxEntries = 4096;

// The tags of a page that describe its pixels or how they are stored
// (layout, compression and its tables, predictor, strips or tiles, YCbCr
// subsampling and coefficients, inks): the writer states its own, and the
// source's would be wrong for them.
bool DescribesThePixels(uint16_t tag) {
    static constexpr std::array<uint16_t, 37> kTags = {
        255, 256, 257, 258, 259, 262, 263, 266, 273, 277, 278, 279, 282,
        283, 284, 292, 293, 296, 317, 320, 322, 323, 324, 325, 330, 332,
        333, 334, 336, 338, 339, 342, 347, 529, 530, 531, 532};
    return std::find(kTags.begin(), kTags.end(), tag) != kTags.end() ||
           (tag >= 512 && tag <= 521) || tag == 34675;  // the ICC profile, written from the picture
}

// Tags whose values hold for the samples as the source stored them (one
// value per sample, or a curve over the sample's range): carried only when
// the page is written with the very samples it was read with.
bool DescribesTheSamples(uint16_t tag) {
    switch (tag) {
        case 280:  // MinSampleValue
        case 281:  // MaxSampleValue
        case 340:  // SMinSampleValue
        case 341:  // SMaxSampleValue
        case 290:  // GrayResponseUnit
        case 291:  // GrayResponseCurve
        case 301:  // TransferFunction
            return true;
        default:
            return false;
    }
}

// The tags that hold one value per sample.
bool OneValuePerSample(uint16_t tag) {
    return tag == 280 || tag == 281 || tag == 340 || tag == 341;
}

unsigned TypeSize(uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 0;
    }
}

class Order {
  public:
    explicit Order(bool big) : big_(big) {}
    uint16_t Get16(const uint8_t* p) const {
        return big_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                    : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    uint32_t Get32(const uint8_t* p) const {
        return big_ ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                    : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
    void Put16(uint8_t* p, uint16_t v) const {
        p[big_ ? 0 : 1] = static_cast<uint8_t>(v >> 8);
        p[big_ ? 1 : 0] = static_cast<uint8_t>(v);
    }
    void Put32(uint8_t* p, uint32_t v) const {
        for (int i = 0; i < 4; ++i) p[big_ ? i : 3 - i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }

  private:
    bool big_;
};

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::array<uint8_t, 4> value{};  // as in the file: inline data or an offset
    std::span<const uint8_t> data;   // the whole value, wherever it lies
    bool operator<(const Entry& other) const { return tag < other.tag; }
};

// The entries of the directory at offset; none when it does not fit the file.
std::optional<std::vector<Entry>> ReadDirectory(std::span<const uint8_t> file, uint32_t offset,
                                                const Order& order) {
    if (offset < 8 || offset > file.size() || file.size() - offset < 2) return std::nullopt;
    const uint16_t count = order.Get16(file.data() + offset);
    if (count > kMaxEntries || file.size() - offset - 2 < size_t{count} * 12 + 4)
        return std::nullopt;
    std::vector<Entry> entries;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* p = file.data() + offset + 2 + size_t{i} * 12;
        Entry e;
        e.tag = order.Get16(p);
        e.type = order.Get16(p + 2);
        e.count = order.Get32(p + 4);
        std::copy_n(p + 8, 4, e.value.begin());
        const uint64_t size = uint64_t{TypeSize(e.type)} * e.count;
        if (size == 0) continue;  // a type we do not know, or nothing: left out
        if (size <= 4) {
            e.data = std::span<const uint8_t>(p + 8, static_cast<size_t>(size));
        } else {
            const uint32_t at = order.Get32(p + 8);
            if (at > file.size() || file.size() - at < size) continue;  // points nowhere
            e.data = file.subspan(at, static_cast<size_t>(size));
        }
        entries.push_back(e);
    }
    return entries;
}

// Appends directories and out-of-line values to the end of the file.
class Appender {
  public:
    Appender(std::vector<uint8_t>& file, const Order& order) : file_(file), order_(order) {}

    // An entry whose value lives in this file from now on.
    Entry Place(Entry e) {
        if (e.data.size() > 4) {
            Align();
            order_.Put32(e.value.data(), static_cast<uint32_t>(file_.size()));
            file_.insert(file_.end(), e.data.begin(), e.data.end());
        }
        e.data = {};
        return e;
    }

    Entry Pointer(uint16_t tag, uint32_t offset) {
        Entry e;
        e.tag = tag;
        e.type = kLong;
        e.count = 1;
        order_.Put32(e.value.data(), offset);
        return e;
    }

    // Writes the directory (sorted by tag) and returns its offset.
    uint32_t Directory(std::vector<Entry> entries) {
        std::stable_sort(entries.begin(), entries.end());
        Align();
        const auto offset = static_cast<uint32_t>(file_.size());
        file_.resize(file_.size() + 2 + entries.size() * 12 + 4, 0);
        uint8_t* p = file_.data() + offset;
        order_.Put16(p, static_cast<uint16_t>(entries.size()));
        p += 2;
        for (const Entry& e : entries) {
            order_.Put16(p, e.tag);
            order_.Put16(p + 2, e.type);
            order_.Put32(p + 4, e.count);
            std::copy(e.value.begin(), e.value.end(), p + 8);
            p += 12;
        }
        return offset;  // the next-directory field stays 0: the caller chains pages
    }

  private:
    void Align() {
        if (file_.size() % 2 != 0) file_.push_back(0);
    }
    std::vector<uint8_t>& file_;
    const Order& order_;
};

// A SHORT or LONG of one value, rewritten in place.
void SetNumber(Entry& e, uint32_t value, const Order& order) {
    e.value = {};
    if (e.type == kShort && value <= 0xFFFF) {
        order.Put16(e.value.data(), static_cast<uint16_t>(value));
    } else {
        e.type = kLong;
        order.Put32(e.value.data(), value);
    }
    e.count = 1;
}

// Copies a sub-directory of the source (EXIF, GPS, interoperability) to the
// end of the file; its offset, or none when the source's is unreadable.
std::optional<uint32_t> CopySubDirectory(std::span<const uint8_t> source, uint32_t offset,
                                         const Order& order, Appender& out, uint32_t width,
                                         uint32_t height, int depth) {
    auto entries = ReadDirectory(source, offset, order);
    if (!entries || depth > 2) return std::nullopt;
    std::vector<Entry> placed;
    for (Entry e : *entries) {
        if (e.tag == kInteropIfd) {
            const auto sub = CopySubDirectory(source, order.Get32(e.value.data()), order, out,
                                              width, height, depth + 1);
            if (sub) placed.push_back(out.Pointer(e.tag, *sub));
            continue;
        }
        if (e.tag == kPixelXDimension && e.count == 1) SetNumber(e, width, order), e.data = {};
        if (e.tag == kPixelYDimension && e.count == 1) SetNumber(e, height, order), e.data = {};
        placed.push_back(out.Place(e));
    }
    return out.Directory(std::move(placed));
}

struct Header {
    bool big = false;
    uint32_t firstDirectory = 0;
};

std::optional<Header> ClassicHeader(std::span<const uint8_t> file) {
    if (file.size() < 8) return std::nullopt;
    Header h;
    if (file[0] == 'M' && file[1] == 'M') {
        h.big = true;
    } else if (!(file[0] == 'I' && file[1] == 'I')) {
        return std::nullopt;
    }
    const Order order(h.big);
    if (order.Get16(file.data() + 2) != 42) return std::nullopt;
    h.firstDirectory = order.Get32(file.data() + 4);
    return h;
}

// One directory of a structure being changed in place: each entry's place.
struct PlacedEntry {
    uint16_t tag, type;
    uint32_t count;
    size_t at;  // of the entry's 12 bytes
};

std::optional<std::vector<PlacedEntry>> PlacedDirectory(std::span<const uint8_t> file,
                                                        uint32_t offset, const Order& order,
                                                        size_t& next) {
    if (offset < 8 || offset > file.size() || file.size() - offset < 2) return std::nullopt;
    const uint16_t count = order.Get16(file.data() + offset);
    if (count > kMaxEntries || file.size() - offset - 2 < size_t{count} * 12 + 4)
        return std::nullopt;
    std::vector<PlacedEntry> entries;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = offset + 2 + size_t{i} * 12;
        entries.push_back({order.Get16(file.data() + at), order.Get16(file.data() + at + 2),
                           order.Get32(file.data() + at + 4), at});
    }
    next = offset + 2 + size_t{count} * 12;
    return entries;
}

// A SHORT or LONG of one value, set in place.
void SetInPlace(std::span<uint8_t> file, const PlacedEntry& e, uint32_t value, const Order& order) {
    if (e.count != 1) return;
    if (e.type == kShort && value <= 0xFFFF)
        order.Put16(file.data() + e.at + 8, static_cast<uint16_t>(value));
    if (e.type == kLong) order.Put32(file.data() + e.at + 8, value);
}

}  // namespace

namespace {

// Exchanges two RATIONAL values of one count each, where they lie.
void ExchangeRationals(std::span<uint8_t> tiff, const std::optional<PlacedEntry>& a,
                       const std::optional<PlacedEntry>& b, const Order& order) {
    if (!a || !b || a->type != 5 || b->type != 5 || a->count != 1 || b->count != 1) return;
    const uint32_t x = order.Get32(tiff.data() + a->at + 8);
    const uint32_t y = order.Get32(tiff.data() + b->at + 8);
    if (x <= tiff.size() - 8 && y <= tiff.size() - 8) {
        std::swap_ranges(tiff.begin() + x, tiff.begin() + x + 8, tiff.begin() + y);
    }
}

constexpr uint16_t kThumbnailOffset = 0x201;  // JPEGInterchangeFormat
constexpr uint16_t kThumbnailLength = 0x202;

// The second directory's JPEG thumbnail replaced by its turned form: where it
// was when it ends the structure (as it usually does), otherwise appended (the
// old bytes stay where they were, unreferenced); with
// the directory's resolution and size exchanged by an odd turn. False when
// there is none that can be turned.
bool TurnThumbnailDirectory(std::vector<uint8_t>& tiff, uint32_t offset, const EmbeddedTurn& turn,
                            const Order& order) {
    if (!turn.turnThumbnail) return false;
    size_t ignored = 0;
    const auto entries = PlacedDirectory(tiff, offset, order, ignored);
    if (!entries) return false;
    std::optional<PlacedEntry> at, length, x, y, width, height;
    for (const PlacedEntry& e : *entries) {
        if (e.tag == kThumbnailOffset && e.count == 1 && e.type == kLong) at = e;
        if (e.tag == kThumbnailLength && e.count == 1 && e.type == kLong) length = e;
        if (e.tag == 282) x = e;
        if (e.tag == 283) y = e;
        if (e.tag == 256) width = e;
        if (e.tag == 257) height = e;
        if (e.tag == 273) return false;  // a thumbnail in strips
    }
    if (!at || !length) return false;
    const uint32_t begin = order.Get32(tiff.data() + at->at + 8);
    const uint32_t size = order.Get32(tiff.data() + length->at + 8);
    if (begin > tiff.size() || size > tiff.size() - begin) return false;
    const std::span<const uint8_t> thumbnail(tiff.data() + begin, size);
    std::vector<uint8_t> turned;
    if (!turn.turnThumbnail(thumbnail, turned) || turned.empty()) return false;
    if (size_t{begin} + size == tiff.size()) {
        tiff.resize(begin);  // the last thing in the structure: replaced where it was
    } else if (tiff.size() % 2 != 0) {
        tiff.push_back(0);
    }
    const auto placed = static_cast<uint32_t>(tiff.size());
    tiff.insert(tiff.end(), turned.begin(), turned.end());
    order.Put32(tiff.data() + at->at + 8, placed);
    order.Put32(tiff.data() + length->at + 8, static_cast<uint32_t>(turned.size()));
    if (turn.quarterTurns & 1) {
        ExchangeRationals(tiff, x, y, order);
        if (width && height && width->type == height->type && width->count == 1 &&
            height->count == 1) {
            std::swap_ranges(tiff.begin() + width->at + 8, tiff.begin() + width->at + 12,
                             tiff.begin() + height->at + 8);
        }
    }
    return true;
}

}  // namespace

bool TurnEmbeddedTiff(std::vector<uint8_t>& tiff, const EmbeddedTurn& turn) {
    const auto header = ClassicHeader(tiff);
    if (!header) return false;
    const Order order(header->big);
    size_t next = 0;
    const auto first = PlacedDirectory(tiff, header->firstDirectory, order, next);
    if (!first) return false;
    std::optional<PlacedEntry> xResolution, yResolution;
    for (const PlacedEntry& e : *first) {
        const uint8_t* value = tiff.data() + e.at + 8;
        if (e.tag == kOrientation && e.type == kShort && e.count == 1) {
            SetInPlace(tiff, e, TurnedOrientation(order.Get16(value), turn.quarterTurns), order);
        } else if (e.tag == 256) {
            SetInPlace(tiff, e, turn.width, order);
        } else if (e.tag == 257) {
            SetInPlace(tiff, e, turn.height, order);
        } else if (e.tag == 282) {
            xResolution = e;
        } else if (e.tag == 283) {
            yResolution = e;
        } else if (e.tag == kExifIfd && e.count == 1 && (e.type == kLong || e.type == kIfdType)) {
            size_t ignored = 0;
            const auto exif = PlacedDirectory(tiff, order.Get32(value), order, ignored);
            if (!exif) continue;
            for (const PlacedEntry& x : *exif) {
                if (x.tag == kPixelXDimension) SetInPlace(tiff, x, turn.width, order);
                if (x.tag == kPixelYDimension) SetInPlace(tiff, x, turn.height, order);
            }
        }
    }
    if (turn.quarterTurns & 1) ExchangeRationals(tiff, xResolution, yResolution, order);
    // The second directory is the thumbnail's: turned, or cut off (without a
    // turn it stays as it is).
    const uint32_t second = order.Get32(tiff.data() + next);
    if (second != 0 && (turn.quarterTurns & 3) != 0 &&
        !TurnThumbnailDirectory(tiff, second, turn, order)) {
        order.Put32(tiff.data() + next, 0);
    }
    return true;
}

bool IsBigEndianTiff(std::span<const uint8_t> file) {
    const auto header = ClassicHeader(file);
    return header && header->big;
}

namespace {

// The offsets of the directories of the file's main chain, in order; the
// walk stops at a directory that does not fit the file or that comes again.
std::vector<uint32_t> DirectoryChain(std::span<const uint8_t> file, uint32_t first,
                                     const Order& order) {
    std::vector<uint32_t> chain;
    std::set<uint32_t> seen;
    for (uint32_t offset = first; offset != 0 && chain.size() < 65536;) {
        if (!seen.insert(offset).second) break;
        if (offset < 8 || offset > file.size() || file.size() - offset < 2) break;
        const uint16_t count = order.Get16(file.data() + offset);
        if (count > kMaxEntries || file.size() - offset - 2 < size_t{count} * 12 + 4) break;
        chain.push_back(offset);
        offset = order.Get32(file.data() + offset + 2 + size_t{count} * 12);
    }
    return chain;
}

// The first value of a SHORT or LONG entry; 0 for any other.
uint32_t FirstNumber(const Entry& e, const Order& order) {
    if (e.type == kShort && e.data.size() >= 2) return order.Get16(e.data.data());
    if (e.type == kLong && e.data.size() >= 4) return order.Get32(e.data.data());
    return 0;
}

// What a directory states of its samples and size.
struct PageShape {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 1;
    uint32_t bitsPerSample = 1;
    uint32_t photometric = 0xFFFF;  // none stated
    bool SameSamples(const PageShape& other) const {
        return samples == other.samples && bitsPerSample == other.bitsPerSample &&
               photometric == other.photometric;
    }
};

PageShape ShapeOf(const std::vector<Entry>& entries, const Order& order) {
    PageShape shape;
    for (const Entry& e : entries) {
        if (e.tag == 256) shape.width = FirstNumber(e, order);
        if (e.tag == 257) shape.height = FirstNumber(e, order);
        if (e.tag == 258) shape.bitsPerSample = FirstNumber(e, order);
        if (e.tag == 262) shape.photometric = FirstNumber(e, order);
        if (e.tag == 277) shape.samples = FirstNumber(e, order);
    }
    return shape;
}

// One page's new directory: made's own entries and the source page's
// carried ones. Its offset.
uint32_t CarryPage(std::span<const uint8_t> source, const std::vector<Entry>& own,
                   const std::vector<Entry>& theirs, int quarterTurns, const Order& order,
                   Appender& append) {
    const PageShape written = ShapeOf(own, order);
    const PageShape read = ShapeOf(theirs, order);
    std::vector<Entry> directory;
    for (Entry e : own) {
        e.data = {};
        directory.push_back(e);
    }
    const auto isOwn = [&](uint16_t tag) {
        return std::any_of(own.begin(), own.end(), [tag](const Entry& e) { return e.tag == tag; });
    };
    for (Entry e : theirs) {
        if (DescribesThePixels(e.tag) || isOwn(e.tag)) continue;
        if (DescribesTheSamples(e.tag) &&
            (!written.SameSamples(read) ||
             (OneValuePerSample(e.tag) && e.count != written.samples))) {
            continue;
        }
        if (e.tag == kExifIfd || e.tag == kGpsIfd) {
            if (e.count != 1 || (e.type != kLong && e.type != kIfdType)) continue;
            const auto sub = CopySubDirectory(source, order.Get32(e.value.data()), order, append,
                                              written.width, written.height, 0);
            if (sub) directory.push_back(append.Pointer(e.tag, *sub));
            continue;
        }
        if (e.tag == kOrientation && e.type == kShort && e.count == 1) {
            SetNumber(e, TurnedOrientation(order.Get16(e.value.data()), quarterTurns), order);
            e.data = {};
        }
        std::string xmp;
        if (e.tag == kXmp && (e.type == 1 || e.type == 7) && e.data.size() > 4) {
            xmp = TurnedXmp(
                std::string_view(reinterpret_cast<const char*>(e.data.data()), e.data.size()),
                quarterTurns, written.width, written.height);
            e.data = std::span(reinterpret_cast<const uint8_t*>(xmp.data()), xmp.size());
            e.count = static_cast<uint32_t>(xmp.size());
        }
        directory.push_back(append.Place(e));
    }
    return append.Directory(std::move(directory));
}

}  // namespace

bool CarryTags(std::span<const uint8_t> source, int quarterTurns, std::vector<uint8_t>& made) {
    const auto madeHeader = ClassicHeader(made);
    if (!madeHeader) return false;
    const Order order(madeHeader->big);
    const std::vector<uint32_t> madePages = DirectoryChain(made, madeHeader->firstDirectory, order);
    if (madePages.empty()) return false;
    const auto sourceHeader = ClassicHeader(source);
    if (!sourceHeader || sourceHeader->big != madeHeader->big) return true;  // nothing to carry
    const std::vector<uint32_t> sourcePages =
        DirectoryChain(source, sourceHeader->firstDirectory, order);

    // The made file's entries stay where they are; only new values and the
    // new directories go to its end, each page's from its own source page.
    std::vector<uint8_t> out(made.begin(), made.end());
    Appender append(out, order);
    std::vector<uint32_t> pages;
    for (size_t i = 0; i < madePages.size(); ++i) {
        const auto own = ReadDirectory(made, madePages[i], order);
        if (!own) return false;
        std::optional<std::vector<Entry>> theirs;
        if (i < sourcePages.size()) theirs = ReadDirectory(source, sourcePages[i], order);
        if (!theirs) theirs.emplace();
        pages.push_back(CarryPage(source, *own, *theirs, quarterTurns, order, append));
    }
    // The chain: the header to the first page, each page to the next.
    order.Put32(out.data() + 4, pages.front());
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        const size_t next = pages[i] + 2 + size_t{order.Get16(out.data() + pages[i])} * 12;
        order.Put32(out.data() + next, pages[i + 1]);
    }
    made = std::move(out);
    return true;
}

}  // namespace qx::img::tiff
