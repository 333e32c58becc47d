/*
 * Copies stored DEVMODEA and DEVNAMES bytes into movable global blocks for the print dialog. Each
 * copy first runs the portable checks on the source's bytes, then fills a new zeroed block, and
 * frees the handle's old block only after that. A refused or failed copy therefore leaves the
 * handle as it was. The static_asserts tie the portable offsets to the Windows structures.
 */
#include <cstddef>
#include <cstring>

#include "qmi_util.h"
#include "stored_printer.h"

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

qx::printer::StoredBytes StoredOf(const BYTE* data, DWORD size) {
    // Null data counts as no bytes, whatever size says, so the checks refuse it.
    return {data, data == nullptr ? 0 : size};
}

}  // namespace

// The portable checks read the records by these offsets.
static_assert(offsetof(DEVMODEA, dmSize) == qx::printer::kDevModeSizeOffset);
static_assert(offsetof(DEVMODEA, dmDriverExtra) == qx::printer::kDevModeDriverExtraOffset);
static_assert(offsetof(DEVMODEA, dmFields) + sizeof(DWORD) == qx::printer::kDevModeHead);
static_assert(sizeof(DEVNAMES) == qx::printer::kDevNamesHead);
static_assert(offsetof(DEVNAMES, wDeviceOffset) == 2 && offsetof(DEVNAMES, wOutputOffset) == 4);

bool CPrnt::CopyDevModeToHandle(HGLOBAL& handle, const CBinaryIntf& source) {
    DWORD size = 0;
    const BYTE* data = source.Bytes(size);
    // The block is never smaller than the stored bytes: 156 stored with dmSize 156 and
    // dmDriverExtra 64 gives 220, of which the last 64 are zero.
    const size_t blockSize = qx::printer::DevModeBlockSize(StoredOf(data, size));
    if (blockSize == 0) return false;
    HGLOBAL block = NewBlock(data, size, static_cast<DWORD>(blockSize));
    if (block == nullptr) return false;
    Replace(handle, block);
    return true;
}

bool CPrnt::CopyDevNamesToHandle(HGLOBAL& handle, const CBinaryIntf& source) {
    DWORD size = 0;
    const BYTE* data = source.Bytes(size);
    if (!qx::printer::ReadDevNames(StoredOf(data, size))) return false;
    // The block is exactly the stored bytes, since every string has been found to end inside them.
    HGLOBAL block = NewBlock(data, size, size);
    if (block == nullptr) return false;
    Replace(handle, block);
    return true;
}
