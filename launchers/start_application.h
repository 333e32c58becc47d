// Starting a companion application, which then runs on its own.
#pragma once

#include <cstddef>
#include <string>

namespace qx::launcher {

// The longest command line CreateProcessA takes: 32767 characters with the
// terminating NUL.
constexpr size_t kCommandLineLimit = 32767;

constexpr bool CommandLineFits(const std::string& commandLine) {
    return commandLine.size() + 1 <= kCommandLineLimit;
}

// Starts the program the command line begins with, in workingDirectory, and
// closes the process and thread handles at once. Never waits for it; a
// failed start is not reported.
void StartApplication(const std::string& commandLine, const char* workingDirectory);

}  // namespace qx::launcher
