// The buffer object in the Windows lanes: the handle is a global memory block,
// locked while the toolkit copies into it.
#include <windows.h>

#include <algorithm>

#include "imaging.h"

namespace {
void UnlockAll(HGLOBAL block, int& locks) {
    for (; locks > 0; --locks) GlobalUnlock(block);
}
}  // namespace

ImgBuffer::~ImgBuffer() { UnlockAll(m_handle, m_locks); }

int ImgBuffer::SetHandle(Handle handle, uint32_t size) {
    UnlockAll(m_handle, m_locks);
    m_handle = nullptr;
    m_size = 0;
    if (handle == nullptr) return size == 0 ? kImgSuccess : kImgErrInvalidArgument;
    // Never more than the block really holds, whatever size the caller gave.
    const SIZE_T capacity = GlobalSize(handle);
    if (capacity == 0) return kImgErrInvalidArgument;
    m_handle = handle;
    m_size = static_cast<uint32_t>(std::min<SIZE_T>(capacity, size));
    return kImgSuccess;
}

void* ImgBuffer::Lock() {
    if (m_handle == nullptr) return nullptr;
    void* address = GlobalLock(m_handle);
    if (address != nullptr) ++m_locks;
    return address;
}

void ImgBuffer::Unlock() {
    if (m_locks == 0) return;
    GlobalUnlock(m_handle);
    --m_locks;
}
