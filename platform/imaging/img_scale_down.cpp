// The bitmap made smaller to a size of its own: a part of the picture
// averaged down to the pixels a device will show it with.
#include "api_state.h"
#include "resample_picture.h"

using namespace qx::img;

int ImgBitmapBase::ScaleDownPart(const ImgRect& part, int width, int height) {
    State& s = *m_state;
    if (!s.hasPicture) return kImgErrNoImage;
    if (part.left < 0 || part.top < 0 || part.right <= part.left || part.bottom <= part.top ||
        width <= 0 || height <= 0) {
        return kImgErrInvalidArgument;
    }
    return Guarded([&] {
        if (const int result = MaterialisePixels(s); result != kImgSuccess) return result;
        const PictureArea area{static_cast<uint32_t>(part.left), static_cast<uint32_t>(part.top),
                               static_cast<uint32_t>(part.right - part.left),
                               static_cast<uint32_t>(part.bottom - part.top)};
        Picture result;
        if (!ResamplePicture(s.picture, area, static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height), result)) {
            return int{kImgErrInvalidArgument};
        }
        result.sourceOnlyTurns = s.picture.sourceOnlyTurns;  // still no pixels of the file's
        s.picture = std::move(result);
        s.pixelsEdited = true;
        return int{kImgSuccess};
    });
}
