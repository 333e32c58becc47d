// What the launcher tests drive and look at: the real module, called as the
// host calls it, under the UI robot; the processes it started; and what the
// companion double recorded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui_robot.h"

namespace qx::test {

// The value the host puts into resultFlag before the call; a launcher leaves it.
constexpr int32_t kHostFlag = -7;

struct Invocation {
    int result = 0;
    int32_t flag = kHostFlag;
    std::vector<DialogRecord> dialogs;
    unsigned started = 0;  // processes the call started
};

// Loads build/.../plugins/<module>.kzp, calls KZP_Init and KZP_InvokeCommand
// with a request of 20-byte entries for `paths` (count: as given, or the
// number of paths), every dialog answered with OK, and unloads the module.
Invocation Invoke(const char* module, const std::vector<std::string>& paths,
                  std::optional<int32_t> count = std::nullopt);

// The folder of the test program and companion.exe, without a final backslash.
std::string BinFolder();
std::string CompanionPath();

// Counts the processes this test process starts: it puts itself into a job
// object once, and every process it creates is counted there.
unsigned ProcessesStarted();
// Waits (bounded) until every process this one started has ended.
bool WaitForStartedProcesses(DWORD milliseconds = 5000);

struct CompanionRecord {
    std::string command, directory, startup, list;
    bool listRead = false;
    std::string unreadable;  // error and path when the list could not be read
};

// The log the companion appends to: QX_COMPANION_LOG names a fresh file
// while the object lives.
class CompanionLog {
  public:
    CompanionLog();
    ~CompanionLog();
    CompanionLog(const CompanionLog&) = delete;
    CompanionLog& operator=(const CompanionLog&) = delete;

    // The complete records so far.
    std::vector<CompanionRecord> Records() const;
    // Polls until `count` records are there or the deadline passes.
    std::vector<CompanionRecord> WaitFor(size_t count, DWORD milliseconds = 5000) const;

  private:
    std::string path_;
};

// The bytes of a file, or nothing when it cannot be read.
std::optional<std::string> FileBytes(const std::string& path);
bool Exists(const std::string& path);

}  // namespace qx::test
