// The marker segments at the head of a JPEG file, up to the first scan: read
// from files of any origin (every length is checked against the file), and
// used to lay out what a save writes before the picture data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::img::jpeg {

inline constexpr uint8_t kSoi = 0xD8;
inline constexpr uint8_t kSos = 0xDA;
inline constexpr uint8_t kDqt = 0xDB;
inline constexpr uint8_t kApp1 = 0xE1;
inline constexpr uint8_t kApp2 = 0xE2;

struct Segment {
    uint8_t marker = 0;
    size_t offset = 0;  // of the 0xFF that starts it
    size_t size = 0;    // marker, length field and payload
};

// The segments after SOI up to and including the first SOS; none when the
// file does not start with SOI or a length runs past its end.
std::vector<Segment> HeadSegments(std::span<const uint8_t> file);

// The APP1 "Exif\0\0" block of the file (from "Exif" on), if one comes
// before the frame header.
std::optional<std::span<const uint8_t>> ExifBlock(std::span<const uint8_t> file);

// Writes the head of an EXIF file: SOI, the APP1 with exifBlock, then what
// the encoder wrote, with every application segment and comment it put before the first
// DQT moved behind that DQT and the ICC profile behind them, so that the
// segment directly after APP1 stays free for whoever adds to the file later.
bool LayOutExifFile(std::span<const uint8_t> encoded, std::span<const uint8_t> exifBlock,
                    std::span<const uint8_t> iccProfile, std::vector<uint8_t>& out);

// The ICC profile as APP2 "ICC_PROFILE" segments; false when it cannot be cut
// into at most 255 of them.
bool AppendIccSegments(std::span<const uint8_t> profile, std::vector<uint8_t>& out);

}  // namespace qx::img::jpeg
