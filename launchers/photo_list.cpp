#include "photo_list.h"

#include <windows.h>

#include <vector>

#include "registry_string.h"

namespace qx::launcher {
namespace {

struct OwnedFile {
    HANDLE handle;
    ~OwnedFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// The temporary folder, never cut: a folder longer than the path buffer is
// asked for again at its full length. Nothing when the system cannot say.
std::optional<std::string> TempFolder() {
    std::vector<char> buffer(kBufferSize, '\0');
    DWORD length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        buffer.assign(length, '\0');
        length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length >= buffer.size()) return std::nullopt;
    }
    if (length == 0) return std::nullopt;
    return std::string(buffer.data(), length);
}

// Errors and short writes are not looked at: the next line is written regardless.
void WriteBytes(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

std::optional<std::string> WritePhotoList(const char* fileName, ListFormat format,
                                          const PhotoRequest& photos) {
    std::optional<std::string> folder = TempFolder();
    if (!folder) return std::nullopt;
    std::string listPath = *folder + fileName;
    OwnedFile file{CreateFileA(listPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return std::nullopt;
    if (format == ListFormat::Quoted) WriteBytes(file.handle, "1.0\r\n");
    // Each line whole, however long its path, in one WriteFile call.
    for (int32_t i = 0; i < photos.Count(); ++i) {
        const std::string path = photos.Path(i);
        WriteBytes(file.handle,
                   format == ListFormat::Quoted ? "\"" + path + "\"\r\n" : path + "\r\n");
    }
    return listPath;
}

}  // namespace qx::launcher
