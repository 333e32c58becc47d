// A zero-filled memory block of the kind the toolkit's buffer object takes: a
// global memory block (GMEM_ZEROINIT) in the Windows lanes, a plain one
// natively. Freed when the object goes.
#pragma once

#include <cstdint>

#include "imaging.h"

namespace qx::rotate {

class ZeroedBlock {
  public:
    explicit ZeroedBlock(uint32_t size);
    ~ZeroedBlock();
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;

    // Null when the block could not be had.
    ImgBuffer::Handle Handle() const { return handle_; }

  private:
    ImgBuffer::Handle handle_ = nullptr;
};

}  // namespace qx::rotate
