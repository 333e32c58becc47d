/*
 * Invoke loads a module, builds the host request and calls the command under a UiRobot. It counts
 * the processes the call started through a job object that the test process joins on first use.
 * ProcessesStarted and WaitForStartedProcesses read that job's accounting.
 */
#include "host_call.h"

#include <gtest/gtest.h>

#include "invoke_request.h"
#include "plugin_folder.h"
#include "plugin_module.h"

namespace qx::test {
namespace {

HANDLE Job() {
    // Runs once per process. A failure is recorded as a test failure, but the result is still
    // cached.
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

}  // namespace

std::string BinFolder() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    // Without any backslash, find_last_of gives npos and substr keeps the whole path.
    return folder.substr(0, folder.find_last_of('\\'));
}

unsigned ProcessesStarted() {
    // The test process itself is the job's first.
    return Accounting().TotalProcesses - 1;
}

bool WaitForStartedProcesses(DWORD milliseconds) {
    const DWORD begin = GetTickCount();
    // ActiveProcesses includes this process, so above 1 means a started process is still running.
    // The unsigned tick difference stays correct across a GetTickCount wrap.
    while (Accounting().ActiveProcesses > 1) {
        if (GetTickCount() - begin > milliseconds) return false;
        Sleep(20);
    }
    return true;
}

Invocation Invoke(const char* module, const std::vector<std::string>& paths,
                  std::optional<int32_t> count, std::vector<RobotStep> script) {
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
    // Taken per call, so processes started by earlier tests in the same program are not counted.
    const unsigned before = ProcessesStarted();
    {
        UiRobot robot(std::move(script));
        outcome.result = plugin->InvokeCommand(request.Get(), &outcome.flag);
        outcome.dialogs = robot.Dialogs();
    }
    outcome.started = ProcessesStarted() - before;
    return outcome;
}

std::optional<std::string> FileBytes(const std::string& path) {
    // Write sharing lets this read a file another process still holds open for writing, such as a
    // log being appended.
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
    // This is also true for directories.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace qx::test
