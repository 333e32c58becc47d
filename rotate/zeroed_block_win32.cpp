/*
 * In the Windows lanes the block is zeroed global memory, freed only when it was had.
 */
#include <windows.h>

#include "zeroed_block.h"

namespace qx::rotate {

ZeroedBlock::ZeroedBlock(uint32_t size) : handle_(GlobalAlloc(GMEM_ZEROINIT, size)) {}

ZeroedBlock::~ZeroedBlock() {
    if (handle_ != nullptr) GlobalFree(handle_);
}

}  // namespace qx::rotate
