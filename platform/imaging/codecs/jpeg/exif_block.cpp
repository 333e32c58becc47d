#include "codecs/jpeg/exif_block.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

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
    IfdWriter(ExifData* data, ExifMem* mem) : data_(data), mem_(mem) {}

    // A new entry of the given size in the IFD; null if libexif is out of memory.
    unsigned char* Add(ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components) {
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
        if (p != nullptr) exif_set_short(p, kOrder, value);
        return p != nullptr;
    }
    bool Long(ExifIfd ifd, ExifTag tag, uint32_t value) {
        unsigned char* p = Add(ifd, tag, EXIF_FORMAT_LONG, 1);
        if (p != nullptr) exif_set_long(p, kOrder, value);
        return p != nullptr;
    }
    bool Rational(ExifIfd ifd, ExifTag tag, uint32_t numerator, uint32_t denominator) {
        unsigned char* p = Add(ifd, tag, EXIF_FORMAT_RATIONAL, 1);
        if (p != nullptr) exif_set_rational(p, kOrder, ExifRational{numerator, denominator});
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

}  // namespace

std::vector<uint8_t> BuildExifBlock(const CommentSet* comments, const ExifPicture& picture) {
    ExifMemPtr mem(exif_mem_new_default());
    if (!mem) return {};
    ExifDataPtr data(exif_data_new_mem(mem.get()));
    if (!data) return {};
    exif_data_set_byte_order(data.get(), kOrder);
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);
    IfdWriter w(data.get(), mem.get());

    uint32_t xNum, xDen, yNum, yDen;
    ResolutionOf(picture.dpiX, xNum, xDen);
    ResolutionOf(picture.dpiY, yNum, yDen);
    constexpr uint8_t kExifVersion[] = {'0', '2', '3', '0'};
    constexpr uint8_t kFlashPixVersion[] = {'0', '1', '0', '0'};
    constexpr uint8_t kComponents[] = {1, 2, 3, 0};  // Y, Cb, Cr
    bool ok = w.Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION, 1) &&
              w.Rational(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, xNum, xDen) &&
              w.Rational(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, yNum, yDen) &&
              w.Short(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, 2) &&
              w.Short(EXIF_IFD_0, EXIF_TAG_YCBCR_POSITIONING, 1) &&
              w.Bytes(EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION, EXIF_FORMAT_UNDEFINED, kExifVersion,
                      sizeof kExifVersion) &&
              w.Bytes(EXIF_IFD_EXIF, EXIF_TAG_FLASH_PIX_VERSION, EXIF_FORMAT_UNDEFINED,
                      kFlashPixVersion, sizeof kFlashPixVersion) &&
              w.Bytes(EXIF_IFD_EXIF, EXIF_TAG_COMPONENTS_CONFIGURATION, EXIF_FORMAT_UNDEFINED,
                      kComponents, sizeof kComponents) &&
              w.Short(EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 1) &&
              w.Long(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, picture.width) &&
              w.Long(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, picture.height);
    if (comments != nullptr) {
        for (const SlotTag& t : kSlotTags) {
            const auto& value = (*comments)[static_cast<size_t>(t.slot)];
            if (ok && value && !value->empty()) ok = WriteComment(w, t, *value);
        }
    }
    if (!ok) return {};

    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &bytes, &size);
    if (bytes == nullptr) return {};
    std::vector<uint8_t> block(bytes, bytes + size);
    exif_mem_free(mem.get(), bytes);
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
