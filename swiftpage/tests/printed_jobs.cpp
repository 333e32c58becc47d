/*
 * Finds and reads the PDF jobs that a print test produces. The constructor records the PDFs
 * already under the printer's folder, so NewFiles lists only later ones, ordered by the job number
 * in their names. Collect polls until enough new files exist and all of them end in %%EOF. Each is
 * then read by a program started on the Linux side, whose title, page count, page size and page
 * image fill a PrintedJob. Collected files join before_, so the next Collect sees only jobs
 * printed after them.
 */
#include "printed_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "host_call.h"
#include "temp_folder.h"

namespace qx::test {
namespace {

// Every file below a folder whose name ends in .pdf (cups-pdf puts each
// user's jobs in a folder of their own).
void FindPdfs(const std::string& folder, std::vector<std::string>& found) {
    // Subfolders are searched recursively; only lower-case ".pdf" names longer than the extension
    // are taken.
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            FindPdfs(path, found);
        } else if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf") {
            found.push_back(path);
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

// cups-pdf names a file after its job: "...-job_<number>.pdf".
long JobNumber(const std::string& path) {
    // The digits after the last "job_" give the number, and "x-job_12.pdf" gives 12, so job 9
    // sorts before job 10; a name without "job_" counts as 0.
    const size_t at = path.rfind("job_");
    return at == std::string::npos ? 0 : std::strtol(path.c_str() + at + 4, nullptr, 10);
}

bool Complete(const std::string& path) {
    const auto bytes = FileBytes(path);
    if (!bytes) return false;
    // Trailing spaces and line ends are skipped; a file still being written does not yet end in
    // %%EOF, and end >= 4 keeps the five-character compare inside the bytes.
    const size_t end = bytes->find_last_not_of(" \r\n");
    return end != std::string::npos && end >= 4 && bytes->compare(end - 4, 5, "%%EOF") == 0;
}

// A Z: drive path as Linux sees it.
std::string UnixPath(const std::string& windows) {
    // Drops the two-character drive prefix and turns separators: "Z:\tmp\a" becomes "/tmp/a".
    std::string unix = windows.substr(2);
    std::replace(unix.begin(), unix.end(), '\\', '/');
    return unix;
}

bool WaitFor(const std::string& path, DWORD milliseconds) {
    const DWORD begin = GetTickCount();
    while (!Exists(path)) {
        // The unsigned subtraction stays correct when the tick count wraps around.
        if (GetTickCount() - begin > milliseconds) return false;
        Sleep(50);
    }
    return true;
}

// Reads a binary P6 image whose maximum is 255; get() consumes the single byte after the header,
// and any other header, or too few pixel bytes for width x height x 3, gives an empty image.
PageImage ReadPpm(const std::string& bytes) {
    PageImage image;
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) return {};
    const size_t size = static_cast<size_t>(image.width) * image.height * 3;
    const size_t at = static_cast<size_t>(in.tellg());
    if (bytes.size() < at + size) return {};
    image.rgb.assign(bytes.begin() + at, bytes.begin() + at + size);
    return image;
}

// A field is "Name:" at the start of the text or at a line start; its value is the rest of that
// line after the colon and spaces, so "Pages:   1" gives "1", and a missing field gives "".
std::string Field(const std::string& info, const std::string& name) {
    const size_t at = info.find("\n" + name + ":");
    const size_t start = info.compare(0, name.size() + 1, name + ":") == 0 ? 0 : at;
    if (start == std::string::npos) return {};
    size_t value = info.find(':', start) + 1;
    value = info.find_first_not_of(' ', value);
    return info.substr(value, info.find('\n', value) - value);
}

void Inspect(PrintedJob& job, DWORD milliseconds) {
    // Under /tmp, which both sides name (Z:\tmp here).
    static int serial = 0;
    const std::string folder = std::string("Z:\\tmp\\qx-swiftpage-read-") +
                               std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++serial);
    std::string command = "start.exe /unix \"" QX_READ_PRINTED_PDF "\" \"" + UnixPath(job.pdf) +
                          "\" \"" + UnixPath(folder) + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << command;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The reader's "done" file is waited for before its results are read; on timeout the assertion
    // ends this function early.
    ASSERT_TRUE(WaitFor(folder + "\\done", milliseconds)) << "nothing read of " << job.pdf;
    const std::string info = FileBytes(folder + "\\info.txt").value_or("");
    job.title = Field(info, "Title");
    job.pages = std::atoi(Field(info, "Pages").c_str());
    std::sscanf(Field(info, "Page size").c_str(), "%lf x %lf", &job.widthPoints, &job.heightPoints);
    job.page = ReadPpm(FileBytes(folder + "\\page.ppm").value_or(""));
    RemoveTree(folder);
}

}  // namespace

PrintedJobs::PrintedJobs(std::string printer) : folder_(QX_PDF_ROOT "\\" + printer) {
    for (const std::string& file : NewFiles()) before_.insert(file);
}

std::vector<std::string> PrintedJobs::NewFiles() const {
    std::vector<std::string> all;
    FindPdfs(folder_, all);
    std::vector<std::string> fresh;
    for (const std::string& file : all) {
        if (before_.count(file) == 0) fresh.push_back(file);
    }
    std::sort(fresh.begin(), fresh.end(), [](const std::string& a, const std::string& b) {
        return JobNumber(a) < JobNumber(b);
    });
    return fresh;
}

size_t PrintedJobs::CountNew() const { return NewFiles().size(); }

// On timeout the failure is reported and nothing is returned; the files seen so far are not added
// to before_.
std::vector<PrintedJob> PrintedJobs::Collect(size_t count, DWORD milliseconds) {
    const DWORD begin = GetTickCount();
    std::vector<std::string> files;
    for (;;) {
        files = NewFiles();
        if (files.size() >= count && std::all_of(files.begin(), files.end(), Complete)) break;
        if (GetTickCount() - begin > milliseconds) {
            ADD_FAILURE() << "waited " << milliseconds << " ms for " << count << " jobs in "
                          << folder_ << ", found " << files.size();
            return {};
        }
        Sleep(100);
    }
    std::vector<PrintedJob> jobs;
    for (const std::string& file : files) {
        PrintedJob job;
        job.pdf = file;
        Inspect(job, milliseconds);
        jobs.push_back(std::move(job));
        before_.insert(file);
    }
    return jobs;
}

// True when every channel differs from the expected one by at most `tolerance`.
bool Near(Rgb pixel, Rgb expected, int tolerance) {
    return std::abs(pixel.r - expected.r) <= tolerance &&
           std::abs(pixel.g - expected.g) <= tolerance &&
           std::abs(pixel.b - expected.b) <= tolerance;
}

// Every channel above 235 counts as white.
bool IsWhite(Rgb pixel) { return pixel.r > 235 && pixel.g > 235 && pixel.b > 235; }

}  // namespace qx::test
