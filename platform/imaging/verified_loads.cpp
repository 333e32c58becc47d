/*
 * Keeps one verified load for the whole process, behind a mutex. RememberLoad replaces it, or
 * empties the slot when the new load is unfit to keep. FindLoad and FindFacts hand it back only
 * when the bytes asked about equal the kept bytes in full. FindLoad returns a copy of the whole
 * load, picture included, while FindFacts copies only the facts.
 */
#include "verified_loads.h"

#include <algorithm>
#include <mutex>

namespace qx::img {

namespace {

// A single slot, so remembering one file drops whatever file was kept before it.
struct Kept {
    std::mutex lock;
    std::optional<VerifiedLoad> load;
};

// A function-local static, built on first use.
Kept& TheKept() {
    static Kept kept;
    return kept;
}

// A load without bytes never matches. The sizes are compared first, and the same buffer skips the
// byte-by-byte compare.
bool SameBytes(const VerifiedLoad& load, std::span<const uint8_t> bytes) {
    return load.bytes && load.bytes->size() == bytes.size() &&
           (load.bytes->data() == bytes.data() ||
            std::equal(load.bytes->begin(), load.bytes->end(), bytes.begin()));
}

}  // namespace

void RememberLoad(const VerifiedLoad& load) {
    std::optional<VerifiedLoad> previous;
    std::optional<VerifiedLoad> next;
    // A load lacking bytes or a codec, or one with too many pixel bytes, leaves next empty, so the
    // slot is cleared instead of keeping the older load.
    if (load.bytes && load.codec != nullptr && load.picture.pixels.size() <= kMaxKeptPixelBytes) {
        next = load;
    }
    // previous is declared before the guard: the old load is released
    // after the lock.
    std::lock_guard guard(TheKept().lock);
    previous = std::move(TheKept().load);
    TheKept().load = std::move(next);
}

std::optional<VerifiedLoad> FindLoad(std::span<const uint8_t> bytes) {
    std::lock_guard guard(TheKept().lock);
    const auto& kept = TheKept().load;
    if (!kept || !SameBytes(*kept, bytes)) return std::nullopt;
    // Copies the whole optional, the picture's pixels included, while the lock is still held.
    return kept;
}

bool FindFacts(std::span<const uint8_t> bytes, FileFacts& facts) {
    std::lock_guard guard(TheKept().lock);
    const auto& kept = TheKept().load;
    if (!kept || !SameBytes(*kept, bytes)) return false;
    facts = kept->facts;
    return true;
}

}  // namespace qx::img
