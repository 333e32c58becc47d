// Email Photos: hands the selected photos to the e-mail application.
#include "command.h"
#include "launcher_command.h"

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
    10,
    MinimumVersion{"Imvara\\Novik3\\KZ"},
    "fileliste.txt",
    ListFormat::Plain,
    "Imvara\\Camera\\Email\\App Data",
    "Command",
    "CWD",
    Assemble,
};

}  // namespace

int RunCommand(const PhotoRequest& photos, ResultFlag&) {
    return launcher::RunLauncher(kEmail, photos);
}

}  // namespace qx
