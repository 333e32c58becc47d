#include "start_application.h"

#include <windows.h>

#include <vector>

namespace qx::launcher {

#if !defined(_WIN64)
static_assert(sizeof(STARTUPINFOA) == 68);
#endif

void StartApplication(const std::string& commandLine, const char* workingDirectory) {
    STARTUPINFOA startup;
    startup.cb = sizeof(STARTUPINFOA);
    startup.lpReserved = nullptr;
    startup.lpDesktop = nullptr;
    startup.lpTitle = nullptr;
    startup.dwX = 0;
    startup.dwY = 0;
    // Set although dwFlags leaves out STARTF_USESIZE, as the launchers always did.
    startup.dwXSize = 300;
    startup.dwYSize = 300;
    startup.dwXCountChars = 0;
    startup.dwYCountChars = 0;
    startup.dwFillAttribute = 0;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = nullptr;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;

    // CreateProcessA may write into the command line, so it gets a copy it owns.
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       workingDirectory, &startup, &process)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
}

}  // namespace qx::launcher
