#include "window_check.h"

#include <windows.h>

namespace qx::host {

// A hidden top-level window of a system class asks the same of the window
// system as a message box does, without showing anything.
bool CanShowWindows() {
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

}  // namespace qx::host
