// libtiff on a file in memory: a handle opened through TIFFClientOpenExt on
// bytes to read or on a growing buffer to write, that closes itself and
// remembers whether libtiff reported an error on it. libtiff's messages never
// reach the console.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <vector>

#include "codec.h"

namespace qx::img::tiff {

// Where a handle's bytes are: a file read in place, or the buffer a save fills.
struct MemoryFile {
    const uint8_t* data = nullptr;
    std::vector<uint8_t>* buffer = nullptr;  // set when writing
    uint64_t size = 0;
    uint64_t position = 0;
    bool failed = false;  // libtiff reported an error on this handle
};

class TiffHandle {
  public:
    // Opens the file for reading; check Get() for null.
    explicit TiffHandle(Bytes file);
    // Opens an empty buffer for writing, in little-endian ("II") or
    // big-endian ("MM") order.
    explicit TiffHandle(std::vector<uint8_t>& out, bool bigEndian = false);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* Get() const { return tiff_; }
    bool Failed() const { return memory_.failed; }
    uint64_t FileSize() const { return memory_.size; }
    // Flushes and closes a handle that was written; false on any error.
    bool Finish();

  private:
    void Open(const char* mode);
    MemoryFile memory_;
    TIFF* tiff_ = nullptr;
};

}  // namespace qx::img::tiff
