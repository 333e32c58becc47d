// Web Upload: hands the selected photos to the web upload application.
#include "command.h"
#include "launcher_command.h"
#include "module_resources.h"

namespace qx {
namespace {

using launcher::ListFormat;
using launcher::Presence;
using launcher::Start;

// As email: "Command" as stored, " -f ", the list path unquoted; started in "CWD".
Start Assemble(const char* command, const char* cwd, const std::string& listPath) {
    return {std::string(command) + " -f " + listPath, cwd};
}

// Only whether "ProgramDir" can be read counts; its content plays no part.
const launcher::Launcher kWeb = {
    .warningId = QX_IDS_NOT_INSTALLED,
    .check = Presence{"QX Orbitto", "ProgramDir"},
    .listFileName = "filelistw.txt",
    .listFormat = ListFormat::Plain,
    .startSubKey = "Imvara\\Camera\\Share\\App Data",
    .firstValue = "Command",
    .secondValue = "CWD",
    .assemble = Assemble,
};

}  // namespace

int RunCommand(const PhotoRequest& photos, ResultFlag&) {
    return launcher::RunLauncher(kWeb, photos);
}

}  // namespace qx
