// The PNG codec's reader and writer, each on a whole file in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "codec.h"

namespace qx::img::png {

inline constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool ReadPng(Bytes file, Picture& picture);
bool WritePng(const Picture& picture, std::vector<uint8_t>& out);

}  // namespace qx::img::png
