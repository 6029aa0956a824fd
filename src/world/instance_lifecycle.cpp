/*
 * Creates, destroys, changes and copies instances together with their create and destroy events,
 * which run through Dispatch with the instance as both self and other. The world's
 * destroy_events_running list holds every instance whose destroy event is running now, so a
 * destroy or change reached from inside that event does not run it a second time. Changing builds
 * a fresh instance under the new object at the old position, copies the old state into it, marks
 * the old one destroyed, and only then runs the create event.
 */
#include "world/instance_lifecycle.h"

#include <algorithm>
#include <vector>

#include "resources/game.h"
#include "resources/object.h"
#include "resources/room.h"
#include "script/engine.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_ops.h"
#include "world/world.h"

namespace tb {

namespace {

// Pushes the instance for the length of its destroy event and pops it in the destructor, so the
// list shrinks again even when Dispatch leaves by an exception; nested destroy events pop
// innermost first.
struct DestroyEventScope {
    DestroyEventScope(std::vector<const CInstance*>& running, const CInstance& inst)
        : running(running) {
        running.push_back(&inst);
    }
    ~DestroyEventScope() { running.pop_back(); }
    DestroyEventScope(const DestroyEventScope&) = delete;
    DestroyEventScope& operator=(const DestroyEventScope&) = delete;
    std::vector<const CInstance*>& running;
};

// Linear search over the running destroy events; the list only grows with nesting, so it stays
// short.
bool DestroyEventRunning(ScriptEngine& engine, const CInstance& inst) {
    const auto& running = WorldOf(engine).destroy_events_running;
    return std::find(running.begin(), running.end(), &inst) != running.end();
}

void RunDestroyEvent(ScriptEngine& engine, CInstance& inst) {
    World& w = WorldOf(engine);
    DestroyEventScope scope(w.destroy_events_running, inst);
    Dispatch(w, &inst, &inst, ev_destroy, 0);
}

void RunCreateEvent(ScriptEngine& engine, CInstance& inst) {
    Dispatch(WorldOf(engine), &inst, &inst, ev_create, 0);
}

}  // namespace

bool ObjectExists(const ScriptEngine& engine, int64_t object) {
    return engine.game && object >= 0 && object < engine.game->objects.Count() &&
           engine.game->objects.Exists(int(object));
}

// Null, with nothing created, when there is no room or the object does not exist; the create event
// runs after the instance is in the room.
CInstance* CreateWithEvent(ScriptEngine& engine, int32_t object, double x, double y) {
    if (!engine.room || !ObjectExists(engine, object)) return nullptr;
    CInstance& inst = CreateInstance(*engine.room, *engine.game, object, x, y);
    RunCreateEvent(engine, inst);
    return &inst;
}

// A second destroy of the same instance, or one from inside its own destroy event, does nothing;
// the flag is set after the event, so the event still sees its instance as live.
void DestroyWithEvent(ScriptEngine& engine, CInstance& inst) {
    if (inst.destroyed || DestroyEventRunning(engine, inst)) return;
    RunDestroyEvent(engine, inst);
    MarkDestroyed(inst);
}

CInstance* ChangeWithEvents(ScriptEngine& engine, CInstance& inst, int32_t object, bool events) {
    if (!engine.room || !ObjectExists(engine, object)) return nullptr;
    if (events && !inst.destroyed && !DestroyEventRunning(engine, inst))
        RunDestroyEvent(engine, inst);
    // Created under the new object so that the per-object tables list it there.
    CInstance& changed = CreateInstance(*engine.room, *engine.game, object, inst.x, inst.y);
    CopyState(changed, inst);
    SetObject(changed, *engine.game, object);
    MarkDestroyed(inst);
    if (events) RunCreateEvent(engine, changed);
    return &changed;
}

// CopyState copies the source's id too, so the id the room gave the copy is saved first and put
// back afterwards.
CInstance* CopyWithEvent(ScriptEngine& engine, const CInstance& from, bool event) {
    if (!engine.room || !engine.game) return nullptr;
    CInstance& copy = CreateInstance(*engine.room, *engine.game, from.object_index, from.x, from.y);
    const int32_t id = copy.id;
    CopyState(copy, from);
    copy.id = id;
    if (event) RunCreateEvent(engine, copy);
    return &copy;
}

}  // namespace tb
