// A global memory block owned for its lifetime, and a lock on one.
#pragma once

#include <windows.h>

#include <utility>

namespace qx {

// Sole owner of one HGLOBAL, freed with GlobalFree on Reset or destruction; it moves but cannot be
// copied, and a moved-from object holds null and frees nothing.
class GlobalBlock {
  public:
    GlobalBlock() = default;
    explicit GlobalBlock(HGLOBAL block) : block_(block) {}
    ~GlobalBlock() { Reset(); }
    GlobalBlock(GlobalBlock&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    GlobalBlock& operator=(GlobalBlock&& other) noexcept {
        if (this != &other) {
            // The self-move check matters: without it Reset would free the block and then take the
            // freed handle back.
            Reset();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }

    HGLOBAL Get() const { return block_; }
    // Hands the block to the caller without freeing it; this object then holds null.
    HGLOBAL Release() { return std::exchange(block_, nullptr); }
    void Reset(HGLOBAL block = nullptr) {
        if (block_ != nullptr) GlobalFree(block_);
        block_ = block;
    }
    explicit operator bool() const { return block_ != nullptr; }

  private:
    HGLOBAL block_ = nullptr;
};

class GlobalLockGuard {
  public:
    // A null block skips GlobalLock; if the lock fails, Address stays null and the destructor does
    // not unlock.
    explicit GlobalLockGuard(HGLOBAL block)
        : block_(block), address_(block != nullptr ? GlobalLock(block) : nullptr) {}
    ~GlobalLockGuard() {
        if (address_ != nullptr) GlobalUnlock(block_);
    }
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

    void* Address() const { return address_; }
    // The block's size in bytes (0 when it could not be locked).
    SIZE_T Size() const { return address_ != nullptr ? GlobalSize(block_) : 0; }

  private:
    HGLOBAL block_;
    void* address_;
};

}  // namespace qx
