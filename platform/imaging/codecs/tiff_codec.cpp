// Not written yet.
#include "codecs/unbuilt_codec.h"

namespace qx::img {
const Codec& TiffCodec() {
    static const UnbuiltCodec codec("tiff");
    return codec;
}
}  // namespace qx::img
