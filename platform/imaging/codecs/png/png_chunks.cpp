#include "codecs/png/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "codecs/png/png_internal.h"
#include "codecs/tiff/tiff_tags.h"
#include "xmp_turn.h"

namespace qx::img::png {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBigEndian32(uint32_t value, uint8_t* at) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Length, type, payload and CRC, laid out in one block of the final size.
std::vector<uint8_t> MakeChunk(std::string_view type, std::span<const uint8_t> data) {
    std::vector<uint8_t> chunk(12 + data.size());
    PutBigEndian32(static_cast<uint32_t>(data.size()), chunk.data());
    std::copy_n(type.begin(), 4, chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size()));
    PutBigEndian32(static_cast<uint32_t>(crc), chunk.data() + 8 + data.size());
    return chunk;
}

// Where a carried chunk goes in the new file.
enum class Place { None, AfterHeader, BeforeImageData, BeforeEnd };

// Chunks whose meaning a quarter turn leaves as it is. The colour chunks must
// come before PLTE; bKGD and sBIT speak in the file's colour type and depth,
// so they go only into a file of the same.
Place PlaceOf(const Chunk& chunk, bool sameColourType) {
    const std::string_view t = chunk.type;
    if (t == "gAMA" || t == "cHRM" || t == "sRGB") return Place::AfterHeader;
    if (t == "sBIT") return sameColourType ? Place::AfterHeader : Place::None;
    if (t == "bKGD") return sameColourType ? Place::BeforeImageData : Place::None;
    const bool text = t == "tEXt" || t == "zTXt" || t == "iTXt";
    // Written by the writer itself, or bound to the old pixels or file.
    if (t == "IHDR" || t == "PLTE" || t == "tRNS" || t == "iCCP" || t == "pHYs" || t == "IDAT" ||
        t == "IEND" || t == "eXIf") {
        return Place::None;
    }
    // Any other chunk only when its name says an editor may copy it
    // whatever it changed (the fourth letter in lower case), and it is not a
    // critical one.
    const bool ancillary = (t[0] & 0x20) != 0;
    const bool safeToCopy = (t[3] & 0x20) != 0;
    if (!text && !(ancillary && safeToCopy)) return Place::None;
    return chunk.beforeImageData ? Place::BeforeImageData : Place::BeforeEnd;
}

// The XMP packet of a PNG: an iTXt chunk with the keyword the format gives
// it, its text not compressed.
constexpr std::string_view kXmpKeyword("XML:com.adobe.xmp\0", 18);

bool IsUncompressedXmp(std::span<const uint8_t> data) {
    return data.size() > kXmpKeyword.size() + 2 &&
           std::equal(kXmpKeyword.begin(), kXmpKeyword.end(), data.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }) &&
           data[kXmpKeyword.size()] == 0;  // the compression flag
}

// The chunk again with the packet's turned properties (TurnedXmp).
std::vector<uint8_t> TurnedXmpChunk(std::span<const uint8_t> data, int turns, uint32_t width,
                                    uint32_t height) {
    // After the keyword: the compression flag and method, then the language
    // tag and the translated keyword, each ended by a NUL, then the text.
    size_t text = kXmpKeyword.size() + 2;
    for (int field = 0; field < 2 && text <= data.size(); ++field) {
        const auto end =
            std::find(data.begin() + static_cast<std::ptrdiff_t>(text), data.end(), uint8_t{0});
        text = static_cast<size_t>(end - data.begin()) + 1;
    }
    if (text > data.size()) return MakeChunk("iTXt", data);
    const auto packet = data.subspan(text);
    const std::string turned =
        TurnedXmp(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()),
                  turns, width, height);
    std::vector<uint8_t> payload(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(text));
    payload.insert(payload.end(), turned.begin(), turned.end());
    return MakeChunk("iTXt", payload);
}

}  // namespace

std::vector<Chunk> ChunksOf(std::span<const uint8_t> file) {
    std::vector<Chunk> chunks;
    if (file.size() < sizeof kSignature ||
        std::memcmp(file.data(), kSignature, sizeof kSignature) != 0) {
        return chunks;
    }
    size_t pos = sizeof kSignature;
    bool seenImageData = false;
    while (pos + 12 <= file.size()) {
        const uint32_t length = BigEndian32(file.data() + pos);
        if (length > file.size() - pos - 12) return {};
        Chunk chunk;
        chunk.type = std::string_view(reinterpret_cast<const char*>(file.data() + pos + 4), 4);
        chunk.data = file.subspan(pos + 8, length);
        chunk.whole = file.subspan(pos, 12 + size_t{length});
        if (chunk.type == "IDAT") seenImageData = true;
        chunk.beforeImageData = !seenImageData;
        chunks.push_back(chunk);
        pos += 12 + size_t{length};
        if (chunk.type == "IEND") break;
    }
    return chunks;
}

bool CarryChunks(std::span<const uint8_t> source, int quarterTurns, uint32_t width, uint32_t height,
                 std::vector<uint8_t>& encoded) {
    const std::vector<Chunk> from = ChunksOf(source);
    const std::vector<Chunk> made = ChunksOf(encoded);
    if (from.empty()) return true;  // nothing to carry
    if (made.empty() || made.front().type != "IHDR" || made.back().type != "IEND" ||
        made.front().data.size() != 13) {
        return false;
    }
    const auto firstData =
        std::find_if(made.begin(), made.end(), [](const Chunk& c) { return c.type == "IDAT"; });
    if (firstData == made.end()) return false;
    // Bit depth and colour type: bytes 8 and 9 of IHDR.
    const bool sameColourType =
        from.front().type == "IHDR" && from.front().data.size() == 13 &&
        std::equal(from.front().data.begin() + 8, from.front().data.begin() + 10,
                   made.front().data.begin() + 8);
    const auto madeHas = [&made](std::string_view type) {
        return std::any_of(made.begin(), made.end(),
                           [type](const Chunk& c) { return c.type == type; });
    };
    const bool madePhysical = madeHas("pHYs");
    // sRGB and an ICC profile exclude each other: the picture's profile wins.
    const bool madeProfile = madeHas("iCCP");

    std::array<std::vector<uint8_t>, 4> carried;  // by Place
    for (const Chunk& chunk : from) {
        // libpng writes gAMA, cHRM (and sRGB) itself for a profile it knows
        // as sRGB; a second copy of them is no PNG.
        const bool madeColour =
            (chunk.type == "gAMA" || chunk.type == "cHRM" || chunk.type == "sRGB") &&
            madeHas(chunk.type);
        const Place place = (chunk.type == "sRGB" && madeProfile) || madeColour
                                ? Place::None
                                : PlaceOf(chunk, sameColourType);
        if (chunk.type == "iTXt" && place != Place::None && IsUncompressedXmp(chunk.data)) {
            const std::vector<uint8_t> turned =
                TurnedXmpChunk(chunk.data, quarterTurns, width, height);
            auto& to = carried[static_cast<size_t>(place)];
            to.insert(to.end(), turned.begin(), turned.end());
            continue;
        }
        if (place != Place::None) {
            auto& to = carried[static_cast<size_t>(place)];
            to.insert(to.end(), chunk.whole.begin(), chunk.whole.end());
        }
        if (chunk.type == "eXIf") {
            // Its Orientation, sizes and resolution follow the turn; without
            // that it is left out.
            std::vector<uint8_t> exif(chunk.data.begin(), chunk.data.end());
            if (tiff::TurnEmbeddedTiff(exif, {quarterTurns, width, height, nullptr})) {
                const auto turned = MakeChunk("eXIf", exif);
                auto& to = carried[static_cast<size_t>(Place::BeforeImageData)];
                to.insert(to.end(), turned.begin(), turned.end());
            }
            continue;
        }
        if (chunk.type == "pHYs" && !madePhysical && chunk.data.size() == 9) {
            std::array<uint8_t, 9> physical;
            std::copy(chunk.data.begin(), chunk.data.end(), physical.begin());
            if (quarterTurns & 1)
                std::swap_ranges(physical.begin(), physical.begin() + 4, physical.begin() + 4);
            const auto turned = MakeChunk("pHYs", physical);
            auto& to = carried[static_cast<size_t>(Place::BeforeImageData)];
            to.insert(to.end(), turned.begin(), turned.end());
        }
    }

    std::vector<uint8_t> out;
    out.reserve(encoded.size() + source.size() / 16);
    out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
    for (const Chunk& chunk : made) {
        if (&chunk == &*firstData) {
            const auto& before = carried[static_cast<size_t>(Place::BeforeImageData)];
            out.insert(out.end(), before.begin(), before.end());
        }
        if (chunk.type == "IEND") {
            const auto& before = carried[static_cast<size_t>(Place::BeforeEnd)];
            out.insert(out.end(), before.begin(), before.end());
        }
        out.insert(out.end(), chunk.whole.begin(), chunk.whole.end());
        if (chunk.type == "IHDR") {
            const auto& after = carried[static_cast<size_t>(Place::AfterHeader)];
            out.insert(out.end(), after.begin(), after.end());
        }
    }
    encoded = std::move(out);
    return true;
}

}  // namespace qx::img::png
