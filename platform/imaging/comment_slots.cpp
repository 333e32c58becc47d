/*
 * Keeps one optional byte buffer per comment slot in a process-wide registry behind a mutex.
 * Registering null data or a zero length clears the slot, and an out-of-range type is refused.
 * RegisteredComments returns a copy of all slots, so callers hold no lock afterwards.
 */
#include "comment_slots.h"

#include <mutex>

namespace qx::img {

namespace {
struct Registry {
    std::mutex lock;
    CommentSet slots;
};
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}
}  // namespace

bool RegisterComment(int type, const void* data, uint32_t length) {
    if (type < 0 || type >= kCommentSlotCount) return false;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto& slot = registry.slots[static_cast<size_t>(type)];
    if (data == nullptr || length == 0) {
        slot.reset();
    } else {
        const auto* bytes = static_cast<const uint8_t*>(data);
        slot.emplace(bytes, bytes + length);
    }
    return true;
}

CommentSet RegisteredComments() {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    return registry.slots;
}

}  // namespace qx::img
