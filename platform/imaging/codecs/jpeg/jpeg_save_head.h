// What a save puts around the picture data: JFIF or EXIF, the resolution and
// the ICC profile, the same for a save from coefficients or from pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/jpeg/jpeg_session.h"

namespace qx::img::jpeg {

struct SaveHead {
    bool exif = false;
    std::vector<uint8_t> exifBlock;  // "Exif\0\0" and the TIFF structure
    std::span<const uint8_t> iccProfile;
    // Whole segments of the source written again as they are (KeptSegments).
    std::vector<std::vector<uint8_t>> keptSegments;
    double dpiX = 0;
    double dpiY = 0;
    // A CMYK or YCCK picture: no JFIF, and Adobe's segment only as the
    // source's own among the kept segments.
    bool fourColour = false;
};

// Before jpeg_start_compress / jpeg_write_coefficients: JFIF with the
// resolution for a plain save, no JFIF for an EXIF one.
void PrepareHead(jpeg_compress_struct* info, const SaveHead& head);
// Between the start of compression and the first data: what libjpeg places
// before the DQT (the ICC profile of a plain save, the kept segments). Call
// inside a guard.
void WriteHeadMarkers(jpeg_compress_struct* info, const SaveHead& head);
// The finished file: as encoded for a plain save; for an EXIF save with APP1
// directly after SOI and the kept segments and ICC profile after the first DQT.
bool FinishFile(const Compressor& compressor, const SaveHead& head, std::vector<uint8_t>& out);
// An ICC profile too large for 255 APP2 segments cannot be saved with the picture.
bool IccProfileFits(std::span<const uint8_t> profile);

}  // namespace qx::img::jpeg
