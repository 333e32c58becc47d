#include "whole_file.h"

#include <algorithm>
#include <string>

#include "binary_file.h"

namespace qx::img {
namespace {

// Files are written in pieces well inside the file object's 32-bit counts.
constexpr size_t kChunk = size_t{1} << 24;
// Numbered names tried beside the target before giving up.
constexpr int kNewNameAttempts = 100;

// Creates the new file beside path under the first free name.
bool CreateBeside(const char* path, BinaryFile& file, std::string& name) {
    for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
        name = std::string(path) + ".qxnew";
        if (attempt > 0) name += std::to_string(attempt);
        FileError error;
        if (file.Open(name.c_str(), BinaryFile::Mode::CreateNewWriteDenyWrite, &error)) return true;
        if (error.GetCause() != FileError::Cause::AlreadyExists) return false;
    }
    return false;
}

}  // namespace

FileStatus ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    BinaryFile file;
    if (!file.Open(path, BinaryFile::Mode::ReadDenyWrite)) return FileStatus::OpenFailed;
    try {
        const uint64_t size = file.Seek(0, BinaryFile::SeekFrom::End);
        if (size > kMaxFileBytes) return FileStatus::TooLarge;
        file.Seek(0, BinaryFile::SeekFrom::Begin);
        bytes.resize(static_cast<size_t>(size));
        size_t done = 0;
        while (done < bytes.size()) {
            const auto want = static_cast<uint32_t>(std::min(kChunk, bytes.size() - done));
            const uint32_t got = file.Read(bytes.data() + done, want);
            done += got;
            if (got < want) break;
        }
        // A file that shrank while it was read is read as far as it went.
        bytes.resize(done);
        file.Close();
    } catch (const FileError&) {
        // Seek raises for a file beyond 32 bits of size, too.
        return FileStatus::ReadFailed;
    }
    return FileStatus::Ok;
}

FileStatus WriteFileSafely(const char* path, std::span<const uint8_t> bytes) {
    std::string name;
    bool written = false;
    {
        BinaryFile file;
        if (!CreateBeside(path, file, name)) return FileStatus::WriteFailed;
        try {
            for (size_t done = 0; done < bytes.size();) {
                const auto count = static_cast<uint32_t>(std::min(kChunk, bytes.size() - done));
                file.Write(bytes.data() + done, count);
                done += count;
            }
            file.Flush();
            file.Close();
            written = true;
        } catch (const FileError&) {
            // The file object closes the new file as it goes; it is removed below.
        }
    }
    if (!written) {
        BinaryFile::Remove(name.c_str());
        return FileStatus::WriteFailed;
    }
    if (!BinaryFile::Replace(name.c_str(), path)) {
        BinaryFile::Remove(name.c_str());
        return FileStatus::ReplaceFailed;
    }
    return FileStatus::Ok;
}

}  // namespace qx::img
