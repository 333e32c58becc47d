// A multi-picture index (APP2 "MPF") in the head of a photo the audio
// carry-over rebuilds. The run goes in directly before the first DQT, so the
// first picture grows by the run's length. An index before that point stays
// where it is while every picture after the first moves by as much from it;
// an index after it moves with them. Left as it was, the index would name
// the wrong bytes for the pictures after the first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "binary_file.h"

namespace qx {

struct IndexFields {
    bool bigEndian = false;
    bool beforeRun = false;    // the index lies before the first DQT
    uint32_t firstSizeAt = 0;  // in the photo as saved
    uint32_t firstSize = 0;
    struct Later {
        uint32_t offsetAt = 0;  // in the photo as saved
        uint32_t offset = 0;
    };
    std::vector<Later> later;  // the pictures the index places after the first
};

// The index among the segments before the first SOS of the photo as saved,
// read from its start; none when there is no readable one. Leaves the file's
// position anywhere.
std::optional<IndexFields> FindIndexInHead(BinaryFile& file);

// Writes the index's fields for a run of runLength bytes into the rebuilt
// file, which is the saved photo with the run before its first DQT. False
// when a field would overflow, or when the writing fails.
bool GrowIndexByRun(BinaryFile& rebuilt, const IndexFields& index, uint32_t runLength);

}  // namespace qx
