// The places where the print run asks Windows something it cannot be made
// to answer otherwise in a test: how many bits per pixel the printer has
// (every printer of the PostScript driver reports 32), what the print
// dialog returns (it never returns OK without a device context when asked for
// one), and a photo whose picture cannot be made ready for the printer (GDI
// and memory do not fail on demand). The module uses the real calls; tests
// put their own in.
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

// Sees each photo's bitmap once it is loaded and laid out, before the
// printer gets it.
using PhotoHook = std::function<void(ImgBitmapBase& bitmap)>;

struct PrintSeams {
    const DeviceCaps* caps = nullptr;  // null: GetDeviceCaps itself
    PrintDialog::Runner dialog;        // empty: PrintDlgA itself
    PhotoHook loaded;                  // empty: nothing (a test's may take the picture away)
};

}  // namespace qx::swiftpage
