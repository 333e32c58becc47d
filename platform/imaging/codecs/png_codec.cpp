// Not written yet.
#include "codecs/unbuilt_codec.h"

namespace qx::img {
const Codec& PngCodec() {
    static const UnbuiltCodec codec("png");
    return codec;
}
}  // namespace qx::img
