// The broad phase of the collision event pass: a uniform grid over the boxes of the instances
// that the pass looks for (the second object of every listed pair), so each instance is tested
// only against the instances whose boxes lie near its own.
//
// Everything here reads the rooms' compact box arrays (BoxLane), never the instances: a lane
// whose entries did not change since the last pass keeps its filing untouched, so instances at
// rest cost nothing. While the pass runs, the lanes' change lists keep the grid exact as events
// move, create, destroy and (de)activate instances: changed entries are checked where they are
// now, appended ones are always checked, and a refilling of the room's tables files everything
// again. Filed entries are indices into the object tables, so candidates come out in exactly
// the order of the tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "world/box_lane.h"
#include "world/query_index.h"

namespace tb {

struct CInstance;
class CRoom;

class CollisionGrid {
  public:
    struct Box {
        int32_t left, top, right, bottom;
        bool operator==(const Box&) const = default;
    };

    // Files the boxes of object_instances[o] of every listed object, keeping the filings of
    // the lanes that did not change since the last pass.
    void Build(CRoom& room, std::span<const int32_t> objects);

    // Catches up after instances may have changed (a collision was handled): false when
    // nothing the grid looks at did, so the candidates found before still hold.
    bool Refresh(CRoom& room);

    // Finds the candidates of the instances of object_instances[a] from `from` on against
    // b's in one sweep in the grid's cell order, which reads memory far more kindly than one
    // query per instance in table order. They stay usable for an instance while its box and
    // b's filing are unchanged; when neither a's boxes nor b's filing changed since the last
    // sweep of the same pair, that sweep is kept.
    void Prepare(CRoom& room, int32_t a, int32_t b, size_t from = 0);
    // Whether the candidates prepared for (a, b) still stand (a refiling of b drops them).
    bool PreparedFor(int32_t a, int32_t b) const;

    // True when instance ai of object_instances[a] is known, from the prepared candidates, to
    // meet none of the first `to` instances of b: its turn can be skipped without reading it.
    bool Quiet(int32_t a, size_t ai, int32_t b, size_t to) const;

    // Asks for the memory that the turn of instance ai of object_instances[a] against b's will
    // read, when the prepared candidates say that it meets something: called some turns ahead,
    // so that the few turns that do run events do not wait for memory.
    void FetchAhead(const CRoom& room, int32_t a, size_t ai, int32_t b) const;

    // The indices k, from <= k < to, ascending, of the instances in object_instances[b]
    // whose boxes overlap the box of `inst` now, or a superset of them. `b` must have been
    // listed. `ai` is the index of `inst` in object_instances[a]: the prepared candidates are
    // used when they still hold.
    void Candidates(int32_t a, size_t ai, const CInstance& inst, int32_t b, size_t from, size_t to,
                    std::vector<uint32_t>& out) const;

    // Scratch of the pass, kept so that a step allocates nothing once warmed up.
    std::vector<int32_t> objects;
    std::vector<uint32_t> candidates;
    // The index of the place, position and collision queries, made by the first of them.
    std::unique_ptr<QueryIndex> queries;

  private:
    struct Item {
        uint32_t index;  // into the object table
        Box box;         // as filed
    };
    struct CellRange {
        int64_t x0, y0, x1, y1;
        int64_t Count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    };
    // The filed boxes of one object, on a grid of width x height cells from (ox, oy).
    struct Lane {
        int32_t object = -1;
        BoxLane* source = nullptr;  // the room's lane, while its serial holds
        uint64_t serial = 0;
        uint64_t generation = 0;  // counts the filings; 0 before the first
        size_t filed = 0;         // entries filed; later ones are appended
        size_t seen = 0;          // entries when last looked at
        bool refile = false;      // the lane lost count of its changes
        int shift = 5;            // cells are 1 << shift pixels square
        int64_t ox = 0, oy = 0, width = 1, height = 1;
        std::vector<uint32_t> start;  // cell c holds items[start[c] .. start[c + 1])
        std::vector<Item> items;
        std::vector<uint32_t> big;      // boxes over too many cells: always checked
        std::vector<uint32_t> far;      // the box of no sprite: checked by queries near it
        std::vector<uint32_t> moved;    // entries changed since filing: always checked
        std::vector<uint8_t> is_moved;  // per filed entry
        mutable uint64_t checked = 0;   // entries checked as they are now since filing

        // Filed from `from` as it is now (a table without a lane included).
        bool Holds(const BoxLane* from) const {
            return generation != 0 && from == source && (!from || from->Serial() == serial);
        }
        // Boxes outside the grid fall into its border cells, which keeps overlaps.
        CellRange Cells(const Box& b) const {
            return {Column(b.left), Row(b.top), Column(b.right), Row(b.bottom)};
        }
        int64_t Column(int32_t x) const {
            const int64_t c = (int64_t(x) - ox) >> shift;
            return c < 0 ? 0 : c >= width ? width - 1 : c;
        }
        int64_t Row(int32_t y) const {
            const int64_t r = (int64_t(y) - oy) >> shift;
            return r < 0 ? 0 : r >= height ? height - 1 : r;
        }
    };
    // The candidates found by Prepare.
    static constexpr uint8_t kSwept = 1, kMoved = 2;
    struct Prepared {
        int32_t a = -1, b = -1;
        BoxLane* source = nullptr;  // a's lane
        uint64_t serial = 0;
        uint64_t generation = 0;  // of b's filing
        size_t from = 0;
        bool any_moved = false;  // some entry of a changed since
        // Per instance of a: kSwept when its candidates were found, kMoved when its entry
        // changed since.
        std::vector<uint8_t> state;
        std::vector<uint32_t> begin;  // instance ai has found[begin[ai] .. begin[ai + 1])
        std::vector<uint32_t> found;
        std::vector<const CInstance*> met;  // the instances of found, when swept

        bool Holds(int32_t a_object, int32_t b_object, uint64_t gen, size_t ai) const {
            return a == a_object && b == b_object && generation == gen && ai >= from &&
                   ai < state.size() && state[ai] == kSwept;
        }
    };

    Lane* LaneOf(int32_t object);
    const Lane* LaneOf(int32_t object) const;
    void File(Lane& lane, BoxLane* source);
    // Takes the changes of `source` into the filing of `lane` (may be null) and the prepared
    // candidates; false when the lane lost count of them.
    bool Drain(Lane* lane, BoxLane& source, bool& changed);
    // Adds the filed entries checked as they are now: big, far, moved and appended ones.
    void AddLive(const Lane& lane, std::span<const BoxEntry> entries, const Box& box, size_t from,
                 size_t to, std::vector<uint32_t>& out) const;
    bool MeetsLive(const Lane& lane, std::span<const BoxEntry> entries, const Box& box,
                   size_t to) const;

    std::vector<Lane> lanes_;
    std::vector<int32_t> lane_of_;  // by object index, -1 when not listed
    Prepared prepared_;
    uint64_t filings_ = 0;  // counts every lane's filings, for their generations
    // Scratch of the filing and the sweep.
    std::vector<uint32_t> counts_;
    std::vector<uint64_t> pairs_;
    std::vector<Item> sweep_;  // the prepared instances and boxes in the order of the sweep
};

}  // namespace tb
