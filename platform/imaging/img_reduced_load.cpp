// The bitmap's reduced load: the picture made smaller by 2, 4 or 8 as it
// loads, for a caller that shows or prints it far smaller than the file
// holds it. A JPEG is decoded at the reduced scale itself; any other format
// is decoded whole, reduced, and the whole picture let go at once.
//
// Nothing is kept for a later load or save: the reduced picture is not the
// file's, so no save may take the file's coefficients or pixels for it.
#include "api_state.h"
#include "codecs/codec_guard.h"
#include "codecs/jpeg/jpeg_reduced_decode.h"
#include "reduce_picture.h"

using namespace qx::img;

namespace {

bool FillsItsSize(const Picture& picture) {
    return uint64_t{picture.width} * picture.height <= kMaxPixels && picture.width != 0 &&
           picture.height != 0 && picture.pixels.size() == picture.PixelBytes();
}

bool DecodeReduced(const Codec& codec, Bytes file, unsigned factor, Picture& reduced) {
    if (&codec == &JpegCodec()) {
        return CodecGuarded([&] { return jpeg::DecodeJpegReduced(file, factor, reduced); }, false);
    }
    Picture whole;
    if (!codec.Decode(file, whole, true) || !FillsItsSize(whole)) return false;
    return ReducePicture(whole, factor, reduced);
}

}  // namespace

int ImgBitmapBase::LoadReduced(const char* path, int bitsPerPixel, uint32_t factor) {
    if (factor != 2 && factor != 4 && factor != 8) return kImgErrInvalidArgument;
    return Guarded([&] {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (const FileStatus status = ReadWholeFile(path, *bytes); status != FileStatus::Ok) {
            return ResultOf(status);
        }
        const Codec* codec = CodecForFile(*bytes);
        if (codec == nullptr) return int{kImgErrUnknownFormat};
        FileFacts facts;
        Picture picture;
        if (!codec->ReadFacts(*bytes, facts) || !DecodeReduced(*codec, *bytes, factor, picture) ||
            !FillsItsSize(picture)) {
            return int{kImgErrCorrupt};
        }
        if (bitsPerPixel != 0 && bitsPerPixel != picture.bitsPerPixel) return int{kImgErrBadDepth};

        State& s = *m_state;
        s.picture = std::move(picture);
        s.codec = codec;
        s.source.formatCode = facts.formatCode;
        s.pixelsEdited = true;  // a new picture: saved from its pixels
        s.file.m_state->path = path;
        s.file.m_state->loaded = std::move(bytes);
        s.hasPicture = true;
        return int{kImgSuccess};
    });
}
