// The EXIF APP1 block: written by an EXIF JPEG save from the registered
// comments, read back by the comment query. Values in the toolkit's own forms
// (little-endian):
//   3 ImageDescription, 5 Make, 6 Model (IFD0): ASCII text + NUL
//   22 DateTimeOriginal: "YYYY:MM:DD HH:MM:SS" + NUL, 20 bytes
//   35 ExposureTime, 34 FNumber, 33 FocalLength: numerator, denominator (uint32 each)
//   162 ISOSpeedRatings, 30 MeteringMode: uint16
//   32 Flash: one byte, the low byte of the tag
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "comment_slots.h"

namespace qx::img::jpeg {

struct ExifPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    double dpiX = 0;  // 0: the picture states no resolution
    double dpiY = 0;
};

// The EXIF block of the photo a saved picture was loaded from, and the
// clockwise quarter turns the picture took since.
struct ExifSource {
    std::span<const uint8_t> block;  // from "Exif\0\0" on; empty for none
    int clockwiseQuarterTurns = 0;
};

// What one APP1 segment holds after its signature and length.
inline constexpr size_t kMaxExifBlock = 65533;

// "Exif\0\0" and a TIFF structure. Without a source: little-endian, IFD0
// with the three texts, Orientation 1, the resolution and a pointer to the
// Exif IFD, which holds the other seven comments and the pixel dimensions.
// With a source: every tag, directory (GPS, interoperability) and maker's
// note the source held, in its byte order, with the Orientation mapped for
// the turn, the resolution exchanged by an odd turn, the pixel dimensions of
// the saved picture and the thumbnail turned (or left out when it cannot be).
// Either way the ten carried tags are the registered comments, and only
// those. Empty on failure.
std::vector<uint8_t> BuildExifBlock(const CommentSet* comments, const ExifPicture& picture,
                                    const ExifSource* source = nullptr);

// One slot of an APP1 "Exif\0\0" block (as jpeg::ExifBlock finds it).
std::optional<CommentValue> ReadExifComment(std::span<const uint8_t> exifBlock, int slotType);

// The resolution stated in IFD0, in dots per inch; false when there is none.
bool ReadExifResolution(std::span<const uint8_t> exifBlock, double& dpiX, double& dpiY);

}  // namespace qx::img::jpeg
