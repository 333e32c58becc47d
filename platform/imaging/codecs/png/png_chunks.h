// The chunks of a PNG file, and what a save from a PNG source carries over
// from it: text, colour description, background, significant bits and any
// chunk its name marks safe to copy, byte for byte and in the places the
// format asks for.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qx::img::png {

struct Chunk {
    std::string_view type;           // the four letters
    std::span<const uint8_t> data;   // the payload
    std::span<const uint8_t> whole;  // length, type, payload and CRC
    bool beforeImageData = false;    // it came before the first IDAT
};

// The chunks after the signature; none when a length runs past the end.
std::vector<Chunk> ChunksOf(std::span<const uint8_t> file);

// Puts into encoded (a PNG the writer made of the picture loaded from source,
// turned clockwise by quarterTurns since) the chunks of source that the
// writer does not write itself. The writer's own IHDR, PLTE, tRNS, iCCP and
// pHYs stay; a pHYs that states only an aspect ratio (which the picture
// does not hold) is carried with its two values exchanged by an odd turn, and
// an eXIf with its Orientation, sizes and resolution turned (width and height
// are the saved picture's).
// False when encoded is not a PNG the writer made.
bool CarryChunks(std::span<const uint8_t> source, int quarterTurns, uint32_t width, uint32_t height,
                 std::vector<uint8_t>& encoded);

}  // namespace qx::img::png
