/*
 * Records the route of the most recent JPEG save in one process-wide atomic. Relaxed order
 * publishes only this value, ordering no other memory.
 */
#include "codecs/jpeg/save_route.h"

#include <atomic>

namespace qx::img::jpeg {

namespace {
std::atomic<SaveRoute> lastRoute{SaveRoute::None};
}

void NoteSaveRoute(SaveRoute route) { lastRoute.store(route, std::memory_order_relaxed); }

SaveRoute LastSaveRoute() { return lastRoute.load(std::memory_order_relaxed); }

}  // namespace qx::img::jpeg
