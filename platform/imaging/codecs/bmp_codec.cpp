// Not written yet.
#include "codecs/unbuilt_codec.h"

namespace qx::img {
const Codec& BmpCodec() {
    static const UnbuiltCodec codec("bmp");
    return codec;
}
}  // namespace qx::img
