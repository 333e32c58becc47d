/*
 * Natively the block comes from calloc and goes with free; a zero size still asks for one byte.
 */
#include <cstdlib>

#include "zeroed_block.h"

namespace qx::rotate {

ZeroedBlock::ZeroedBlock(uint32_t size) : handle_(std::calloc(size == 0 ? 1 : size, 1)) {}

ZeroedBlock::~ZeroedBlock() { std::free(handle_); }

}  // namespace qx::rotate
