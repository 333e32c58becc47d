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

// "Exif\0\0" and a little-endian TIFF structure: IFD0 with the three texts,
// Orientation 1, the resolution and a pointer to the Exif IFD, which holds
// the other seven comments and the pixel dimensions. Empty on failure.
std::vector<uint8_t> BuildExifBlock(const CommentSet* comments, const ExifPicture& picture);

// One slot of an APP1 "Exif\0\0" block (as jpeg::ExifBlock finds it).
std::optional<CommentValue> ReadExifComment(std::span<const uint8_t> exifBlock, int slotType);

// The resolution stated in IFD0, in dots per inch; false when there is none.
bool ReadExifResolution(std::span<const uint8_t> exifBlock, double& dpiX, double& dpiY);

}  // namespace qx::img::jpeg
