/*
 * Shows the swiftpage warnings. Each text comes from the module's string table, or is built around
 * a photo's path for an unsupported format, and is shown through ShowWarning with the swiftpage
 * caption.
 */
#include "swiftpage_messages.h"

#include "module_instance.h"
#include "module_resources.h"
#include "warning_box.h"

namespace qx::swiftpage {
namespace {
constexpr int kTextRoom = 1024;
}

void ShowSwiftpageWarning(const std::string& text) {
    ShowWarning(text, LoadModuleString(QX_IDS_SWIFTPAGE_CAPTION, kTextRoom));
}

void ShowSwiftpageWarning(unsigned id) { ShowSwiftpageWarning(LoadModuleString(id, kTextRoom)); }

void ReportUnsupportedFormat(const char* path) {
    ShowSwiftpageWarning(PathMessage(QX_IDS_UNSUPPORTED_FORMAT, path));
}

}  // namespace qx::swiftpage
