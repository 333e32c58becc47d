#include "codecs/tiff/tiff_memory.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qx::img::tiff {

namespace {

// The largest block libtiff may allocate at once for one handle: beyond any
// strip or tile of a picture the toolkit accepts.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

MemoryFile& Of(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t Read(thandle_t handle, void* into, tmsize_t length) {
    MemoryFile& file = Of(handle);
    if (length <= 0 || file.position >= file.size) return 0;
    const uint64_t count =
        std::min<uint64_t>(static_cast<uint64_t>(length), file.size - file.position);
    const uint8_t* from = file.buffer ? file.buffer->data() : file.data;
    std::memcpy(into, from + file.position, count);
    file.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t Write(thandle_t handle, void* from, tmsize_t length) {
    MemoryFile& file = Of(handle);
    if (!file.buffer || length < 0) return -1;
    const uint64_t end = file.position + static_cast<uint64_t>(length);
    try {
        if (end > file.buffer->size()) file.buffer->resize(end);
    } catch (...) {
        return -1;
    }
    std::memcpy(file.buffer->data() + file.position, from, static_cast<size_t>(length));
    file.position = end;
    file.size = file.buffer->size();
    return length;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    MemoryFile& file = Of(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file.position;
    if (whence == SEEK_END) base = file.size;
    const uint64_t target = base + offset;
    // Reading, a seek may not leave the file; writing, a seek past the end
    // is filled with zeros by the next write.
    if (target < base || (!file.buffer && target > file.size) || target > (uint64_t{1} << 40)) {
        return static_cast<toff_t>(-1);
    }
    file.position = target;
    return target;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) { return Of(handle).size; }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<MemoryFile*>(user)->failed = true;
    return 1;  // handled: nothing goes to the process-wide handler
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Messages libtiff gives before a handle exists go to its process-wide
// handlers, which would print them: they are switched off once.
void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

}  // namespace

TiffHandle::TiffHandle(Bytes file) {
    memory_.data = file.data();
    memory_.size = file.size();
    Open("rm");
}

TiffHandle::TiffHandle(std::vector<uint8_t>& out, bool bigEndian) {
    out.clear();
    memory_.buffer = &out;
    Open(bigEndian ? "wmb" : "wml");
}

void TiffHandle::Open(const char* mode) {
    SilenceGlobalHandlers();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &memory_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &memory_);
    tiff_ = TIFFClientOpenExt("memory", mode, &memory_, Read, Write, Seek, Close, Size, Map, Unmap,
                              options);
    TIFFOpenOptionsFree(options);
}

bool TiffHandle::Finish() {
    if (!tiff_) return false;
    const bool flushed = TIFFFlush(tiff_) == 1;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    return flushed && !memory_.failed;
}

TiffHandle::~TiffHandle() {
    if (tiff_) TIFFClose(tiff_);
}

}  // namespace qx::img::tiff
