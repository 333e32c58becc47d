// Print Photos: hands the selected photos, as a quoted list, to the photo
// printing application in its viewer mode.
#include "command.h"
#include "launcher_command.h"

namespace qx {
namespace {

using launcher::ListFormat;
using launcher::MinimumVersion;
using launcher::Start;

// "Directory", one backslash (even after one it already ends in), "File",
// " /viewer ", the list path; nothing quoted. Started in "Directory".
Start Assemble(const char* file, const char* directory, const std::string& listPath) {
    return {std::string(directory) + "\\" + file + " /viewer " + listPath, directory};
}

// The installation check and both start values share one key.
const launcher::Launcher kPrint = {
    10,
    MinimumVersion{"Imvara\\Novik3\\RV"},
    "filelistp.txt",
    ListFormat::Quoted,
    "Imvara\\Novik3\\RV",
    "File",
    "Directory",
    Assemble,
};

}  // namespace

int RunCommand(const PhotoRequest& photos, ResultFlag&) {
    return launcher::RunLauncher(kPrint, photos);
}

}  // namespace qx
