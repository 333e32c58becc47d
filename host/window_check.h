#pragma once

namespace qx::host {

// Whether this process can show a window at all. A module's warnings, its
// about box and the print dialog are windows; where none can be made (Wine
// started without a display, a desktop nobody can see) each of them fails at
// once, unseen, and the command looks as if it had gone well.
bool CanShowWindows();

}  // namespace qx::host
