// What the print tests do in the common print dialog, as UI robot steps.
#pragma once

#include <windows.h>

#include <string>

#include "ui_robot.h"

namespace qx::test {

// The printer the dialog shows as selected.
std::string SelectedPrinter(HWND printDialog);
// Selects a printer by its full name, as a user picking it from the list does.
bool ChoosePrinter(HWND printDialog, const std::string& name);
// Presses Properties. The printer driver's settings sheet opens on top and
// is answered by the robot's next step before this returns.
void OpenPrinterProperties(HWND printDialog);
// On the driver's settings sheet: choose landscape, then OK.
Answer ChooseLandscape(HWND propertySheet);

// A step that notes the selected printer into `seen`, then gives `answer`.
RobotStep NotePrinter(std::string& seen, Answer answer = Answer::Ok);

}  // namespace qx::test
