// The tiles of the current room: getters and setters by tile id, adding, finding and deleting
// tiles, and the layer functions that act on every tile of one depth.
#include "functions/arguments.h"
#include "functions/register.h"
#include "resources/game.h"
#include "resources/room.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"

namespace tb {

namespace {

// The index of the tile with the id in args[0], or -1 after "Tile does not exist.".
int LookupIndex(Runner& r, const RValue* args) {
    // With no current room every id counts as missing, so callers that get an index of 0 or more
    // can rely on a room being present.
    const int index = r.engine.room ? r.engine.room->FindTileById(Int(args[0])) : -1;
    if (index < 0) ShowRuntimeError(r.engine, "Tile does not exist.", false);
    return index;
}

// The pointer comes from the room's own tile storage, so setters change the live tile; it is null
// after the error is shown.
CTile* Lookup(Runner& r, const RValue* args) {
    const int index = LookupIndex(r, args);
    return index >= 0 ? r.engine.room->GetTile(index) : nullptr;
}

// Shows the error and returns false for an unknown background, letting callers bail out with a
// single test.
bool BackgroundExists(Runner& r, int32_t back) {
    if (r.game.backgrounds.Exists(back)) return true;
    ShowRuntimeError(r.engine, "Background does not exist.", false);
    return false;
}

// --- getters: 0 for a missing tile

template <class F>
void Get(Runner& r, RValue& result, const RValue* args, F&& field) {
    // A missing tile leaves result as the caller set it, and only a found tile's field is written.
    if (const CTile* t = Lookup(r, args)) result.SetReal(field(*t));
}

// Each getter is a handler that converts its field expression to double, so tile_get_visible
// answers 1 or 0.
#define TB_TILE_GETTER(name, expr)                                                          \
    void name(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) { \
        Get(r, result, args, [](const CTile& t) { return double(expr); });                  \
    }

TB_TILE_GETTER(tile_get_x, t.X)
TB_TILE_GETTER(tile_get_y, t.Y)
TB_TILE_GETTER(tile_get_left, t.Left)
TB_TILE_GETTER(tile_get_top, t.Top)
TB_TILE_GETTER(tile_get_width, t.Width)
TB_TILE_GETTER(tile_get_height, t.Height)
TB_TILE_GETTER(tile_get_depth, t.Depth)
TB_TILE_GETTER(tile_get_visible, t.Visible ? 1 : 0)
TB_TILE_GETTER(tile_get_xscale, t.XScale)
TB_TILE_GETTER(tile_get_yscale, t.YScale)
TB_TILE_GETTER(tile_get_blend, t.Blend)
TB_TILE_GETTER(tile_get_alpha, t.Alpha)
TB_TILE_GETTER(tile_get_background, t.Background)

#undef TB_TILE_GETTER

// --- setters

void tile_set_visible(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // The second argument is read through Flag, so the tile takes a true or false value, not a
    // number.
    if (CTile* t = Lookup(r, args)) t->Visible = Flag(args[1]);
}

void tile_set_background(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // The tile is checked before the background. A missing tile reports only the tile error, and a
    // missing background leaves the tile's background unchanged.
    CTile* t = Lookup(r, args);
    if (!t || !BackgroundExists(r, Int(args[1]))) return;
    t->Background = Int(args[1]);
}

// The source rectangle is stored as integers, exactly as given, with no check against the
// background's size.
void tile_set_region(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    CTile* t = Lookup(r, args);
    if (!t) return;
    t->Left = Int(args[1]);
    t->Top = Int(args[2]);
    t->Width = Int(args[3]);
    t->Height = Int(args[4]);
}

void tile_set_position(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    CTile* t = Lookup(r, args);
    if (!t) return;
    // Position, depth, scale and alpha are stored as Number values, while region, blend and
    // background go through Int.
    t->X = Number(args[1]);
    t->Y = Number(args[2]);
}

void tile_set_depth(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (CTile* t = Lookup(r, args)) t->Depth = Number(args[1]);
}

void tile_set_scale(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    CTile* t = Lookup(r, args);
    if (!t) return;
    t->XScale = Number(args[1]);
    t->YScale = Number(args[2]);
}

void tile_set_blend(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (CTile* t = Lookup(r, args)) t->Blend = Int(args[1]);
}

void tile_set_alpha(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (CTile* t = Lookup(r, args)) t->Alpha = Number(args[1]);
}

// --- adding, finding, deleting

void tile_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // -1 is set first, so every early return, including a missing room, answers -1.
    result.SetReal(-1);
    // The background is checked before the room, so an unknown background shows its error even
    // when there is no room.
    if (!BackgroundExists(r, Int(args[0])) || !r.engine.room) return;
    CTile t;
    t.Background = Int(args[0]);
    t.Left = Int(args[1]);
    t.Top = Int(args[2]);
    t.Width = Int(args[3]);
    t.Height = Int(args[4]);
    t.X = Number(args[5]);
    t.Y = Number(args[6]);
    // Only these eight fields come from the arguments; visibility, scale, blend and alpha keep
    // CTile's defaults.
    t.Depth = Number(args[7]);
    // AddTile is given the game's last_tile_id and returns the new tile's index, and the answer is
    // the Id stored at that index.
    const int index = r.engine.room->AddTile(t, r.game.last_tile_id);
    result.SetReal(r.engine.room->tiles[size_t(index)].Id);
}

void tile_find(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetReal(-1);
    if (!r.engine.room) return;
    // The point is passed as integers, and the third argument goes through Flag; no match leaves
    // the -1 set above.
    const int i = r.engine.room->FindTileAt(Int(args[0]), Int(args[1]), Flag(args[2]));
    if (i >= 0) result.SetReal(r.engine.room->tiles[size_t(i)].Id);
}

void tile_exists(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // Unlike Lookup, this shows no error, so scripts can probe an id silently; with no room the
    // answer is 0.
    result.SetReal(r.engine.room && r.engine.room->FindTileById(Int(args[0])) >= 0 ? 1 : 0);
}

void tile_delete(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const int index = LookupIndex(r, args);
    // An index of 0 or more means LookupIndex found a room, so room is non-null here.
    if (index >= 0) r.engine.room->DeleteTileIndex(index);
}

void tile_delete_at(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Without a room the call does nothing and shows no error; the same holds for every layer
    // function below.
    if (r.engine.room) r.engine.room->DeleteTilesAt(Int(args[0]), Int(args[1]), Flag(args[2]));
}

// --- layers: every tile whose depth equals the first argument exactly

void tile_layer_hide(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.engine.room) r.engine.room->HideLayer(Number(args[0]));
}

void tile_layer_show(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.engine.room) r.engine.room->ShowLayer(Number(args[0]));
}

void tile_layer_delete(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.engine.room) r.engine.room->DeleteLayer(Number(args[0]));
}

void tile_layer_shift(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.engine.room) r.engine.room->ShiftLayer(Number(args[0]), Number(args[1]), Number(args[2]));
}

// The answer is the Id of the tile FindInLayer returns, or -1 when there is no room or no match.
void tile_layer_find(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetReal(-1);
    if (!r.engine.room) return;
    const int i = r.engine.room->FindInLayer(Number(args[0]), Number(args[1]), Number(args[2]));
    if (i >= 0) result.SetReal(r.engine.room->tiles[size_t(i)].Id);
}

void tile_layer_delete_at(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    if (r.engine.room)
        r.engine.room->DeleteInLayerAt(Number(args[0]), Number(args[1]), Number(args[2]));
}

void tile_layer_depth(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    // Both depths are read as Number, so the layer is picked by the exact depth value.
    if (r.engine.room) r.engine.room->SetLayerDepth(Number(args[0]), Number(args[1]));
}

}  // namespace

// The counts match the highest argument index each handler reads, plus one: tile_add reads args[0]
// to args[7].
void RegisterTileFunctions(FunctionRegistry& r) {
    r.Register("tile_get_x", &tile_get_x, 1);
    r.Register("tile_get_y", &tile_get_y, 1);
    r.Register("tile_get_left", &tile_get_left, 1);
    r.Register("tile_get_top", &tile_get_top, 1);
    r.Register("tile_get_width", &tile_get_width, 1);
    r.Register("tile_get_height", &tile_get_height, 1);
    r.Register("tile_get_depth", &tile_get_depth, 1);
    r.Register("tile_get_visible", &tile_get_visible, 1);
    r.Register("tile_get_xscale", &tile_get_xscale, 1);
    r.Register("tile_get_yscale", &tile_get_yscale, 1);
    r.Register("tile_get_blend", &tile_get_blend, 1);
    r.Register("tile_get_alpha", &tile_get_alpha, 1);
    r.Register("tile_get_background", &tile_get_background, 1);
    r.Register("tile_set_visible", &tile_set_visible, 2);
    r.Register("tile_set_background", &tile_set_background, 2);
    r.Register("tile_set_region", &tile_set_region, 5);
    r.Register("tile_set_position", &tile_set_position, 3);
    r.Register("tile_set_depth", &tile_set_depth, 2);
    r.Register("tile_set_scale", &tile_set_scale, 3);
    r.Register("tile_set_blend", &tile_set_blend, 2);
    r.Register("tile_set_alpha", &tile_set_alpha, 2);
    r.Register("tile_add", &tile_add, 8);
    r.Register("tile_find", &tile_find, 3);
    r.Register("tile_exists", &tile_exists, 1);
    r.Register("tile_delete", &tile_delete, 1);
    r.Register("tile_delete_at", &tile_delete_at, 3);
    r.Register("tile_layer_hide", &tile_layer_hide, 1);
    r.Register("tile_layer_show", &tile_layer_show, 1);
    r.Register("tile_layer_delete", &tile_layer_delete, 1);
    r.Register("tile_layer_shift", &tile_layer_shift, 3);
    r.Register("tile_layer_find", &tile_layer_find, 3);
    r.Register("tile_layer_delete_at", &tile_layer_delete_at, 3);
    r.Register("tile_layer_depth", &tile_layer_depth, 2);
}

}  // namespace tb
