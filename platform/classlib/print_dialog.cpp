/*
 * Builds the PRINTDLGA record, runs it through PrintDlgA or an injected runner, and frees the
 * DEVMODE and DEVNAMES blocks the run leaves behind.
 */
#include "print_dialog.h"

namespace qx {

// record_() zero-fills the record, so hDevMode, hDevNames and hDC start null.
PrintDialog::PrintDialog(bool printSetupOnly, DWORD flags, HWND owner) : record_() {
    record_.lStructSize = sizeof record_;
    record_.hwndOwner = owner;
    record_.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : 0);
    record_.nCopies = 1;
}

PrintDialog::~PrintDialog() { FreeBlocks(); }

int PrintDialog::DoModal(const Runner& runner) {
    const BOOL confirmed = runner ? runner(record_) : PrintDlgA(&record_);
    return confirmed ? IDOK : IDCANCEL;
}

void PrintDialog::FreeBlocks() {
    if (record_.hDevMode != nullptr) GlobalFree(record_.hDevMode);
    if (record_.hDevNames != nullptr) GlobalFree(record_.hDevNames);
    // Nulling the handles keeps the destructor from freeing them again after an explicit
    // FreeBlocks.
    record_.hDevMode = nullptr;
    record_.hDevNames = nullptr;
}

}  // namespace qx
