#include "codecs/jpeg/exif_block.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

#include "codecs/jpeg/exif_thumbnail.h"
#include "codecs/tiff/tiff_tags.h"
#include "orientation.h"

namespace qx::img::jpeg {

namespace {

constexpr ExifByteOrder kOrder = EXIF_BYTE_ORDER_INTEL;

struct ExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct ExifMemFree {
    void operator()(ExifMem* mem) const { exif_mem_unref(mem); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataFree>;
using ExifMemPtr = std::unique_ptr<ExifMem, ExifMemFree>;

// The slots and the tags they stand for.
struct SlotTag {
    int slot;
    ExifTag tag;
    ExifIfd ifd;
};
constexpr SlotTag kSlotTags[] = {
    {3, EXIF_TAG_IMAGE_DESCRIPTION, EXIF_IFD_0},
    {5, EXIF_TAG_MAKE, EXIF_IFD_0},
    {6, EXIF_TAG_MODEL, EXIF_IFD_0},
    {22, EXIF_TAG_DATE_TIME_ORIGINAL, EXIF_IFD_EXIF},
    {35, EXIF_TAG_EXPOSURE_TIME, EXIF_IFD_EXIF},
    {34, EXIF_TAG_FNUMBER, EXIF_IFD_EXIF},
    {162, EXIF_TAG_ISO_SPEED_RATINGS, EXIF_IFD_EXIF},
    {32, EXIF_TAG_FLASH, EXIF_IFD_EXIF},
    {33, EXIF_TAG_FOCAL_LENGTH, EXIF_IFD_EXIF},
    {30, EXIF_TAG_METERING_MODE, EXIF_IFD_EXIF},
};
constexpr size_t kDateTimeSize = 20;

const SlotTag* TagOfSlot(int slot) {
    for (const SlotTag& t : kSlotTags) {
        if (t.slot == slot) return &t;
    }
    return nullptr;
}

class IfdWriter {
  public:
    IfdWriter(ExifData* data, ExifMem* mem)
        : data_(data), mem_(mem), order_(exif_data_get_byte_order(data)) {}

    // Takes the tag out of the IFD, if it is there.
    void Remove(ExifIfd ifd, ExifTag tag) {
        while (ExifEntry* entry = exif_content_get_entry(data_->ifd[ifd], tag)) {
            exif_content_remove_entry(data_->ifd[ifd], entry);
        }
    }
    bool Has(ExifIfd ifd, ExifTag tag) const {
        return exif_content_get_entry(data_->ifd[ifd], tag) != nullptr;
    }

    // A new entry of the given size in the IFD; null if libexif is out of memory.
    unsigned char* Add(ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components) {
        Remove(ifd, tag);  // one entry per tag: a new value replaces the old
        ExifEntry* entry = exif_entry_new_mem(mem_);
        if (entry == nullptr) return nullptr;
        const unsigned int size = exif_format_get_size(format) * components;
        entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem_, size));
        if (entry->data == nullptr) {
            exif_entry_unref(entry);
            return nullptr;
        }
        entry->tag = tag;
        entry->format = format;
        entry->components = components;
        entry->size = size;
        exif_content_add_entry(data_->ifd[ifd], entry);
        exif_entry_unref(entry);  // the IFD holds it now
        return entry->data;
    }

    bool Short(ExifIfd ifd, ExifTag tag, uint16_t value) {
        unsigned char* p = Add(ifd, tag, EXIF_FORMAT_SHORT, 1);
        if (p != nullptr) exif_set_short(p, order_, value);
        return p != nullptr;
    }
    bool Long(ExifIfd ifd, ExifTag tag, uint32_t value) {
        unsigned char* p = Add(ifd, tag, EXIF_FORMAT_LONG, 1);
        if (p != nullptr) exif_set_long(p, order_, value);
        return p != nullptr;
    }
    bool Rational(ExifIfd ifd, ExifTag tag, uint32_t numerator, uint32_t denominator) {
        unsigned char* p = Add(ifd, tag, EXIF_FORMAT_RATIONAL, 1);
        if (p != nullptr) exif_set_rational(p, order_, ExifRational{numerator, denominator});
        return p != nullptr;
    }
    bool Bytes(ExifIfd ifd, ExifTag tag, ExifFormat format, const void* bytes, size_t size) {
        unsigned char* p = Add(ifd, tag, format, static_cast<unsigned long>(size));
        if (p != nullptr) std::memcpy(p, bytes, size);
        return p != nullptr;
    }
    bool Text(ExifIfd ifd, ExifTag tag, std::span<const uint8_t> text) {
        // Up to the first NUL; what a caller registered after it is not text.
        const auto end = std::find(text.begin(), text.end(), uint8_t{0});
        std::vector<uint8_t> ascii(text.begin(), end);
        ascii.push_back(0);
        return Bytes(ifd, tag, EXIF_FORMAT_ASCII, ascii.data(), ascii.size());
    }

  private:
    ExifData* data_;
    ExifMem* mem_;
    ExifByteOrder order_;
};

uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool WriteComment(IfdWriter& w, const SlotTag& t, const CommentValue& value) {
    switch (t.slot) {
        case 3:
        case 5:
        case 6:
        case 22:
            return w.Text(t.ifd, t.tag, value);
        case 35:
        case 34:
        case 33:
            if (value.size() < 8) return true;  // not a pair: nothing to write
            return w.Rational(t.ifd, t.tag, LittleEndian32(value.data()),
                              LittleEndian32(value.data() + 4));
        case 162:
        case 30:
            if (value.size() < 2) return true;
            return w.Short(t.ifd, t.tag, static_cast<uint16_t>(value[0] | value[1] << 8));
        case 32:
            return w.Short(t.ifd, t.tag, value[0]);
        default:
            return true;
    }
}

// Resolution as a rational with two decimals, 72 dpi when none is known
// (the value every reader assumes then).
void ResolutionOf(double dpi, uint32_t& numerator, uint32_t& denominator) {
    if (!(dpi > 0) || dpi > 1e6) dpi = 72;
    numerator = static_cast<uint32_t>(std::lround(dpi * 100));
    denominator = 100;
}

ExifDataPtr Parse(std::span<const uint8_t> exifBlock) {
    ExifDataPtr data(exif_data_new());
    if (!data) return data;
    // Read the tags as they are: of libexif's default options only the
    // skipping of unknown tags stays, so it adds, drops or repairs nothing;
    // and maker notes are left alone.
    exif_data_unset_option(data.get(),
                           static_cast<ExifDataOption>(~EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS));
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(data.get(), exifBlock.data(), static_cast<unsigned int>(exifBlock.size()));
    return data;
}

ExifEntry* Find(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (entry == nullptr || entry->data == nullptr) return nullptr;
    if (entry->size < exif_format_get_size(entry->format) * entry->components) return nullptr;
    return entry;
}

std::optional<uint16_t> ShortOf(const ExifEntry* e, ExifByteOrder order) {
    if (e->components < 1) return std::nullopt;
    if (e->format == EXIF_FORMAT_SHORT) return exif_get_short(e->data, order);
    if (e->format == EXIF_FORMAT_LONG) {
        const ExifLong value = exif_get_long(e->data, order);
        if (value <= 0xFFFF) return static_cast<uint16_t>(value);
    }
    return std::nullopt;
}

// Where the block starts: the source's tags (all of them, unknown ones and the
// maker's notes byte for byte), or nothing.
ExifDataPtr StartingData(ExifMem* mem, const ExifSource* source) {
    ExifDataPtr data(exif_data_new_mem(mem));
    if (!data) return data;
    // No option at all: libexif then keeps unknown tags, adds, drops and
    // repairs nothing, and leaves the maker's notes as they are.
    exif_data_unset_option(data.get(), static_cast<ExifDataOption>(~0));
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    if (source != nullptr && !source->block.empty()) {
        exif_data_load_data(data.get(), source->block.data(),
                            static_cast<unsigned int>(source->block.size()));
    } else {
        exif_data_set_byte_order(data.get(), kOrder);
    }
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);
    return data;
}

// The source's Orientation seen through the turn; 1 when it states none.
uint16_t OrientationAfter(ExifData* data, int turns) {
    const ExifEntry* e = Find(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION);
    const auto value = e != nullptr ? ShortOf(e, exif_data_get_byte_order(data)) : std::nullopt;
    if (!value || *value < 1 || *value > 8) return 1;
    return TurnedOrientation(*value, turns);
}

// The resolution: the source's own entries, X and Y exchanged by an odd turn;
// the picture's (72 dpi when it has none) where the source states none.
bool WriteResolution(IfdWriter& w, ExifData* data, const ExifPicture& picture, int turns) {
    ExifEntry* x = Find(data, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION);
    ExifEntry* y = Find(data, EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION);
    if (x != nullptr && y != nullptr && x->format == EXIF_FORMAT_RATIONAL &&
        y->format == EXIF_FORMAT_RATIONAL && x->components == 1 && y->components == 1) {
        if (turns & 1) std::swap_ranges(x->data, x->data + 8, y->data);
        return true;
    }
    uint32_t xNum, xDen, yNum, yDen;
    ResolutionOf(picture.dpiX, xNum, xDen);
    ResolutionOf(picture.dpiY, yNum, yDen);
    w.Remove(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT);
    return w.Rational(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, xNum, xDen) &&
           w.Rational(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, yNum, yDen) &&
           w.Short(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 2);
}

// No thumbnail: neither its bytes nor the directory that describes them
// (which also drops a thumbnail kept in strips, which libexif cannot carry).
void RemoveThumbnail(ExifData* data, ExifMem* mem) {
    if (data->data != nullptr) exif_mem_free(mem, data->data);
    data->data = nullptr;
    data->size = 0;
    ExifContent* ifd1 = data->ifd[EXIF_IFD_1];
    while (ifd1->count > 0) exif_content_remove_entry(ifd1, ifd1->entries[0]);
}

// The thumbnail's directory after an odd turn: its resolution exchanged, and
// a size it states (few writers do for a JPEG thumbnail) turned.
void DescribeTurnedThumbnail(ExifData* data, int turns) {
    if ((turns & 1) == 0) return;
    const auto exchange = [data](ExifTag a, ExifTag b) {
        ExifEntry* x = Find(data, EXIF_IFD_1, a);
        ExifEntry* y = Find(data, EXIF_IFD_1, b);
        if (x != nullptr && y != nullptr && x->format == y->format && x->size == y->size) {
            std::swap_ranges(x->data, x->data + x->size, y->data);
        }
    };
    exchange(EXIF_TAG_X_RESOLUTION, EXIF_TAG_Y_RESOLUTION);
    exchange(EXIF_TAG_IMAGE_WIDTH, EXIF_TAG_IMAGE_LENGTH);
}

// The thumbnail turned with the picture, or taken out with its directory when
// it cannot be turned (an unturned one would show the photo the old way).
void TurnThumbnailOf(ExifData* data, ExifMem* mem, int turns) {
    if (data->data != nullptr && data->size > 0 && turns == 0) return;
    std::vector<uint8_t> turned;
    if (data->data != nullptr && data->size > 0 &&
        TurnThumbnail({data->data, data->size}, turns, turned)) {
        auto* bytes = static_cast<unsigned char*>(exif_mem_alloc(mem, turned.size()));
        if (bytes != nullptr) {
            std::memcpy(bytes, turned.data(), turned.size());
            exif_mem_free(mem, data->data);
            data->data = bytes;
            data->size = static_cast<unsigned int>(turned.size());
            DescribeTurnedThumbnail(data, turns);
            return;
        }
    }
    RemoveThumbnail(data, mem);
}

std::vector<uint8_t> Serialise(ExifData* data, ExifMem* mem) {
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    if (bytes == nullptr) return {};
    std::vector<uint8_t> block(bytes, bytes + size);
    exif_mem_free(mem, bytes);
    return block;
}

}  // namespace

namespace {

// Whether the registered slots hold exactly what the source holds for the
// ten carried tags: each tag present in the source is registered with the
// value it reads as, and none is registered that the source lacks.
bool RegisteredAsInSource(const CommentSet* comments, std::span<const uint8_t> block) {
    ExifDataPtr parsed = Parse(block);
    if (!parsed) return false;
    for (const SlotTag& t : kSlotTags) {
        const bool inSource = exif_content_get_entry(parsed->ifd[EXIF_IFD_0], t.tag) != nullptr ||
                              exif_content_get_entry(parsed->ifd[EXIF_IFD_EXIF], t.tag) != nullptr;
        const std::optional<CommentValue> theirs = ReadExifComment(block, t.slot);
        const std::optional<CommentValue>* ours =
            comments != nullptr ? &(*comments)[static_cast<size_t>(t.slot)] : nullptr;
        const bool registered = ours != nullptr && ours->has_value() && !(*ours)->empty();
        if (inSource != registered) return false;
        if (registered && (!theirs || **ours != *theirs)) return false;
    }
    return true;
}

// The source's block itself with what the turn changes rewritten where it
// lies (tiff::TurnEmbeddedTiff): nothing moves, so a maker's notes whose
// offsets count from the TIFF header stay right. Only when the registered
// slots are the source's own; nothing otherwise.
std::optional<std::vector<uint8_t>> TurnedSourceBlock(const CommentSet* comments,
                                                      const ExifPicture& picture,
                                                      const ExifSource& source) {
    constexpr size_t kHeader = 6;  // "Exif\0\0"
    if (source.block.size() <= kHeader || !RegisteredAsInSource(comments, source.block)) {
        return std::nullopt;
    }
    const int turns = source.clockwiseQuarterTurns & 3;
    std::vector<uint8_t> tiff(source.block.begin() + kHeader, source.block.end());
    tiff::EmbeddedTurn turn{turns, picture.width, picture.height,
                            [turns](std::span<const uint8_t> thumbnail, std::vector<uint8_t>& out) {
                                return TurnThumbnail(thumbnail, turns, out);
                            }};
    if (!tiff::TurnEmbeddedTiff(tiff, turn)) return std::nullopt;
    std::vector<uint8_t> block(source.block.begin(), source.block.begin() + kHeader);
    block.insert(block.end(), tiff.begin(), tiff.end());
    if (block.size() > kMaxExifBlock) return std::nullopt;
    return block;
}

}  // namespace

std::vector<uint8_t> BuildExifBlock(const CommentSet* comments, const ExifPicture& picture,
                                    const ExifSource* source) {
    if (source != nullptr) {
        if (auto turned = TurnedSourceBlock(comments, picture, *source)) return std::move(*turned);
    }
    ExifMemPtr mem(exif_mem_new_default());
    if (!mem) return {};
    ExifDataPtr data = StartingData(mem.get(), source);
    if (!data) return {};
    const int turns = source != nullptr ? (source->clockwiseQuarterTurns & 3) : 0;
    IfdWriter w(data.get(), mem.get());

    // The carried tags come from the registered slots alone, wherever the
    // source held its own.
    for (const SlotTag& t : kSlotTags) {
        w.Remove(EXIF_IFD_0, t.tag);
        w.Remove(EXIF_IFD_EXIF, t.tag);
    }
    constexpr uint8_t kExifVersion[] = {'0', '2', '3', '0'};
    constexpr uint8_t kFlashPixVersion[] = {'0', '1', '0', '0'};
    constexpr uint8_t kComponents[] = {1, 2, 3, 0};  // Y, Cb, Cr
    // What a reader needs and the source may lack is added; what the source
    // states is kept.
    auto ensure = [&](ExifIfd ifd, ExifTag tag, auto&& write) {
        return w.Has(ifd, tag) || write();
    };
    bool ok =
        w.Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION, OrientationAfter(data.get(), turns)) &&
        WriteResolution(w, data.get(), picture, turns) &&
        ensure(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT,
               [&] { return w.Short(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 2); }) &&
        ensure(EXIF_IFD_0, EXIF_TAG_YCBCR_POSITIONING,
               [&] { return w.Short(EXIF_IFD_0, EXIF_TAG_YCBCR_POSITIONING, 1); }) &&
        ensure(EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION,
               [&] {
                   return w.Bytes(EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION, EXIF_FORMAT_UNDEFINED,
                                  kExifVersion, sizeof kExifVersion);
               }) &&
        ensure(EXIF_IFD_EXIF, EXIF_TAG_FLASH_PIX_VERSION,
               [&] {
                   return w.Bytes(EXIF_IFD_EXIF, EXIF_TAG_FLASH_PIX_VERSION, EXIF_FORMAT_UNDEFINED,
                                  kFlashPixVersion, sizeof kFlashPixVersion);
               }) &&
        ensure(EXIF_IFD_EXIF, EXIF_TAG_COMPONENTS_CONFIGURATION,
               [&] {
                   return w.Bytes(EXIF_IFD_EXIF, EXIF_TAG_COMPONENTS_CONFIGURATION,
                                  EXIF_FORMAT_UNDEFINED, kComponents, sizeof kComponents);
               }) &&
        ensure(EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE,
               [&] { return w.Short(EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 1); }) &&
        w.Long(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, picture.width) &&
        w.Long(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, picture.height);
    // A picture size stated in IFD0 as well follows the picture.
    if (ok && w.Has(EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH)) {
        ok = w.Long(EXIF_IFD_0, EXIF_TAG_IMAGE_WIDTH, picture.width);
    }
    if (ok && w.Has(EXIF_IFD_0, EXIF_TAG_IMAGE_LENGTH)) {
        ok = w.Long(EXIF_IFD_0, EXIF_TAG_IMAGE_LENGTH, picture.height);
    }
    if (comments != nullptr) {
        for (const SlotTag& t : kSlotTags) {
            const auto& value = (*comments)[static_cast<size_t>(t.slot)];
            if (ok && value && !value->empty()) ok = WriteComment(w, t, *value);
        }
    }
    if (!ok) return {};
    TurnThumbnailOf(data.get(), mem.get(), turns);

    std::vector<uint8_t> block = Serialise(data.get(), mem.get());
    if (block.size() > kMaxExifBlock && (data->size > 0 || data->ifd[EXIF_IFD_1]->count > 0)) {
        // A turned thumbnail that no longer fits one segment is left out
        // rather than the photo's tags.
        RemoveThumbnail(data.get(), mem.get());
        block = Serialise(data.get(), mem.get());
    }
    return block;
}

std::optional<CommentValue> ReadExifComment(std::span<const uint8_t> exifBlock, int slotType) {
    const SlotTag* t = TagOfSlot(slotType);
    if (t == nullptr) return std::nullopt;
    ExifDataPtr data = Parse(exifBlock);
    if (!data) return std::nullopt;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    const ExifEntry* e = Find(data.get(), t->ifd, t->tag);
    if (e == nullptr) return std::nullopt;

    switch (slotType) {
        case 3:
        case 5:
        case 6:
        case 22: {
            if (e->format != EXIF_FORMAT_ASCII) return std::nullopt;
            const unsigned char* end = std::find(e->data, e->data + e->size, 0);
            const unsigned char* begin = e->data;
            CommentValue text(begin, end);
            if (slotType == 22 && text.size() >= kDateTimeSize) text.resize(kDateTimeSize - 1);
            text.push_back(0);
            return text;
        }
        case 35:
        case 34:
        case 33: {
            if (e->format != EXIF_FORMAT_RATIONAL || e->components < 1) return std::nullopt;
            const ExifRational r = exif_get_rational(e->data, order);
            CommentValue pair(8);
            for (int i = 0; i < 4; ++i) {
                pair[i] = static_cast<uint8_t>(r.numerator >> (8 * i));
                pair[4 + i] = static_cast<uint8_t>(r.denominator >> (8 * i));
            }
            return pair;
        }
        case 162:
        case 30: {
            const auto value = ShortOf(e, order);
            if (!value) return std::nullopt;
            return CommentValue{static_cast<uint8_t>(*value & 0xFF),
                                static_cast<uint8_t>(*value >> 8)};
        }
        case 32: {
            const auto value = ShortOf(e, order);
            if (!value) return std::nullopt;
            return CommentValue{static_cast<uint8_t>(*value & 0xFF)};
        }
        default:
            return std::nullopt;
    }
}

bool ReadExifResolution(std::span<const uint8_t> exifBlock, double& dpiX, double& dpiY) {
    ExifDataPtr data = Parse(exifBlock);
    if (!data) return false;
    const ExifByteOrder order = exif_data_get_byte_order(data.get());
    const ExifEntry* x = Find(data.get(), EXIF_IFD_0, EXIF_TAG_X_RESOLUTION);
    const ExifEntry* y = Find(data.get(), EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION);
    const ExifEntry* unit = Find(data.get(), EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT);
    if (x == nullptr || y == nullptr || x->format != EXIF_FORMAT_RATIONAL ||
        y->format != EXIF_FORMAT_RATIONAL || x->components < 1 || y->components < 1) {
        return false;
    }
    double perInch = 1;  // unit 2 (inches) is the default
    if (unit != nullptr) {
        const auto u = ShortOf(unit, order);
        if (!u || (*u != 2 && *u != 3)) return false;
        if (*u == 3) perInch = 2.54;
    }
    const ExifRational rx = exif_get_rational(x->data, order);
    const ExifRational ry = exif_get_rational(y->data, order);
    if (rx.denominator == 0 || ry.denominator == 0 || rx.numerator == 0 || ry.numerator == 0) {
        return false;
    }
    dpiX = perInch * rx.numerator / rx.denominator;
    dpiY = perInch * ry.numerator / ry.denominator;
    return true;
}

}  // namespace qx::img::jpeg
