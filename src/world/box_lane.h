// The collision boxes of one object's instances in a room, one dense entry per instance in the
// order of the object's table (CRoom::object_instances), so that the collision pass reads a
// few bytes per instance in order instead of a line of every instance. The instance operations
// write an entry whenever the instance's box or its destroyed flag changes (every instance in a
// table is linked to its entry), and the lane lists the entries that changed, so that a reader
// learns what moved without looking at what lies still.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tb {

struct BoxEntry {
    int32_t left, top, right, bottom;  // the instance's bbox_*
    uint8_t live;                      // not destroyed
    uint8_t reported;                  // listed among the changes

    bool SameAs(const BoxEntry& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom &&
               live == o.live;
    }
};

class BoxLane {
  public:
    std::span<const BoxEntry> Entries() const { return entries_; }
    size_t Size() const { return entries_.size(); }
    // Changes with every refilling: the same lane with the same serial keeps its slots.
    uint64_t Serial() const { return serial_; }

    // Empties the lane for a new filling of its table.
    void Clear() {
        entries_.clear();
        changed_.clear();
        overflow_ = false;
        serial_ = NextSerial();
    }
    // Appends the entry of the instance that is appended to the table; returns its slot.
    uint32_t Append(BoxEntry e) {
        e.reported = 0;
        entries_.push_back(e);
        // Room for every change the lane lists, so that reporting never allocates.
        if (changed_.capacity() < Cap()) changed_.reserve(2 * Cap());
        return uint32_t(entries_.size() - 1);
    }
    // The instance in `slot` has this box and flag now.
    void Write(uint32_t slot, const BoxEntry& now) {
        BoxEntry& e = entries_[slot];
        if (e.SameAs(now)) return;
        e.left = now.left;
        e.top = now.top;
        e.right = now.right;
        e.bottom = now.bottom;
        e.live = now.live;
        if (e.reported || overflow_) return;
        if (changed_.size() >= Cap()) {
            // Past this many the reader reads the whole lane anyway.
            overflow_ = true;
            return;
        }
        e.reported = 1;
        changed_.push_back(slot);
    }

    // The slots whose entries changed since the last call (each once, ascending or not), or
    // false when more changed than the lane lists: any entry may have. Either way the lane
    // then counts afresh. The lane has one reader: the collision pass.
    template <class F>
    bool TakeChanges(F&& f) {
        for (uint32_t slot : changed_) {
            entries_[slot].reported = 0;
            f(slot);
        }
        changed_.clear();
        const bool complete = !overflow_;
        overflow_ = false;
        return complete;
    }
    bool Unchanged() const { return changed_.empty() && !overflow_; }

  private:
    size_t Cap() const { return 64 + entries_.size() / 8; }
    static uint64_t NextSerial() {
        static std::atomic<uint64_t> next{1};
        return next++;
    }

    std::vector<BoxEntry> entries_;
    std::vector<uint32_t> changed_;
    bool overflow_ = false;
    uint64_t serial_ = NextSerial();
};

// Where an instance's entry lies, or nothing for an instance in no table. Copies are not
// linked (a copy is entered in a table on its own) and an assignment keeps the link of the
// instance assigned to; links never make instances unequal.
struct BoxLink {
    BoxLane* lane = nullptr;
    uint32_t slot = 0;

    BoxLink() = default;
    BoxLink(const BoxLink&) {}
    BoxLink& operator=(const BoxLink&) { return *this; }
    bool operator==(const BoxLink&) const { return true; }
};

}  // namespace tb
