/*
 * Gets large buffers onto 2 MB pages on Linux, by advising madvise on the whole large pages inside
 * a range before any byte is touched. Off Linux, UnfilledBuffer takes its memory from the kept
 * bands instead, and hands it back to them when it is freed.
 */
#include "codecs/jpeg/large_pages.h"

#include "codecs/jpeg/kept_bands.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qx::img::jpeg {

namespace {
constexpr size_t kLargePage = size_t{2} << 20;
}

void AskForLargePages([[maybe_unused]] const void* begin, [[maybe_unused]] const void* end) {
#ifdef __linux__
    // from rounds begin up and to rounds end down, so 0x1F0000..0x610000 advises
    // 0x200000..0x600000, which is two pages.
    const uintptr_t from =
        (reinterpret_cast<uintptr_t>(begin) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(kLargePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

void ResizeOnLargePages(std::vector<uint8_t>& bytes, size_t n) {
    // Memory already large enough is reused as it is.
    if (bytes.capacity() < n) {
        std::vector<uint8_t> fresh;
        fresh.reserve(n);  // allocated, not yet touched
        AskForLargePages(fresh.data(), fresh.data() + n);
        bytes.swap(fresh);
    }
    bytes.resize(n);
}

UnfilledBuffer::UnfilledBuffer(size_t size) {
    if (size == 0) return;
#ifdef __linux__
    // Aligned to a large page, whole pages long, so that every page can be one.
    if (size >= kLargePage) {
        // Rounded to whole pages, as aligned_alloc takes a multiple of the alignment: 3 MB becomes
        // 4 MB.
        const size_t rounded = (size + kLargePage - 1) & ~(kLargePage - 1);
        bytes_.reset(static_cast<uint8_t*>(std::aligned_alloc(kLargePage, rounded)));
        if (bytes_) AskForLargePages(bytes_.get(), bytes_.get() + rounded);
    } else {
        bytes_.reset(static_cast<uint8_t*>(std::malloc(size)));
    }
#else
    bytes_ = std::unique_ptr<uint8_t, Free>(static_cast<uint8_t*>(TakeBand(size, false)),
                                            Free{true, size});
#endif
    // size() stays 0 when the allocation failed.
    if (bytes_) size_ = size;
}

void UnfilledBuffer::Free::operator()(uint8_t* p) const {
    if (kept) {
        GiveBackBand(p, size);
    } else {
        std::free(p);
    }
}

}  // namespace qx::img::jpeg
