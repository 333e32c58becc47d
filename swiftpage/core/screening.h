// Which selected photos may be printed: the toolkit must load them, and
// neither their format (Photoshop, code 76) nor their extension (".psd") may
// be one the printing cannot take.
#pragma once

#include <string_view>

namespace qx::swiftpage {

// From the last dot of the file-name part (after the last backslash, slash
// or drive colon) to the end, dot included; empty when the name has no dot.
std::string_view LastExtension(std::string_view path);

// ".psd" in any letter case.
bool HasPsdExtension(std::string_view path);

// True when the photo may go into the photo list. The extension is looked at
// first, as it costs nothing; then the toolkit loads the file at an eighth of
// its size (a JPEG is checked whole, every Huffman code, and decoded at that
// scale alone) and its format code is read from the bytes that load already
// holds.
//
// With a store, a photo far larger than its page is loaded at the scale its
// page is expected to need instead, when the store has room for it, and the
// picture is kept there for its print: every code is still read, and read
// once. The answer is the same either way.
class ScreenedPictures;
bool IsPrintablePhoto(const char* path, ScreenedPictures* keep = nullptr);

}  // namespace qx::swiftpage
