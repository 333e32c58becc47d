// companion.exe: the double of the e-mail, web upload and photo printing
// applications. It records what a launcher handed it and ends at once:
//   - its command line, exactly as GetCommandLineA gives it;
//   - its working directory;
//   - the start-up information it was given (flags, show state, position, size);
//   - the bytes of the list file its command line names.
// The list file is the text after the launcher's option (" -f " or
// " /viewer "), since the launchers do not quote it; without either option,
// the last argument. It is opened with read sharing only, so a list the
// launcher still held open would show as unreadable.
//
// The record is appended, in one write, to the file QX_COMPANION_LOG names
// (standard output without it). Each field is "name LENGTH: BYTES" and a line
// end, so a reader takes the bytes exactly; "end" closes the record.
// With QX_COMPANION_DEMO set, the record is written for people instead.
//
// A GUI-subsystem program, like the applications it stands in for: started
// from a console program it gets no console (and no console host process of
// its own), so the processes a launcher starts are exactly the companions.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string EnvironmentValue(const char* name) {
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return {};
    std::vector<char> buffer(size);
    DWORD length = GetEnvironmentVariableA(name, buffer.data(), size);
    return std::string(buffer.data(), length);
}

std::string ListPathOf(const std::string& commandLine) {
    for (const char* option : {" /viewer ", " -f "}) {
        size_t at = commandLine.rfind(option);
        if (at != std::string::npos) return commandLine.substr(at + std::string(option).size());
    }
    size_t end = commandLine.find_last_not_of(' ');
    if (end == std::string::npos) return {};
    size_t start = commandLine.find_last_of(' ', end);
    start = start == std::string::npos ? 0 : start + 1;
    return commandLine.substr(start, end + 1 - start);
}

// The list's bytes, or why they could not be read.
bool ReadList(const std::string& path, std::string& bytes, DWORD& error) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return true;
}

std::string Field(const char* name, const std::string& bytes) {
    return std::string(name) + " " + std::to_string(bytes.size()) + ": " + bytes + "\n";
}

std::string StartupText(const STARTUPINFOA& startup) {
    char text[160];
    std::snprintf(text, sizeof text, "flags=0x%lx show=%u x=%lu y=%lu size=%lux%lu",
                  static_cast<unsigned long>(startup.dwFlags), startup.wShowWindow,
                  static_cast<unsigned long>(startup.dwX), static_cast<unsigned long>(startup.dwY),
                  static_cast<unsigned long>(startup.dwXSize),
                  static_cast<unsigned long>(startup.dwYSize));
    return text;
}

// The list with its line ends shown, one line of the file per line of the record.
std::string ShownList(const std::string& bytes) {
    std::string shown;
    bool lineOpen = false;
    for (char c : bytes) {
        if (!lineOpen) shown += "    | ";
        lineOpen = true;
        if (c == '\r') {
            shown += "<CR>";
        } else if (c == '\n') {
            shown += "<LF>\n";
            lineOpen = false;
        } else {
            shown += c;
        }
    }
    return lineOpen ? shown + "\n" : shown;
}

void Append(const std::string& log, const std::string& record) {
    if (log.empty()) {
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);
        return;
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    // Another companion may be appending this very moment: try again briefly.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        file = CreateFileA(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) Sleep(20);
    }
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string commandLine = GetCommandLineA();
    char directory[32768] = {};
    GetCurrentDirectoryA(sizeof directory, directory);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const std::string listPath = ListPathOf(commandLine);
    std::string list;
    DWORD error = 0;
    const bool readable = ReadList(listPath, list, error);

    std::string record;
    if (!EnvironmentValue("QX_COMPANION_DEMO").empty()) {
        record = "companion started\n  command line: " + commandLine +
                 "\n  working directory: " + directory + "\n  list file " + listPath;
        record += readable ? " (" + std::to_string(list.size()) + " bytes):\n" + ShownList(list)
                           : " unreadable (error " + std::to_string(error) + ")\n";
    } else {
        record = Field("command", commandLine) + Field("directory", directory) +
                 Field("startup", StartupText(startup));
        record += readable ? Field("list", list)
                           : Field("unreadable", std::to_string(error) + " " + listPath);
        record += "end\n";
    }
    Append(EnvironmentValue("QX_COMPANION_LOG"), record);
    return 0;
}
