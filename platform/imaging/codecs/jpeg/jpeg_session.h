// libjpeg objects held by RAII, and the one place where libjpeg's errors are
// caught. libjpeg reports a fatal error by calling error_exit, which must not
// return; ours jumps back to the setjmp of Guarded(). The frames it jumps over
// are libjpeg's own and the caller's lambda, which holds nothing with a
// destructor, so no C++ object is skipped.
//
// Everything is strict: a warning (corrupt data, a premature end of file) is a
// failure here, libjpeg's memory is capped, and a file with an absurd number
// of progressive scans is refused before it can keep the decoder busy.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

namespace qx::img::jpeg {

// What libjpeg may allocate for one picture: the coefficient arrays of a
// 12-megapixel photo take 48 to 72 MB, of a 50-megapixel one at full colour
// resolution some 300 MB; a hostile header cannot ask for more than this.
inline constexpr long kMaxLibraryMemory = 512L * 1024 * 1024;
// A multi-scan file decoded to pixels holds its coefficients and the pixels
// at once: together they stay under this.
inline constexpr uint64_t kMaxDecodeMemory = uint64_t{768} * 1024 * 1024;
// More scans than any encoder writes; a crafted progressive file can ask for
// thousands, each a pass over the whole picture.
inline constexpr int kMaxScans = 500;

struct ErrorTrap {
    jpeg_error_mgr manager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
};

// Runs body (libjpeg calls only; no object with a destructor may live in it)
// and reports whether libjpeg finished it without an error or a warning.
template <typename Body>
bool Guarded(ErrorTrap& trap, Body&& body) {
    if (setjmp(trap.jump) != 0) return false;
    body();
    return true;
}

// After a guard reported a failure: whether libjpeg ran out of memory (or
// of the memory it may use) rather than finding fault with the file.
bool RanOutOfMemory(const ErrorTrap& trap);
// Raises std::bad_alloc when it did. Call outside a guard.
void ThrowIfOutOfMemory(const ErrorTrap& trap);
// Whether libjpeg's last failure on this thread since the reset ran out of
// memory: for a caller that only sees a step fail.
void ResetMemoryFailure();
bool LastFailureRanOutOfMemory();

class Decompressor {
  public:
    Decompressor();
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct* operator->() { return &info_; }
    jpeg_decompress_struct* get() { return &info_; }
    ErrorTrap& trap() { return trap_; }

    // Reads the headers of file (markers: APP2 kept for the ICC profile).
    // False for anything libjpeg refuses and for pictures over kMaxPixels.
    bool ReadHeader(const uint8_t* data, size_t size);

  private:
    ErrorTrap trap_;
    jpeg_decompress_struct info_{};
};

class Compressor {
  public:
    Compressor();
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct* operator->() { return &info_; }
    jpeg_compress_struct* get() { return &info_; }
    ErrorTrap& trap() { return trap_; }
    // Sends the compressed stream into a growing buffer owned here (freed
    // with the object, also when libjpeg fails half way). Call inside a guard.
    void WriteToMemory(size_t expectedSize);
    const uint8_t* data() const { return output_.buffer; }
    size_t dataSize() const { return output_.used; }

    struct Output {
        jpeg_destination_mgr manager{};  // first: libjpeg sees only this
        unsigned char* buffer = nullptr;
        size_t capacity = 0;
        size_t used = 0;
    };

  private:
    ErrorTrap trap_;
    jpeg_compress_struct info_{};
    Output output_;
};

}  // namespace qx::img::jpeg
