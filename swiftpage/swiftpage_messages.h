// The warnings of the swiftpage command: every box has the caption
// "qx swiftpage", the warning icon, an OK button and no owner.
#pragma once

#include <string>

namespace qx::swiftpage {

void ShowSwiftpageWarning(const std::string& text);
// String `id` of the module's table as a warning.
void ShowSwiftpageWarning(unsigned id);
// "File format '<path>' is not supported.", the path whole however long.
void ReportUnsupportedFormat(const char* path);

}  // namespace qx::swiftpage
