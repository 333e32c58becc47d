#include "stored_printer.h"

#include <cstring>

namespace qx::printer {

namespace {

// A little-endian 16-bit word; the caller has checked that both bytes exist.
size_t WordAt(StoredBytes bytes, size_t offset) {
    return size_t{bytes[offset]} | (size_t{bytes[offset + 1]} << 8);
}

// The NUL-terminated text that starts at offset, past the record's head;
// none when it starts outside the bytes or runs off their end.
std::optional<std::string_view> TextAt(StoredBytes bytes, size_t offset) {
    if (offset < kDevNamesHead || offset >= bytes.size()) return std::nullopt;
    const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
    const void* nul = std::memchr(start, 0, bytes.size() - offset);
    if (nul == nullptr) return std::nullopt;
    return std::string_view(start, static_cast<size_t>(static_cast<const char*>(nul) - start));
}

}  // namespace

std::optional<std::string_view> StoredDeviceName(StoredBytes settings) {
    if (settings.size() < kDeviceNameBytes) return std::nullopt;
    const auto* field = reinterpret_cast<const char*>(settings.data());
    const void* nul = std::memchr(field, 0, kDeviceNameBytes);
    if (nul == nullptr) return std::nullopt;
    return std::string_view(field, static_cast<size_t>(static_cast<const char*>(nul) - field));
}

size_t DevModeBlockSize(StoredBytes settings) {
    if (settings.size() < kDevModeHead) return 0;
    const size_t size = WordAt(settings, kDevModeSizeOffset);
    if (size < kDevModeHead) return 0;
    const size_t declared = size + WordAt(settings, kDevModeDriverExtraOffset);
    return declared > settings.size() ? declared : settings.size();
}

std::optional<DevNamesText> ReadDevNames(StoredBytes names) {
    if (names.size() < kDevNamesHead) return std::nullopt;
    const auto driver = TextAt(names, WordAt(names, 0));
    const auto device = TextAt(names, WordAt(names, 2));
    const auto output = TextAt(names, WordAt(names, 4));
    if (!driver || !device || !output) return std::nullopt;
    return DevNamesText{*driver, *device, *output};
}

}  // namespace qx::printer
