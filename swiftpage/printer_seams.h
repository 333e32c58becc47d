// The places where the print run asks Windows something it cannot be made
// to answer otherwise in a test: how many bits per pixel the printer has
// (every printer of the PostScript driver reports 32), what the print
// dialog returns (it never returns OK without a device context when asked for
// one), and whether a page's picture could be drawn (GDI does not fail on
// demand). The module uses the real calls; tests put their own in.
#pragma once

#include <windows.h>

#include <functional>

#include "imaging.h"
#include "print_dialog.h"

namespace qx::swiftpage {

class DeviceCaps {
  public:
    virtual ~DeviceCaps() = default;
    virtual int Get(HDC dc, int index) const { return GetDeviceCaps(dc, index); }
};

// Draws the source part of the bitmap into the page rectangle of the
// printer; true when it was drawn.
using PhotoDrawer = std::function<bool(HDC printer, ImgBitmapBase& bitmap, const ImgRect& source,
                                       const ImgRect& page)>;

struct PrintSeams {
    const DeviceCaps* caps = nullptr;  // null: GetDeviceCaps itself
    PrintDialog::Runner dialog;        // empty: PrintDlgA itself
    PhotoDrawer draw;                  // empty: DrawPhoto itself
};

}  // namespace qx::swiftpage
