#include "codecs/jpeg/jpeg_coefficients.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "loads_ahead.h"

namespace qx::img::jpeg {

namespace {
struct Kept {
    std::mutex lock;
    KeptForSave<std::unique_ptr<Coefficients>> sets;
};
Kept& TheKept() {
    static Kept kept;
    return kept;
}
}  // namespace

std::unique_ptr<Coefficients> ReadCoefficients(std::span<const uint8_t> file, bool copyFile) {
    auto c = std::make_unique<Coefficients>();
    std::span<const uint8_t> bytes = file;
    if (copyFile) {
        c->file.assign(file.begin(), file.end());
        bytes = c->file;
    }
    if (!c->reader.ReadHeader(bytes.data(), bytes.size())) return nullptr;
    // Our arrays, in bands: libjpeg would allocate each component whole.
    c->store = std::make_unique<BlockArrays>(reinterpret_cast<j_common_ptr>(c->reader.get()));
    // jpeg_read_coefficients consumes the input up to EOI: a file cut short
    // or with corrupt data stops it with a warning, which is an error here.
    const bool read =
        Guarded(c->reader.trap(), [&] { c->arrays = jpeg_read_coefficients(c->reader.get()); });
    if (!read) {
        if (c->store->RanOutOfMemory() || RanOutOfMemory(c->reader.trap())) {
            throw std::bad_alloc();
        }
        return nullptr;
    }
    return c;
}

void KeepCoefficients(std::unique_ptr<Coefficients> coefficients) {
    std::pair<std::unique_ptr<Coefficients>, std::unique_ptr<Coefficients>> previous;
    {
        std::lock_guard guard(TheKept().lock);
        previous = TheKept().sets.Keep(std::move(coefficients));
    }
    // previous is released here, outside the lock.
}

void DropKeptCoefficients() { KeepCoefficients(nullptr); }

void DropAllKeptCoefficients() {
    std::pair<std::unique_ptr<Coefficients>, std::unique_ptr<Coefficients>> previous;
    std::lock_guard guard(TheKept().lock);
    previous = TheKept().sets.DropAll();
}

std::unique_ptr<Coefficients> TakeKeptCoefficients(std::span<const uint8_t> file) {
    std::lock_guard guard(TheKept().lock);
    return TheKept().sets.Take([&](const std::unique_ptr<Coefficients>& kept) {
        return std::equal(kept->file.begin(), kept->file.end(), file.begin(), file.end());
    });
}

}  // namespace qx::img::jpeg
