/*
 * Reads and writes room records in two forms that share ReadRecord and WriteRecord: the game-file
 * form (version kRoomVersion, integer positions) and the saved-state form (kRoomStateVersion,
 * reals plus the fields the game can change), chosen by a `saved` flag. The per-object lists,
 * family lists and box lanes are derived from `instances` and hold raw pointers into it.
 * RebuildObjectLists redoes them after a load, Assign, removal or activation change, while
 * AddInstance enters only the new instance. Tiles live in a flat vector with `last_tile_found` as
 * a lookup cache, and free functions handle the room order list.
 */
#include "resources/room.h"

#include <algorithm>
#include <cmath>

#include "resources/game.h"
#include "world/walk_ahead.h"

namespace tb {
namespace {

// Record 541 stores positions, speeds and depths as integers: round half to even, clamped
// so that an out-of-range double never reaches an undefined conversion.
int32_t ToInteger(double v) {
    // NaN fails every comparison below, so it must be caught first or it would reach the cast.
    // Otherwise, under the default rounding mode, 2.5 gives 2, 3.5 gives 4 and 1e10 gives
    // INT32_MAX.
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);
    // Both limits are exact as doubles, so the comparisons run on the rounded value without loss.
    if (r <= double(INT32_MIN)) return INT32_MIN;
    if (r >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(r);
}

// Smallest sizes of the per-element records, so corrupt counts fail before any work.
constexpr size_t kBackBytes541 = 10 * 4;
// Each integer or flag counts four bytes and each real eight. A 541 background is four flags, five
// integers and the stretch flag, ten words in all, and a 540 background has six words and seven
// reals.
constexpr size_t kViewBytes541 = 14 * 4;
constexpr size_t kInstanceBytes541 = 5 * 4;
constexpr size_t kTileBytes541 = 9 * 4;
constexpr size_t kBackBytes540 = 6 * 4 + 7 * 8;
constexpr size_t kViewBytes540 = 14 * 4 + 8;
constexpr size_t kTileBytes540 = 8 * 4 + 6 * 8;

// Half-open on the right and bottom: a tile at X = 0 with Width 16 holds x = 15.9 but not x = 16.
// DeleteTilesAt tests closed edges instead.
bool Contains(const CTile& t, double x, double y) {
    return t.X <= x && x < t.X + t.Width && t.Y <= y && y < t.Y + t.Height;
}

// Stable insertion sort into non-increasing depth; a no-op on a sorted list. Written out
// rather than std::stable_sort so that NaN depths cannot break the comparator's contract.
// Returns whether anything moved. `ahead` is shown each item a few turns before its depth is
// read.
template <class T, class DepthOf, class Ahead>
bool InsertionSortByDepth(std::vector<T>& v, DepthOf depth_of, Ahead ahead) {
    bool moved = false;
    for (size_t i = 1; i < v.size(); ++i) {
        // Only a hint to touch the item kLightWalkAhead places ahead; it does not change the
        // result.
        if (i + kLightWalkAhead < v.size()) ahead(v[i + kLightWalkAhead]);
        // A pair that is equal, already descending, or has a NaN on either side stays put, so NaN
        // depths never start a move.
        if (!(depth_of(v[i - 1]) < depth_of(v[i]))) continue;
        moved = true;
        T item = std::move(v[i]);
        double d = depth_of(item);
        size_t j = i;
        // The strict < stops before equal depths, which keeps them in their first order. For
        // depths [5, 3, 7], the 7 at i = 2 shifts past both, giving [7, 5, 3].
        while (j > 0 && depth_of(v[j - 1]) < d) {
            v[j] = std::move(v[j - 1]);
            --j;
        }
        v[j] = std::move(item);
    }
    return moved;
}

// The next id after a counter read from the file; wraps instead of overflowing when a
// malformed file stores the largest integer.
int32_t NextId(int32_t& last) {
    // Also writes the new value back into `last`. INT32_MAX goes to 0x80000000 as unsigned, then
    // to INT32_MIN; the unsigned step keeps the addition defined.
    return last = int32_t(uint32_t(last) + 1u);
}

}  // namespace

// The field order must match WriteHeader exactly, since neither form has tags.
void CRoom::ReadHeader(CStream& s) {
    Caption = ReadString(s);
    Width = ReadInteger(s);
    Height = ReadInteger(s);
    Speed = ReadInteger(s);
    Persistent = ReadBoolean(s);
    Color = ReadInteger(s);
    ShowColor = ReadBoolean(s);
    CreationCode = ReadString(s);
}

void CRoom::WriteHeader(CStream& s) const {
    WriteString(s, Caption);
    WriteInteger(s, Width);
    WriteInteger(s, Height);
    WriteInteger(s, Speed);
    WriteBoolean(s, Persistent);
    WriteInteger(s, Color);
    WriteBoolean(s, ShowColor);
    WriteString(s, CreationCode);
}

// A false return leaves whatever was read so far. `game` is dereferenced only in the game-file
// path, for stretched layers, and `read_instance` only in the saved path, so each may be null for
// the other form.
bool CRoom::ReadRecord(CStream& s, int32_t version, const ObjectList& objects, const Game* game,
                       const InstanceStateReader* read_instance) {
    Reset();
    if (ReadInteger(s) != version) return false;
    // The saved form keeps positions, speeds and depths as reals, and what the game can change
    // of layers, views and tiles (scales, blend, alpha, angle, visibility); the game file keeps
    // integers and says whether a layer is stretched.
    const bool saved = version == kRoomStateVersion;
    // Reads one real in the saved form and one integer otherwise, so the shared fields below need
    // a single line each.
    auto number = [&] { return saved ? ReadReal(s) : double(ReadInteger(s)); };
    ReadHeader(s);

    // The second argument is the smallest size of one element, letting a corrupt count fail before
    // the loop.
    int32_t nb = ReadCount(s, saved ? kBackBytes540 : kBackBytes541);
    for (int32_t i = 0; i < nb; ++i) {
        CBack b;
        b.Visible = ReadBoolean(s);
        b.Foreground = ReadBoolean(s);
        b.BackgroundIndex = ReadInteger(s);
        b.X = number();
        b.Y = number();
        b.HTiled = ReadBoolean(s);
        b.VTiled = ReadBoolean(s);
        if (saved) {
            b.XScale = ReadReal(s);
            b.YScale = ReadReal(s);
        }
        b.HSpeed = number();
        b.VSpeed = number();
        if (saved) {
            b.Blend = ReadInteger(s);
            b.Alpha = ReadReal(s);
        } else {
            b.Stretch = ReadBoolean(s);
            if (b.Stretch) {
                // A stretched layer scales to the room: a 640-wide room over a 320-wide background
                // gives XScale 2. A missing background or a zero size leaves that scale as it was.
                if (const CBackground* bg = game->backgrounds.Get(b.BackgroundIndex)) {
                    if (bg->Width > 0) b.XScale = double(Width) / bg->Width;
                    if (bg->Height > 0) b.YScale = double(Height) / bg->Height;
                }
            }
        }
        // Layers past the eighth are read to stay in step and then dropped.
        if (i < kRoomLayers) backgrounds[size_t(i)] = b;
    }

    ViewsEnabled = ReadBoolean(s);
    // Views past kRoomLayers are read and dropped, as layers are.
    int32_t nv = ReadCount(s, saved ? kViewBytes540 : kViewBytes541);
    for (int32_t i = 0; i < nv; ++i) {
        CView v;
        v.Visible = ReadBoolean(s);
        for (int32_t* n :
             {&v.XView, &v.YView, &v.WView, &v.HView, &v.XPort, &v.YPort, &v.WPort, &v.HPort})
            *n = ReadInteger(s);
        if (saved) v.Angle = ReadReal(s);
        v.HBorder = ReadInteger(s);
        v.VBorder = ReadInteger(s);
        v.HSpeed = ReadInteger(s);
        v.VSpeed = ReadInteger(s);
        v.Object = ReadInteger(s);
        if (i < kRoomLayers) views[size_t(i)] = v;
    }

    if (saved) {
        // The instance records are the saved game's; active ones, then deactivated ones.
        for (auto* list : {&instances, &inactive_instances}) {
            // Each list has its own count: active first, then deactivated, matching WriteRecord.
            int32_t n = ReadCount(s, 4);
            for (int32_t i = 0; i < n; ++i) {
                auto inst = std::make_unique<CInstance>();
                if (!(*read_instance)(s, *inst)) return false;
                list->push_back(std::move(inst));
            }
        }
    } else {
        int32_t ni = ReadCount(s, kInstanceBytes541);
        for (int32_t i = 0; i < ni; ++i) {
            auto inst = std::make_unique<CInstance>();
            // A placed instance starts where it was placed, with no previous move.
            inst->x = inst->xstart = inst->xprevious = ReadInteger(s);
            inst->y = inst->ystart = inst->yprevious = ReadInteger(s);
            inst->object_index = ReadInteger(s);
            inst->object = objects.Get(inst->object_index);
            inst->id = ReadInteger(s);
            inst->creation_code = ReadString(s);
            instances.push_back(std::move(inst));
        }
    }

    int32_t nt = ReadCount(s, saved ? kTileBytes540 : kTileBytes541);
    for (int32_t i = 0; i < nt; ++i) {
        CTile t;
        t.X = number();
        t.Y = number();
        t.Background = ReadInteger(s);
        t.Left = ReadInteger(s);
        t.Top = ReadInteger(s);
        t.Width = ReadInteger(s);
        t.Height = ReadInteger(s);
        t.Depth = number();
        t.Id = ReadInteger(s);
        if (saved) {
            t.XScale = ReadReal(s);
            t.YScale = ReadReal(s);
            t.Blend = ReadInteger(s);
            t.Alpha = ReadReal(s);
            t.Visible = ReadBoolean(s);
        }
        tiles.push_back(t);
    }
    // Must come after all instances are in, because the tables store pointers to them.
    RebuildObjectLists(objects);
    return true;
}

bool CRoom::LoadFromStream(CStream& s, const Game& game) {
    return ReadRecord(s, kRoomVersion, game.objects, &game, nullptr);
}

// Writes the same fields in the same order that ReadRecord reads for each version, so a record
// read back through ReadRecord with that version comes out field for field.
void CRoom::WriteRecord(CStream& s, int32_t version,
                        const InstanceStateWriter* write_instance) const {
    const bool saved = version == kRoomStateVersion;
    auto number = [&](double v) {
        if (saved)
            WriteReal(s, v);
        else
            WriteInteger(s, ToInteger(v));
    };
    WriteInteger(s, version);
    WriteHeader(s);
    // Always kRoomLayers entries, whatever count the record was read with.
    WriteInteger(s, kRoomLayers);
    for (const CBack& b : backgrounds) {
        WriteBoolean(s, b.Visible);
        WriteBoolean(s, b.Foreground);
        WriteInteger(s, b.BackgroundIndex);
        number(b.X);
        number(b.Y);
        WriteBoolean(s, b.HTiled);
        WriteBoolean(s, b.VTiled);
        if (saved) {
            WriteReal(s, b.XScale);
            WriteReal(s, b.YScale);
        }
        number(b.HSpeed);
        number(b.VSpeed);
        if (saved) {
            WriteInteger(s, b.Blend);
            WriteReal(s, b.Alpha);
        } else {
            WriteBoolean(s, b.Stretch);
        }
    }
    WriteBoolean(s, ViewsEnabled);
    WriteInteger(s, kRoomLayers);
    for (const CView& v : views) {
        WriteBoolean(s, v.Visible);
        for (int32_t n : {v.XView, v.YView, v.WView, v.HView, v.XPort, v.YPort, v.WPort, v.HPort})
            WriteInteger(s, n);
        if (saved) WriteReal(s, v.Angle);
        for (int32_t n : {v.HBorder, v.VBorder, v.HSpeed, v.VSpeed, v.Object}) WriteInteger(s, n);
    }
    if (saved) {
        for (const auto* list : {&instances, &inactive_instances}) {
            WriteInteger(s, int32_t(list->size()));
            for (const auto& inst : *list) (*write_instance)(s, *inst);
        }
    } else {
        // Only active instances reach the game-file form, each as rounded x and y, object index,
        // id and creation code.
        WriteInteger(s, int32_t(instances.size()));
        for (const auto& inst : instances) {
            WriteInteger(s, ToInteger(inst->x));
            WriteInteger(s, ToInteger(inst->y));
            WriteInteger(s, inst->object_index);
            WriteInteger(s, inst->id);
            WriteString(s, inst->creation_code);
        }
    }
    WriteInteger(s, int32_t(tiles.size()));
    for (const CTile& t : tiles) {
        number(t.X);
        number(t.Y);
        WriteInteger(s, t.Background);
        WriteInteger(s, t.Left);
        WriteInteger(s, t.Top);
        WriteInteger(s, t.Width);
        WriteInteger(s, t.Height);
        number(t.Depth);
        WriteInteger(s, t.Id);
        if (saved) {
            WriteReal(s, t.XScale);
            WriteReal(s, t.YScale);
            WriteInteger(s, t.Blend);
            WriteReal(s, t.Alpha);
            WriteBoolean(s, t.Visible);
        }
    }
}

void CRoom::WriteToStream(CStream& s) const {
    WriteRecord(s, kRoomVersion, nullptr);
}

bool CRoom::ReadState(CStream& s, const ObjectList& objects,
                      const InstanceStateReader& read_instance) {
    return ReadRecord(s, kRoomStateVersion, objects, nullptr, &read_instance);
}

void CRoom::WriteState(CStream& s, const InstanceStateWriter& write_instance) const {
    WriteRecord(s, kRoomStateVersion, &write_instance);
}

// Instances are deep-copied. The tables are rebuilt rather than copied because the other room's
// tables point at the other room's instances.
void CRoom::Assign(const CRoom& other, const ObjectList& objects) {
    if (&other == this) return;
    Caption = other.Caption;
    Speed = other.Speed;
    Width = other.Width;
    Height = other.Height;
    Persistent = other.Persistent;
    Color = other.Color;
    ShowColor = other.ShowColor;
    backgrounds = other.backgrounds;
    ViewsEnabled = other.ViewsEnabled;
    views = other.views;
    CreationCode = other.CreationCode;
    auto copy = [](const std::vector<std::unique_ptr<CInstance>>& from) {
        std::vector<std::unique_ptr<CInstance>> to;
        to.reserve(from.size());
        for (const auto& inst : from) to.push_back(std::make_unique<CInstance>(*inst));
        return to;
    };
    instances = copy(other.instances);
    inactive_instances = copy(other.inactive_instances);
    tiles = other.tiles;
    last_tile_found = other.last_tile_found;
    RebuildObjectLists(objects);
}

CBack* CRoom::GetBack(int i) {
    return i >= 0 && i < kRoomLayers ? &backgrounds[size_t(i)] : nullptr;
}

CView* CRoom::GetView(int i) {
    return i >= 0 && i < kRoomLayers ? &views[size_t(i)] : nullptr;
}

CInstance* CRoom::GetInstance(int i) const {
    return i >= 0 && i < InstanceCount() ? instances[size_t(i)].get() : nullptr;
}

// Grows the tables to the object count and then enters the instance under its object and each
// ancestor. An object index outside the tables leaves it in no list, with a null lane.
void CRoom::EnterInObjectLists(CInstance* inst, const ObjectList& objects) {
    size_t count = size_t(objects.Count());
    if (object_instances.size() < count) object_instances.resize(count);
    if (family_instances.size() < count) family_instances.resize(count);
    // Cleared first so an instance that returns early below keeps no stale link to a lane.
    inst->box_link.lane = nullptr;
    int32_t o = inst->object_index;
    if (o < 0 || size_t(o) >= object_instances.size()) return;
    object_instances[size_t(o)].push_back(inst);
    BoxLane* lane = BoxesOfObject(o);
    inst->box_link.slot = lane->Append({inst->bbox_left, inst->bbox_top, inst->bbox_right,
                                        inst->bbox_bottom, uint8_t(!inst->destroyed), 0});
    inst->box_link.lane = lane;
    family_instances[size_t(o)].push_back(inst);
    // Walk the ancestors. A family list that already ends with this instance means the
    // parent chain has come round again: a cycle that only a malformed file can hold.
    const CObject* obj = objects.Get(o);
    // The walk stops at the first parent index that names no object.
    while (obj) {
        int32_t p = obj->ParentIndex;
        obj = objects.Get(p);
        if (!obj || size_t(p) >= family_instances.size()) break;
        auto& family = family_instances[size_t(p)];
        if (!family.empty() && family.back() == inst) break;
        family.push_back(inst);
    }
}

void CRoom::RebuildObjectLists(const ObjectList& objects) {
    // Bumped on every rebuild, on ClearInstances, and when SortByDepth moves an instance.
    ++table_rebuilds;
    object_instances.assign(size_t(objects.Count()), {});
    family_instances.assign(size_t(objects.Count()), {});
    // Lanes are emptied, not freed, so their addresses stay the same.
    for (const auto& lane : object_boxes)
        if (lane) lane->Clear();
    for (size_t k = 0; k < instances.size(); ++k) {
        if (k + kLightWalkAhead < instances.size()) {
            const CInstance* ahead = instances[k + kLightWalkAhead].get();
            PrefetchFlags(ahead);
            __builtin_prefetch(&ahead->bbox_left, 1);  // the box is read, the link written
        }
        EnterInObjectLists(instances[k].get(), objects);
    }
    // Deactivated instances are in no list, so their links must not point into a lane.
    for (const auto& inst : inactive_instances) inst->box_link.lane = nullptr;
}

// The new instance goes to the end of `instances`, out of depth order until SortByDepth runs. The
// returned reference stays valid as the vector grows, because only the owning pointers move.
CInstance& CRoom::AddInstance(const ObjectList& objects, int32_t& last_instance_id, int32_t object,
                              double x, double y) {
    auto inst = std::make_unique<CInstance>();
    inst->id = NextId(last_instance_id);
    inst->object_index = object;
    inst->object = objects.Get(object);
    inst->x = inst->xstart = inst->xprevious = x;
    inst->y = inst->ystart = inst->yprevious = y;
    CInstance* raw = inst.get();
    instances.push_back(std::move(inst));
    EnterInObjectLists(raw, objects);
    return *raw;
}

// The tables drop to size zero; EnterInObjectLists and RebuildObjectLists grow them again.
void CRoom::ClearInstances() {
    ++table_rebuilds;
    instances.clear();
    inactive_instances.clear();
    object_instances.clear();
    family_instances.clear();
    for (const auto& lane : object_boxes)
        if (lane) lane->Clear();
}

// Null for an object past the tables and also when no lane was made yet. The non-const overload
// below makes a lane on first use.
const BoxLane* CRoom::BoxesOfObject(int32_t object) const {
    if (object < 0 || size_t(object) >= object_instances.size() ||
        size_t(object) >= object_boxes.size())
        return nullptr;
    return object_boxes[size_t(object)].get();
}

BoxLane* CRoom::BoxesOfObject(int32_t object) {
    if (object < 0 || size_t(object) >= object_instances.size()) return nullptr;
    if (object_boxes.size() <= size_t(object)) object_boxes.resize(size_t(object) + 1);
    std::unique_ptr<BoxLane>& lane = object_boxes[size_t(object)];
    if (!lane) lane = std::make_unique<BoxLane>();
    return lane.get();
}

// The span points into the family list, so the next rebuild or entry can invalidate it.
std::span<CInstance* const> CRoom::InstancesOfFamily(int32_t object) const {
    if (object < 0 || size_t(object) >= family_instances.size()) return {};
    return family_instances[size_t(object)];
}

// Removes destroyed instances while keeping the order of the rest. The result tells whether those
// left are in non-increasing depth: depths 5, 7 give false.
bool CRoom::RemoveDeletedInstances(const ObjectList& objects) {
    // The drawing order of what stays is checked on the same walk: the depth sort that
    // follows in the step then needs no walk of its own when nothing moved.
    bool in_order = true;
    const CInstance* previous = nullptr;
    size_t kept = 0;
    for (size_t k = 0; k < instances.size(); ++k) {
        if (k + kLightWalkAhead < instances.size())
            PrefetchFlags(instances[k + kLightWalkAhead].get());
        const CInstance* inst = instances[k].get();
        if (inst->destroyed) continue;
        if (previous && previous->depth < inst->depth) in_order = false;
        previous = inst;
        if (kept != k) instances[kept] = std::move(instances[k]);
        ++kept;
    }
    // Nothing was removed, so the tables still match and need no rebuild.
    if (kept == instances.size()) return in_order;
    instances.resize(kept);  // frees the destroyed ones
    RebuildObjectLists(objects);
    return in_order;
}

// Moves instances between the two lists by their `deactivated` flag, keeping relative order.
// Active instances come first, then reactivated ones. Inactive instances still deactivated come
// first, then newly deactivated ones.
void CRoom::ApplyActivation(const ObjectList& objects) {
    bool changes = std::any_of(instances.begin(), instances.end(),
                               [](const auto& i) { return i->deactivated; }) ||
                   std::any_of(inactive_instances.begin(), inactive_instances.end(),
                               [](const auto& i) { return !i->deactivated; });
    if (!changes) return;
    std::vector<std::unique_ptr<CInstance>> active, inactive;
    for (auto& inst : instances)
        if (!inst->deactivated) active.push_back(std::move(inst));
    for (auto& inst : inactive_instances)
        (inst->deactivated ? inactive : active).push_back(std::move(inst));
    // Instances moved into `active` above left null pointers, so only the deactivated ones are
    // still here.
    for (auto& inst : instances)
        if (inst) inactive.push_back(std::move(inst));
    instances = std::move(active);
    inactive_instances = std::move(inactive);
    RebuildObjectLists(objects);
}

// Only the counter changes; the object and family lists keep the order they were built in.
void CRoom::SortByDepth() {
    if (InsertionSortByDepth(
            instances, [](const std::unique_ptr<CInstance>& i) { return i->depth; },
            [](const std::unique_ptr<CInstance>& i) { PrefetchFlags(i.get()); }))
        ++table_rebuilds;  // the positions in `instances` changed
}

// One call moves each layer by its speeds once: a layer at X = 10 with HSpeed 2 ends at 12.
void CRoom::MoveBackgrounds() {
    for (CBack& b : backgrounds) {
        b.X += b.HSpeed;
        b.Y += b.VSpeed;
    }
}

CTile* CRoom::GetTile(int i) {
    return i >= 0 && i < TileCount() ? &tiles[size_t(i)] : nullptr;
}

bool CRoom::SetTile(int i, const CTile& tile) {
    CTile* t = GetTile(i);
    if (!t) return false;
    *t = tile;
    return true;
}

// The stored tile gets the next id from the counter, whatever id it came with.
int CRoom::AddTile(const CTile& tile, int32_t& last_tile_id) {
    tiles.push_back(tile);
    tiles.back().Id = NextId(last_tile_id);
    last_tile_found = TileCount() - 1;
    return last_tile_found;
}

void CRoom::ClearTiles() {
    tiles.clear();
    last_tile_found = -1;
}

// The cached index is tried first and checked by bounds and id, so a stale cache only costs the
// linear scan. With duplicate ids the scan finds the first, but the cache may return a later one.
int CRoom::FindTileById(int32_t id) {
    if (last_tile_found >= 0 && last_tile_found < TileCount() &&
        tiles[size_t(last_tile_found)].Id == id)
        return last_tile_found;
    for (int i = 0; i < TileCount(); ++i) {
        if (tiles[size_t(i)].Id == id) return last_tile_found = i;
    }
    return -1;
}

// A negative depth counts as foreground and depth 0 as background.
int CRoom::FindTileAt(double x, double y, bool foreground) {
    for (int i = 0; i < TileCount(); ++i) {
        const CTile& t = tiles[size_t(i)];
        if ((t.Depth < 0) == foreground && Contains(t, x, y)) return last_tile_found = i;
    }
    return -1;
}

// `last_tile_found` is left as it is; FindTileById re-checks the id before trusting it.
void CRoom::DeleteTileIndex(int i) {
    if (i < 0 || i >= TileCount()) return;
    tiles.erase(tiles.begin() + i);
}

// Unlike FindTileAt, depth 0 matches both sides and the edges count: for a tile at X = 0 with
// Width 16, x = 16 is deleted but not found.
void CRoom::DeleteTilesAt(int32_t x, int32_t y, bool foreground) {
    std::erase_if(tiles, [&](const CTile& t) {
        bool side = foreground ? t.Depth <= 0 : t.Depth >= 0;
        return side && t.X <= x && x <= t.X + t.Width && t.Y <= y && y <= t.Y + t.Height;
    });
}

void CRoom::SortTilesByDepth() {
    // Uses the same stable sort as instances; whether anything moved is ignored here.
    InsertionSortByDepth(
        tiles, [](const CTile& t) { return t.Depth; }, [](const CTile&) {});
}

// Layers are matched by exact equality of depth, here and in the layer functions below.
void CRoom::HideLayer(double depth) {
    for (CTile& t : tiles)
        if (t.Depth == depth) t.Visible = false;
}

void CRoom::ShowLayer(double depth) {
    for (CTile& t : tiles)
        if (t.Depth == depth) t.Visible = true;
}

void CRoom::DeleteLayer(double depth) {
    std::erase_if(tiles, [&](const CTile& t) { return t.Depth == depth; });
}

void CRoom::ShiftLayer(double depth, double dx, double dy) {
    for (CTile& t : tiles) {
        if (t.Depth != depth) continue;
        t.X += dx;
        t.Y += dy;
    }
}

int CRoom::FindInLayer(double depth, double x, double y) {
    for (int i = 0; i < TileCount(); ++i) {
        const CTile& t = tiles[size_t(i)];
        if (t.Depth == depth && Contains(t, x, y)) return last_tile_found = i;
    }
    return -1;
}

void CRoom::DeleteInLayerAt(double depth, double x, double y) {
    std::erase_if(tiles, [&](const CTile& t) { return t.Depth == depth && Contains(t, x, y); });
}

void CRoom::SetLayerDepth(double depth, double new_depth) {
    for (CTile& t : tiles)
        if (t.Depth == depth) t.Depth = new_depth;
}

// Instances are compared by value and in order. The derived tables and `last_tile_found` take no
// part.
bool CRoom::operator==(const CRoom& o) const {
    auto same = [](const std::vector<std::unique_ptr<CInstance>>& a,
                   const std::vector<std::unique_ptr<CInstance>>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return *x == *y; });
    };
    return Caption == o.Caption && Speed == o.Speed && Width == o.Width && Height == o.Height &&
           Persistent == o.Persistent && Color == o.Color && ShowColor == o.ShowColor &&
           backgrounds == o.backgrounds && ViewsEnabled == o.ViewsEnabled && views == o.views &&
           CreationCode == o.CreationCode && same(instances, o.instances) &&
           same(inactive_instances, o.inactive_instances) && tiles == o.tiles;
}

// A count of zero or less fails, leaving `order` empty.
bool ReadRoomOrder(CStream& s, std::vector<int32_t>& order) {
    order.clear();
    if (ReadInteger(s) != kRoomOrderVersion) return false;
    int32_t n = ReadCount(s, 4);
    if (n <= 0) return false;
    for (int32_t i = 0; i < n; ++i) order.push_back(ReadInteger(s));
    return true;
}

void WriteRoomOrder(CStream& s, const std::vector<int32_t>& order) {
    WriteInteger(s, kRoomOrderVersion);
    WriteInteger(s, int32_t(order.size()));
    for (int32_t r : order) WriteInteger(s, r);
}

int32_t FirstRoom(const std::vector<int32_t>& order) {
    return order.empty() ? -1 : order.front();
}

int32_t LastRoom(const std::vector<int32_t>& order) {
    return order.empty() ? -1 : order.back();
}

// Goes by the first occurrence of `room`; -1 when it is absent or first.
int32_t PreviousRoom(const std::vector<int32_t>& order, int32_t room) {
    auto it = std::find(order.begin(), order.end(), room);
    if (it == order.end() || it == order.begin()) return -1;
    return *(it - 1);
}

// -1 when `room` is absent or last; a duplicate is found at its first position.
int32_t NextRoom(const std::vector<int32_t>& order, int32_t room) {
    auto it = std::find(order.begin(), order.end(), room);
    if (it == order.end() || it + 1 == order.end()) return -1;
    return *(it + 1);
}

}  // namespace tb
