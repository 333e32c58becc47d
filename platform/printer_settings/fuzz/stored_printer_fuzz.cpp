// libFuzzer target over the checks on the stored printer. The input is the
// two stored values: its first two bytes (little-endian) say how much of the
// rest is the DEVMODE, the remainder is the DEVNAMES. Each value is copied into a block of exactly
// its size, so the sanitizers see any read past it, and what the checks promise is held to on every
// input: a name inside the field, a block that holds what the record claims, strings that end
// inside the names.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stored_printer.h"

using namespace qx::printer;

namespace {

void Require(bool promise) {
    if (!promise) std::abort();
}

size_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return size_t{bytes[at]} | (size_t{bytes[at + 1]} << 8);
}

void CheckSettings(const std::vector<uint8_t>& settings) {
    if (const auto name = StoredDeviceName(settings)) {
        Require(name->size() < kDeviceNameBytes);
        Require(name->data() == reinterpret_cast<const char*>(settings.data()));
        Require(settings[name->size()] == 0);
        Require(std::memchr(name->data(), 0, name->size()) == nullptr);
    }
    const size_t block = DevModeBlockSize(settings);
    if (block == 0) return;
    // The copy the print dialog gets; it reads dmSize + dmDriverExtra bytes.
    std::vector<uint8_t> copy(block, 0);
    std::memcpy(copy.data(), settings.data(), settings.size());
    Require(block >= settings.size() && block >= kDevModeHead);
    const size_t claimed = Word(copy, kDevModeSizeOffset) + Word(copy, kDevModeDriverExtraOffset);
    Require(Word(copy, kDevModeSizeOffset) >= kDevModeHead);
    Require(claimed <= copy.size());
    volatile uint8_t last = copy[claimed - 1];
    (void)last;
}

void CheckNames(const std::vector<uint8_t>& names) {
    const auto text = ReadDevNames(names);
    if (!text) return;
    for (const std::string_view s : {text->driver, text->device, text->output}) {
        const auto* begin = reinterpret_cast<const uint8_t*>(s.data());
        Require(begin >= names.data() + kDevNamesHead);
        Require(begin + s.size() < names.data() + names.size());
        Require(begin[s.size()] == 0);
        Require(std::strlen(s.data()) == s.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t settingsSize = std::min(size_t{data[0]} | (size_t{data[1]} << 8), size - 2);
    // Blocks of exactly the stored sizes, apart from the input's buffer.
    const std::vector<uint8_t> settings(data + 2, data + 2 + settingsSize);
    const std::vector<uint8_t> names(data + 2 + settingsSize, data + size);
    CheckSettings(settings);
    CheckNames(names);
    return 0;
}
