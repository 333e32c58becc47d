// What the module tests share: a module loaded from the build's plugin folder
// and its command called as the host calls it, under the UI robot; the
// processes that call started; and plain looks at files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui_robot.h"

namespace qx::test {

// The value the host puts into resultFlag before the call.
constexpr int32_t kHostFlag = -7;

struct Invocation {
    int result = 0;
    int32_t flag = kHostFlag;
    std::vector<DialogRecord> dialogs;
    unsigned started = 0;  // processes the call started
};

// Loads build/.../plugins/<module>.kzp, calls KZP_Init and KZP_InvokeCommand
// with a request of 20-byte entries for `paths` (count: as given, or the
// number of paths), each dialog answered by `script` and then with OK, and
// unloads the module.
Invocation Invoke(const char* module, const std::vector<std::string>& paths,
                  std::optional<int32_t> count = std::nullopt, std::vector<RobotStep> script = {});

// The folder of the test program, without a final backslash.
std::string BinFolder();

// Counts the processes this test process starts: it puts itself into a job
// object once, and every process it creates is counted there.
unsigned ProcessesStarted();
// Waits (bounded) until every process this one started has ended.
bool WaitForStartedProcesses(DWORD milliseconds = 5000);

// The bytes of a file, or nothing when it cannot be read.
std::optional<std::string> FileBytes(const std::string& path);
bool Exists(const std::string& path);

}  // namespace qx::test
