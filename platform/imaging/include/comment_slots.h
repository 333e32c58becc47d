// The registered comments: one byte block per slot type (0 to 177), kept for
// the whole process. An EXIF JPEG save writes the ones registered at that
// moment; no other save ever writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx::img {

inline constexpr int kCommentSlotCount = 178;

using CommentValue = std::vector<uint8_t>;
using CommentSet = std::array<std::optional<CommentValue>, kCommentSlotCount>;

// The process-wide set. Register(type, nullptr, 0) clears a slot; a type
// outside 0..177 is ignored and reported false.
bool RegisterComment(int type, const void* data, uint32_t length);
// A copy of the set as it is now, taken by a save.
CommentSet RegisteredComments();

}  // namespace qx::img
