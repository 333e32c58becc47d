// Loads made ahead. The rotate command loads the next photo on a second
// thread while it turns, encodes and writes the current one. What a load
// keeps for the save of its photo (the JPEG coefficients or decoded rows its
// check read) must then not take the place of what the load before kept for
// the save running beside it: a load made ahead keeps its set in a slot of
// its own, and hands it over to the current photo's slot when the next load
// ahead begins (its photo has been loaded by then).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace qx::img {

// Marks the calling thread's loads as made ahead while it lives.
class LoadingAhead {
  public:
    LoadingAhead();
    ~LoadingAhead();
    LoadingAhead(const LoadingAhead&) = delete;
    LoadingAhead& operator=(const LoadingAhead&) = delete;
};

bool IsLoadingAhead();

// The sets loads keep for the save of their photo: the current photo's and
// one loaded ahead; at most two at once. The owner guards it with its lock,
// and releases the sets handed back after unlocking (they can be large).
template <typename Set>
class KeptForSave {
  public:
    // Keeps set in this thread's slot; returns the sets it took the place of.
    std::pair<Set, Set> Keep(Set set) {
        Set handedOver = HandOver();
        Slot& slot = Mine();
        std::swap(slot.set, set);
        if (slot.set) slot.stamp = ++stamps_;  // an emptied slot keeps its age
        return {std::move(handedOver), std::move(set)};
    }

    // Empties this thread's slot.
    std::pair<Set, Set> Drop() { return Keep(Set{}); }

    // Empties both slots (nothing is saved any more).
    std::pair<Set, Set> DropAll() {
        return {std::exchange(current_.set, Set{}), std::exchange(ahead_.set, Set{})};
    }

    // Takes the set whose file is the same as the save's, from either slot.
    Set Take(const std::function<bool(const Set&)>& sameFile) {
        for (Slot* slot : {&current_, &ahead_}) {
            if (slot->set && sameFile(slot->set)) return std::exchange(slot->set, Set{});
        }
        return Set{};
    }

  private:
    struct Slot {
        Set set{};
        uint64_t stamp = 0;
    };

    Slot& Mine() { return IsLoadingAhead() ? ahead_ : current_; }

    // On the thread loading ahead: the set it kept before belongs to the photo
    // the command has loaded since, unless that load kept a newer one itself
    // (its file had changed).
    Set HandOver() {
        if (!IsLoadingAhead() || !ahead_.set) return Set{};
        if (ahead_.stamp < current_.stamp) return std::exchange(ahead_.set, Set{});
        Set displaced = std::exchange(current_.set, std::exchange(ahead_.set, Set{}));
        current_.stamp = ahead_.stamp;
        return displaced;
    }

    Slot current_;
    Slot ahead_;
    uint64_t stamps_ = 0;
};

}  // namespace qx::img
