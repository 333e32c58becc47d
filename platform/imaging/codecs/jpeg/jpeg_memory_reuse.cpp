// libjpeg's system memory layer for the Windows builds, where libjpeg is
// linked statically and this file takes the place of its own (jmemnobs):
// the same behaviour, except that a large block libjpeg frees is kept for
// the next picture instead of going back to the system.
//
// A photo's coefficient arrays are a few large blocks (some 100 MB for a
// 12-megapixel photo read and turned). Under Wine each one freed is unmapped
// and the next photo's is mapped again and faulted in page by page: measured
// on the rotate command's road, about a third of each photo's CPU time went
// to the kernel's page faults and unmapping. Blocks kept here are handed out
// again whenever one is large enough (and not much larger); when none fits,
// every kept block is freed before the system is asked, so no picture's peak
// is higher than it would be without them. At most kMaxKept blocks are kept.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "codecs/jpeg/jpeg_session.h"
// jpeg_session.h has brought in jpeglib.h, which jerror.h needs first.
#include <jerror.h>

struct backing_store_struct;

namespace {

// Smaller blocks come and go with the heap's own free lists.
constexpr size_t kMinKeptBytes = size_t{1} << 20;
constexpr int kMaxKept = 8;

struct KeptBlocks {
    std::mutex lock;
    void* block[kMaxKept] = {};
    size_t size[kMaxKept] = {};
    int count = 0;

    // A kept block of at least bytes and at most a quarter more, or null.
    void* Take(size_t bytes) {
        std::lock_guard guard(lock);
        for (int i = 0; i < count; ++i) {
            if (size[i] >= bytes && size[i] - bytes <= bytes / 4) {
                void* found = block[i];
                --count;
                block[i] = block[count];
                size[i] = size[count];
                return found;
            }
        }
        // None fits: the kept ones go before the system is asked for more.
        for (int i = 0; i < count; ++i) std::free(block[i]);
        count = 0;
        return nullptr;
    }

    void Give(void* object, size_t bytes) {
        {
            std::lock_guard guard(lock);
            if (count < kMaxKept) {
                block[count] = object;
                size[count] = bytes;
                ++count;
                return;
            }
        }
        std::free(object);
    }
};

KeptBlocks& TheKeptBlocks() {
    static KeptBlocks kept;
    return kept;
}

}  // namespace

extern "C" {

void* jpeg_get_small(j_common_ptr, size_t sizeofobject) { return std::malloc(sizeofobject); }

void jpeg_free_small(j_common_ptr, void* object, size_t) { std::free(object); }

void* jpeg_get_large(j_common_ptr, size_t sizeofobject) {
    if (sizeofobject >= kMinKeptBytes) {
        if (void* kept = TheKeptBlocks().Take(sizeofobject)) return kept;
    }
    return std::malloc(sizeofobject);
}

void jpeg_free_large(j_common_ptr, void* object, size_t sizeofobject) {
    // libjpeg passes the size it last asked for, which a reused block may
    // exceed: a block is kept under that size, never more than it holds.
    if (object != nullptr && sizeofobject >= kMinKeptBytes) {
        TheKeptBlocks().Give(object, sizeofobject);
        return;
    }
    std::free(object);
}

size_t jpeg_mem_available(j_common_ptr cinfo, size_t, size_t max_bytes_needed,
                          size_t already_allocated) {
    const long limit = cinfo->mem->max_memory_to_use;
    if (limit == 0) return max_bytes_needed;
    return static_cast<size_t>(limit) > already_allocated
               ? static_cast<size_t>(limit) - already_allocated
               : 0;
}

void jpeg_open_backing_store(j_common_ptr cinfo, backing_store_struct*, long) {
    // Every array lives in memory; libjpeg's own cap refuses what does not fit.
    cinfo->err->msg_code = JERR_NO_BACKING_STORE;
    (*cinfo->err->error_exit)(cinfo);
}

long jpeg_mem_init(j_common_ptr) { return 0; }

void jpeg_mem_term(j_common_ptr) {}

}  // extern "C"
