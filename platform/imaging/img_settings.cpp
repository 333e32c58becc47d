// The class-level operations: readying the codecs and registering comments.
#include "api_state.h"
#include "codecs/jpeg/jpeg_coefficients.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/kept_bands.h"
#include "verified_loads.h"

int ImgBase::LoadLibraries(uint32_t /*mask*/) { return kImgSuccess; }

void ImgBase::ReleaseKeptMemory() {
    qx::img::RememberLoad({});
    qx::img::jpeg::DropAllKeptCoefficients();
    qx::img::jpeg::DropAllKeptRows();
    qx::img::jpeg::ReleaseKeptBands();
}

int ImgFileSettings::SetComment(int slotType, const void* data, uint32_t length) {
    // A length without an address would be read from nowhere.
    if (data == nullptr && length != 0) return kImgErrInvalidArgument;
    return qx::img::Guarded([&] {
        return qx::img::RegisterComment(slotType, data, length) ? int{kImgSuccess}
                                                                : int{kImgErrInvalidArgument};
    });
}
