#include "codecs/jpeg/kept_bands.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace qx::img::jpeg {

namespace {

struct Band {
    void* memory;
    size_t bytes;
};

class Pool {
  public:
    void* Take(size_t bytes, bool zeroed) {
        void* memory = nullptr;
        {
            std::lock_guard guard(lock_);
            // The band given back last first: it is the likeliest to be in
            // the processor's caches still.
            for (auto band = kept_.rbegin(); band != kept_.rend(); ++band) {
                if (band->bytes != bytes) continue;
                memory = band->memory;
                kept_.erase(std::next(band).base());
                keptBytes_ -= bytes;
                break;
            }
        }
        if (memory == nullptr) return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
        if (zeroed) std::memset(memory, 0, bytes);
        return memory;
    }

    void GiveBack(void* memory, size_t bytes) {
        if (memory == nullptr) return;
        std::lock_guard guard(lock_);
        if (closed_ || bytes > kMaxKeptBandBytes) {
            std::free(memory);
            return;
        }
        try {
            kept_.push_back({memory, bytes});
            keptBytes_ += bytes;
        } catch (...) {
            std::free(memory);  // no room to note it
            return;
        }
        while (keptBytes_ > kMaxKeptBandBytes) {
            keptBytes_ -= kept_.front().bytes;
            std::free(kept_.front().memory);
            kept_.pop_front();
        }
    }

    // Frees what is kept; once closed, keeps nothing more.
    void Release(bool close = false) {
        std::deque<Band> released;
        {
            std::lock_guard guard(lock_);
            released.swap(kept_);
            keptBytes_ = 0;
            closed_ = closed_ || close;
        }
        for (const Band& band : released) std::free(band.memory);
    }

    uint64_t Bytes() {
        std::lock_guard guard(lock_);
        return keptBytes_;
    }

  private:
    std::mutex lock_;
    std::deque<Band> kept_;  // oldest first
    uint64_t keptBytes_ = 0;
    bool closed_ = false;
};

// The pool outlives every other static object (the kept loads give their
// bands back as they are destroyed); what it keeps is freed with the module.
Pool& ThePool() {
    static Pool* const pool = new Pool;
    static const struct Closer {
        ~Closer() { pool->Release(true); }
    } closer;
    return *pool;
}

}  // namespace

void* TakeBand(size_t bytes, bool zeroed) { return ThePool().Take(bytes, zeroed); }
void GiveBackBand(void* band, size_t bytes) { ThePool().GiveBack(band, bytes); }
void MakeRoomFor(uint64_t bytes) {
    if (bytes > kMaxKeptBandBytes) ThePool().Release();
}
void ReleaseKeptBands() { ThePool().Release(); }
uint64_t KeptBandBytes() { return ThePool().Bytes(); }

}  // namespace qx::img::jpeg
