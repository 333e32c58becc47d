/*
 * Checks through the registry that a companion program is installed, showing a warning box titled
 * "Error" when it isn't. The minimum-version form needs the leading number of the "version" value
 * to be at least 3. The presence form needs only that the named value reads successfully.
 */
#include "check_installed.h"

#include <climits>

#include "registry_string.h"
#include "warning_box.h"

namespace qx::launcher {
namespace {

constexpr int kLowestInstalledVersion = 3;
constexpr const char* kWarningCaption = "Error";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// Parses like atoi but clamps: leading whitespace, an optional sign, then digits up to the first
// non-digit. "3.1" gives 3, "" gives 0, "99999999999" gives INT_MAX and "-99999999999" gives
// INT_MIN. Capping at INT_MAX + 1 inside the loop keeps the long long from overflowing and still
// lets -2147483648 come out exactly.
int LeadingNumber(const char* text) {
    while (IsSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

bool CheckInstalled(const MinimumVersion& check, const std::string& warning) {
    char version[kBufferSize] = "";
    ReadRegistryString(check.subKey, "version", version);  // a failed read leaves it empty
    // An empty or unreadable value parses as 0 and fails. "2.9" gives 2 and fails; "10" passes.
    if (LeadingNumber(version) >= kLowestInstalledVersion) return true;
    ShowWarning(warning, kWarningCaption);
    return false;
}

bool CheckInstalled(const Presence& check, const std::string& warning) {
    char value[kBufferSize] = "";
    // A zero result from the read counts as installed; the text read is not examined.
    if (ReadRegistryString(check.subKey, check.valueName, value) == 0) return true;
    ShowWarning(warning, kWarningCaption);
    return false;
}

}  // namespace qx::launcher
