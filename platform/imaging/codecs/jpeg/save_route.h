// Which way the last JPEG save went, for the tests and benchmarks that must
// know whether a photo was turned from its coefficients or re-encoded.
#pragma once

namespace qx::img::jpeg {

enum class SaveRoute {
    None,             // no JPEG saved yet
    CoefficientTurn,  // every coefficient turned, no sample changed
    LumaExactTurn,    // luma coefficients turned, chroma decoded and encoded again
    PixelEncode,      // the pixels encoded
};

void NoteSaveRoute(SaveRoute route);
SaveRoute LastSaveRoute();

}  // namespace qx::img::jpeg
