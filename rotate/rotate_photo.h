// The per-photo work of the rotate command: a quarter turn clockwise, written
// back over the photo in the format it was read in. EXIF JPEG photos keep
// their carried comments and their FlashPix audio annotation.
//
// Every problem is reported for the photo (through the desktop) and the
// caller goes on with the next one; nothing is thrown out of here.
#pragma once

#include <functional>
#include <string>

#include "desktop.h"

class ImgBitmap;

namespace qx::rotate {

// The toolkit's mask of libraries the command needs, readied once per command.
inline constexpr uint32_t kLibraryMask = 0x37FFF;

// loaded, when given, is called once the photo is loaded and its format known
// (not for a photo that ends before): the command then loads the next one
// ahead. It must not throw.
void RotatePhoto(Desktop& desktop, const std::string& path,
                 const std::function<void(const ImgBitmap&)>& loaded = {});

// A photo that is not an EXIF JPEG, loaded into bitmap from path in the
// format code read: turned and saved by the plain save table.
void RotateAndSavePlain(Desktop& desktop, ImgBitmap& bitmap, const std::string& path,
                        int formatCode);

}  // namespace qx::rotate
