// Not written yet.
#include "codecs/unbuilt_codec.h"

namespace qx::img {
const Codec& GifCodec() {
    static const UnbuiltCodec codec("gif");
    return codec;
}
}  // namespace qx::img
