// The photos of one command, one after the other, as the user sees them.
//
// The command's process has two cores and a photo's load (reading and
// checking every code of the file) costs about what its turn, encode and
// write cost. So while one photo is turned and saved, the next photo's load
// is made ahead on a second thread owned here (ImgLoadAhead). The early load
// shows nothing and decides nothing: the photo is still loaded when its turn
// comes, on this thread and in order, and that load takes the early check
// only for exactly the same bytes (a photo changed in between is checked
// anew). The second thread is joined before the next photo is begun, on every
// path. Where the two photos might not fit in the process's budget together,
// or the next path names the same file as this one, they go one at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "desktop.h"

namespace qx::rotate {

// The photos as the host lists them. The count is asked again before each
// photo, and a path when the photo (or its load ahead) needs it.
struct PhotoList {
    std::function<size_t()> count;
    std::function<std::string(size_t index)> path;

    static PhotoList Of(const std::vector<std::string>& paths);  // kept by the caller
};

struct RunObserver {
    // After each photo, whatever became of it.
    std::function<void(size_t index)> photoDone;
    // After a load made ahead of photo `index` has ended (joined), with the
    // toolkit's result; not called for a photo loaded only in its turn.
    std::function<void(size_t index, int result)> loadedAhead;
};

void RotatePhotos(Desktop& desktop, const PhotoList& photos, const RunObserver& observer = {});

}  // namespace qx::rotate
