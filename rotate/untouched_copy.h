// The untouched copy of a photo that holds an audio annotation: made before
// the rotated picture overwrites the photo, so that the annotation can be
// carried into the rotated file, or the photo put back as it was.
#pragma once

#include <optional>
#include <string>

namespace qx::rotate {

// Copies the photo into folder (which ends with its separator) under a name
// nobody uses yet: "qxrotate-NAME", else "qxrotate1-NAME", ... A file that is
// already there is never replaced. Nothing when no whole copy could be made
// (and then no part of one is left).
std::optional<std::string> MakeUntouchedCopy(const std::string& photo, const std::string& folder);

// Puts the copy's bytes back in the photo's place in one step: a new file is
// written beside the photo and swapped in, so the photo is never missing nor
// half written. False, with the photo as it stood, when that could not be done.
bool PutBack(const std::string& copy, const std::string& photo);

}  // namespace qx::rotate
