/*
 * Shows a launcher's warning text in an ownerless modal message box.
 */
#include "warning_box.h"

#include <windows.h>

namespace qx::launcher {

void ShowWarning(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "Error", MB_ICONWARNING);
}

}  // namespace qx::launcher
