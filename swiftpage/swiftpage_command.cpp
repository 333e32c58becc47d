// The swiftpage command: screen the selected photos, then print the ones that
// passed, each on a 4 x 6 inch page of its own.
#include <windows.h>

#include "command.h"
#include "imaging.h"
#include "photo_list.h"
#include "print_run.h"
#include "screened_pictures.h"
#include "screening.h"
#include "swiftpage_messages.h"

namespace qx {

int RunCommand(const PhotoRequest& photos, ResultFlag&) {
    swiftpage::PhotoList& list = swiftpage::ModulePhotoList();
    list.Clear();
    swiftpage::ScreenedPictures& screened = swiftpage::ModuleScreenedPictures();
    screened.Clear();
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    ImgBase::LoadLibraries(0x37FFF);
    // Every refusal is shown before any print dialog, in the host's order.
    for (int32_t i = 0; i < photos.Count(); ++i) {
        const char* path = photos.Path(i);
        if (swiftpage::IsPrintablePhoto(path, &screened)) {
            list.Append(path);
        } else {
            swiftpage::ReportUnsupportedFormat(path);
        }
    }
    swiftpage::PrintSelectedPhotos();
    screened.Clear();  // nothing outlives the command
    return 0;
}

}  // namespace qx
