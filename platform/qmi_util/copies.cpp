/*
 * Copies text and bytes into blocks on the process heap and frees them there, so every block the
 * library owns is allocated and released through one heap.
 */
#include "copies.h"

#include <cstring>

namespace qmi {

char* CopyText(const char* text) {
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

BYTE* CopyBytes(const void* data, DWORD size) {
    if (data == nullptr || size == 0) return nullptr;
    auto* copy = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (copy != nullptr) std::memcpy(copy, data, size);
    return copy;
}

void Release(void* block) {
    if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace qmi
