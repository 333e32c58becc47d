// The one message a launcher ever shows: its installation warning.
#pragma once

#include <string>

namespace qx::launcher {

// A modal box with no owner window, caption "Error", an OK button and the
// warning icon; returns once the user has closed it.
void ShowWarning(const std::string& text);

}  // namespace qx::launcher
