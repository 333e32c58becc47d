// Print Photos: hands the selected photos, as a quoted list, to the photo
// printing application in its viewer mode.
#include "command.h"
#include "launcher_command.h"
#include "module_resources.h"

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
    .warningId = QX_IDS_NOT_INSTALLED,
    .check = MinimumVersion{"Imvara\\Novik3\\RV"},
    .listFileName = "filelistp.txt",
    .listFormat = ListFormat::Quoted,
    .startSubKey = "Imvara\\Novik3\\RV",
    .firstValue = "File",
    .secondValue = "Directory",
    .assemble = Assemble,
};

}  // namespace

int RunCommand(const PhotoRequest& photos, ResultFlag&) {
    return launcher::RunLauncher(kPrint, photos);
}

}  // namespace qx
