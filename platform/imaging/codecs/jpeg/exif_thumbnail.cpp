/*
 * Re-encodes a JPEG thumbnail turned by quarter turns. Its format is read from the file, and its
 * pixels are decoded and turned. The ordinary pixel save then encodes them with the source as
 * reference, and the APP0 segment that save leads with is cut away.
 */
#include "codecs/jpeg/exif_thumbnail.h"

#include "codecs/jpeg/jpeg_markers.h"
#include "codecs/jpeg/jpeg_pixel_encode.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "quarter_turn.h"

namespace qx::img::jpeg {

namespace {

constexpr uint8_t kApp0 = 0xE0;

// EXIF thumbnails carry no JFIF segment; the encoder writes one for a plain save.
void DropJfif(std::vector<uint8_t>& file) {
    const std::vector<Segment> segments = HeadSegments(file);
    // Only a first segment with marker APP0 is erased; an encoding whose head cannot be parsed is
    // left as it is.
    if (segments.empty() || segments.front().marker != kApp0) return;
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(segments.front().offset);
    file.erase(begin, begin + static_cast<std::ptrdiff_t>(segments.front().size));
}

}  // namespace

bool TurnThumbnail(std::span<const uint8_t> thumbnail, int turns, std::vector<uint8_t>& out) {
    turns = NormalisedTurns(turns);
    FileFacts facts;
    Picture picture;
    if (!ReadJpegFacts(thumbnail, facts) || !DecodeEmbeddedJpeg(thumbnail, picture) ||
        !TurnPicture(picture, turns)) {
        return false;
    }
    PixelSaveRequest request{facts.formatCode, 0, thumbnail, turns};
    request.optimiseHuffman = true;  // a few kilobytes: the second pass costs nothing
    SaveHead head;
    head.dpiX = picture.dpiX;
    head.dpiY = picture.dpiY;
    std::vector<uint8_t> encoded;
    if (!SavePixels(picture, request, head, encoded)) return false;
    DropJfif(encoded);
    // out is replaced only on success.
    out = std::move(encoded);
    return true;
}

}  // namespace qx::img::jpeg
