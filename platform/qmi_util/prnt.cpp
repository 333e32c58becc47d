#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "qmi_util.h"

namespace {

// A movable block of `blockSize` bytes, zeroed, with `size` bytes of data at
// its start; null when memory runs out.
HGLOBAL NewBlock(const BYTE* data, DWORD size, DWORD blockSize) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, blockSize);
    if (block == nullptr) return nullptr;
    void* address = GlobalLock(block);
    if (address == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(address, data, size);
    GlobalUnlock(block);
    return block;
}

void Replace(HGLOBAL& handle, HGLOBAL block) {
    if (handle != nullptr) GlobalFree(handle);
    handle = block;
}

WORD WordAt(const BYTE* data, size_t offset) {
    WORD value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// A string that starts inside the bytes and ends with its NUL inside them.
bool StringInside(const BYTE* data, DWORD size, WORD offset) {
    if (offset < sizeof(DEVNAMES) || offset >= size) return false;
    return std::memchr(data + offset, 0, size - offset) != nullptr;
}

// The DEVMODEA fields up to and including dmFields: the least a print dialog
// reads before it trusts the others.
constexpr DWORD kDevModeHead = offsetof(DEVMODEA, dmFields) + sizeof(DWORD);

}  // namespace

bool CPrnt::CopyDevModeToHandle(HGLOBAL& handle, const CBinaryIntf& source) {
    DWORD size = 0;
    const BYTE* data = source.Bytes(size);
    if (data == nullptr || size < kDevModeHead) return false;
    const DWORD declared = DWORD{WordAt(data, offsetof(DEVMODEA, dmSize))} +
                           WordAt(data, offsetof(DEVMODEA, dmDriverExtra));
    if (WordAt(data, offsetof(DEVMODEA, dmSize)) < kDevModeHead) return false;
    HGLOBAL block = NewBlock(data, size, declared > size ? declared : size);
    if (block == nullptr) return false;
    Replace(handle, block);
    return true;
}

bool CPrnt::CopyDevNamesToHandle(HGLOBAL& handle, const CBinaryIntf& source) {
    DWORD size = 0;
    const BYTE* data = source.Bytes(size);
    if (data == nullptr || size < sizeof(DEVNAMES)) return false;
    for (size_t field : {offsetof(DEVNAMES, wDriverOffset), offsetof(DEVNAMES, wDeviceOffset),
                         offsetof(DEVNAMES, wOutputOffset)}) {
        if (!StringInside(data, size, WordAt(data, field))) return false;
    }
    HGLOBAL block = NewBlock(data, size, size);
    if (block == nullptr) return false;
    Replace(handle, block);
    return true;
}
