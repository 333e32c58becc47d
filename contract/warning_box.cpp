/*
 * Shows modal warning boxes and builds path messages by loading a module string and splicing a
 * path into its first "%s".
 */
#include "warning_box.h"

#include "module_instance.h"

namespace qx {

namespace {
// Room for the longest message of any module's table.
constexpr int kMessageFormatRoom = 1024;
}  // namespace

void ShowWarning(const std::string& text, const std::string& caption) {
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

std::string PutPath(const std::string& format, const std::string& path) {
    const size_t at = format.find("%s");
    if (at == std::string::npos) return format;
    // Plain string splicing, so a path of any length stays whole; any later "%s" is left as it is.
    return format.substr(0, at) + path + format.substr(at + 2);
}

std::string PathMessage(UINT id, const std::string& path) {
    return PutPath(LoadModuleString(id, kMessageFormatRoom), path);
}

}  // namespace qx
