/*
 * Splits a path into drive, directory, base name and extension by peeling pieces off a working
 * copy, then joins them back as folder and file name.
 */
#include "path_pieces.h"

namespace qx::rotate {

PathPieces SplitPath(const std::string& path) {
    PathPieces pieces;
    std::string rest = path;
    // The drive is taken only when the second character is ':'; "C:photo.jpg" gives drive "C:" and
    // an empty directory.
    if (rest.size() >= 2 && rest[1] == ':') {
        pieces.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    const size_t lastSeparator = rest.find_last_of("\\/");
    if (lastSeparator != std::string::npos) {
        pieces.directory = rest.substr(0, lastSeparator + 1);
        rest.erase(0, lastSeparator + 1);
    }
    // The dot is sought only after the directory is removed, so a dot in a folder name never
    // starts an extension; ".jpg" gives an empty base name.
    const size_t lastDot = rest.rfind('.');
    if (lastDot != std::string::npos) {
        pieces.extension = rest.substr(lastDot);
        rest.erase(lastDot);
    }
    pieces.baseName = rest;
    return pieces;
}

std::string FolderOf(const std::string& path) {
    const PathPieces pieces = SplitPath(path);
    return pieces.drive + pieces.directory;
}

std::string FileNameOf(const std::string& path) {
    const PathPieces pieces = SplitPath(path);
    return pieces.baseName + pieces.extension;
}

}  // namespace qx::rotate
