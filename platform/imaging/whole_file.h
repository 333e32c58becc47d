// The toolkit's only disk access: a file read whole into memory, and a save
// written as a new file beside its target that then takes the target's place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qx::img {

// No picture file the toolkit reads comes near this; a larger one is refused
// rather than read.
inline constexpr uint64_t kMaxFileBytes = uint64_t{512} << 20;

enum class FileStatus { Ok, OpenFailed, ReadFailed, TooLarge, WriteFailed, ReplaceFailed };

// Reads the whole file. Raises std::bad_alloc when memory runs out.
FileStatus ReadWholeFile(const char* path, std::vector<uint8_t>& bytes);

// Writes bytes to a file created anew beside path (never over an existing
// name), then puts it in path's place in one step. On any failure the new
// file is removed and a file at path keeps its bytes.
FileStatus WriteFileSafely(const char* path, std::span<const uint8_t> bytes);

}  // namespace qx::img
