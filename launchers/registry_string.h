// Reading one string value of the companion applications' registry key.
#pragma once

#include <cstddef>

namespace qx::launcher {

// Every key path, registry value, directory, list path, list line and command
// line of the launchers was sized by the system's path limit.
constexpr size_t kBufferSize = 260;

// Reads valueName under HKEY_LOCAL_MACHINE\Software\Tarnwell\<subKey> into
// out. Returns 0 when the value was read, -1 otherwise; on failure out is left
// as it was. Data larger than the buffer cannot be read and counts as missing.
// The copy always ends in a NUL inside out, even when the data has none.
int ReadRegistryString(const char* subKey, const char* valueName, char (&out)[kBufferSize]);

}  // namespace qx::launcher
