#include "codecs/jpeg/kept_segments.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app2_segments.h"
#include "codecs/jpeg/jpeg_markers.h"
#include "xmp_turn.h"

namespace qx::img::jpeg {

namespace {

constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp14 = 0xEE;
constexpr uint8_t kCom = 0xFE;

std::span<const uint8_t> PayloadOf(std::span<const uint8_t> file, const Segment& s) {
    return file.subspan(s.offset + 4, s.size - 4);
}

bool StartsWith(std::span<const uint8_t> payload, std::string_view signature) {
    return payload.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), payload.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// Whether the first frame header of the file has four components.
bool HasFourColourFrame(std::span<const uint8_t> file) {
    for (const Segment& s : HeadSegments(file)) {
        const bool frame = s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 &&
                           s.marker != 0xC8 && s.marker != 0xCC;
        if (frame) return s.size > 9 && file[s.offset + 9] == 4;
    }
    return false;
}

bool WrittenAnewOrMadeWrong(std::span<const uint8_t> file, const Segment& s) {
    const auto payload = PayloadOf(file, s);
    using namespace std::string_view_literals;
    switch (s.marker) {
        case kApp0:
            return StartsWith(payload, "JFIF\0"sv) || StartsWith(payload, "JFXX\0"sv);
        case kApp1:
            return StartsWith(payload, "Exif\0\0"sv);
        case kApp2:
            return app2::IsIccProfileChunk(payload);
        case kApp14:
            // A four-colour frame keeps its own: its transform flag tells
            // readers how the inks are stored.
            return StartsWith(payload, "Adobe"sv) && !HasFourColourFrame(file);
        default:
            return false;
    }
}

// A FlashPix contents list of five entries (the audio annotation): its
// identifier and NUL, version 0, type 1 (contents list), the count.
bool IsAudioContentsList(std::span<const uint8_t> payload) {
    const auto end = std::find(payload.begin(), payload.end(), uint8_t{0});
    if (end == payload.begin() || payload.end() - end < 5) return false;
    return end[1] == 0x00 && end[2] == 0x01 && end[3] == 0x00 && end[4] == 0x05;
}

// The XMP segment with the turn's changes, or the segment as it was when
// they would not fit one segment.
std::vector<uint8_t> TurnedXmpSegment(std::span<const uint8_t> segment, size_t signature, int turns,
                                      uint32_t width, uint32_t height) {
    const auto packet = segment.subspan(4 + signature);
    const std::string turned =
        TurnedXmp(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()),
                  turns, width, height);
    const size_t length = 2 + signature + turned.size();
    if (length > 0xFFFF) return {segment.begin(), segment.end()};
    std::vector<uint8_t> out(segment.begin(),
                             segment.begin() + 4 + static_cast<std::ptrdiff_t>(signature));
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length & 0xFF);
    out.insert(out.end(), turned.begin(), turned.end());
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> KeptSegments(std::span<const uint8_t> source, int turns,
                                               uint32_t width, uint32_t height) {
    const std::vector<Segment> segments = HeadSegments(source);
    std::vector<std::vector<uint8_t>> kept;
    // The audio run the rotate command carries over: APP2 segments directly
    // after an EXIF APP1 that opens the file, the first a five-entry list.
    size_t audioEnd = 0;
    if (segments.size() > 1 && segments[0].marker == kApp1 &&
        StartsWith(PayloadOf(source, segments[0]), std::string_view("Exif\0\0", 6)) &&
        segments[1].marker == kApp2 && IsAudioContentsList(PayloadOf(source, segments[1]))) {
        audioEnd = 1;
        while (audioEnd < segments.size() && segments[audioEnd].marker == kApp2) ++audioEnd;
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const bool application = s.marker >= kApp0 && s.marker <= 0xEF;
        if (!application && s.marker != kCom) continue;
        // An index inside the run is the codec's to rewrite, not the run's.
        const bool index = s.marker == kApp2 && app2::IsMultiPictureIndex(PayloadOf(source, s));
        if ((i < audioEnd && !index) || WrittenAnewOrMadeWrong(source, s)) continue;
        const auto whole = source.subspan(s.offset, s.size);
        constexpr std::string_view kXmp("http://ns.adobe.com/xap/1.0/\0", 29);
        if (s.marker == kApp1 && StartsWith(PayloadOf(source, s), kXmp)) {
            kept.push_back(TurnedXmpSegment(whole, kXmp.size(), turns, width, height));
        } else {
            kept.emplace_back(whole.begin(), whole.end());
        }
    }
    return kept;
}

}  // namespace qx::img::jpeg
