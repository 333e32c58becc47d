// The order every launcher command runs in; each launcher supplies its data.
#pragma once

#include <windows.h>

#include <string>
#include <variant>

#include "check_installed.h"
#include "photo_list.h"
#include "photo_request.h"

namespace qx::launcher {

// How the companion is started: the whole command line and its working folder.
struct Start {
    std::string commandLine;
    std::string workingDirectory;
};

struct Launcher {
    UINT warningId;  // string table id of the installation warning
    std::variant<MinimumVersion, Presence> check;
    const char* listFileName;
    ListFormat listFormat;
    // The two start values under startSubKey, read in this order; when the
    // first cannot be read, the second is not read.
    const char* startSubKey;
    const char* firstValue;
    const char* secondValue;
    Start (*assemble)(const char* first, const char* second, const std::string& listPath);
};

// Warning text, installation check (warning: 0), list file (cannot be
// created: -1), the two start values (either missing: -1), command line
// (longer than CreateProcessA takes: -1), start, 0. No message but the warning.
int RunLauncher(const Launcher& launcher, const PhotoRequest& photos);

}  // namespace qx::launcher
