// Email Photos: hands the selected photos to the e-mail application.
#include "command.h"
#include "launcher_command.h"
#include "module_resources.h"

namespace qx {
namespace {

using launcher::ListFormat;
using launcher::MinimumVersion;
using launcher::Start;

// "Command" is used as stored (it may carry its own quotes and arguments); the
// list path follows unquoted. Started in "CWD".
Start Assemble(const char* command, const char* cwd, const std::string& listPath) {
    return {std::string(command) + " -f " + listPath, cwd};
}

const launcher::Launcher kEmail = {
    .warningId = QX_IDS_NOT_INSTALLED,
    .check = MinimumVersion{"Imvara\\Novik3\\KZ"},
    .listFileName = "fileliste.txt",
    .listFormat = ListFormat::Plain,
    .startSubKey = "Imvara\\Camera\\Email\\App Data",
    .firstValue = "Command",
    .secondValue = "CWD",
    .assemble = Assemble,
};

}  // namespace

int RunCommand(const PhotoRequest& photos, ResultFlag&) {
    return launcher::RunLauncher(kEmail, photos);
}

}  // namespace qx
