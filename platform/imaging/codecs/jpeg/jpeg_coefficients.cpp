#include "codecs/jpeg/jpeg_coefficients.h"

#include <algorithm>
#include <mutex>

#include "codecs/jpeg/large_pages.h"

namespace qx::img::jpeg {

namespace {
struct Kept {
    std::mutex lock;
    std::unique_ptr<Coefficients> coefficients;
};
Kept& TheKept() {
    static Kept kept;
    return kept;
}

// libjpeg allocates the whole-picture coefficient arrays of
// jpeg_read_coefficients itself. Its memory manager's methods are wrapped
// while they are realised: each array, once allocated and before the decoder
// writes it, is asked for large pages (some 10,000 fewer page faults for a
// 12-megapixel photo). Only pre-zeroed arrays are looked at, since reading
// one of those ahead is allowed and merely zeroes the row read.
struct LargePageArrays {
    static constexpr int kMax = MAX_COMPONENTS;
    struct Array {
        jvirt_barray_ptr handle;
        JDIMENSION blocksPerRow;
        JDIMENSION rows;
    };
    decltype(jpeg_memory_mgr::request_virt_barray) request = nullptr;
    decltype(jpeg_memory_mgr::realize_virt_arrays) realize = nullptr;
    Array arrays[kMax] = {};
    int count = 0;
};

LargePageArrays& HookOf(j_common_ptr info) {
    return *static_cast<LargePageArrays*>(info->client_data);
}

jvirt_barray_ptr RequestArray(j_common_ptr info, int pool, boolean preZero, JDIMENSION blocksPerRow,
                              JDIMENSION rows, JDIMENSION maxAccess) {
    LargePageArrays& hook = HookOf(info);
    const jvirt_barray_ptr array = hook.request(info, pool, preZero, blocksPerRow, rows, maxAccess);
    if (preZero && rows > 0 && hook.count < LargePageArrays::kMax) {
        hook.arrays[hook.count++] = {array, blocksPerRow, rows};
    }
    return array;
}

void RealizeArrays(j_common_ptr info) {
    LargePageArrays& hook = HookOf(info);
    hook.realize(info);
    for (int i = 0; i < hook.count; ++i) {
        const LargePageArrays::Array& a = hook.arrays[i];
        const JBLOCKROW first = info->mem->access_virt_barray(info, a.handle, 0, 1, FALSE)[0];
        const JBLOCKROW last =
            info->mem->access_virt_barray(info, a.handle, a.rows - 1, 1, FALSE)[0];
        if (last >= first) AskForLargePages(first, last + a.blocksPerRow);
    }
}

}  // namespace

std::unique_ptr<Coefficients> ReadCoefficients(std::span<const uint8_t> file) {
    auto c = std::make_unique<Coefficients>();
    c->file.assign(file.begin(), file.end());
    if (!c->reader.ReadHeader(c->file.data(), c->file.size())) return nullptr;
    LargePageArrays hook;
    jpeg_decompress_struct* const d = c->reader.get();
    hook.request = d->mem->request_virt_barray;
    hook.realize = d->mem->realize_virt_arrays;
    d->client_data = &hook;
    d->mem->request_virt_barray = RequestArray;
    d->mem->realize_virt_arrays = RealizeArrays;
    // jpeg_read_coefficients consumes the input up to EOI: a file cut short
    // or with corrupt data stops it with a warning, which is an error here.
    const bool read =
        Guarded(c->reader.trap(), [&] { c->arrays = jpeg_read_coefficients(c->reader.get()); });
    // The arrays are realised by now: the hook, which lives here, goes.
    d->mem->request_virt_barray = hook.request;
    d->mem->realize_virt_arrays = hook.realize;
    d->client_data = nullptr;
    if (!read) return nullptr;
    return c;
}

void KeepCoefficients(std::unique_ptr<Coefficients> coefficients) {
    std::unique_ptr<Coefficients> previous;
    {
        std::lock_guard guard(TheKept().lock);
        previous = std::move(TheKept().coefficients);
        TheKept().coefficients = std::move(coefficients);
    }
    // previous is released here, outside the lock.
}

void DropKeptCoefficients() { KeepCoefficients(nullptr); }

std::unique_ptr<Coefficients> TakeKeptCoefficients(std::span<const uint8_t> file) {
    std::lock_guard guard(TheKept().lock);
    auto& kept = TheKept().coefficients;
    if (!kept || !std::equal(kept->file.begin(), kept->file.end(), file.begin(), file.end())) {
        return nullptr;
    }
    return std::move(kept);
}

}  // namespace qx::img::jpeg
