// What a TIFF save from a TIFF source carries over from each of the source's
// pages to the same page of the file written: the tags that describe the
// photo (texts, dates, XMP, IPTC, ...) and its EXIF and GPS directories,
// copied entry by entry into the file the writer made, whose own tags (the
// picture's layout, size, resolution, profile) stay as they are. Tags that
// describe how the source stored its samples are never carried to a page
// written otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qx::img::tiff {

// True when the file is a classic TIFF in big-endian ("MM") order.
bool IsBigEndianTiff(std::span<const uint8_t> file);

// Adds the source's carried tags to made (a classic TIFF in the source's
// byte order, as the writer makes it for a picture loaded from source and
// turned clockwise by quarterTurns since): for each page a new directory at
// the end of the file holds made's own entries and the carried ones of the
// source's page in the same place, the Orientation mapped for the turn, and
// the EXIF pixel dimensions of the page written. Per-sample tags
// (Min/MaxSampleValue, SMin/SMaxSampleValue) and curves over the sample
// range go only to a page written with the source page's photometric, bits
// and samples, and then only at one value per sample. A BigTIFF source, or
// one in the other byte order, carries nothing. False when made is not such
// a file.
bool CarryTags(std::span<const uint8_t> source, int quarterTurns, std::vector<uint8_t>& made);

// What a turn asks of a TIFF structure inside another file (a PNG's eXIf
// chunk, a JPEG's EXIF block).
struct EmbeddedTurn {
    int quarterTurns = 0;  // clockwise
    uint32_t width = 0;    // the saved picture's size
    uint32_t height = 0;
    // Turns a JPEG thumbnail; without it, or when it fails, the thumbnail's
    // directory is cut off (it would show the picture the old way round).
    std::function<bool(std::span<const uint8_t>, std::vector<uint8_t>&)> turnThumbnail;
};

// Brings the structure in line with its turned picture where its values lie:
// the Orientation mapped, the resolution exchanged by an odd turn, the
// picture's size (IFD0 and EXIF pixel dimensions) set, and the thumbnail
// turned (appended, its directory pointed at it) or cut off. Every other byte
// stays where it was, so values that count their offsets from the
// structure's start (a maker's notes) stay right. False when it is not a
// classic TIFF structure that fits its bytes.
bool TurnEmbeddedTiff(std::vector<uint8_t>& tiff, const EmbeddedTurn& turn);

}  // namespace qx::img::tiff
