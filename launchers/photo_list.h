// The list file that hands the selected photos to a companion application.
#pragma once

#include <optional>
#include <string>

#include "photo_request.h"

namespace qx::launcher {

enum class ListFormat {
    Plain,   // each path, CR LF
    Quoted,  // "1.0" CR LF, then each path between double quotes, CR LF
};

// Writes the list of the request's photos to fileName in the temporary folder
// (as GetTempPathA reports it, the name appended directly), replacing any
// earlier file, and returns its full path. Returns nothing when the temporary
// folder is unknown or the file cannot be created. The file is closed on return.
std::optional<std::string> WritePhotoList(const char* fileName, ListFormat format,
                                          const PhotoRequest& photos);

}  // namespace qx::launcher
