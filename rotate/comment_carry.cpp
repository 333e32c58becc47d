#include "comment_carry.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging.h"
#include "zeroed_block.h"

namespace qx::rotate {

namespace {

constexpr int kSlotCount = 178;

// How a slot's value is taken out of what the read delivered.
enum class Form {
    Text,      // text up to its NUL, registered with the NUL
    Stamp,     // the date and time text, registered as delivered
    Pair,      // two unsigned 32-bit integers, carried only when both are non-zero
    Unsigned,  // an unsigned 16-bit integer in a 32-bit cell
    Signed,    // a signed 16-bit integer in a 32-bit cell, sign-extended
    Byte,      // one byte
};

struct Row {
    int slot;
    Form form;
};

// The carried slots, in the order they are read and registered.
constexpr Row kRows[] = {
    {3, Form::Text},        // ImageDescription
    {5, Form::Text},        // Make
    {6, Form::Text},        // Model
    {22, Form::Stamp},      // DateTimeOriginal
    {35, Form::Pair},       // ExposureTime
    {162, Form::Unsigned},  // ISOSpeedRatings
    {32, Form::Byte},       // Flash
    {34, Form::Pair},       // FNumber
    {33, Form::Pair},       // FocalLength
    {30, Form::Signed},     // MeteringMode
};

using Value = std::vector<uint8_t>;

uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A 32-bit cell in little-endian order, of which the first `length` bytes are registered.
Value Cell(uint32_t cell, size_t length) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8),
                              static_cast<uint8_t>(cell >> 16), static_cast<uint8_t>(cell >> 24)};
    return Value(bytes, bytes + length);
}

// The value to register, or nothing. A value is taken whole or not at all:
// a text of any length is kept to its end, and a numeric value that does not
// fit its cell is not carried rather than carried cut.
Value Take(Form form, const uint8_t* data, size_t delivered) {
    switch (form) {
        case Form::Text: {
            const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, delivered));
            const size_t length = end == nullptr ? delivered : static_cast<size_t>(end - data);
            Value text(data, data + length);
            text.push_back(0);
            return text;
        }
        case Form::Stamp:
            return Value(data, data + delivered);
        case Form::Pair: {
            if (delivered != 8) return {};
            if (LittleEndian32(data) == 0 || LittleEndian32(data + 4) == 0) return {};
            return Value(data, data + 8);
        }
        case Form::Unsigned:
        case Form::Signed: {
            if (delivered < 2 || delivered > 4) return {};
            const uint16_t raw = static_cast<uint16_t>(data[0] | data[1] << 8);
            const uint32_t cell =
                form == Form::Signed
                    ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(raw)))
                    : uint32_t{raw};
            return Cell(cell, delivered);
        }
        case Form::Byte:
            if (delivered != 1) return {};
            return Value(data, data + 1);
    }
    return {};
}

// The slot's value as the photo holds it, or nothing when it holds none or
// the read fails.
Value ReadSlot(ImgBitmap& bitmap, const Row& row) {
    const int size = bitmap.File().ReadComment(row.slot, nullptr);
    if (size <= 0) return {};
    const ZeroedBlock block(static_cast<uint32_t>(size));
    if (block.Handle() == nullptr) return {};
    ImgBuffer buffer;  // declared after the block: unlocked before the block is freed
    if (buffer.SetHandle(block.Handle(), static_cast<uint32_t>(size)) != kImgSuccess) return {};
    const int delivered = bitmap.File().ReadComment(row.slot, &buffer);
    // A failed read, or one that claims more than the block holds, registers nothing.
    if (delivered <= 0 || delivered > size) return {};
    const auto* data = static_cast<const uint8_t*>(buffer.Lock());
    if (data == nullptr) return {};
    Value value = Take(row.form, data, static_cast<size_t>(delivered));
    buffer.Unlock();
    return value;
}

}  // namespace

void ClearRegisteredComments() {
    for (int slot = 0; slot < kSlotCount; ++slot) ImgFileSettings::SetComment(slot, nullptr, 0);
}

void CarryJpegComments(ImgBitmap& loaded) {
    ClearRegisteredComments();
    for (const Row& row : kRows) {
        const Value value = ReadSlot(loaded, row);
        if (value.empty()) continue;
        ImgFileSettings::SetComment(row.slot, value.data(), static_cast<uint32_t>(value.size()));
    }
}

void CarryJpegComments(const std::string& path) {
    ImgBitmap bitmap;
    bitmap.Load(path.c_str(), 0, 4, nullptr);
    CarryJpegComments(bitmap);
    bitmap.Free();
}

}  // namespace qx::rotate
