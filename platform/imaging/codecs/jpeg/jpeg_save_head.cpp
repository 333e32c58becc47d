/*
 * Sets up and finishes what a JPEG save writes around its picture data. PrepareHead chooses JFIF
 * and the density before compression starts. WriteHeadMarkers then writes the ICC profile and the
 * kept segments. FinishFile copies the encoded stream out, or hands it to LayOutExifFile to be
 * rearranged around the EXIF block.
 */
#include "codecs/jpeg/jpeg_save_head.h"

#include <cmath>

#include "codecs/jpeg/jpeg_markers.h"

namespace qx::img::jpeg {

namespace {
// 65535 bytes of segment, less the 2-byte length and the 14-byte ICC_PROFILE head; the chunk count
// in that head is one byte, hence the 255 below.
constexpr size_t kIccChunk = 65519;  // a segment's payload less the ICC_PROFILE head
}

bool IccProfileFits(std::span<const uint8_t> profile) { return profile.size() <= kIccChunk * 255; }

void PrepareHead(jpeg_compress_struct* info, const SaveHead& head) {
    info->write_JFIF_header = head.exif || head.fourColour ? FALSE : TRUE;
    if (head.fourColour) info->write_Adobe_marker = FALSE;
    // A resolution is written only when both values suit the 16-bit density fields; 300.4 dpi is
    // written as 300.
    const bool stated = head.dpiX >= 1 && head.dpiY >= 1 && head.dpiX < 65536 && head.dpiY < 65536;
    if (stated) {
        info->density_unit = 1;  // dots per inch
        info->X_density = static_cast<UINT16>(std::lround(head.dpiX));
        info->Y_density = static_cast<UINT16>(std::lround(head.dpiY));
    } else {
        info->density_unit = 0;  // an aspect ratio only
        info->X_density = 1;
        info->Y_density = 1;
    }
}

void WriteHeadMarkers(jpeg_compress_struct* info, const SaveHead& head) {
    // For an EXIF save the profile is left to LayOutExifFile, which receives it in FinishFile.
    if (!head.exif && !head.iccProfile.empty()) {
        jpeg_write_icc_profile(info, head.iccProfile.data(),
                               static_cast<unsigned int>(head.iccProfile.size()));
    }
    // An EXIF save's layout moves these behind the first DQT.
    for (const std::span<const uint8_t> segment : head.keptSegments) {
        // Bytes 0 and 1 are 0xFF and the marker code, and bytes 2 and 3 are the length, which
        // jpeg_write_marker writes itself; a segment shorter than that head is skipped.
        if (segment.size() < 4) continue;
        jpeg_write_marker(info, segment[1], segment.data() + 4,
                          static_cast<unsigned int>(segment.size() - 4));
    }
}

bool FinishFile(const Compressor& compressor, const SaveHead& head, std::vector<uint8_t>& out) {
    const std::span<const uint8_t> encoded(compressor.data(), compressor.dataSize());
    if (head.exif) return LayOutExifFile(encoded, head.exifBlock, head.iccProfile, out);
    out.assign(encoded.begin(), encoded.end());
    return true;
}

}  // namespace qx::img::jpeg
