/*
 * Picks a codec for a file or a format code by asking six codecs in a fixed order, JPEG first and
 * PSD last; the first one that accepts wins.
 */
#include <array>

#include "codec.h"

namespace qx::img {

namespace {
// Built once on first use, and its order decides which codec claims a file or code that several
// would accept.
const std::array<const Codec*, 6>& AllCodecs() {
    static const std::array<const Codec*, 6> codecs = {&JpegCodec(), &BmpCodec(), &PngCodec(),
                                                       &TiffCodec(), &GifCodec(), &PsdCodec()};
    return codecs;
}
}  // namespace

const Codec* CodecForFile(Bytes file) {
    for (const Codec* codec : AllCodecs()) {
        if (codec->Recognises(file)) return codec;
    }
    return nullptr;
}

const Codec* CodecForSave(int formatCode) {
    for (const Codec* codec : AllCodecs()) {
        if (codec->Saves(formatCode)) return codec;
    }
    return nullptr;
}

}  // namespace qx::img
