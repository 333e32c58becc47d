#include "registry_string.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace qx::launcher {
namespace {

struct OpenKey {
    HKEY key = nullptr;
    ~OpenKey() {
        if (key != nullptr) RegCloseKey(key);
    }
};

}  // namespace

int ReadRegistryString(const char* subKey, const char* valueName, char (&out)[kBufferSize]) {
    const std::string path = std::string("Software\\Tarnwell\\") + subKey;
    OpenKey open;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &open.key) !=
        ERROR_SUCCESS) {
        return -1;
    }
    BYTE data[kBufferSize] = {};
    DWORD size = sizeof data;
    // The type is not asked for: a string is expected, and other data is
    // copied the same way.
    if (RegQueryValueExA(open.key, valueName, nullptr, nullptr, data, &size) != ERROR_SUCCESS) {
        return -1;
    }
    // Up to the first zero byte of what was read. Data that fills the buffer
    // without one is cut a byte short, so the copy still ends inside `out`.
    size_t length = 0;
    const size_t read = size < sizeof data ? size : sizeof data;
    while (length < read && data[length] != 0) ++length;
    if (length == kBufferSize) length = kBufferSize - 1;
    std::memcpy(out, data, length);
    out[length] = '\0';
    return 0;
}

}  // namespace qx::launcher
