// The packed bitmap in a movable global memory block, as printing wants it.
#include <windows.h>

#include <cstring>

#include "imaging.h"

void* ImgBitmapBase::ExportDibGlobal() {
    std::vector<uint8_t> dib;
    try {
        if (ExportDib(dib) != kImgSuccess) return nullptr;
    } catch (...) {
        return nullptr;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    if (block == nullptr) return nullptr;
    void* address = GlobalLock(block);
    if (address == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(address, dib.data(), dib.size());
    GlobalUnlock(block);
    return block;
}
