// The pieces of a photo path the command works with, split as the C run
// time's _splitpath splits a path: an optional drive ("C:"), the directory up
// to and including its last separator ('\' or '/'), the base name, and the
// extension from the last dot of the file name on.
//
// Unlike _splitpath into fixed buffers, no piece is ever cut: a folder longer
// than 255 characters comes back whole, so the working files of the audio
// carry-over never land in a folder the photo is not in.
#pragma once

#include <string>

namespace qx::rotate {

struct PathPieces {
    std::string drive;
    std::string directory;
    std::string baseName;
    std::string extension;
};

PathPieces SplitPath(const std::string& path);

// Drive and directory joined: ends with a separator whenever the path has a
// directory part; empty for a bare file name.
std::string FolderOf(const std::string& path);
// Base name and extension joined.
std::string FileNameOf(const std::string& path);

}  // namespace qx::rotate
