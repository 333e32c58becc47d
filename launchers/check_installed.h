// The installation check that comes before anything else a launcher does.
#pragma once

#include <string>

namespace qx::launcher {

// Installed when value "version" under subKey reads as a number of 3 or more
// (read the way atoi reads; missing reads as 0).
struct MinimumVersion {
    const char* subKey;
};

// Installed when valueName under subKey can be read; its content is not used.
struct Presence {
    const char* subKey;
    const char* valueName;
};

// Both return whether the companion counts as installed; when it does not,
// they have shown the warning (and the command then ends with result 0).
bool CheckInstalled(const MinimumVersion& check, const std::string& warning);
bool CheckInstalled(const Presence& check, const std::string& warning);

// The number at the head of text as atoi reads it: white space skipped, an
// optional sign, decimal digits up to the first non-digit; none gives 0.
// Out-of-range numbers stop at the int limits instead of overflowing.
int LeadingNumber(const char* text);

}  // namespace qx::launcher
