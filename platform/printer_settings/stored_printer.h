// The host's stored printer, read from the bytes its settings hold: a
// DEVMODE ("binPrinterSettings") and a DEVNAMES ("binPrinterNames"), written
// by whatever the host last printed with and read back by us as they are.
// Every check on those bytes lives here, in plain C++ over the records' byte
// layout (the same for 32-bit and 64-bit Windows), so that it can be fuzzed
// away from Windows; nothing here reads a byte past the stored ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qx::printer {

using StoredBytes = std::span<const uint8_t>;

// DEVMODE: dmDeviceName, 32 characters, the printer's name NUL-terminated.
inline constexpr size_t kDeviceNameBytes = 32;
// DEVMODE: dmSize and dmDriverExtra (16-bit words), and the head through
// dmFields: the least a print dialog reads before it trusts the rest.
inline constexpr size_t kDevModeSizeOffset = 36;
inline constexpr size_t kDevModeDriverExtraOffset = 38;
inline constexpr size_t kDevModeHead = 44;
// DEVNAMES: four 16-bit words, the first three offsets of NUL-terminated
// strings (driver, device, output port) from the record's start.
inline constexpr size_t kDevNamesHead = 8;

// The printer named by stored DEVMODE bytes: the text of dmDeviceName up to
// its NUL. None when the bytes cannot hold the whole field or it has no NUL
// (a name cut short would open a printer the user never chose).
std::optional<std::string_view> StoredDeviceName(StoredBytes settings);

// The size of the block a stored DEVMODE is copied into for the print dialog:
// the stored bytes, or more (zeroed) when the record's dmSize and
// dmDriverExtra claim more, so that the dialog never reads past the block.
// 0 when the bytes are refused: fewer than the head, or a dmSize that does
// not cover the head.
size_t DevModeBlockSize(StoredBytes settings);

// The three strings a stored DEVNAMES points at, each inside the bytes and
// NUL-terminated there; none when any one is not.
struct DevNamesText {
    std::string_view driver;
    std::string_view device;
    std::string_view output;
};
std::optional<DevNamesText> ReadDevNames(StoredBytes names);

}  // namespace qx::printer
