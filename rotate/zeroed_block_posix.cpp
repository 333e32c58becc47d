#include <cstdlib>

#include "zeroed_block.h"

namespace qx::rotate {

ZeroedBlock::ZeroedBlock(uint32_t size) : m_handle(std::calloc(size == 0 ? 1 : size, 1)) {}

ZeroedBlock::~ZeroedBlock() { std::free(m_handle); }

}  // namespace qx::rotate
