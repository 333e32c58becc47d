// The rotate command: each selected photo turned a quarter clockwise and
// written back over its own file. Only the Windows side lives here; the
// per-photo work is the portable rotate_photo.
#include <windows.h>

#include <algorithm>
#include <string>

#include "command.h"
#include "imaging.h"
#include "rotate_photo.h"
#include "rotate_photos.h"
#include "windows_desktop.h"

namespace qx {

int RunCommand(const PhotoRequest& photos, ResultFlag& resultFlag) {
    // The wait cursor stays: the host puts its own back when the call returns.
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    ImgBase::LoadLibraries(rotate::kLibraryMask);

    // What the toolkit keeps from one photo for the next goes when the
    // command ends, however it ends.
    struct KeptMemoryReleased {
        ~KeptMemoryReleased() { ImgBase::ReleaseKeptMemory(); }
    } const released;

    rotate::WindowsDesktop desktop;
    rotate::PhotoList list;
    list.count = [&] { return static_cast<size_t>(std::max<int32_t>(photos.Count(), 0)); };
    list.path = [&](size_t i) { return std::string(photos.Path(static_cast<int32_t>(i))); };
    rotate::RunObserver observer;
    observer.photoDone = [&](size_t) { resultFlag.Set(1); };
    try {
        rotate::RotatePhotos(desktop, list, observer);
    } catch (...) {
    }
    resultFlag.Set(1);
    return 0;
}

}  // namespace qx
