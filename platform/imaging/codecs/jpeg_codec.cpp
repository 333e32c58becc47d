// Not written yet.
#include "codecs/unbuilt_codec.h"

namespace qx::img {
const Codec& JpegCodec() {
    static const UnbuiltCodec codec("jpeg");
    return codec;
}
}  // namespace qx::img
