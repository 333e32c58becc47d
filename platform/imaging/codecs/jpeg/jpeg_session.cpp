/*
 * Wraps libjpeg's compressor and decompressor so that a fatal error, a warning or too many scans
 * longjmps back to the Guarded call that was running. Arm installs the handlers in each object's
 * trap before the object is created. Whether the failure was a lack of memory is also noted per
 * thread. Decompressor reads from memory and caps the pixel count, and Compressor writes into a
 * malloc'd buffer that doubles whenever libjpeg fills it.
 */
#include "codecs/jpeg/jpeg_session.h"

#include <cstdlib>
#include <new>

#include <jerror.h>

#include "picture.h"

namespace qx::img::jpeg {

namespace {

// Valid because both constructors point info->err at trap_.manager.
ErrorTrap& TrapOf(j_common_ptr info) {
    // The error manager is the first member of the trap.
    return *reinterpret_cast<ErrorTrap*>(info->err);
}

// Kept per thread, so threads decoding at once do not see each other's failures.
thread_local bool lastFailureRanOutOfMemory = false;

[[noreturn]] void JumpOut(j_common_ptr info) {
    lastFailureRanOutOfMemory = RanOutOfMemory(TrapOf(info));
    // Noted here because error exits, warnings and the scan limit all leave through this function.
    std::longjmp(TrapOf(info).jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    // A negative level is a warning: corrupt or truncated data that libjpeg
    // would otherwise paper over with grey blocks.
    if (level < 0) JumpOut(info);
}

// Nothing is ever printed; a failure shows only in Guarded's result.
void Silent(j_common_ptr) {}

void OnProgress(j_common_ptr info) {
    if (info->is_decompressor) {
        const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
        // A file fails at the first progress call after its 501st scan begins.
        if (decompress->input_scan_number > kMaxScans) JumpOut(info);
    }
}

void Arm(ErrorTrap& trap) {
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = JumpOut;
    trap.manager.emit_message = OnMessage;
    trap.manager.output_message = Silent;
    trap.progress.progress_monitor = OnProgress;
}

}  // namespace

void ResetMemoryFailure() { lastFailureRanOutOfMemory = false; }
bool LastFailureRanOutOfMemory() { return lastFailureRanOutOfMemory; }

bool RanOutOfMemory(const ErrorTrap& trap) {
    return trap.manager.msg_code == JERR_OUT_OF_MEMORY ||
           trap.manager.msg_code == JERR_NO_BACKING_STORE;
}

void ThrowIfOutOfMemory(const ErrorTrap& trap) {
    if (RanOutOfMemory(trap)) throw std::bad_alloc();
}

Decompressor::Decompressor() {
    Arm(trap_);
    info_.err = &trap_.manager;
    // Creating the object only allocates its pools; should even that fail,
    // the object stays unusable and every later call fails in its guard.
    if (Guarded(trap_, [&] { jpeg_create_decompress(&info_); })) {
        // Set only after creation succeeded, since info_.mem exists only then.
        info_.mem->max_memory_to_use = kMaxLibraryMemory;
        info_.progress = &trap_.progress;
    }
}

Decompressor::~Decompressor() { jpeg_destroy_decompress(&info_); }

bool Decompressor::ReadHeader(const uint8_t* data, size_t size) {
    // A null mem means creation failed in the constructor.
    if (info_.mem == nullptr || size == 0) return false;
    const bool read = Guarded(trap_, [&] {
        jpeg_mem_src(&info_, data, static_cast<unsigned long>(size));
        // APP2 segments are kept at up to 0xFFFF bytes each, so the ICC profile can be read from
        // them later.
        jpeg_save_markers(&info_, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&info_, TRUE);
    });
    if (!read) return false;
    // Counted in 64 bits so the product of the sides cannot wrap; an empty picture is refused as
    // well.
    const uint64_t pixels = uint64_t{info_.image_width} * info_.image_height;
    return pixels > 0 && pixels <= kMaxPixels;
}

Compressor::Compressor() {
    Arm(trap_);
    info_.err = &trap_.manager;
    if (Guarded(trap_, [&] { jpeg_create_compress(&info_); })) {
        info_.mem->max_memory_to_use = kMaxLibraryMemory;
    }
}

Compressor::~Compressor() {
    jpeg_destroy_compress(&info_);
    std::free(output_.buffer);
}

namespace {

Compressor::Output& OutputOf(j_compress_ptr info) {
    return *reinterpret_cast<Compressor::Output*>(info->dest);
}

void StartOutput(j_compress_ptr) {}

boolean GrowOutput(j_compress_ptr info) {
    // libjpeg calls this when the whole buffer is full.
    Compressor::Output& out = OutputOf(info);
    // Doubling the buffer: at 65536 bytes it grows to 131072, and writing resumes at byte 65536 of
    // the new buffer.
    const size_t grown = out.capacity * 2;
    auto* bigger = static_cast<unsigned char*>(std::realloc(out.buffer, grown));
    // ERREXIT leaves through JumpOut, so the old buffer stays in out.buffer and the destructor
    // frees it.
    if (bigger == nullptr) ERREXIT(info, JERR_OUT_OF_MEMORY);
    out.buffer = bigger;
    out.manager.next_output_byte = bigger + out.capacity;
    out.manager.free_in_buffer = grown - out.capacity;
    out.capacity = grown;
    return TRUE;
}

void FinishOutput(j_compress_ptr info) {
    Compressor::Output& out = OutputOf(info);
    // The bytes written are the capacity less what libjpeg left free.
    out.used = out.capacity - out.manager.free_in_buffer;
}

}  // namespace

void Compressor::WriteToMemory(size_t expectedSize) {
    std::free(output_.buffer);
    output_.buffer = nullptr;
    // At least 64 KB, so a zero or small estimate still gives a usable buffer.
    const size_t capacity = expectedSize < 65536 ? 65536 : expectedSize;
    output_.buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (output_.buffer == nullptr) ERREXIT(&info_, JERR_OUT_OF_MEMORY);
    output_.capacity = capacity;
    output_.used = 0;
    output_.manager.next_output_byte = output_.buffer;
    output_.manager.free_in_buffer = capacity;
    output_.manager.init_destination = StartOutput;
    output_.manager.empty_output_buffer = GrowOutput;
    output_.manager.term_destination = FinishOutput;
    info_.dest = &output_.manager;
}

}  // namespace qx::img::jpeg
