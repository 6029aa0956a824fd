// Object resources at run time: properties, parents with the cycle check, new and deleted
// objects, and events added or cleared, which the game loop sees at once.
#include <memory>
#include <utility>
#include <vector>

#include "functions/register.h"
#include "functions/resource_rules.h"
#include "resources/object.h"
#include "resources/room.h"
#include "runner/compile_stages.h"
#include "world/events.h"
#include "world/world.h"

namespace tb {

namespace {

using namespace resource_rules;

// Each ...Of function returns one object field as a double for NumberGetter, and does no checks of
// its own.
double SpriteOf(const CObject& o) {
    return o.SpriteIndex;
}
double SolidOf(const CObject& o) {
    return o.Solid;
}
double VisibleOf(const CObject& o) {
    return o.Visible;
}
double DepthOf(const CObject& o) {
    return o.Depth;
}
double PersistentOf(const CObject& o) {
    return o.Persistent;
}
double MaskOf(const CObject& o) {
    return o.MaskIndex;
}
double ParentOf(const CObject& o) {
    return o.ParentIndex;
}

// Each Set... function writes a[0], the value after the object index, into one field; none of them
// rebuilds the event tables.
void SetSprite(Runner&, CObject& o, const RValue* a) {
    o.SpriteIndex = IntArg(a[0]);
}
void SetSolid(Runner&, CObject& o, const RValue* a) {
    o.Solid = FlagArg(a[0]);
}
void SetVisible(Runner&, CObject& o, const RValue* a) {
    o.Visible = FlagArg(a[0]);
}
void SetDepth(Runner&, CObject& o, const RValue* a) {
    o.Depth = IntArg(a[0]);
}
void SetPersistent(Runner&, CObject& o, const RValue* a) {
    o.Persistent = FlagArg(a[0]);
}
void SetMask(Runner&, CObject& o, const RValue* a) {
    o.MaskIndex = IntArg(a[0]);
}

// The game loop's tables of which objects have which events, built again from the objects.
// The old lists are swapped out, not changed in place: a walk of the loop may be going
// through them right now, and keeps its (retired) copy until the next step.
void RebuildEventTables(Runner& r, bool families) {
    // Parent changes and deletions pass families as true; event edits pass false, since they leave
    // parents as they were.
    World* w = &r.world;
    // The new tables are built in full from every object, not patched, so they match the objects
    // as they are at this moment.
    auto fresh = std::make_shared<EventLists>();
    BuildEventLists(w->game, *fresh);
    std::swap(w->events.objects, fresh->objects);
    w->events.collision_pairs.swap(fresh->collision_pairs);
    // Parking the old tables in game.retired keeps them alive past this function; if fresh were
    // dropped here, it would free lists that a running walk may still hold.
    w->game.retired.push_back(std::move(fresh));
    // The family lists of the running room follow the parents.
    if (families)
        if (CRoom* room = w->Room()) room->RebuildObjectLists(w->game.objects);
}

void object_is_ancestor(Runner& r, CInstance*, CInstance*, int, RValue& result,
                        const RValue* args) {
    // The result is -1 when the first argument names no object, otherwise 1 or 0; the second index
    // goes to IsAncestor unchecked.
    result.SetReal(-1);
    if (!Lookup<CObject>(r, args[0])) return;
    result.SetReal(IsAncestor(r.game.objects, IndexArg(args[0]), IndexArg(args[1])) ? 1 : 0);
}

void object_set_parent(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    CObject* o = Lookup<CObject>(r, args[0]);
    if (!o) return;
    const int32_t index = IndexArg(args[0]);
    int32_t parent = -1;
    // A string argument counts as index 0, and a number is rounded; any negative value, such as
    // -1, leaves parent at -1, meaning no parent, and skips both checks.
    const int64_t wanted = args[1].IsString() ? 0 : RoundToInt64(args[1].real);
    if (wanted >= 0) {
        // Values above INT32_MAX become -1 instead of wrapping, so they reach the existence check
        // as -1.
        parent = wanted <= INT32_MAX ? int32_t(wanted) : -1;
        if (!r.game.objects.Exists(parent)) {
            ShowRuntimeError(r.engine, "Setting a non-existing parent.", false);
            return;
        }
        // Say object 2 already has object 1 as its parent, and the call tries to make 2 the parent
        // of 1. That would make 1 and 2 parents of each other, so IsAncestor(2, 1) is true, the
        // call is refused and nothing changes.
        if (parent == index || IsAncestor(r.game.objects, parent, index)) {
            ShowRuntimeError(r.engine, "Creating a cycle in the parent relation.", false);
            return;
        }
    }
    // An unchanged parent returns early, which skips a rebuild that would only retire another copy
    // of the tables.
    if (o->ParentIndex == parent) return;
    o->ParentIndex = parent;
    RebuildEventTables(r, true);
}

void object_add(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue*) {
    // Returns the index that Append gives the new object; no rebuild happens here, and the first
    // event edit on the object does one.
    result.SetReal(Append(r.game, std::make_unique<CObject>()));
}

void object_delete(Runner& r, CInstance*, CInstance*, int, RValue& result, const RValue* args) {
    // When Require finds no object, the function stops and the result stays as the caller set it;
    // 1 is set only after a deletion.
    if (!Require<CObject>(r, args[0], "Trying to delete non-existing object.")) return;
    Retire<CObject>(r.game, IndexArg(args[0]));
    RebuildEventTables(r, true);
    result.SetReal(1);
}

// The event's action list is replaced, never changed in place: the old list may be running.
void ReplaceActions(Game& game, CEvent& event, std::vector<CAction> actions) {
    // The old list moves into a shared vector parked in game.retired, so it outlives this call;
    // actions is taken by value so that callers can move a new list in.
    auto old = std::make_shared<std::vector<CAction>>(std::move(event.actions));
    event.actions = std::move(actions);
    game.retired.push_back(std::move(old));
}

bool EventAddressable(int32_t kind, int32_t number) {
    return kind >= 0 && kind < kEventKindCount && number >= 0;
}

void object_event_clear(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    CObject* o = Lookup<CObject>(r, args[0]);
    const int32_t kind = IndexArg(args[1]), number = IndexArg(args[2]);
    if (!o || !EventAddressable(kind, number)) return;
    // GetEvent gives null when the object has no such event, and then there is nothing to clear;
    // otherwise the event stays on the object with an empty action list.
    CEvent* event = o->GetEvent(kind, number);
    if (!event) return;
    ReplaceActions(r.game, *event, {});
    RebuildEventTables(r, false);
}

void object_event_add(Runner& r, CInstance*, CInstance*, int, RValue&, const RValue* args) {
    CObject* o = Lookup<CObject>(r, args[0]);
    const int32_t kind = IndexArg(args[1]), number = IndexArg(args[2]);
    if (!o || !EventAddressable(kind, number)) return;
    CEvent* event = o->GetOrCreateEvent(kind, number);
    if (!event) return;
    // The new action goes onto a copy of the current list, never onto event->actions, so a list
    // the loop may be running stays whole until ReplaceActions swaps it.
    CEvent added;
    added.actions = event->actions;
    // action refers into added.actions and stays valid only until that vector changes, which is
    // why compiling comes before the move below.
    CAction& action = added.AddCodeAction(TextArg(args[3]));
    const EventContext saved = r.engine.event;
    // The compile context names this object and event and the new action's position: with two
    // existing actions the copy has three, and the new one is at 2.
    r.engine.event = {IndexArg(args[0]), kind, number, int32_t(added.actions.size()) - 1};
    CompileAction(r.engine, action);
    r.engine.event = saved;
    // The new list is installed whatever CompileAction reports.
    ReplaceActions(r.game, *event, std::move(added.actions));
    RebuildEventTables(r, false);
}

}  // namespace

void RegisterObjectResourceFunctions(FunctionRegistry& r) {
    RegisterNameFunctions(r, "object", &ExistsFunction<CObject>, &NameFunction<CObject>);
    r.Register("object_get_sprite", &NumberGetter<CObject, &SpriteOf>, 1);
    r.Register("object_get_solid", &NumberGetter<CObject, &SolidOf>, 1);
    r.Register("object_get_visible", &NumberGetter<CObject, &VisibleOf>, 1);
    r.Register("object_get_depth", &NumberGetter<CObject, &DepthOf>, 1);
    r.Register("object_get_persistent", &NumberGetter<CObject, &PersistentOf>, 1);
    r.Register("object_get_mask", &NumberGetter<CObject, &MaskOf>, 1);
    r.Register("object_get_parent", &NumberGetter<CObject, &ParentOf>, 1);
    r.Register("object_is_ancestor", &object_is_ancestor, 2);
    r.Register("object_set_sprite", &Setter<CObject, &SetSprite>, 2);
    r.Register("object_set_solid", &Setter<CObject, &SetSolid>, 2);
    r.Register("object_set_visible", &Setter<CObject, &SetVisible>, 2);
    r.Register("object_set_depth", &Setter<CObject, &SetDepth>, 2);
    r.Register("object_set_persistent", &Setter<CObject, &SetPersistent>, 2);
    r.Register("object_set_mask", &Setter<CObject, &SetMask>, 2);
    r.Register("object_set_parent", &object_set_parent, 2);
    r.Register("object_add", &object_add, 0);
    r.Register("object_delete", &object_delete, 1);
    r.Register("object_event_clear", &object_event_clear, 3);
    r.Register("object_event_add", &object_event_add, 4);
}

}  // namespace tb
