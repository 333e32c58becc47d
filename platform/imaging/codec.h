// What each file format supplies to the toolkit. A codec works on the whole
// file in memory: the toolkit reads the file, and writes a save's bytes beside
// the target before swapping them in, so no codec touches the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "comment_slots.h"
#include "picture.h"

namespace qx::img {

using Bytes = std::span<const uint8_t>;

// What the information query reports without decoding pixels.
struct FileFacts {
    int formatCode = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
};

// The file a picture was loaded from, kept with the bitmap so that a codec can
// save from the source itself (a JPEG's coefficients) instead of the pixels.
struct SourceFile {
    int formatCode = 0;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

struct SaveRequest {
    int formatCode = 0;
    int quality = 0;                       // 0, or 2 for the highest fidelity
    const CommentSet* comments = nullptr;  // the registered comments; EXIF JPEG only
    const SourceFile* source = nullptr;    // null when the bitmap was not loaded from a file
    int quarterTurnsSinceLoad = 0;         // clockwise quarter turns applied since the load, 0..3
    bool pixelsEdited = false;             // changed by anything other than quarter turns
};

class Codec {
  public:
    virtual ~Codec() = default;
    virtual std::string_view Name() const = 0;

    // True when the file starts the way files of this format do.
    virtual bool Recognises(Bytes file) const = 0;
    // The format code, size and depth from the headers alone.
    virtual bool ReadFacts(Bytes file, FileFacts& facts) const = 0;
    // Decodes the file. With withPixels false a codec may leave the pixels
    // empty (everything else filled) if it has checked the whole file and can
    // decode them later; it is then called again with withPixels true.
    // False for any file it cannot read in full: truncated, corrupt, too big.
    virtual bool Decode(Bytes file, Picture& picture, bool withPixels) const = 0;

    // True for the format codes this codec writes.
    virtual bool Saves(int formatCode) const = 0;
    // True when Encode writes a picture's further pages (Picture::morePages)
    // after its first one.
    virtual bool WritesPages() const { return false; }
    virtual bool Encode(const Picture& picture, const SaveRequest& request,
                        std::vector<uint8_t>& out) const = 0;

    // One comment slot of the file, in the form the toolkit hands out; none
    // when the file does not hold it. Only EXIF JPEG files hold comments.
    virtual std::optional<CommentValue> ReadComment(Bytes /*file*/, int /*slotType*/) const {
        return std::nullopt;
    }
};

// The codecs in the order they are asked to recognise a file.
const Codec& JpegCodec();
const Codec& BmpCodec();
const Codec& PngCodec();
const Codec& TiffCodec();
const Codec& GifCodec();
const Codec& PsdCodec();

// The codec that recognises the file, or null.
const Codec* CodecForFile(Bytes file);
// The codec that saves the format code, or null.
const Codec* CodecForSave(int formatCode);

}  // namespace qx::img
