// The two places where the print run asks Windows something it cannot be made
// to answer otherwise in a test: how many bits per pixel the printer has
// (every printer of the PostScript driver reports 32), and what the print
// dialog returns (it never returns OK without a device context when asked for
// one). The module uses the real calls; tests put their own in.
#pragma once

#include <windows.h>

#include "print_dialog.h"

namespace qx::swiftpage {

class DeviceCaps {
  public:
    virtual ~DeviceCaps() = default;
    virtual int Get(HDC dc, int index) const { return GetDeviceCaps(dc, index); }
};

struct PrintSeams {
    const DeviceCaps* caps = nullptr;  // null: GetDeviceCaps itself
    PrintDialog::Runner dialog;        // empty: PrintDlgA itself
};

}  // namespace qx::swiftpage
