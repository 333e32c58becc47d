// The modules' warning boxes: modal, no owner window, an OK button and the
// warning icon. Every message a module shows goes through here.
#pragma once

#include <windows.h>

#include <string>

namespace qx {

// Shows `text` under `caption` and returns once the user has closed the box.
void ShowWarning(const std::string& text, const std::string& caption);

// String `id` of the module's table with `path` in place of its "%s". The text
// is built whole however long the path is: a message never loses the end of
// the path it names.
std::string PathMessage(UINT id, const std::string& path);

// `format` with `path` in place of its first "%s" (the format unchanged when
// it has none).
std::string PutPath(const std::string& format, const std::string& path);

}  // namespace qx
