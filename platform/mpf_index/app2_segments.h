// The APP2 segments a JPEG save writes itself, known by the signature their
// payload starts with: a chunk of an ICC colour profile, and the
// multi-picture index. The toolkit writes both anew when it saves; the
// audio carry-over keeps both out of the run of APP2 segments it puts back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "mpf_directory.h"

namespace qx::app2 {

inline constexpr uint8_t kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                              'O', 'F', 'I', 'L', 'E', 0};

inline bool StartsWith(std::span<const uint8_t> payload, std::span<const uint8_t> signature) {
    return payload.size() >= signature.size() &&
           std::memcmp(payload.data(), signature.data(), signature.size()) == 0;
}

inline bool IsIccProfileChunk(std::span<const uint8_t> payload) {
    return StartsWith(payload, kIccSignature);
}

inline bool IsMultiPictureIndex(std::span<const uint8_t> payload) {
    return StartsWith(payload, mpf::kSignature);
}

// The longest signature: what a reader needs of a payload to tell.
inline constexpr size_t kLongestSignature = sizeof kIccSignature;

inline bool IsWrittenBySave(std::span<const uint8_t> payload) {
    return IsIccProfileChunk(payload) || IsMultiPictureIndex(payload);
}

}  // namespace qx::app2
