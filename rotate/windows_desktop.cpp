/*
 * Answers the rotate command's desktop queries through ANSI Windows API calls, returning the
 * temporary folder empty rather than cut and warnings as module string resources.
 */
#include "windows_desktop.h"

#include <windows.h>

#include <vector>

#include "module_resources.h"
#include "warning_box.h"

namespace qx::rotate {

uint32_t WindowsDesktop::FileAttributes(const std::string& path) {
    return GetFileAttributesA(path.c_str());
}

std::string WindowsDesktop::TemporaryFolder() {
    // Asked for at its full length: a long temporary folder is never cut.
    const DWORD needed = GetTempPathA(0, nullptr);
    if (needed == 0) return {};
    std::vector<char> buffer(needed + 1);
    const DWORD length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    // Zero, or a length as large as the buffer, means failure or a folder that no longer fits, so
    // empty is returned, never a cut path.
    if (length == 0 || length >= buffer.size()) return {};
    return std::string(buffer.data(), length);
}

void WindowsDesktop::Show(Message message, const std::string& path) {
    const UINT id =
        message == Message::UnsupportedFormat ? QX_IDS_UNSUPPORTED_FORMAT : QX_IDS_CANNOT_SAVE;
    ShowWarning(PathMessage(id, path), "Error");
}

}  // namespace qx::rotate
