// The ten comments of an EXIF JPEG photo that its rotated file keeps: read
// from the photo before it is overwritten and registered with the toolkit,
// whose EXIF save writes what is registered at that moment.
#pragma once

#include <string>

class ImgBitmap;

namespace qx::rotate {

// Clears every registered slot, then registers the photo's own values of the
// ten carried slots. A value the photo does not hold, cannot deliver, or
// delivers in a form the slot does not take, is not registered.
void CarryJpegComments(const std::string& path);
// The same, read through the file object of a bitmap that holds the photo
// already, so the photo is not loaded once more for its comments.
void CarryJpegComments(ImgBitmap& loaded);

// Clears every registered slot (0 to 177), so that no later save of this
// process writes one photo's comments into another photo.
void ClearRegisteredComments();

}  // namespace qx::rotate
