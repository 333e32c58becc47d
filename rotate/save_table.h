// How a photo that is not an EXIF JPEG is written back: the format code the
// save is asked for and its quality factor, chosen by the code it was read in.
#pragma once

#include <optional>

namespace qx::rotate {

struct PlainSave {
    int formatCode;
    int quality;  // 2 asks the JPEG encoder for its highest fidelity
};

// Nothing for a code the command does not write back (GIF, PSD, unknown).
std::optional<PlainSave> PlainSaveFor(int formatCodeRead);

}  // namespace qx::rotate
