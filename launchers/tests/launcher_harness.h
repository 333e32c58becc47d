// What the launcher tests look at besides the module call they share with the
// other module tests: what the companion double recorded.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host_call.h"

namespace qx::test {

// The companion double's path, beside the test program.
std::string CompanionPath();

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

}  // namespace qx::test
