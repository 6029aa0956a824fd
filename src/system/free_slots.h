// The empty slots of a numbered table whose numbers are handed out again lowest first: a
// min-heap, so that taking and giving back a number costs logarithmic time however many
// slots the table has.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace tb {

class FreeSlots {
  public:
    // The lowest empty slot, or `end` (the table's size: the caller appends) when none is.
    size_t Take(size_t end) {
        if (heap_.empty()) return end;
        const size_t slot = heap_.front();
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
        heap_.pop_back();
        return slot;
    }
    // Gives back a slot that was in use (each slot at most once between takes).
    void Release(size_t slot) {
        heap_.push_back(slot);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    }
    void Clear() { heap_.clear(); }

  private:
    std::vector<size_t> heap_;
};

}  // namespace tb
