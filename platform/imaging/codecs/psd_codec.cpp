// Not written yet.
#include "codecs/unbuilt_codec.h"

namespace qx::img {
const Codec& PsdCodec() {
    static const UnbuiltCodec codec("psd");
    return codec;
}
}  // namespace qx::img
