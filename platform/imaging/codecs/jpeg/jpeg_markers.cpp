/*
 * Parses and writes the marker segments at the head of a JPEG. HeadSegments walks from SOI to the
 * first SOS, checking each length against the file, and the others build on its list. ExifBlock
 * searches that list for the EXIF APP1. LayOutExifFile rebuilds an encoded file's head around a
 * new APP1, reorders segments and appends an ICC profile cut into APP2 chunks.
 */
#include "codecs/jpeg/jpeg_markers.h"

#include <algorithm>
#include <cstring>

namespace qx::img::jpeg {

namespace {

constexpr uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint8_t kIccSignature[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr size_t kMaxSegmentPayload = 65533;  // the length field counts itself

bool IsFrameHeader(uint8_t marker) {
    // SOF0..SOF15, without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Application segments and comments: what may stand anywhere before the frame.
bool IsApplication(uint8_t marker) { return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE; }

void AppendSegment(uint8_t marker, std::span<const uint8_t> head, std::span<const uint8_t> body,
                   std::vector<uint8_t>& out) {
    // The length field counts itself and the payload but not the marker: a 14-byte head with a
    // 100-byte body gives 116.
    const size_t length = 2 + head.size() + body.size();
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::vector<Segment> HeadSegments(std::span<const uint8_t> file) {
    std::vector<Segment> segments;
    if (file.size() < 2 || file[0] != 0xFF || file[1] != kSoi) return segments;
    size_t pos = 2;
    while (pos + 4 <= file.size()) {
        // A byte other than 0xFF where a marker should start, like a bad length below, empties the
        // whole list rather than returning a prefix.
        if (file[pos] != 0xFF) return {};
        const uint8_t marker = file[pos + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        const size_t length = (size_t{file[pos + 2]} << 8) | file[pos + 3];
        if (length < 2 || pos + 2 + length > file.size()) return {};
        segments.push_back({marker, pos, 2 + length});
        pos += 2 + length;
        // The scan's entropy data follows SOS and is not walked; a head that ends before any SOS
        // also gives an empty list.
        if (marker == kSos) return segments;
    }
    return {};
}

std::optional<std::span<const uint8_t>> ExifBlock(std::span<const uint8_t> file) {
    for (const Segment& s : HeadSegments(file)) {
        if (IsFrameHeader(s.marker) || s.marker == kSos) break;
        // A segment must hold marker, length and the six signature bytes, so the comparison below
        // stays within it; the returned span starts after the length field.
        if (s.marker != kApp1 || s.size < 4 + sizeof kExifSignature) continue;
        const auto payload = file.subspan(s.offset + 4, s.size - 4);
        if (std::equal(std::begin(kExifSignature), std::end(kExifSignature), payload.begin())) {
            return payload;
        }
    }
    return std::nullopt;
}

bool AppendIccSegments(std::span<const uint8_t> profile, std::vector<uint8_t>& out) {
    // Each chunk leaves room for the signature and two one-byte counters: 65533 − 12 − 2 = 65519,
    // so a 200000-byte profile takes 4 segments, the last of 3443 bytes.
    constexpr size_t kChunk = kMaxSegmentPayload - sizeof kIccSignature - 2;
    const size_t count = (profile.size() + kChunk - 1) / kChunk;
    if (count > 255) return false;
    for (size_t i = 0; i < count; ++i) {
        uint8_t head[sizeof kIccSignature + 2];
        std::memcpy(head, kIccSignature, sizeof kIccSignature);
        // Sequence numbers run from 1 to count.
        head[sizeof kIccSignature] = static_cast<uint8_t>(i + 1);
        head[sizeof kIccSignature + 1] = static_cast<uint8_t>(count);
        const size_t start = i * kChunk;
        AppendSegment(kApp2, head, profile.subspan(start, std::min(kChunk, profile.size() - start)),
                      out);
    }
    return true;
}

bool LayOutExifFile(std::span<const uint8_t> encoded, std::span<const uint8_t> exifBlock,
                    std::span<const uint8_t> iccProfile, std::vector<uint8_t>& out) {
    if (exifBlock.size() > kMaxSegmentPayload) return false;
    const std::vector<Segment> segments = HeadSegments(encoded);
    const auto firstDqt = std::find_if(segments.begin(), segments.end(),
                                       [](const Segment& s) { return s.marker == kDqt; });
    if (firstDqt == segments.end()) return false;

    out.clear();
    out.reserve(encoded.size() + exifBlock.size() + iccProfile.size() + 1024);
    out.push_back(0xFF);
    out.push_back(kSoi);
    // The EXIF APP1 comes first after SOI, ahead of anything the encoder wrote.
    AppendSegment(kApp1, {}, exifBlock, out);
    auto copy = [&](const Segment& s) {
        const auto bytes = encoded.subspan(s.offset, s.size);
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    // Before the first DQT: everything but the application segments.
    for (auto s = segments.begin(); s != firstDqt; ++s) {
        if (!IsApplication(s->marker)) copy(*s);
    }
    copy(*firstDqt);
    for (auto s = segments.begin(); s != firstDqt; ++s) {
        if (IsApplication(s->marker)) copy(*s);
    }
    if (!iccProfile.empty() && !AppendIccSegments(iccProfile, out)) return false;
    // Everything after the first DQT, including later tables, the scan header and its data, is
    // copied unchanged.
    const size_t rest = firstDqt->offset + firstDqt->size;
    out.insert(out.end(), encoded.begin() + static_cast<std::ptrdiff_t>(rest), encoded.end());
    return true;
}

}  // namespace qx::img::jpeg
