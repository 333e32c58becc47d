// Heap copies the library's objects own. The library keeps its own blocks on
// the process heap, so a caller built with another run time never frees them.
#pragma once

#include <windows.h>

namespace qmi {

// A NUL-terminated copy of text (null text gives the empty text); null only
// when memory runs out.
char* CopyText(const char* text);
// A copy of size bytes (null for size 0 or no memory).
BYTE* CopyBytes(const void* data, DWORD size);
void Release(void* block);

}  // namespace qmi
