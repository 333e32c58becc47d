/*
 * Drives the common print dialog through its standard control ids, cmb4 for the printer list and
 * psh2 for Properties. A printer is chosen the way a user would choose it, and the printer
 * driver's sheet is searched for a button by its visible text.
 */
#include "print_dialog_steps.h"

#include <commctrl.h>
#include <dlgs.h>

#include <algorithm>

namespace qx::test {
namespace {

struct Search {
    const char* text;
    HWND found;
};

// Labels are compared with their '&' accelerator marks removed; returning FALSE ends the
// enumeration at the first match.
BOOL CALLBACK FindButton(HWND child, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    char text[128] = {};
    GetWindowTextA(child, text, sizeof text);
    std::string label(text);
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
    if (label == search->text) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

std::string SelectedPrinter(HWND printDialog) {
    char name[256] = {};
    GetDlgItemTextA(printDialog, cmb4, name, sizeof name);
    return name;
}

bool ChoosePrinter(HWND printDialog, const std::string& name) {
    HWND combo = GetDlgItem(printDialog, cmb4);
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (index == CB_ERR) return false;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL sends no notification, so the dialog is told of the change as if the user had
    // made it; the read-back below confirms that the dialog took it.
    SendMessageA(printDialog, WM_COMMAND, MAKEWPARAM(cmb4, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
    return SelectedPrinter(printDialog) == name;
}

void OpenPrinterProperties(HWND printDialog) {
    SendMessageA(printDialog, WM_COMMAND, MAKEWPARAM(psh2, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(printDialog, psh2)));
}

Answer ChooseLandscape(HWND propertySheet) {
    HWND page = reinterpret_cast<HWND>(SendMessageA(propertySheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    Search search{"Landscape", nullptr};
    EnumChildWindows(page != nullptr ? page : propertySheet, FindButton,
                     reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
        SendMessageA(search.found, BM_CLICK, 0, 0);
    }
    // Ok is answered even when no Landscape button was found, so the orientation is left to later
    // checks.
    return Answer::Ok;
}

RobotStep NotePrinter(std::string& seen, Answer answer) {
    return RobotStep::Run([&seen, answer](HWND dialog) {
        seen = SelectedPrinter(dialog);
        return answer;
    });
}

}  // namespace qx::test
