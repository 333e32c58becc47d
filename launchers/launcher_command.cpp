#include "launcher_command.h"

#include "module_instance.h"
#include "registry_string.h"
#include "start_application.h"

namespace qx::launcher {

int RunLauncher(const Launcher& launcher, const PhotoRequest& photos) {
    const std::string warning = LoadModuleString(launcher.warningId, kBufferSize);
    const bool installed = std::visit(
        [&](const auto& check) { return CheckInstalled(check, warning); }, launcher.check);
    if (!installed) return 0;

    const std::optional<std::string> listPath =
        WritePhotoList(launcher.listFileName, launcher.listFormat, photos);
    if (!listPath) return -1;

    // The list file stays where it is when a start value is missing.
    char first[kBufferSize] = "";
    if (ReadRegistryString(launcher.startSubKey, launcher.firstValue, first) != 0) return -1;
    char second[kBufferSize] = "";
    if (ReadRegistryString(launcher.startSubKey, launcher.secondValue, second) != 0) return -1;

    // Built at its full length, never cut to a path buffer.
    const Start start = launcher.assemble(first, second, *listPath);
    if (!CommandLineFits(start.commandLine)) return -1;
    StartApplication(start.commandLine, start.workingDirectory.c_str());
    return 0;
}

}  // namespace qx::launcher
