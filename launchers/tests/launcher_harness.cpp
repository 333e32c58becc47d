#include "launcher_harness.h"

#include <gtest/gtest.h>

#include "invoke_request.h"
#include "plugin_folder.h"
#include "plugin_module.h"
#include "temp_folder.h"

namespace qx::test {
namespace {

HANDLE Job() {
    static HANDLE job = [] {
        // Wine starts its desktop process (explorer.exe) from the first
        // process that needs a window; that must happen before the job counts.
        DestroyWindow(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr));
        HANDLE created = CreateJobObjectA(nullptr, nullptr);
        if (created == nullptr || !AssignProcessToJobObject(created, GetCurrentProcess())) {
            ADD_FAILURE() << "cannot put the test process into a job object (error "
                          << GetLastError() << ")";
        }
        return created;
    }();
    return job;
}

JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting() {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    QueryInformationJobObject(Job(), JobObjectBasicAccountingInformation, &info, sizeof info,
                              nullptr);
    return info;
}

// Takes "NAME LENGTH: BYTES\n" at `at`; false when the record is not complete yet.
bool TakeField(const std::string& log, size_t& at, std::string& name, std::string& bytes) {
    size_t space = log.find(' ', at);
    size_t colon = log.find(": ", at);
    if (space == std::string::npos || colon == std::string::npos || colon < space) return false;
    name = log.substr(at, space - at);
    size_t length = 0;
    for (size_t i = space + 1; i < colon; ++i) {
        if (log[i] < '0' || log[i] > '9') return false;
        length = length * 10 + static_cast<size_t>(log[i] - '0');
    }
    size_t start = colon + 2;
    if (start + length + 1 > log.size()) return false;
    bytes = log.substr(start, length);
    at = start + length + 1;
    return true;
}

std::vector<CompanionRecord> Parse(const std::string& log) {
    std::vector<CompanionRecord> records;
    size_t at = 0;
    CompanionRecord record;
    while (at < log.size()) {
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

std::string BinFolder() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    return folder.substr(0, folder.find_last_of('\\'));
}

std::string CompanionPath() { return BinFolder() + "\\companion.exe"; }

unsigned ProcessesStarted() {
    // The test process itself is the job's first.
    return Accounting().TotalProcesses - 1;
}

bool WaitForStartedProcesses(DWORD milliseconds) {
    const DWORD begin = GetTickCount();
    while (Accounting().ActiveProcesses > 1) {
        if (GetTickCount() - begin > milliseconds) return false;
        Sleep(20);
    }
    return true;
}

Invocation Invoke(const char* module, const std::vector<std::string>& paths,
                  std::optional<int32_t> count) {
    Invocation outcome;
    std::string error;
    auto plugin = host::PluginModule::Load(host::PluginFolder("") + module + ".kzp", error);
    if (!plugin) {
        ADD_FAILURE() << error;
        return outcome;
    }
    plugin->Init(0);
    host::HostRequest request(paths);
    if (count) request.SetCount(*count);
    const unsigned before = ProcessesStarted();
    {
        UiRobot robot;
        outcome.result = plugin->InvokeCommand(request.Get(), &outcome.flag);
        outcome.dialogs = robot.Dialogs();
    }
    outcome.started = ProcessesStarted() - before;
    return outcome;
}

CompanionLog::CompanionLog() {
    static unsigned counter = 0;
    path_ = TempFolder::OriginalPath() + "qx-companion-" + std::to_string(GetCurrentProcessId()) +
            "-" + std::to_string(++counter) + ".log";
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
        if (records.size() >= count || GetTickCount() - begin > milliseconds) return records;
        Sleep(20);
    }
}

std::optional<std::string> FileBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace qx::test
