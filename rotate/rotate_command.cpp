// The rotate command: each selected photo turned a quarter clockwise and
// written back over its own file. Only the Windows side lives here; the
// per-photo work is the portable rotate_photo.
#include <windows.h>

#include "command.h"
#include "imaging.h"
#include "rotate_photo.h"
#include "windows_desktop.h"

namespace qx {

int RunCommand(const PhotoRequest& photos, ResultFlag& resultFlag) {
    // The wait cursor stays: the host puts its own back when the call returns.
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    ImgBase::LoadLibraries(rotate::kLibraryMask);

    rotate::WindowsDesktop desktop;
    for (int32_t i = 0; i < photos.Count(); ++i) {
        // One photo's failure, even an unexpected one, never stops the next.
        try {
            rotate::RotatePhoto(desktop, photos.Path(i));
        } catch (...) {
        }
        resultFlag.Set(1);
    }
    resultFlag.Set(1);
    return 0;
}

}  // namespace qx
