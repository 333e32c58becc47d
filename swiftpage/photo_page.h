// One photo of the list printed as a job of its own with one page: loaded,
// turned upright, its centred 2 : 3 part stretched into a 4 x 6 inch box at
// the printable area's top-left.
#pragma once

#include <windows.h>

#include <cstdint>

#include "device_context.h"
#include "imaging.h"
#include "page_layout.h"
#include "printer_seams.h"

namespace qx::swiftpage {

// True when the page was drawn and its job ended normally. The job is named
// string 14, "qx swiftpage". A photo far larger than its box is loaded
// reduced (page_reduction.h), or taken as the screening loaded it
// (screened_pictures.h), and a reduced crop still well above the page is
// averaged down to it; `loaded`, when given, sees the bitmap once it is laid
// out. A picture that cannot be made ready for the printer starts no
// job, and a page whose picture fails to go onto it is cancelled with its
// job: no blank sheet is printed.
bool PrintPhotoPage(HDC printer, int32_t index, const DeviceCaps& caps,
                    const PhotoHook& loaded = {});

// The bitmap as the printer takes it: on a printer of one bit per pixel made
// monochrome first, then a device-dependent bitmap of the printer selected
// into a memory device context. Not ready when any step failed.
class DevicePicture {
  public:
    DevicePicture(HDC printer, ImgBitmapBase& bitmap, const DeviceCaps& caps);
    ~DevicePicture();
    DevicePicture(const DevicePicture&) = delete;
    DevicePicture& operator=(const DevicePicture&) = delete;

    bool Ready() const { return replaced_ != nullptr; }
    // Stretches the source part into the page rectangle, in MM_TEXT. True
    // when StretchBlt succeeded.
    bool Draw(HDC printer, const ImgRect& source, const ImgRect& page) const;

  private:
    HBITMAP device_ = nullptr;
    OwnedDC memory_;
    HGDIOBJ replaced_ = nullptr;  // what the memory device context held before
};

// Draws the source part of the bitmap into the page rectangle. On a printer
// of one bit per pixel the bitmap is made monochrome first, and nothing is
// drawn unless that succeeds. True when StretchBlt succeeded.
bool DrawPhoto(HDC printer, ImgBitmapBase& bitmap, const ImgRect& source, const ImgRect& page,
               const DeviceCaps& caps);

}  // namespace qx::swiftpage
