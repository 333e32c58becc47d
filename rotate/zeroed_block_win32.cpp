#include <windows.h>

#include "zeroed_block.h"

namespace qx::rotate {

ZeroedBlock::ZeroedBlock(uint32_t size) : m_handle(GlobalAlloc(GMEM_ZEROINIT, size)) {}

ZeroedBlock::~ZeroedBlock() {
    if (m_handle != nullptr) GlobalFree(m_handle);
}

}  // namespace qx::rotate
