// Room resources at run time: their settings, layers, views, placed instances and tiles. They
// change the resource, which the game copies the next time it enters the room afresh; the
// running room is not touched.
#include <memory>

#include "functions/register.h"
#include "functions/resource_rules.h"
#include "resources/background.h"
#include "resources/room.h"

namespace tb {

namespace {

using namespace resource_rules;

// a[0] is the first argument after the room index; each setter writes straight into the stored
// field.
void SetWidth(Runner&, CRoom& rm, const RValue* a) {
    rm.Width = IntArg(a[0]);
}
void SetHeight(Runner&, CRoom& rm, const RValue* a) {
    rm.Height = IntArg(a[0]);
}
void SetCaption(Runner&, CRoom& rm, const RValue* a) {
    rm.Caption = TextArg(a[0]);
}
void SetPersistent(Runner&, CRoom& rm, const RValue* a) {
    rm.Persistent = FlagArg(a[0]);
}
void SetCode(Runner&, CRoom& rm, const RValue* a) {
    rm.CreationCode = TextArg(a[0]);
}
void SetViewEnabled(Runner&, CRoom& rm, const RValue* a) {
    rm.ViewsEnabled = FlagArg(a[0]);
}
void SetBackgroundColor(Runner&, CRoom& rm, const RValue* a) {
    // This setter takes two values: a[0] is the colour and a[1] the flag that shows it, so the
    // registered count is 3.
    rm.Color = IntArg(a[0]);
    rm.ShowColor = FlagArg(a[1]);
}

// (bind, vis, fore, back, x, y, htiled, vtiled, hspeed, vspeed, alpha): the blend stays.
void SetBackground(Runner&, CRoom& rm, const RValue* a) {
    // When GetBack finds no background at that index, the call does nothing.
    CBack* b = rm.GetBack(IndexArg(a[0]));
    if (!b) return;
    b->Visible = FlagArg(a[1]);
    b->Foreground = FlagArg(a[2]);
    b->BackgroundIndex = IntArg(a[3]);
    b->X = RealArg(a[4]);
    b->Y = RealArg(a[5]);
    b->HTiled = FlagArg(a[6]);
    b->VTiled = FlagArg(a[7]);
    b->HSpeed = RealArg(a[8]);
    b->VSpeed = RealArg(a[9]);
    b->Alpha = RealArg(a[10]);
    // Scales go back to 1 and stretching is turned off on every call, since the argument list has
    // no place for them.
    b->XScale = b->YScale = 1.0;
    b->Stretch = false;
}

// (vind, vis, xview, yview, wview, hview, xport, yport, wport, hport, hborder, vborder,
// hspeed, vspeed, obj): the angle stays.
void SetView(Runner&, CRoom& rm, const RValue* a) {
    // Fifteen values follow the room index, all read with IntArg, which gives the registered count
    // of 16.
    CView* v = rm.GetView(IndexArg(a[0]));
    if (!v) return;
    v->Visible = FlagArg(a[1]);
    v->XView = IntArg(a[2]);
    v->YView = IntArg(a[3]);
    v->WView = IntArg(a[4]);
    v->HView = IntArg(a[5]);
    v->XPort = IntArg(a[6]);
    v->YPort = IntArg(a[7]);
    v->WPort = IntArg(a[8]);
    v->HPort = IntArg(a[9]);
    v->HBorder = IntArg(a[10]);
    v->VBorder = IntArg(a[11]);
    v->HSpeed = IntArg(a[12]);
    v->VSpeed = IntArg(a[13]);
    v->Object = IntArg(a[14]);
}

void InstanceClear(Runner& r, CRoom& rm, const RValue*) {
    rm.ClearInstances();
    // The room's object lists are rebuilt straight after, so they match the emptied instance set.
    rm.RebuildObjectLists(r.game.objects);
}

void TileClear(Runner&, CRoom& rm, const RValue*) {
    // Tiles have no lists to rebuild.
    rm.ClearTiles();
}

void room_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    result.SetReal(Append(r.game, std::make_unique<CRoom>()));
}

void room_duplicate(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetReal(-1);
    const CRoom* rm = Require<CRoom>(r, args[0], "Trying to duplicate non-existing room.");
    if (!rm) return;
    auto copy = std::make_unique<CRoom>();
    copy->Assign(*rm, r.game.objects);
    result.SetReal(Append(r.game, std::move(copy)));
}

void room_assign(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    const int32_t target = IndexArg(args[0]);
    const CRoom* from = Lookup<CRoom>(r, args[1]);
    // As with paths, target must lie in 0 to Count() - 1; a deleted slot in that range is refilled
    // with a new room named kNewName plus the index.
    if (!from || target < 0 || target >= r.game.rooms.Count()) {
        ShowRuntimeError(r.engine, "Error assigning a room.", false);
        return;
    }
    ResourceList<CRoom>& list = r.game.rooms;
    if (!list.Exists(target)) {
        list.items[size_t(target)] = std::make_unique<CRoom>();
        list.names[size_t(target)] = std::string(Kind<CRoom>::kNewName) + std::to_string(target);
    }
    CRoom& to = *list.items[size_t(target)];
    // Assigning a room to its own slot is skipped, since to and from are then the same room.
    if (&to != from) to.Assign(*from, r.game.objects);
}

void room_instance_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    result.SetReal(-1);
    CRoom* rm = Lookup<CRoom>(r, args[0]);
    if (!rm) return;
    // The arguments are (room, x, y, object): the object index is a[3] and is not checked here.
    // AddInstance takes the game's last_instance_id counter, and the id of the added instance
    // becomes the result.
    const CInstance& inst = rm->AddInstance(r.game.objects, r.game.last_instance_id,
                                            IntArg(args[3]), RealArg(args[1]), RealArg(args[2]));
    result.SetReal(inst.id);
}

// (ind, back, left, top, width, height, x, y, depth) and, for the extended form, the scales
// and alpha.
void AddTile(Runner& r, RValue& result, const RValue* a, double xscale, double yscale,
             double alpha) {
    // A missing room gives -1 silently; a missing background gives -1 with an error.
    result.SetReal(-1);
    CRoom* rm = Lookup<CRoom>(r, a[0]);
    if (!rm) return;
    if (!Lookup<CBackground>(r, a[1])) {
        ShowRuntimeError(r.engine, "Background does not exist.", false);
        return;
    }
    CTile t;
    t.Background = IndexArg(a[1]);
    t.Left = IntArg(a[2]);
    t.Top = IntArg(a[3]);
    t.Width = IntArg(a[4]);
    t.Height = IntArg(a[5]);
    t.X = RealArg(a[6]);
    t.Y = RealArg(a[7]);
    t.Depth = RealArg(a[8]);
    t.XScale = xscale;
    t.YScale = yscale;
    t.Alpha = alpha;
    // Blend is fixed and every tile starts visible; no argument sets either.
    t.Blend = 16777215;
    t.Visible = true;
    // The result is what AddTile returns for the tile, with the game's last_tile_id counter passed
    // in.
    result.SetReal(rm->AddTile(t, r.game.last_tile_id));
}

void room_tile_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // The plain form uses 1 for both scales and for alpha.
    AddTile(r, result, args, 1.0, 1.0, 1.0);
}

void room_tile_add_ext(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // The extended form reads the three extra values at args 9 to 11, hence 12 arguments.
    AddTile(r, result, args, RealArg(args[9]), RealArg(args[10]), RealArg(args[11]));
}

}  // namespace

void RegisterRoomResourceFunctions(FunctionRegistry& r) {
    // Rooms get the shared exists and name functions through RegisterNameFunctions with the prefix
    // room.
    RegisterNameFunctions(r, "room", &ExistsFunction<CRoom>, &NameFunction<CRoom>);
    r.Register("room_set_width", &Setter<CRoom, &SetWidth>, 2);
    r.Register("room_set_height", &Setter<CRoom, &SetHeight>, 2);
    r.Register("room_set_caption", &Setter<CRoom, &SetCaption>, 2);
    r.Register("room_set_persistent", &Setter<CRoom, &SetPersistent>, 2);
    r.Register("room_set_code", &Setter<CRoom, &SetCode>, 2);
    r.Register("room_set_view_enabled", &Setter<CRoom, &SetViewEnabled>, 2);
    r.Register("room_set_background_color", &Setter<CRoom, &SetBackgroundColor>, 3);
    r.Register("room_set_background", &Setter<CRoom, &SetBackground>, 12);
    r.Register("room_set_view", &Setter<CRoom, &SetView>, 16);
    r.Register("room_add", &room_add, 0);
    r.Register("room_duplicate", &room_duplicate, 1);
    r.Register("room_assign", &room_assign, 2);
    r.Register("room_instance_add", &room_instance_add, 4);
    r.Register("room_instance_clear", &Setter<CRoom, &InstanceClear>, 1);
    r.Register("room_tile_add", &room_tile_add, 9);
    r.Register("room_tile_add_ext", &room_tile_add_ext, 12);
    r.Register("room_tile_clear", &Setter<CRoom, &TileClear>, 1);
}

}  // namespace tb
