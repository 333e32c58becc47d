/*
 * Prints the photo list under the printer the user picks. The printer settings and names stored in
 * the host's registry key preset the print dialog, but only when the printer they name still
 * opens. After OK, the dialog's own device context is used when its orientation is portrait;
 * otherwise the user is warned and a new portrait device context is made from the printer's
 * defaults. Each photo is then printed as a job of its own by PrintPhotoPage, a failed one giving
 * a warning without stopping the rest. The device contexts are let go in a fixed order at the end.
 */
#include "print_run.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "global_block.h"
#include "module_instance.h"
#include "module_resources.h"
#include "photo_list.h"
#include "photo_page.h"
#include "print_dialog.h"
#include "qmi_util.h"
#include "stored_printer.h"
#include "swiftpage_messages.h"

namespace qx::swiftpage {
namespace {

// No selection, no page numbers, copies and collation left to the driver's
// DEVMODE, no print-to-file box; and a device context back.
constexpr DWORD kDialogFlags = PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE |
                               PD_HIDEPRINTTOFILE | PD_RETURNDC;
// Changing any dialog flag other than PD_RETURNDC trips this assertion.
static_assert((kDialogFlags & ~PD_RETURNDC) == 0x14000C);

// Holds one OpenPrinterA handle, or null when the open failed; Close nulls the handle so the
// destructor does not close it a second time.
class Printer {
  public:
    explicit Printer(const char* name) {
        if (!OpenPrinterA(const_cast<char*>(name), &handle_, nullptr)) handle_ = nullptr;
    }
    ~Printer() { Close(); }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    HANDLE Get() const { return handle_; }
    void Close() {
        if (handle_ != nullptr) ClosePrinter(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

// dmDeviceName of a DEVMODEA block: at most 31 characters, NUL-terminated.
std::string DeviceNameOf(HGLOBAL devMode) {
    GlobalLockGuard lock(devMode);
    // dmDeviceName is the first field of DEVMODEA, so the block is read from its start; a block
    // shorter than the field gives an empty name.
    if (lock.Address() == nullptr || lock.Size() < CCHDEVICENAME) return {};
    const char* field = static_cast<const char*>(lock.Address());
    // strnlen stops at 31 characters, so a field that lacks its NUL still gives at most 31.
    return std::string(field, strnlen(field, CCHDEVICENAME - 1));
}

// The dmOrientation of a DEVMODEA block; 0 when there is no block to read.
short OrientationOf(HGLOBAL devMode) {
    GlobalLockGuard lock(devMode);
    // The block must reach past dmOrientation; otherwise 0 is returned, which is not
    // DMORIENT_PORTRAIT.
    if (lock.Address() == nullptr ||
        lock.Size() < offsetof(DEVMODEA, dmOrientation) + sizeof(short)) {
        return 0;
    }
    return static_cast<const DEVMODEA*>(lock.Address())->dmOrientation;
}

// A call with no buffer and mode 0 returns the size the driver needs; the second call fills the
// block with the printer's defaults; the third merges the portrait change, so the driver checks it
// and writes the result back. An empty name, a printer that does not open, or any failed call
// gives false.
bool PortraitPrinterDC(DeviceContext& printer, const std::string& name, OwnedDC& created) {
    if (name.empty()) return false;
    Printer opened(name.c_str());
    if (opened.Get() == nullptr) return false;
    char* device = const_cast<char*>(name.c_str());
    const LONG size = DocumentPropertiesA(nullptr, opened.Get(), device, nullptr, nullptr, 0);
    if (size <= 0) return false;
    // Never smaller than the public fields this code writes and reads.
    std::vector<BYTE> block(std::max(static_cast<size_t>(size), sizeof(DEVMODEA)));
    auto* mode = reinterpret_cast<DEVMODEA*>(block.data());
    if (DocumentPropertiesA(nullptr, opened.Get(), device, mode, nullptr, DM_OUT_BUFFER) != IDOK) {
        return false;
    }
    mode->dmOrientation = DMORIENT_PORTRAIT;
    mode->dmFields |= DM_ORIENTATION;
    const LONG merged = DocumentPropertiesA(nullptr, opened.Get(), device, mode, mode,
                                            DM_IN_BUFFER | DM_OUT_BUFFER);
    // The printer handle is closed before the device context is made; it is only needed for
    // DocumentPropertiesA.
    opened.Close();
    if (merged != IDOK) return false;
    // `created` keeps the new device context even when attaching it fails, so it is still released
    // by its owner.
    created.Reset(
        CreateDCA(nullptr, reinterpret_cast<const char*>(mode->dmDeviceName), nullptr, mode));
    return created.Get() != nullptr && printer.Attach(created.Get());
}

}  // namespace

// Bytes too short to hold the name field, or a field without its NUL, give no name and so false,
// as does null.
bool PrinterExists(const BYTE* settings, DWORD size) {
    static_assert(CCHDEVICENAME == qx::printer::kDeviceNameBytes);
    if (settings == nullptr) return false;
    const auto name = qx::printer::StoredDeviceName({settings, size});
    if (!name) return false;
    // The name ends with its NUL inside the stored bytes.
    Printer opened(name->data());
    return opened.Get() != nullptr;
}

bool CreatePortraitPrinterDC(DeviceContext& printer, HGLOBAL dialogDevMode, OwnedDC& created) {
    const std::string failed = LoadModuleString(QX_IDS_PRINT_FAILED, 1024);
    // The warning text is loaded before the attempt and shown only when no portrait device context
    // could be attached.
    if (PortraitPrinterDC(printer, DeviceNameOf(dialogDevMode), created)) return true;
    ShowSwiftpageWarning(failed);
    return false;
}

void PrintSelectedPhotos(const PrintSeams& seams) {
    const PhotoList& photos = ModulePhotoList();
    // An empty list returns before the registry is read or any dialog is shown.
    if (photos.Count() < 1) return;
    static const DeviceCaps kRealCaps;
    const DeviceCaps& caps = seams.caps != nullptr ? *seams.caps : kRealCaps;

    CPersistentHome home(HKEY_CURRENT_USER, kHostSettingsKey);
    CPersistentBinary settings(home, "binPrinterSettings", nullptr, 0, false);
    CPersistentBinary names(home, "binPrinterNames", nullptr, 0, false);
    DWORD settingsSize = 0;
    DWORD namesSize = 0;
    const BYTE* settingsBytes = settings.Get(settingsSize);
    // Only the size of the names is needed here; their bytes are copied from `names` itself below.
    names.Get(namesSize);

    PrintDialog dialog(false, kDialogFlags, nullptr);
    PRINTDLGA& record = dialog.Record();
    // The stored names go with the stored settings or not at all.
    if (settingsSize != 0 && PrinterExists(settingsBytes, settingsSize)) {
        CPrnt::CopyDevModeToHandle(record.hDevMode, settings);
        if (namesSize != 0) CPrnt::CopyDevNamesToHandle(record.hDevNames, names);
    }
    if (dialog.DoModal(seams.dialog) != IDOK) return;

    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // The dialog's device context is owned here from now on, and the record's handle is cleared so
    // the record no longer refers to it.
    OwnedDC dialogDC(record.hDC);
    record.hDC = nullptr;
    OwnedDC portraitDC;
    DeviceContext printer;
    // A dialog that returned no DEVMODE block reads as orientation 0, so it takes the landscape
    // path: the refusal is shown and a portrait device context is made.
    if (OrientationOf(record.hDevMode) == DMORIENT_PORTRAIT) {
        // Portrait without a device context prints nothing; the user is told.
        if (!printer.Attach(dialogDC.Get())) ShowSwiftpageWarning(QX_IDS_PRINT_FAILED);
    } else {
        ShowSwiftpageWarning(QX_IDS_ORIENTATION_REFUSED);
        // On failure the warning has already been shown and `printer` has no handle, so the loop
        // below is skipped.
        CreatePortraitPrinterDC(printer, record.hDevMode, portraitDC);
    }

    if (printer.Handle() != nullptr) {
        // Each photo is tried even after another has failed; each failure shows its own warning.
        for (int32_t i = 0; i < photos.Count(); ++i) {
            if (!PrintPhotoPage(printer.Handle(), i, caps, seams.loaded))
                ShowSwiftpageWarning(QX_IDS_PRINT_FAILED);
        }
    }

    // The wrapper lets go of the handle before either device context is deleted, the portrait one
    // first.
    printer.Detach();
    dialog.FreeBlocks();
    portraitDC.Reset();
    dialogDC.Reset();
}

}  // namespace qx::swiftpage
