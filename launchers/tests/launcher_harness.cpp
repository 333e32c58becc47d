/*
 * Gives the tests a fresh log file, named in QX_COMPANION_LOG, and reads back what the companion
 * double appended to it. Each record is a run of length-prefixed fields, "NAME LENGTH: BYTES\n",
 * closed by an "end\n" line, and only closed records are returned. WaitFor polls the file until
 * enough records exist or time runs out.
 */
#include "launcher_harness.h"

#include "temp_folder.h"

namespace qx::test {
namespace {

// Takes "NAME LENGTH: BYTES\n" at `at`; false when the record is not complete yet.
bool TakeField(const std::string& log, size_t& at, std::string& name, std::string& bytes) {
    size_t space = log.find(' ', at);
    size_t colon = log.find(": ", at);
    // The name must end before ": ", or the length digits cannot sit between them.
    if (space == std::string::npos || colon == std::string::npos || colon < space) return false;
    name = log.substr(at, space - at);
    size_t length = 0;
    for (size_t i = space + 1; i < colon; ++i) {
        if (log[i] < '0' || log[i] > '9') return false;
        length = length * 10 + static_cast<size_t>(log[i] - '0');
    }
    size_t start = colon + 2;
    // The +1 is the newline after the bytes; a record still being written ends parsing here.
    if (start + length + 1 > log.size()) return false;
    bytes = log.substr(start, length);
    // For example "list 3: a\r\n\n" gives name "list" and bytes "a\r\n"; the length lets the bytes
    // hold newlines and colons.
    at = start + length + 1;
    return true;
}

std::vector<CompanionRecord> Parse(const std::string& log) {
    std::vector<CompanionRecord> records;
    size_t at = 0;
    CompanionRecord record;
    while (at < log.size()) {
        // A record is kept only once its "end" line has arrived; fields after the last one are
        // dropped.
        if (log.compare(at, 4, "end\n") == 0) {
            records.push_back(record);
            record = CompanionRecord{};
            at += 4;
            continue;
        }
        std::string name, bytes;
        if (!TakeField(log, at, name, bytes)) break;
        if (name == "command") record.command = bytes;
        if (name == "directory") record.directory = bytes;
        if (name == "startup") record.startup = bytes;
        if (name == "list") {
            record.list = bytes;
            record.listRead = true;
        }
        if (name == "unreadable") record.unreadable = bytes;
    }
    return records;
}

}  // namespace

std::string CompanionPath() { return BinFolder() + "\\companion.exe"; }

CompanionLog::CompanionLog() {
    // The counter keeps logs apart within the process, the process id across processes.
    static unsigned counter = 0;
    path_ = TempFolder::OriginalPath() + "qx-companion-" + std::to_string(GetCurrentProcessId()) +
            "-" + std::to_string(++counter) + ".log";
    // A stale file from an earlier run would add records that were never made.
    DeleteFileA(path_.c_str());
    SetEnvironmentVariableA("QX_COMPANION_LOG", path_.c_str());
}

CompanionLog::~CompanionLog() {
    SetEnvironmentVariableA("QX_COMPANION_LOG", nullptr);
    DeleteFileA(path_.c_str());
}

std::vector<CompanionRecord> CompanionLog::Records() const {
    return Parse(FileBytes(path_).value_or(""));
}

std::vector<CompanionRecord> CompanionLog::WaitFor(size_t count, DWORD milliseconds) const {
    const DWORD begin = GetTickCount();
    for (;;) {
        std::vector<CompanionRecord> records = Records();
        // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap.
        if (records.size() >= count || GetTickCount() - begin > milliseconds) return records;
        Sleep(20);
    }
}

}  // namespace qx::test
