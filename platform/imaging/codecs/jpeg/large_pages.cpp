#include "codecs/jpeg/large_pages.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qx::img::jpeg {

void AskForLargePages([[maybe_unused]] const void* begin, [[maybe_unused]] const void* end) {
#ifdef __linux__
    constexpr uintptr_t kPage = uintptr_t{2} << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(end) & ~(kPage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

void ResizeOnLargePages(std::vector<uint8_t>& bytes, size_t n) {
    if (bytes.capacity() < n) {
        std::vector<uint8_t> fresh;
        fresh.reserve(n);  // allocated, not yet touched
        AskForLargePages(fresh.data(), fresh.data() + n);
        bytes.swap(fresh);
    }
    bytes.resize(n);
}

}  // namespace qx::img::jpeg
