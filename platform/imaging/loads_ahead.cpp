/*
 * A per-thread flag, true on a thread while a LoadingAhead object lives there.
 */
#include "loads_ahead.h"

namespace qx::img {

namespace {
thread_local bool loadingAhead = false;
}

LoadingAhead::LoadingAhead() { loadingAhead = true; }
LoadingAhead::~LoadingAhead() { loadingAhead = false; }

bool IsLoadingAhead() { return loadingAhead; }

}  // namespace qx::img
