#include "world/broad_phase.h"

#include <algorithm>

#include "resources/game.h"
#include "resources/room.h"
#include "world/box_lane.h"
#include "world/grid_size.h"
#include "world/instance.h"

namespace tb {

namespace {

using Box = CollisionGrid::Box;

// A box over more cells than this is not filed cell by cell but checked on every query.
constexpr int64_t kBigCells = 16;
// A query box over more cells than this walks the whole lane instead.
constexpr int64_t kQueryCells = 64;
// The sweep orders the instances by tiles of 8 x 8 cells.
constexpr int kTileShift = 3;
// Changed and appended entries a lane may bring into a pass and keep its filing: each of them
// is checked on every query, which beyond a few costs more than filing the lane again.
constexpr size_t kKeptChanges = 16;
// The box of an instance without a mask sprite.
constexpr Box kFarBox{kNoBox, kNoBox, kNoBox, kNoBox};

Box BoxOf(const CInstance& inst) {
    return {inst.bbox_left, inst.bbox_top, inst.bbox_right, inst.bbox_bottom};
}

Box BoxOf(const BoxEntry& e) {
    return {e.left, e.top, e.right, e.bottom};
}

// The box condition of Meets instance.
bool BoxesOverlap(const Box& a, const Box& b) {
    return int64_t(b.left) < int64_t(a.right) + 1 && int64_t(a.left) < int64_t(b.right) + 1 &&
           int64_t(b.top) < int64_t(a.bottom) + 1 && int64_t(a.top) < int64_t(b.bottom) + 1;
}

// The same as 0 or 1, without branches: in the sweep nothing predicts them.
size_t OverlapBit(const Box& a, const Box& b) {
    return size_t(int64_t(b.left) < int64_t(a.right) + 1) &
           size_t(int64_t(a.left) < int64_t(b.right) + 1) &
           size_t(int64_t(b.top) < int64_t(a.bottom) + 1) &
           size_t(int64_t(a.top) < int64_t(b.bottom) + 1);
}

void SortUnique(std::vector<uint32_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

void CollisionGrid::Build(CRoom& room, std::span<const int32_t> objects) {
    // The same objects as the last pass keep their lanes, whose filing may still hold.
    size_t next = 0;
    bool keep = true;
    for (int32_t o : objects) {
        if (o < 0) continue;
        const Lane* lane = LaneOf(o);
        const size_t at = lane ? size_t(lane - lanes_.data()) : SIZE_MAX;
        if (at == next) {
            ++next;
        } else if (at > next) {
            keep = false;
            break;
        }
    }
    if (!keep || next != lanes_.size()) {
        lanes_.clear();
        std::fill(lane_of_.begin(), lane_of_.end(), -1);
        for (int32_t o : objects) {
            if (o < 0) continue;
            if (size_t(o) >= lane_of_.size()) lane_of_.resize(size_t(o) + 1, -1);
            if (lane_of_[size_t(o)] >= 0) continue;
            lane_of_[size_t(o)] = int32_t(lanes_.size());
            lanes_.emplace_back().object = o;
        }
    }
    for (Lane& lane : lanes_) {
        BoxLane* source = room.BoxesOfObject(lane.object);
        bool changed = false;
        if (!lane.Holds(source)) {
            // Another table, or one filled again: its earlier changes are no news.
            if (source) Drain(nullptr, *source, changed);
            File(lane, source);
            continue;
        }
        if (source && Drain(&lane, *source, changed) &&
            lane.moved.size() + (source->Size() - lane.filed) > kKeptChanges)
            File(lane, source);
    }
}

void CollisionGrid::File(Lane& lane, BoxLane* source) {
    lane.source = source;
    lane.serial = source ? source->Serial() : 0;
    lane.generation = ++filings_;
    lane.checked = 0;
    lane.moved.clear();
    lane.big.clear();
    lane.far.clear();
    const std::span<const BoxEntry> entries =
        source ? source->Entries() : std::span<const BoxEntry>();
    const size_t n = entries.size();
    lane.filed = lane.seen = n;
    lane.is_moved.assign(n, 0);
    // One read of the entries for the extent, one to count and one to place. Destroyed
    // instances meet nothing and are left out; the box of no sprite is kept aside, where
    // only the queries near it look.
    uint64_t extent = 0, filed = 0;
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const BoxEntry& e : entries) {
        const Box b = BoxOf(e);
        if (!e.live || b == kFarBox) continue;
        extent +=
            uint64_t(std::max<int64_t>(int64_t(b.right) - b.left, int64_t(b.bottom) - b.top)) + 1;
        ++filed;
        left = std::min<int64_t>(left, b.left);
        top = std::min<int64_t>(top, b.top);
        right = std::max<int64_t>(right, b.right);
        bottom = std::max<int64_t>(bottom, b.bottom);
    }
    if (!filed) left = top = right = bottom = 0;
    // Cells about twice as large as the boxes, so a box covers one to four of them; larger
    // when the boxes are spread so thinly that the grid would have many empty cells.
    const uint64_t mean = filed ? std::clamp<uint64_t>(extent / filed, 2, uint64_t(1) << 24) : 32;
    SizeGrid(lane, left, top, right, bottom, mean, int64_t(2 * filed + 64));
    const size_t cells = size_t(lane.width * lane.height);
    counts_.assign(cells + 1, 0);
    // The cells of entry k, or none when it is not filed in cells.
    auto cells_of = [&](size_t k, bool classify) {
        const BoxEntry& e = entries[k];
        const Box b = BoxOf(e);
        if (!e.live) return CellRange{0, 0, -1, -1};
        if (b == kFarBox) {
            if (classify) lane.far.push_back(uint32_t(k));
            return CellRange{0, 0, -1, -1};
        }
        const CellRange r = lane.Cells(b);
        if (r.Count() > kBigCells) {
            if (classify) lane.big.push_back(uint32_t(k));
            return CellRange{0, 0, -1, -1};
        }
        return r;
    };
    size_t occurrences = 0;
    for (size_t k = 0; k < n; ++k) {
        const CellRange r = cells_of(k, true);
        for (int64_t y = r.y0; y <= r.y1; ++y)
            for (int64_t x = r.x0; x <= r.x1; ++x) ++counts_[size_t(y * lane.width + x) + 1];
        if (r.x1 >= r.x0) occurrences += size_t(r.Count());
    }
    for (size_t c = 0; c < cells; ++c) counts_[c + 1] += counts_[c];
    lane.start.assign(counts_.begin(), counts_.end());
    lane.items.resize(occurrences);
    // Filled in ascending k, so every cell lists its indices in table order.
    for (size_t k = 0; k < n; ++k) {
        const CellRange r = cells_of(k, false);
        for (int64_t y = r.y0; y <= r.y1; ++y)
            for (int64_t x = r.x0; x <= r.x1; ++x)
                lane.items[counts_[size_t(y * lane.width + x)]++] =
                    Item{uint32_t(k), BoxOf(entries[k])};
    }
}

bool CollisionGrid::Drain(Lane* lane, BoxLane& source, bool& changed) {
    Prepared& p = prepared_;
    const bool prepared = p.a >= 0 && p.source == &source;
    const bool complete = source.TakeChanges([&](uint32_t slot) {
        changed = true;
        if (lane && slot < lane->filed && !lane->is_moved[slot]) {
            lane->is_moved[slot] = 1;
            lane->moved.push_back(slot);
        }
        if (prepared && slot < p.state.size()) {
            p.state[slot] |= kMoved;
            p.any_moved = true;
        }
    });
    if (lane && source.Size() != lane->seen) {
        changed = true;
        lane->seen = source.Size();
    }
    if (complete) return true;
    // Any entry may have changed.
    changed = true;
    if (lane) File(*lane, &source);
    if (prepared) p.a = -1;
    return false;
}

bool CollisionGrid::Refresh(CRoom& room) {
    bool changed = false;
    for (Lane& lane : lanes_) {
        BoxLane* source = room.BoxesOfObject(lane.object);
        if (!lane.Holds(source)) {
            // The tables were filled again: the indices changed.
            if (source) Drain(nullptr, *source, changed);
            File(lane, source);
            changed = true;
            continue;
        }
        if (source) Drain(&lane, *source, changed);
    }
    Prepared& p = prepared_;
    if (p.a >= 0) {
        BoxLane* source = room.BoxesOfObject(p.a);
        if (!source || source != p.source || source->Serial() != p.serial) {
            p.a = -1;
            changed = true;
        } else if (const Lane* lane = LaneOf(p.a); !lane || lane->source != source) {
            Drain(nullptr, *source, changed);
        }
    }
    // Checking the changed and appended entries on every query costs more than filing again
    // once they are a good part of the whole, or once the checks made add up to a filing
    // and a sweep.
    for (Lane& lane : lanes_) {
        if (!lane.source) continue;
        const size_t live = lane.moved.size() + (lane.source->Size() - lane.filed);
        const size_t swept = p.a >= 0 && p.b == lane.object ? p.state.size() : 0;
        if (live > 64 + lane.filed / 4 || lane.checked > 2 * (lane.filed + swept) + 4096)
            File(lane, lane.source);
    }
    return changed;
}

CollisionGrid::Lane* CollisionGrid::LaneOf(int32_t object) {
    if (object < 0 || size_t(object) >= lane_of_.size() || lane_of_[size_t(object)] < 0)
        return nullptr;
    return &lanes_[size_t(lane_of_[size_t(object)])];
}

const CollisionGrid::Lane* CollisionGrid::LaneOf(int32_t object) const {
    return const_cast<CollisionGrid*>(this)->LaneOf(object);
}

void CollisionGrid::AddLive(const Lane& lane, std::span<const BoxEntry> entries, const Box& box,
                            size_t from, size_t to, std::vector<uint32_t>& out) const {
    auto take = [&](size_t k) {
        if (k >= from && k < to && entries[k].live && BoxesOverlap(box, BoxOf(entries[k])))
            out.push_back(uint32_t(k));
    };
    for (uint32_t k : lane.big) take(k);
    if (BoxesOverlap(box, kFarBox))
        for (uint32_t k : lane.far) take(k);
    for (uint32_t k : lane.moved) take(k);
    for (size_t k = std::max(from, lane.filed); k < to; ++k) take(k);
    lane.checked += lane.moved.size() + (to > lane.filed ? to - lane.filed : 0);
}

bool CollisionGrid::MeetsLive(const Lane& lane, std::span<const BoxEntry> entries, const Box& box,
                              size_t to) const {
    auto meets = [&](size_t k) {
        return k < to && entries[k].live && BoxesOverlap(box, BoxOf(entries[k]));
    };
    lane.checked += lane.moved.size() + (to > lane.filed ? to - lane.filed : 0);
    for (uint32_t k : lane.big)
        if (meets(k)) return true;
    if (BoxesOverlap(box, kFarBox))
        for (uint32_t k : lane.far)
            if (meets(k)) return true;
    for (uint32_t k : lane.moved)
        if (meets(k)) return true;
    for (size_t k = lane.filed; k < to; ++k)
        if (meets(k)) return true;
    return false;
}

bool CollisionGrid::PreparedFor(int32_t a, int32_t b) const {
    const Prepared& p = prepared_;
    const Lane* lane = LaneOf(b);
    return lane && p.a == a && p.b == b && p.generation == lane->generation;
}

void CollisionGrid::Prepare(CRoom& room, int32_t a, int32_t b, size_t from) {
    Prepared& p = prepared_;
    const Lane* lane = LaneOf(b);
    BoxLane* source = room.BoxesOfObject(a);
    if (!lane || !source) {
        p.a = -1;
        return;
    }
    // a's changes so far are taken, so that the later ones mark the instances that moved
    // after the sweep (and a sweep that still holds is known).
    bool changed = false;
    Lane* a_lane = LaneOf(a);
    Drain(a_lane && a_lane->source == source ? a_lane : nullptr, *source, changed);
    if (p.a == a && p.b == b && p.source == source && p.serial == source->Serial() &&
        p.generation == lane->generation && !p.any_moved && p.from <= from &&
        p.state.size() == source->Size())
        return;
    const std::span<const BoxEntry> entries = source->Entries();
    const size_t n = entries.size();
    p.a = a;
    p.b = b;
    p.source = source;
    p.serial = source->Serial();
    p.generation = lane->generation;
    p.from = from;
    p.any_moved = false;
    p.state.assign(n, 0);
    // The instances in the order of the tile of cells their first cell lies in: the cells of
    // one tile lie close in memory, so the sweep reads the filing in small neighbourhoods.
    // Tiles rather than cells keep the counts small enough to stay in the nearest caches; the
    // instances are put in place with their boxes, so that the sweep reads them in order.
    // Destroyed instances and those without a box are left to their turns, which skip them.
    const int64_t tiles_wide = ((lane->width - 1) >> kTileShift) + 1;
    const size_t tiles = size_t(tiles_wide * (((lane->height - 1) >> kTileShift) + 1));
    counts_.assign(tiles + 1, 0);
    auto tile_of = [&](const CellRange& r) {
        return size_t((r.y0 >> kTileShift) * tiles_wide + (r.x0 >> kTileShift));
    };
    for (size_t ai = from; ai < n; ++ai) {
        const BoxEntry& e = entries[ai];
        const Box box = BoxOf(e);
        if (!e.live || box == kFarBox) continue;
        const CellRange r = lane->Cells(box);
        if (r.Count() > kQueryCells) continue;  // its turn walks the whole lane
        p.state[ai] = kSwept;
        ++counts_[tile_of(r) + 1];
    }
    for (size_t t = 0; t < tiles; ++t) counts_[t + 1] += counts_[t];
    sweep_.resize(counts_[tiles]);
    for (size_t ai = from; ai < n; ++ai) {
        if (p.state[ai] != kSwept) continue;
        const Box box = BoxOf(entries[ai]);
        sweep_[counts_[tile_of(lane->Cells(box))]++] = Item{uint32_t(ai), box};
    }
    // The sweep: neighbouring instances read neighbouring cells. The cells of one row of a box
    // are neighbours in the filing, so each row is one run of items; an item in two of its
    // cells is found twice, which the grouping below does not mind. Every item tested is
    // written and kept only when it meets, which spares the branch that nothing can predict.
    const uint32_t* start = lane->start.data();
    const Item* items = lane->items.data();
    size_t found = 0;
    const size_t count = sweep_.size();
    for (size_t k = 0; k < count; ++k) {
        const uint32_t index = sweep_[k].index;
        const Box box = sweep_[k].box;
        const CellRange r = lane->Cells(box);
        for (int64_t y = r.y0; y <= r.y1; ++y) {
            const size_t row = size_t(y * lane->width);
            const uint32_t lo = start[row + size_t(r.x0)], hi = start[row + size_t(r.x1) + 1];
            if (found + (hi - lo) > pairs_.size()) pairs_.resize(2 * (found + (hi - lo)) + 64);
            uint64_t* out = pairs_.data();
            const uint64_t self = uint64_t(index) << 32;
            for (uint32_t i = lo; i < hi; ++i) {
                out[found] = self | items[i].index;
                found += OverlapBit(box, items[i].box);
            }
        }
    }
    // Grouped by instance: counted, summed to the end of each instance's run, and filled
    // from the ends, which leaves the starts behind.
    p.begin.assign(n + 1, 0);
    const std::span<const uint64_t> pairs(pairs_.data(), found);
    for (uint64_t pair : pairs) ++p.begin[size_t(pair >> 32)];
    for (size_t ai = 1; ai < n; ++ai) p.begin[ai] += p.begin[ai - 1];
    p.begin[n] = uint32_t(found);
    p.found.resize(found);
    for (uint64_t pair : pairs) p.found[--p.begin[size_t(pair >> 32)]] = uint32_t(pair);
    // The instances found, for the walk to fetch ahead without reading the table: gathered
    // here, where the reads do not wait for each other. Only ever prefetched.
    const std::span<CInstance* const> bs = room.InstancesOfObject(b);
    p.met.resize(found);
    for (size_t i = 0; i < found; ++i) p.met[i] = p.found[i] < bs.size() ? bs[p.found[i]] : nullptr;
}

bool CollisionGrid::Quiet(int32_t a, size_t ai, int32_t b, size_t to) const {
    const Prepared& p = prepared_;
    const Lane* lane = LaneOf(b);
    if (!lane || !p.Holds(a, b, lane->generation, ai) || p.begin[ai] != p.begin[ai + 1])
        return false;
    // The entry is the prepared one: it has not changed since.
    const std::span<const BoxEntry> entries =
        lane->source ? lane->source->Entries() : std::span<const BoxEntry>();
    return !MeetsLive(*lane, entries, BoxOf(p.source->Entries()[ai]), std::min(to, entries.size()));
}

void CollisionGrid::FetchAhead(const CRoom& room, int32_t a, size_t ai, int32_t b) const {
    const Prepared& p = prepared_;
    const Lane* lane = LaneOf(b);
    if (!lane || !p.Holds(a, b, lane->generation, ai) || p.begin[ai] == p.begin[ai + 1]) return;
    const std::span<CInstance* const> as = room.InstancesOfObject(a);
    const std::span<CInstance* const> bs = room.InstancesOfObject(b);
    if (ai < as.size()) PrefetchDispatched(as[ai]);
    // Of the instances met, the lines the pass reads (flags and box) and the table entry the
    // turn looks them up by; the pointers were gathered by the sweep, so that nothing here
    // waits for the table.
    for (uint32_t i = p.begin[ai]; i < p.begin[ai + 1] && i < p.begin[ai] + 4; ++i) {
        PrefetchTested(p.met[i]);
        if (p.found[i] < bs.size()) __builtin_prefetch(&bs[p.found[i]]);
    }
}

void CollisionGrid::Candidates(int32_t a, size_t ai, const CInstance& inst, int32_t b, size_t from,
                               size_t to, std::vector<uint32_t>& out) const {
    out.clear();
    const Lane* lane = LaneOf(b);
    if (!lane || !lane->source) return;
    const std::span<const BoxEntry> entries = lane->source->Entries();
    to = std::min(to, entries.size());
    if (from >= to) return;
    const Box box = BoxOf(inst);
    const Prepared& p = prepared_;
    if (p.Holds(a, b, lane->generation, ai)) {
        // Found by the sweep with the boxes as filed, which are the boxes of all but the
        // changed entries.
        for (uint32_t i = p.begin[ai]; i < p.begin[ai + 1]; ++i) {
            const uint32_t k = p.found[i];
            if (k >= from && k < to) out.push_back(k);
        }
        AddLive(*lane, entries, box, from, to, out);
        SortUnique(out);
        return;
    }
    const CellRange r = lane->Cells(box);
    if (r.Count() > kQueryCells) {
        // A box over much of the grid: every entry in table order.
        for (size_t k = from; k < to; ++k)
            if (entries[k].live && BoxesOverlap(box, BoxOf(entries[k]))) out.push_back(uint32_t(k));
        return;
    }
    for (int64_t y = r.y0; y <= r.y1; ++y) {
        for (int64_t x = r.x0; x <= r.x1; ++x) {
            const size_t c = size_t(y * lane->width + x);
            for (uint32_t i = lane->start[c]; i < lane->start[c + 1]; ++i) {
                const Item& item = lane->items[i];
                if (item.index >= from && item.index < to && BoxesOverlap(box, item.box))
                    out.push_back(item.index);
            }
        }
    }
    AddLive(*lane, entries, box, from, to, out);
    SortUnique(out);
}

}  // namespace tb
