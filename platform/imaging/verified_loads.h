// The last file a bitmap loaded, as its codec checked it. The rotate command
// loads one photo up to four times in a row (the load test, the comment
// read, the load it turns); a load of the same bytes again takes the picture
// from here instead of reading and checking every code of the file again.
// The key is the file's whole content: bytes that differ in any way are
// checked anew.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codec.h"

namespace qx::img {

struct VerifiedLoad {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    const Codec* codec = nullptr;
    FileFacts facts;
    Picture picture;  // as the codec decoded it: without pixels where it deferred them
};

// Pictures whose pixels take more than this are not kept: a copy of them
// would cost more memory than their decoding costs time.
inline constexpr size_t kMaxKeptPixelBytes = size_t{48} << 20;

// Keeps the load (replacing the one kept before), unless its pixels are too large.
void RememberLoad(const VerifiedLoad& load);
// The kept load when its bytes are exactly these, with a copy of its picture.
std::optional<VerifiedLoad> FindLoad(std::span<const uint8_t> bytes);
// Only the codec and facts of the kept load, without copying its picture.
bool FindFacts(std::span<const uint8_t> bytes, FileFacts& facts);

}  // namespace qx::img
