#include "untouched_copy.h"

#include <vector>

#include "binary_file.h"
#include "path_pieces.h"
#include "string_format.h"

namespace qx::rotate {

namespace {

using Mode = BinaryFile::Mode;
constexpr int kAttempts = 100;

// Creates the first free one of the names `nameFor(0)`, `nameFor(1)`, ...
template <typename NameFor>
std::optional<std::string> CreateFresh(BinaryFile& file, NameFor nameFor) {
    for (int n = 0; n < kAttempts; ++n) {
        std::string path = nameFor(n);
        FileError error;
        if (file.Open(path.c_str(), Mode::CreateNewWriteDenyWrite, &error)) return path;
        if (error.GetCause() != FileError::Cause::AlreadyExists) return std::nullopt;
    }
    return std::nullopt;
}

// Copies every byte of `from` into out and closes out. False on any failure.
bool CopyAll(const std::string& from, BinaryFile& out) {
    try {
        BinaryFile in;
        if (!in.Open(from.c_str(), Mode::ReadDenyWrite)) return false;
        std::vector<uint8_t> chunk(256 * 1024);
        for (;;) {
            const uint32_t got = in.Read(chunk.data(), static_cast<uint32_t>(chunk.size()));
            if (got == 0) break;
            out.Write(chunk.data(), got);
        }
        in.Close();
        out.Close();
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// A new file at a fresh name holding the bytes of `from`; nothing (and no
// file) when it could not be written whole.
template <typename NameFor>
std::optional<std::string> CopyToFresh(const std::string& from, NameFor nameFor) {
    std::optional<std::string> path;
    {
        BinaryFile out;
        path = CreateFresh(out, nameFor);
        if (!path) return std::nullopt;
        if (CopyAll(from, out)) return path;
    }  // closed before it is removed
    BinaryFile::Remove(path->c_str());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> MakeUntouchedCopy(const std::string& photo, const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const std::string name = FileNameOf(photo);
    return CopyToFresh(photo, [&](int n) {
        return n == 0 ? folder + "qxrotate-" + name
                      : folder + FormatString("qxrotate%d-", n) + name;
    });
}

bool PutBack(const std::string& copy, const std::string& photo) {
    const std::optional<std::string> beside = CopyToFresh(copy, [&](int n) {
        return n == 0 ? photo + ".qxback" : photo + FormatString(".qxback%d", n);
    });
    if (!beside) return false;
    if (BinaryFile::Replace(beside->c_str(), photo.c_str())) return true;
    BinaryFile::Remove(beside->c_str());
    return false;
}

}  // namespace qx::rotate
