// The buffer object in the portable build: the handle is the block's address.
#include "imaging.h"

ImgBuffer::~ImgBuffer() = default;

int ImgBuffer::SetHandle(Handle handle, uint32_t size) {
    if (handle == nullptr && size != 0) return kImgErrInvalidArgument;
    m_handle = handle;
    m_size = size;
    m_locks = 0;
    return kImgSuccess;
}

void* ImgBuffer::Lock() {
    if (m_handle == nullptr) return nullptr;
    ++m_locks;
    return m_handle;
}

void ImgBuffer::Unlock() {
    if (m_locks > 0) --m_locks;
}
