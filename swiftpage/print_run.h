// The print run: the print dialog preset to the printer stored in the host's
// settings, portrait insisted on, and every listed photo printed.
#pragma once

#include <windows.h>

#include "device_context.h"
#include "printer_seams.h"

namespace qx::swiftpage {

// The host's settings key under HKEY_CURRENT_USER.
constexpr char kHostSettingsKey[] =
    "Software\\Tarnwell\\Imvara\\Camera\\Unload\\Automation\\Settings";

// Prints the photo list. Shows nothing and opens nothing when it is empty.
void PrintSelectedPhotos(const PrintSeams& seams = {});

// True when the printer named by the stored DEVMODEA's dmDeviceName opens.
// Bytes too few to hold that 32-byte field, or a field without a NUL, name
// no printer; nothing past `size` is read.
bool PrinterExists(const BYTE* settings, DWORD size);

// A device context for the printer named in the dialog's DEVMODEA, with the
// printer's default settings and portrait. On success it is attached to
// `printer`, `created` owns it and the result is true; otherwise the string 11
// warning has been shown and the result is false.
bool CreatePortraitPrinterDC(DeviceContext& printer, HGLOBAL dialogDevMode, OwnedDC& created);

}  // namespace qx::swiftpage
