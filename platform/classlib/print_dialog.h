// The common print dialog as an object: it owns its PRINTDLGA record and the
// DEVMODE and DEVNAMES blocks the record refers to, and frees those blocks
// when it goes, whatever became of the dialog. The device context the dialog
// returns is not the object's: whoever takes it owns it.
#pragma once

#include <windows.h>
// after windows.h, which it needs
#include <commdlg.h>

#include <functional>

namespace qx {

class PrintDialog {
  public:
    // What shows the dialog: PrintDlgA, or a stand-in in tests.
    using Runner = std::function<BOOL(PRINTDLGA&)>;

    // printSetupOnly adds PD_PRINTSETUP to the flags.
    PrintDialog(bool printSetupOnly, DWORD flags, HWND owner);
    ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    PRINTDLGA& Record() { return record_; }

    // Shows the dialog modally: IDOK when the user confirmed it, IDCANCEL
    // otherwise (cancelled, closed, or the dialog failed).
    int DoModal(const Runner& runner = {});

    // Frees the DEVMODE and DEVNAMES blocks now and forgets them.
    void FreeBlocks();

  private:
    PRINTDLGA record_;
};

}  // namespace qx
